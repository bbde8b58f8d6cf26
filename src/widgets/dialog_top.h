#pragma once
// DialogTop: where a dialog's panel stands vertically in its host. A panel is centred when first
// placed, after the host changed size and after `reset` (a new opening); while the host keeps its
// size, a panel that grows or shrinks keeps its top edge, so what the user already sees (the
// fields, the rows picked, the buttons) stays under the pointer. It moves up only as far as
// keeps `margin` free below it, and never above `margin`.

#include <QSize>

#include <optional>

class DialogTop {
public:
    /// The panel's top for a panel of `height` in a host of `host`.
    double place(QSize host, double height, double margin);
    /// The next placement centres the panel again.
    void reset() { _top.reset(); }

private:
    std::optional<double> _top;
    QSize _for;
};
