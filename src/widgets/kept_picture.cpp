/*
 * Pairs an ordinary widget update with an event that carries the same clipped rectangle.
 */
#include "widgets/kept_picture.h"

#include <QCoreApplication>
#include <QWidget>

namespace kept {

StaleEvent::StaleEvent(QRect rect)
    : QEvent(kind()),
      _rect(rect) {}

QEvent::Type StaleEvent::kind() {
    static const auto type = Type(QEvent::registerEventType());
    return type;
}

void update(QWidget *widget, const QRect &rect) {
    if (!widget) return;
    const QRect part = rect.isEmpty() ? widget->rect() : rect & widget->rect();
    widget->update(part);
    StaleEvent event(part);
    // Sent rather than posted: the event lives on the stack, and a watcher has handled it before
    // this call returns.
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace kept
