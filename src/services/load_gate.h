#pragma once
// LoadGate: a one-shot gate that coroutines of the UI thread wait on (shared loads, fetch slots,
// signatures of the media cache and the decoded pictures). Opening it resumes every waiter from
// the event loop, never inside the opener's own call; opening it twice does nothing.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <utility>
#include <vector>

class LoadGate {
public:
    bool isOpen() const { return _isOpen; }

    void open() {
        if (_isOpen) return;
        _isOpen = true;
        for (std::coroutine_handle<> handle : std::exchange(_waiting, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    /// `co_await gate.opened()`; the gate must outlive the wait (hold it by a shared pointer).
    struct Awaiter {
        LoadGate *gate;
        bool await_ready() const noexcept { return gate->_isOpen; }
        void await_suspend(std::coroutine_handle<> handle) { gate->_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter opened() { return Awaiter{this}; }

private:
    bool _isOpen = false;
    std::vector<std::coroutine_handle<>> _waiting;
};
