#pragma once
// The screen wake lock: keeps the display on while held. One per process (the platform's own
// answers for the whole session); the call code holds it while a media room is connected.
// UI thread only. The fake records what it was asked.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace platform {

/// Raised when the platform refuses to switch the lock; `what()` is its reason.
class WakeLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WakeLock {
public:
    virtual ~WakeLock() = default;

    /// Switches the lock on; again while it is on changes nothing. Throws WakeLockError.
    virtual QCoro::Task<> enable() = 0;
    /// Switches the lock off; while it is off changes nothing. Throws WakeLockError.
    virtual QCoro::Task<> disable() = 0;

    /// The process's lock (the session bus's screen saver here, the execution state on Windows).
    static WakeLock &instance();
    static std::unique_ptr<WakeLock> create();
};

/// The tests' lock: counts the switches and fails them while `failWith` is set.
class FakeWakeLock final : public WakeLock {
public:
    QCoro::Task<> enable() override {
        if (!failWith.isEmpty()) throw WakeLockError(failWith.toStdString());
        ++enables;
        held = true;
        co_return;
    }
    QCoro::Task<> disable() override {
        if (!failWith.isEmpty()) throw WakeLockError(failWith.toStdString());
        ++disables;
        held = false;
        co_return;
    }

    QString failWith;
    bool held = false;
    int enables = 0;
    int disables = 0;
};

}  // namespace platform
