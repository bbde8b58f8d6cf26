// The wake lock on Windows: the UI thread's execution state (display_request_win.*).

#include "platform/wake_lock/wake_lock.h"
#include "platform/wake_lock/win/display_request_win.h"

#include <string>

namespace platform {
namespace {

class ExecutionStateWakeLock final : public WakeLock {
public:
    QCoro::Task<> enable() override {
        std::string error;
        if (!win::keepDisplayOn(true, error)) throw WakeLockError(error);
        co_return;
    }
    QCoro::Task<> disable() override {
        std::string error;
        if (!win::keepDisplayOn(false, error)) throw WakeLockError(error);
        co_return;
    }
};

}  // namespace

std::unique_ptr<WakeLock> WakeLock::create() { return std::make_unique<ExecutionStateWakeLock>(); }

}  // namespace platform
