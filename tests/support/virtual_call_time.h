#pragma once
// A call clock that moves only when a test moves it: `advance` runs every timer that falls due
// on the way, in order, each at its own time, so waits of seconds or minutes take none.

#include "state/call_time.h"

#include <QCoreApplication>

#include <map>
#include <utility>

namespace testing_support {

class VirtualCallTime final : public CallTime {
public:
    explicit VirtualCallTime(qint64 startMs = 1'700'000'000'000)
        : _now(startMs) {}

    qint64 nowMs() const override { return _now; }

    std::unique_ptr<CallTimer> after(qint64 ms, std::function<void()> fn) override {
        const Key key{_now + qMax<qint64>(0, ms), ++_seq};
        _due.emplace(key, std::move(fn));
        return std::make_unique<Handle>(*this, key);
    }

    /// Moves the clock by `ms`, firing what falls due (events posted meanwhile are delivered
    /// after each firing).
    void advance(qint64 ms) {
        const qint64 target = _now + ms;
        QCoreApplication::processEvents();
        while (!_due.empty() && _due.begin()->first.first <= target) {
            auto it = _due.begin();
            _now = it->first.first;
            std::function<void()> fn = std::move(it->second);
            _due.erase(it);
            fn();
            QCoreApplication::processEvents();
        }
        _now = target;
    }
    /// Pending timers (the ones not cancelled).
    std::size_t pending() const { return _due.size(); }

private:
    using Key = std::pair<qint64, quint64>;  // due time, then the order of arming
    class Handle final : public CallTimer {
    public:
        Handle(VirtualCallTime &time, Key key)
            : _time(time),
              _key(key) {}
        ~Handle() override { _time._due.erase(_key); }

    private:
        VirtualCallTime &_time;
        Key _key;
    };

    qint64 _now;
    quint64 _seq = 0;
    std::map<Key, std::function<void()>> _due;
};

}  // namespace testing_support
