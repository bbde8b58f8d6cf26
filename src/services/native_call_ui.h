#pragma once
// The bridges to a system incoming-call screen and to a phone's foreground call service. The
// desktop has neither: the presentation operations do nothing, `isShowing` is always false and
// nothing on the desktop takes the native branch. The push handling and the background decline
// are built over `NativeCallBridge`, the seam a platform with a call screen fills in (and tests
// record through).

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AuthTokenStore;

namespace grpc {
class Channel;
}

/// A call push's data: "kind" is "call"; "call_id", "event", "chat_id", "chat_name",
/// "caller_id", "caller_name", "avatar_url", "mode", "group", all as texts.
using CallPushData = QMap<QString, QString>;

/// What the system's call screen is given for an incoming call.
struct NativeCallParams {
    QString id{};                     // uuidOf(the call id)
    QString callerName{};             // the title, else "Входящий звонок"
    QString appName{};                // "Hadrel"
    std::optional<QString> avatar{};  // only an http(s) address
    QString handle{};                 // "Видеозвонок" or "Аудиозвонок"
    int type = 0;                     // 1 video, 0 audio
    int durationMs = 0;               // how long it rings
    bool accepted = false;
    QString missedSubtitle{};        // the missed-call notification's subtitle
    QMap<QString, QString> extra{};  // call_id, chat_id, caller_id, caller_name, mode, group

    bool operator==(const NativeCallParams &) const = default;
};

/// A call the system's call screen lists.
struct NativeActiveCall {
    QString id{};
    bool accepted = false;
};

/// The platform's call screen. The desktop's does nothing and lists nothing.
class NativeCallBridge {
public:
    virtual ~NativeCallBridge() = default;
    virtual void showIncoming(const NativeCallParams &) {}
    virtual void endCall(const QString &) {}
    /// Fails when the screen cannot be asked.
    virtual QCoro::Task<QList<NativeActiveCall>> activeCalls() { co_return {}; }
};

class NativeCallUi {
public:
    /// Shows a ring on the system's call screen: nothing on the desktop.
    static void show(const QString &) {}
    static void hide(const QString &callId) { _showing.remove(callId); }
    /// Whether the system's call screen shows `callId` (never on the desktop).
    static bool isShowing(const QString &callId) { return _showing.contains(callId); }
    /// The call id of a system call id: every "-" removed.
    static QString callIdOf(const QString &nativeId);
    /// The system call id of a call id: without dashes, 32 characters are regrouped 8-4-4-4-12;
    /// any other length is given back unchanged.
    static QString uuidOf(const QString &callId);
    /// A call accepted on the system's screen before the window started: never on the desktop.
    static QCoro::Task<std::optional<CallPushData>> pendingAccept() { co_return std::nullopt; }
    /// The push token of the system's call screen: never on the desktop.
    static QCoro::Task<std::optional<QString>> voipToken() { co_return std::nullopt; }
    /// Registers the three handlers of the system's call screen: nothing on the desktop.
    static void listen(std::function<void(CallPushData)>, std::function<void(QString)>, std::function<void(QString)>) {}
    /// A call push that arrived with no window: "ringing" shows the call, any other event ends it
    /// unless this device accepted it.
    static QCoro::Task<> handlePush(CallPushData data);

    /// The parameters of the call screen for a call push's values.
    static NativeCallParams _params(const QString &callId, const CallPushData &data);
    static QCoro::Task<bool> _acceptedHere(QString callId);

    /// The platform's call screen (the desktop's when none is set).
    static NativeCallBridge &bridge();
    static void setBridge(std::shared_ptr<NativeCallBridge> bridge);

private:
    static inline QSet<QString> _showing;
};

/// An event of the system's call screen that reaches the process in the background.
struct NativeCallEvent {
    QString kind{};  // "decline", "accept", …
    QString nativeId{};
};

/// Where the background decline reads the token and which channel it calls on; unset members
/// are the process's.
struct NativeCallEventEnv {
    std::shared_ptr<AuthTokenStore> tokens{};
    std::shared_ptr<grpc::Channel> channel{};
};

/// Declines at the service a call declined on the system's screen while no window runs: only a
/// decline acts, only with a stored token. Never throws.
QCoro::Task<> nativeCallBackgroundEvent(NativeCallEvent event, NativeCallEventEnv env = {});

/// A phone's foreground call service: nothing on the desktop.
class AndroidCallService {
public:
    static QCoro::Task<> startCall(QString, bool) { co_return; }
    static QCoro::Task<> stopCall() { co_return; }
    static QCoro::Task<> setVideoCall(bool) { co_return; }
};
