#include "state/debounce_timer.h"

#include <QTimerEvent>

void DebounceTimer::poke(std::chrono::milliseconds delay) {
    const bool moved = delay != _delay;
    _delay = delay;
    _due = Clock::now() + delay;
    if (!isActive() || moved) start(delay);
}

void DebounceTimer::timerEvent(QTimerEvent *event) {
    if (event->timerId() == timerId()) {
        // A coarse timer may come a little early on its own (Qt allows 5 %); only a deadline
        // moved on by a later request waits again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(_due - Clock::now());
        if (left > _delay / 16) {
            start(left);
            return;
        }
    }
    QTimer::timerEvent(event);
}
