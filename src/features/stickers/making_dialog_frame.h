#pragma once
// The frame the new-pack dialog and the custom emoji dialog share: a scrim over the window with a
// centred panel (title row, close button, a scrolled body, Отмена and Создать below), the
// footer buttons' look, and the local files of a drop.

#include <QRectF>
#include <QStringList>

class QDropEvent;
class QLabel;
class QPainter;
class QPushButton;
class QRect;
class QScrollArea;
class QWidget;
struct TextStyle;
struct ThemeTokens;

namespace making_dialog {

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
/// may be, as tall as its body needs up to `maxHeight` (and the window), centred.
QRectF layoutFrame(const QWidget &host, const Frame &frame, double headerHeight, double maxHeight);

/// The scrim over `all` and the panel in it, its border lit while files are dragged over it.
void paintPanel(QPainter &p, const QRect &all, const QRectF &panel, bool dragging, const ThemeTokens &t);

/// Sets a label's font and colour from `style`.
void tintLabel(QLabel *label, const TextStyle &style);

/// The footer's buttons: the primary one filled with the accent, both faded while they do nothing.
void styleFooterButton(QPushButton *b, const ThemeTokens &t, bool primary, bool enabled);

/// The local files of a drop; the drop is accepted.
QStringList acceptLocalFiles(QDropEvent *event);

}  // namespace making_dialog
