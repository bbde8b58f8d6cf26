#pragma once
// A single-shot timer that fires a fixed delay after the last of a run of requests. Restarting a
// QTimer on every request registers and unregisters it with the event dispatcher each time, which
// a burst of live events would pay per event; this one keeps running and only moves its deadline,
// and when it comes due too early it waits out the rest.

#include <QTimer>

#include <chrono>

class DebounceTimer : public QTimer {
public:
    explicit DebounceTimer(QObject *parent = nullptr)
        : QTimer(parent) {
        setSingleShot(true);
    }

    /// Fires `delay` after this call, unless another call comes first.
    void poke(std::chrono::milliseconds delay);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds _delay{0};
    Clock::time_point _due{};
};
