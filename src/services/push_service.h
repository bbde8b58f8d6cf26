#pragma once
// The application's point of contact with a platform push service: registration after sign-in,
// clean-up at sign-out, the routing of notification taps, and the background handler of call
// pushes. The desktop has no push service: the hooks are set and the operations called at the
// usual moments, and they do nothing; incoming calls arrive through the live event stream.

#include "services/native_call_ui.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

class TolvarService;

/// A push as the platform delivers it: its data map.
struct PushMessage {
    QVariantMap data{};
};

class PushService {
public:
    /// The process's one instance, made on first use; the main window's start-up sets its hooks.
    static PushService &instance();

    /// Opens a push payload: a chat id or a route payload ("route:support").
    std::function<void(const QString &payload)> onOpenChat;
    /// Hands a call push to the call engine.
    std::function<void(const CallPushData &data)> onCallPush;

    /// After every sign-in of the main window: registers this device for pushes. Nothing here.
    QCoro::Task<> onSignedIn(TolvarService *service);
    /// At sign-out: unregisters this device. Nothing here.
    QCoro::Task<> onLogout();
    /// Once at start-up, after both hooks are set: routes taps to them. Nothing here.
    QCoro::Task<> wireTaps();
};

/// The background entry of data pushes: a call push (its "kind" is "call") reaches the native
/// call UI with every value as text; anything else is ignored. A failure of the call UI reaches
/// the caller, the platform's push service.
QCoro::Task<> callPushBackgroundHandler(PushMessage message);
