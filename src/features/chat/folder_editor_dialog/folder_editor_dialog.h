#pragma once
// showFolderEditorDialog: the folder editor as a centred floating dialog on the window's root
// navigator, over a scrim that does not close it, holding the phone layout's MobileFolderEditor in
// its dialog form. The rail buttons and the settings page of chat folders open it.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppState;
class GlassPanel;
class MobileFolderEditor;

/// The dialog's size in a window (or screen) of `area`: min(460, W - 32) x min(720, H - 48),
/// never negative.
QSize folderEditorDialogSize(QSize area);

/// Opens the editor of `folderId` (directly on adding chats with `addChats`) and completes when
/// the dialog has closed; at once when `context` has no navigator or window state.
QCoro::Task<> showFolderEditorDialog(QWidget *context, QString folderId, bool addChats = false);

/// The dialog route: the scrim and the centred glass panel holding the editor.
class FolderEditorDialog : public QWidget {
public:
    FolderEditorDialog(AppState &state, QString folderId, bool addChats, QWidget *parent = nullptr);

    /// Pops the dialog the first time; every later call does nothing.
    void close();
    int closeCount() const { return _closes; }
    GlassPanel *panel() const { return _panel; }
    MobileFolderEditor *editor() const { return _editor; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AppState &_state;
    GlassPanel *_panel;
    MobileFolderEditor *_editor;
    bool _closed = false;
    int _closes = 0;
};
