/*
 * Turns captured exceptions into log text and a retry decision by rethrowing them and sorting them
 * by catch clause, and supplies the real wait between attempts.
 */
#include "services/facade_failure.h"

#include "util/log.h"

#include <QCoro/QCoroTimer>

QString errorText(const std::exception_ptr &error) {
    // Rethrowing a null pointer is undefined, so it is answered before the try.
    if (!error) return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logFail(const QString &operation, const std::exception_ptr &error) {
    qCWarning(lcRpc).noquote() << QStringLiteral("[TolvarService] %1 failed: %2").arg(operation, errorText(error));
}

bool isTransientFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &e) {
        return e.code == RpcCode::Unknown || e.code == RpcCode::DeadlineExceeded || e.code == RpcCode::Unavailable;
    } catch (...) {
        return true;
    }
}

// Suspends only this coroutine; the event loop keeps running.
QCoro::Task<> realRetryWait(std::chrono::milliseconds delay) { co_await QCoro::sleepFor(delay); }
