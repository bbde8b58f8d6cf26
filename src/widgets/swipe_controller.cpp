/*
 * Keeps at most one open key and updates it before changed(), so listeners read the new state.
 */
#include "widgets/swipe_controller.h"

void SwipeController::open(const QString &key) {
    if (_openId == key) return;
    _openId = key;
    Q_EMIT changed();
}

void SwipeController::closeAll() {
    if (!_openId) return;
    _openId.reset();
    Q_EMIT changed();
}
