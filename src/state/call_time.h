#pragma once
// The call engine's time: the local Unix clock in milliseconds and one-shot timers. The window
// uses the system's; tests drive a virtual one by hand, so that rings of 50 s, the media loss
// window of 30 s and the 10-minute memory of finished calls run in no time.

#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <memory>

/// A pending timer: destroying it cancels it.
class CallTimer {
public:
    virtual ~CallTimer() = default;
};

class CallTime {
public:
    virtual ~CallTime() = default;
    /// Local Unix time in milliseconds.
    virtual qint64 nowMs() const = 0;
    /// Runs `fn` once, `ms` from now, unless the returned timer is destroyed first.
    [[nodiscard]] virtual std::unique_ptr<CallTimer> after(qint64 ms, std::function<void()> fn) = 0;

    /// The process's clock and Qt's timers.
    static CallTime &system();

    /// `co_await time.sleep(ms)` resumes `ms` from now.
    struct Sleep {
        CallTime &time;
        qint64 ms;
        std::shared_ptr<CallTimer> timer{};  // shared: the awaiter may be copied where it is awaited
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            timer = time.after(ms, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    Sleep sleep(qint64 ms) { return Sleep{*this, ms}; }
};
