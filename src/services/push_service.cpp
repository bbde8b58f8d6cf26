/*
 * Completes sign-in, sign-out and tap wiring at once without doing anything, and passes call
 * pushes on to the native call UI.
 */
#include "services/push_service.h"

PushService &PushService::instance() {
    static PushService service;
    return service;
}

QCoro::Task<> PushService::onSignedIn(TolvarService *) { co_return; }

QCoro::Task<> PushService::onLogout() { co_return; }

QCoro::Task<> PushService::wireTaps() { co_return; }

QCoro::Task<> callPushBackgroundHandler(PushMessage message) {
    // A push without this key reads as empty text and ends here too.
    if (message.data.value(QStringLiteral("kind")).toString() != QLatin1String("call")) co_return;
    CallPushData data;
    for (auto it = message.data.cbegin(); it != message.data.cend(); ++it) data.insert(it.key(), it.value().toString());
    co_await NativeCallUi::handlePush(std::move(data));
}
