/*
 * Remembers the last top and the host size it was computed for.
 */
#include "widgets/dialog_top.h"

#include <algorithm>

double DialogTop::place(QSize host, double height, double margin) {
    double top = (host.height() - height) / 2;
    // The inner max keeps the clamp's bounds in order when the panel is too tall for the host.
    if (_top && _for == host) top = std::clamp(*_top, margin, std::max(margin, host.height() - margin - height));
    _top = top;
    _for = host;
    return top;
}
