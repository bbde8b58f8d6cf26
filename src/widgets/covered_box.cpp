#include "widgets/covered_box.h"

#include <QWidget>

bool hiddenUnderOtherWidgets(const QWidget &widget, const QRect &box) {
    const QWidget *window = widget.window();
    if (!window || box.isEmpty()) return false;
    const QRect inner = box.adjusted(0, 0, -1, -1);
    const QPoint points[] = {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(),
                             inner.bottomRight()};
    for (const QPoint &point : points) {
        const QPoint at = widget.mapTo(window, point);
        if (!window->rect().contains(at)) continue;
        // Nothing above the window there, the widget itself, a child of it or a parent of it
        // (widgets that let the pointer through are not found): that point shows the widget.
        const QWidget *hit = window->childAt(at);
        if (!hit || hit == &widget || hit->isAncestorOf(&widget) || widget.isAncestorOf(hit)) return false;
    }
    return true;
}
