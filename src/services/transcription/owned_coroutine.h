#pragma once
// A coroutine whose frame belongs to the object that started it: the consumer of a stream
// that must stop when its owner goes. Destroying the handle destroys the frame wherever it is
// suspended, and with it the stream it was waiting on.

#include <coroutine>
#include <utility>

/// A coroutine owned by the object that started it: it starts at once and its frame, with
/// whatever the frame holds, is destroyed with the handle. Never destroyed while it runs.
class OwnedCoroutine {
public:
    struct promise_type {
        OwnedCoroutine get_return_object() noexcept {
            return OwnedCoroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_always final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept {}  // the body catches its own failures
    };

    OwnedCoroutine() = default;
    OwnedCoroutine(OwnedCoroutine &&other) noexcept
        : _handle(std::exchange(other._handle, {})) {}
    OwnedCoroutine &operator=(OwnedCoroutine &&other) noexcept {
        OwnedCoroutine(std::move(other)).swap(*this);
        return *this;
    }
    OwnedCoroutine(const OwnedCoroutine &) = delete;
    OwnedCoroutine &operator=(const OwnedCoroutine &) = delete;
    ~OwnedCoroutine() {
        if (_handle) _handle.destroy();
    }
    void swap(OwnedCoroutine &other) noexcept { std::swap(_handle, other._handle); }

private:
    explicit OwnedCoroutine(std::coroutine_handle<promise_type> handle)
        : _handle(handle) {}
    std::coroutine_handle<promise_type> _handle{};
};
