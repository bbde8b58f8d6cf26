#pragma once
// MediaPreviewModal: the step before files are sent. It lays a scrim over the window with a
// panel showing the preview's files (as photos and videos, or as plain files), a caption field,
// "+" for more files and the send button. The shell shows it while the preview holds files; it
// reads the preview from AppState and changes it only through AppState's operations.

#include "models/message_media.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class AppState;
class AttachmentsViewWidget;
class QLabel;
class QScrollArea;
class RoundIconButton;
class SelectableEditableText;

/// Some file can be sent as a photo or a video: a photo, a video extension or an album tile.
bool previewHasMedia(const QList<MediaFile> &files);
/// The files as the preview draws them: copies that differ only in their kind ("file" for all
/// when sent as files, else "photo" for a photo, "video" for a video extension, else "file").
QList<MediaFile> previewShownFiles(const QList<MediaFile> &files, bool asFiles);
/// "1 файл", "3 файла", "7 файлов" (translated) for the header.
QString previewHeaderText(qint64 count);

class MediaPreviewModal : public QWidget {
public:
    explicit MediaPreviewModal(AppState &state, QWidget *parent = nullptr);
    ~MediaPreviewModal() override;

    QWidget *panel() const;
    SelectableEditableText *captionField() const { return _caption; }
    /// The photo or file switch; null while the files hold no media.
    QWidget *photoFilePill() const;
    QString headerText() const;
    /// The copies the attachments view draws now.
    const QList<MediaFile> &shownFiles() const { return _shown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Panel;
    class CaptionBox;
    class PhotoFilePill;
    struct Slice;

    void _refresh(const Slice &slice);
    void _layout();
    QCoro::Task<> _addMore();
    void _onCaptionEdited(const QString &text);

    AppState &_state;
    Panel *_panel = nullptr;
    QLabel *_header = nullptr;
    RoundIconButton *_close = nullptr;
    QScrollArea *_scroll = nullptr;
    AttachmentsViewWidget *_files = nullptr;
    PhotoFilePill *_pill = nullptr;
    CaptionBox *_captionBox = nullptr;
    SelectableEditableText *_caption = nullptr;
    RoundIconButton *_plus = nullptr;
    RoundIconButton *_send = nullptr;
    QList<MediaFile> _shown;
    DialogTop _top;  // the panel keeps its top while the caption and the files change
    bool _media = false;
    bool _pressOutside = false;
};

QWidget *makeMediaPreviewModal(AppState &state, QWidget *parent);
