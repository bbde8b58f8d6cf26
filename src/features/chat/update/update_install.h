#pragma once
// What the update views share: the install action of the banner's and the gate's buttons, the
// views' text styles and labels, the painted buttons' common part, and the centred column that
// the gate and the progress cover stack their parts in.

#include "util/colour.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>

class AppState;
class QLabel;
class QWidget;
class UpdateService;

namespace update_views {

/// Awaits the service's installation; when it fails while `view` is still on screen, toasts the
/// failure through `state`. Started without waiting; nothing escapes it.
void startInstall(QPointer<QWidget> view, QPointer<AppState> state, QPointer<UpdateService> updates);

/// Inter at `size` logical pixels and `weight`.
QFont font(double size, int weight = 400);
/// A plain-text label (nothing in it is read as markup), transparent for the mouse.
QLabel *plainLabel(QWidget *parent, const char *objectName);
void setTextColor(QLabel *label, const QColor &color);

/// A button that paints itself from the window's tokens: its view key, a pointing hand, a font.
class PaintedButton : public QAbstractButton {
public:
    PaintedButton(AppState &state, const char *objectName, const QFont &font, QWidget *parent);

protected:
    AppState &_state;
};

/// One part of a centred column: a widget (or, without one, a box the view paints itself), its
/// height and the gap below it.
struct ColumnPart {
    QWidget *widget;
    double height;
    double gapAfter = 0;
};

/// The width of a column at most `maxWidth` wide with `pad` on both sides in `host`.
double columnWidth(const QWidget *host, double maxWidth, double pad);
/// The height of `label`'s text wrapped and centred in `width`.
double wrappedHeight(const QLabel *label, double width);
/// Stacks `parts` in a column at most `maxWidth` wide, centred in `host` with `pad` around it,
/// places their widgets and returns every part's box.
QList<QRectF> stackCentred(QWidget *host, double maxWidth, double pad, const QList<ColumnPart> &parts);

}  // namespace update_views
