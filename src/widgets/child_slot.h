#pragma once
// The one child view that a decorating view (a glass plate, a panel) wraps.

#include <QPointer>
#include <QWidget>

namespace widgets {

/// Puts `child` into `slot` of `host`: the earlier child is deleted, the new one is re-parented
/// to `host` and shown. Returns false when `child` is already the one held (nothing changes).
inline bool replaceChild(QWidget *host, QPointer<QWidget> &slot, QWidget *child) {
    if (slot == child) return false;
    delete slot;
    slot = child;
    if (slot) {
        slot->setParent(host);
        slot->show();
    }
    return true;
}

}  // namespace widgets
