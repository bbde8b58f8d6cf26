#include "services/decrypt_queue.h"

#include <QMetaObject>

void SettledSignal::settle() {
    if (_settled) return;
    _settled = true;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT settled(); }, Qt::QueuedConnection);
}

QCoro::Task<> awaitSettled(std::shared_ptr<SettledSignal> run) {
    // The run is held here, so it cannot go away while this waits.
    if (!run || run->isSettled()) co_return;
    co_await qCoro(run.get(), &SettledSignal::settled);
}
