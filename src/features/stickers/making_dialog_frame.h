#pragma once
// The frame the new-pack dialog and the custom emoji dialog share: a scrim over the window with a
// centred panel (title row, close button, a scrolled body, Отмена and Создать below), the
// footer buttons' look, the local files of a drop, and `MakingDialog`, the dialog both build on.

#include "models/message_media.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class AppState;
class HoverButton;
class QColor;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QPushButton;
class QRect;
class QScrollArea;
class QVBoxLayout;
class StickerImage;
struct CustomSticker;
struct TextStyle;
struct ThemeTokens;

namespace making_dialog {

inline constexpr char kCrossPath[] = "M18 6 6 18M6 6l12 12";
inline constexpr char kPlusPath[] = "M12 5v14M5 12h14";

/// The panel's pieces, placed by `layoutFrame`.
struct Frame {
    QLabel *title = nullptr;
    QWidget *close = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *body = nullptr;  // the scrolled column; its layout gives the height it needs
    QPushButton *cancel = nullptr;
    QPushButton *create = nullptr;
};

/// Places the frame's pieces in `host` and answers the panel's rectangle: as wide as the dialog
/// may be, as tall as its body needs up to `maxHeight` (and the window), centred, or kept at its
/// top by `top` while it grows and shrinks.
QRectF layoutFrame(const QWidget &host, const Frame &frame, double headerHeight, double maxHeight,
                   DialogTop *top = nullptr);

/// The scrim over `all` and the panel in it, its border lit while files are dragged over it.
void paintPanel(QPainter &p, const QRect &all, const QRectF &panel, bool dragging, const ThemeTokens &t);

/// Sets a label's font and colour from `style`.
void tintLabel(QLabel *label, const TextStyle &style);

/// The footer's buttons: the primary one filled with the accent, both faded while they do nothing.
void styleFooterButton(QPushButton *b, const ThemeTokens &t, bool primary, bool enabled);

/// The local files of a drop; the drop is accepted.
QStringList acceptLocalFiles(QDropEvent *event);

/// Puts `next` in place of the tiles `shown` of `grid`. The old ones are hidden and deleted later:
/// a badge of one may be the button whose tap got here.
template <class Tile>
void replaceTiles(QWidget *grid, QList<Tile *> &shown, QList<Tile *> next) {
    for (Tile *tile : shown) {
        tile->hide();
        tile->deleteLater();
    }
    shown = std::move(next);
    for (Tile *tile : shown) {
        tile->setParent(grid);
        tile->show();
    }
}

/// The rounded box of a card or tile filling `w`: a one-pixel `border` around `fill`.
void paintCardBox(QPainter &p, const QWidget &w, const QColor &border, const QColor &fill, double radius);

/// Whether `event` ends a left-button tap inside `w`.
bool isTapRelease(const QWidget &w, const QMouseEvent *event);

/// A still or playing sticker of `box` centred in a square `tile` of `parent`, letting the
/// parent's taps through.
StickerImage *centredImage(CustomSticker sticker, double box, double tile, bool animate, QWidget *parent);

/// How many square tiles of `tile` fit in a row of `width`, with the row gap between them; one
/// at the least.
int tileColumns(int width, double tile);

/// A call of `method` on `dialog` that does nothing once the dialog is gone (a task it answers
/// runs on by itself).
template <class Dialog, class Result>
std::function<void()> guardedCall(Dialog *dialog, Result (Dialog::*method)()) {
    return [self = QPointer<Dialog>(dialog), method] {
        if (self) (self.data()->*method)();
    };
}

/// Object names of a dialog and its frame's pieces.
struct FrameNames {
    const char *dialog, *title, *close, *body, *cancel, *create;
};

/// A making dialog over the window: the frame's pieces, the scrim and panel, a tap beside the
/// panel or on Отмена or the cross closing it, files dragged over and dropped anywhere on it,
/// and the name field both dialogs have. A dialog fills `column()` and refreshes its own parts
/// between `_refreshHeader` and `_refreshFooter`.
class MakingDialog : public QWidget {
public:
    bool isDragging() const { return _dragging; }
    QRectF panelRect() const { return _panel; }
    QLineEdit *nameField() const { return _name; }
    QPushButton *createButton() const { return _createButton; }

    /// Re-applies the state and the tokens to every part.
    virtual void refresh() = 0;
    /// What "Создать" and Enter in the name field start; a press while it runs does nothing.
    virtual QCoro::Task<> _create() = 0;
    /// Takes dropped files (read by the file intake; folders and unreadable files left out).
    QCoro::Task<> _onDrop(QStringList paths);
    /// Applies files read from a drop.
    virtual void _takeDropped(const QList<MediaFile> &files) = 0;

protected:
    MakingDialog(AppState &state, FrameNames names, double maxHeight, QWidget *parent);

    /// Closes the dialog through the state.
    virtual void _dismiss() = 0;
    /// Whether "Создать" acts now (the button is faded otherwise).
    virtual bool _createEnabled() const = 0;
    /// Files began or stopped being dragged over the dialog.
    virtual void _draggingChanged() { update(); }
    /// Paints over the panel, under the children.
    virtual void _paintOverPanel(QPainter &, const ThemeTokens &) {}

    QVBoxLayout *column() const { return _column; }
    QWidget *body() const { return _body; }
    /// Appends the name field to the column: each change refreshes, Enter creates.
    void _addNameField(const char *objectName);
    void _refreshHeader(const ThemeTokens &t, const QString &title);
    void _styleNameField(const ThemeTokens &t, const QString &placeholder);
    /// The footer's texts and looks; then lays the frame out and repaints.
    void _refreshFooter(const ThemeTokens &t);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    AppState &_state;
    bool _dragging = false;

private:
    void _layout();

    double _maxHeight;
    QLabel *_title = nullptr;
    HoverButton *_close = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_column = nullptr;
    QLineEdit *_name = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_createButton = nullptr;
    QRectF _panel;
    DialogTop _top;  // the panel keeps its top while the picked file and the options grow it
};

}  // namespace making_dialog
