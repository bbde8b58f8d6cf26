/*
 * Turns call pushes into actions on the system's call screen, and sends a decline made there to
 * the server. A "ringing" push is mapped to call parameters and shown; another event ends the call
 * unless it was already accepted here. Both go through one bridge held for the whole process,
 * which can be swapped. The bridge knows a call by its dashed id, so ids are converted on the way
 * in, and back again before the decline RPC.
 */
#include "services/native_call_ui.h"

#include "l10n/l10n.h"
#include "services/auth_interceptor.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"

#include "calls.grpc.pb.h"

#include <QDebug>

namespace native_call_ui {

constexpr int kRingMs = 45000;

// Made on first use and handed out by reference, so that setBridge can replace the content.
// Coroutines copy the shared_ptr, which keeps their bridge alive if it is swapped while they wait.
std::shared_ptr<NativeCallBridge> &bridgeSlot() {
    static std::shared_ptr<NativeCallBridge> bridge = std::make_shared<NativeCallBridge>();
    return bridge;
}

}  // namespace native_call_ui

QString NativeCallUi::callIdOf(const QString &nativeId) {
    QString id = nativeId;
    return id.remove(QLatin1Char('-'));
}

QString NativeCallUi::uuidOf(const QString &callId) {
    // Dashes go first, so a dashed and a bare id give the same result. Only 32 characters are
    // regrouped: "0123456789abcdef0123456789abcdef" gives "01234567-89ab-cdef-0123-456789abcdef".
    // An id of another length comes back unchanged.
    const QString bare = callIdOf(callId);
    if (bare.size() != 32) return callId;
    return bare.mid(0, 8) + QLatin1Char('-') + bare.mid(8, 4) + QLatin1Char('-') + bare.mid(12, 4) + QLatin1Char('-') +
           bare.mid(16, 4) + QLatin1Char('-') + bare.mid(20);
}

NativeCallParams NativeCallUi::_params(const QString &callId, const CallPushData &data) {
    // A missing key reads as an empty string, so a push without "group" or "mode" becomes a
    // one-to-one audio call.
    const bool group = data.value(QStringLiteral("group")) == QLatin1String("true");
    const bool video = data.value(QStringLiteral("mode")) == QLatin1String("video");
    const QString title = data.value(group ? QStringLiteral("chat_name") : QStringLiteral("caller_name"));
    const QString avatar = data.value(QStringLiteral("avatar_url"));
    NativeCallParams p;
    p.id = uuidOf(callId);
    // The fallback is for display only: "caller_name" in the extras keeps the title as it came,
    // even empty.
    p.callerName = title.isEmpty() ? l10n::tr("Входящий звонок") : title;
    p.appName = QStringLiteral("Hadrel");
    if (avatar.startsWith(QLatin1String("http"))) p.avatar = avatar;
    p.handle = video ? l10n::tr("Видеозвонок") : l10n::tr("Аудиозвонок");
    p.type = video ? 1 : 0;
    p.durationMs = native_call_ui::kRingMs;
    p.missedSubtitle = l10n::tr("Пропущенный звонок");
    p.extra = {{QStringLiteral("call_id"), callId},
               {QStringLiteral("chat_id"), data.value(QStringLiteral("chat_id"))},
               {QStringLiteral("caller_id"), data.value(QStringLiteral("caller_id"))},
               {QStringLiteral("caller_name"), title},
               {QStringLiteral("mode"), video ? QStringLiteral("video") : QStringLiteral("audio")},
               {QStringLiteral("group"), group ? QStringLiteral("true") : QStringLiteral("false")}};
    return p;
}

QCoro::Task<bool> NativeCallUi::_acceptedHere(QString callId) {
    const QString id = uuidOf(callId);
    std::shared_ptr<NativeCallBridge> bridge = native_call_ui::bridgeSlot();
    // A bridge that throws counts as "not accepted", so handlePush then goes on to end the call.
    try {
        const QList<NativeActiveCall> calls = co_await bridge->activeCalls();
        for (const NativeActiveCall &call : calls)
            if (call.id == id && call.accepted) co_return true;
    } catch (...) {}
    co_return false;
}

QCoro::Task<> NativeCallUi::handlePush(CallPushData data) {
    const QString callId = data.value(QStringLiteral("call_id"));
    if (callId.isEmpty()) co_return;
    std::shared_ptr<NativeCallBridge> bridge = native_call_ui::bridgeSlot();
    if (data.value(QStringLiteral("event")) == QLatin1String("ringing")) {
        bridge->showIncoming(_params(callId, data));
        co_return;
    }
    // Without this check, a later event for the call would close it on the device that took it.
    if (co_await _acceptedHere(callId)) co_return;
    bridge->endCall(uuidOf(callId));
}

NativeCallBridge &NativeCallUi::bridge() { return *native_call_ui::bridgeSlot(); }

void NativeCallUi::setBridge(std::shared_ptr<NativeCallBridge> bridge) {
    // Null installs a default bridge, so the slot is never empty and bridge() can dereference it
    // unchecked.
    native_call_ui::bridgeSlot() = bridge ? std::move(bridge) : std::make_shared<NativeCallBridge>();
}

QCoro::Task<> nativeCallBackgroundEvent(NativeCallEvent event, NativeCallEventEnv env) {
    if (event.kind != QLatin1String("decline")) co_return;
    const QString callId = NativeCallUi::callIdOf(event.nativeId);
    try {
        std::shared_ptr<AuthTokenStore> tokens = env.tokens ? env.tokens : std::make_shared<AuthTokenStore>();
        const std::optional<QString> token = co_await tokens->load();
        // With no stored token the decline is dropped without a request.
        if (!token) co_return;
        RpcInterceptorList interceptors{
            std::make_shared<AuthInterceptor>([token] { return token; }, [] { return QString(); })};
        CallServiceClient client(env.channel ? env.channel : grpcChannel(), RpcCallOptions(), std::move(interceptors));
        tolvar::CallRef ref;
        ref.set_call_id(callId.toStdString());
        co_await client.unary(&tolvar::CallService::StubInterface::async_interface::DeclineCall, "DeclineCall",
                              std::move(ref));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[calls] background decline: ") + QString::fromUtf8(error.what());
    }
}
