#pragma once
// Waiting inside a stream that may be destroyed while it waits. A stream's frame owns a
// FrameWake; processes, replies and timers wake it through signals, and work that must run on
// by itself (a download, a token read) reports into a shared slot and wakes it through a
// QPointer. Destroying the frame destroys the FrameWake, so nothing resumes a frame that is
// gone: an awaited QCoro::Task would resume it all the same. UI thread only.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

class FrameWake : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Resumes the waiting frame on a later turn of the event loop (never inside the signal
    /// that woke it, whose sender the frame may then destroy). A wake with nobody waiting lets
    /// the next wait pass at once.
    void wake() {
        _pending = true;
        if (_waiting && !_posted) {
            _posted = true;
            QMetaObject::invokeMethod(this, &FrameWake::_resume, Qt::QueuedConnection);
        }
    }

    struct Wait {
        FrameWake *wake;
        bool await_ready() const noexcept { return std::exchange(wake->_pending, false); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { wake->_waiting = waiting; }
        void await_resume() const noexcept {}
    };
    /// Suspends until the next wake (or passes when one came since the last wait). Callers
    /// loop on their own condition: a wake says only that something may have changed.
    Wait wait() { return Wait{this}; }

private:
    void _resume() {
        _posted = false;
        if (!_waiting) return;
        _pending = false;
        std::exchange(_waiting, {}).resume();
    }

    std::coroutine_handle<> _waiting{};
    bool _pending = false;
    bool _posted = false;
};

/// The result of work that runs on by itself: filled once, `done` then set.
template <class T>
struct DetachedSlot {
    std::optional<T> value{};
    bool done = false;
};

/// Runs `task` to its end, puts its value (none when it threw) into `slot` and wakes `wake`
/// when that still exists.
template <class T>
QCoro::Task<> fillDetachedSlot(QCoro::Task<T> task, std::shared_ptr<DetachedSlot<T>> slot, QPointer<FrameWake> wake) {
    try {
        T value = co_await std::move(task);
        slot->value = std::move(value);
    } catch (...) {
        slot->value.reset();
    }
    slot->done = true;
    if (wake) wake->wake();
}
