#pragma once
// Repaints of a widget whose picture an ancestor keeps. A tilting card draws its content from a
// picture it keeps between frames instead of rendering the content afresh for every pointer
// move; a widget inside such content repaints through kept::update, which schedules the usual
// update and tells the ancestor which part of its picture went stale. Outside such an ancestor
// it is a plain update.

#include <QEvent>
#include <QRect>

class QWidget;

namespace kept {

/// Sent to the widget itself after its update; the keeping ancestor watches its subtree for it.
class StaleEvent : public QEvent {
public:
    explicit StaleEvent(QRect rect);
    /// The stale part in the widget's coordinates.
    QRect rect() const { return _rect; }
    static Type kind();

private:
    QRect _rect;
};

/// Updates `rect` of `widget` (all of it when empty) and marks it stale in a kept picture.
void update(QWidget *widget, const QRect &rect = {});

}  // namespace kept
