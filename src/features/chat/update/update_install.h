#pragma once
// What the update views share: the install action of the banner's and the gate's buttons, the
// views' text styles, and the labels they show texts from outside in.

#include <QFont>
#include <QPointer>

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

}  // namespace update_views
