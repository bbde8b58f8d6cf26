#pragma once
// MediaGate: held by a call while it uses the media devices. Media players stand down while it
// is held, the media engine is not started and the sound effects go to the host. One per window
// (a value of its ModuleScope); `tick` grows by one on every change, for the views that follow it.

#include "state/value_notifier.h"

class MediaGate {
public:
    bool held() const { return _held; }
    /// Sets the flag; bumps `tick` only when it was clear.
    void hold() {
        if (_held) return;
        _held = true;
        _tick.setValue(_tick.value() + 1);
    }
    /// Clears the flag; bumps `tick` only when it was set.
    void release() {
        if (!_held) return;
        _held = false;
        _tick.setValue(_tick.value() + 1);
    }
    ValueNotifier<qint64> &tick() { return _tick; }

private:
    bool _held = false;
    ValueNotifier<qint64> _tick{0};
};
