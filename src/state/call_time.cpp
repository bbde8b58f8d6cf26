#include "state/call_time.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace call_time {

class QtTimer final : public CallTimer {
public:
    // The context object carries the shot: destroying it (also from inside `fn`) cancels it.
    QtTimer(qint64 ms, std::function<void()> fn) {
        QTimer::singleShot(static_cast<int>(qMax<qint64>(0, ms)), &_context, std::move(fn));
    }

private:
    QObject _context;
};

class SystemTime final : public CallTime {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<CallTimer> after(qint64 ms, std::function<void()> fn) override {
        return std::make_unique<QtTimer>(ms, std::move(fn));
    }
};

}  // namespace call_time

CallTime &CallTime::system() {
    static call_time::SystemTime time;
    return time;
}
