/*
 * Posts desktop notifications through a platform notifier and marks a chat as read when a
 * notification's "read" action arrives. setUp has to succeed before show does anything, and it
 * also learns whether the notifier reads markup in the body, which decides if show escapes the
 * text. The read action is a free coroutine that uses no service object: it loads the token and
 * makes its own client. Failures on both paths are logged and not passed on to the caller.
 */
#include "services/notify_service.h"

#include "platform/notifications/desktop_notifier.h"
#include "services/auth_interceptor.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"
#include "util/log.h"

#include "chat.grpc.pb.h"

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

// Shared by all services in the process; a replacement affects only those that have not yet made
// their notifier in setUp.
NotifyService::NotifierMaker &notifierMaker() {
    static NotifyService::NotifierMaker maker = [] { return platform::DesktopNotifier::create(); };
    return maker;
}

// Markup-reading servers would take a peer's "<img …>" as a tag: their body is escaped. Quotes
// need no escape outside attributes.
QString escapedForMarkup(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source, so the ampersands that the escapes add are not escaped again:
    // "a<b" gives "a&lt;b".
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<')) escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>')) escaped += QLatin1String("&gt;");
        else escaped += c;
    }
    return escaped;
}

}  // namespace

NotifyService::NotifyService() = default;

NotifyService::NotifyService(std::unique_ptr<platform::DesktopNotifier> notifier)
    : _notifier(std::move(notifier)) {}

NotifyService::~NotifyService() = default;

void NotifyService::setNotifierMaker(NotifierMaker maker) { notifierMaker() = std::move(maker); }

QCoro::Task<> NotifyService::setUp() {
    // A second call made while the first still waits for the notifier returns here, without
    // waiting for the result.
    if (_ready || _settingUp) co_return;
    _settingUp = true;
    // The service may be destroyed during the wait below, so members are touched again only after
    // this pointer is checked.
    QPointer<NotifyService> self(this);
    try {
        // A notifier given to the constructor is kept; the maker runs only when there is none.
        if (!_notifier) _notifier = notifierMaker()();
        if (!_notifier) co_return;
        const std::optional<platform::NotifierTraits> traits = co_await _notifier->setUp(QStringLiteral("Hadrel Chat"));
        if (!self) co_return;
        if (!traits) {
            qCInfo(lcApp) << "desktop notifications are off: the notifier did not set up";
            co_return;
        }
        _bodyMarkup = traits->bodyMarkup;
        _ready = true;
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "desktop notifier set-up failed:" << e.what();
    } catch (...) {
        qCWarning(lcApp) << "desktop notifier set-up failed";
    }
}

void NotifyService::show(const QString &title, const QString &body, const NotifyExtras &) {
    // Notifications that come before set-up succeeds are dropped, not queued. Past this line the
    // notifier is known to exist.
    if (!_ready) return;
    try {
        // Only the body is escaped; the title is passed on as it is.
        _notifier->post(title, _bodyMarkup ? escapedForMarkup(body) : body);
    } catch (...) {
        qCWarning(lcApp) << "desktop notification not shown";
    }
}

void NotifyService::cancel(const QString &chatId) { _stacked.remove(chatId); }

QCoro::Task<> notificationBackgroundResponse(NotificationResponse response, NotificationBackgroundEnv env) {
    if (response.actionId != QLatin1String("read")) co_return;
    const QString chatId = response.payload.value_or(QString());
    // The payload must be a chat id: an empty one or a route names no chat to mark.
    if (chatId.isEmpty() || NotifyService::isRoute(chatId)) co_return;
    // A desktop process has its bindings and plug-ins already: nothing to initialise here.
    try {
        const std::shared_ptr<AuthTokenStore> tokens = env.tokens ? env.tokens : std::make_shared<AuthTokenStore>();
        const std::optional<QString> token = co_await tokens->load();
        if (!token || token->isEmpty()) co_return;
        const QString stored = *token;
        // The interceptor gets its own copy of the token, so this request does not read the store
        // again.
        RpcInterceptorList interceptors{std::make_shared<AuthInterceptor>(
            [stored]() -> std::optional<QString> { return stored; }, [] { return QString(); })};
        ChatServiceClient client(env.channel ? env.channel : grpcChannel(), RpcCallOptions(), std::move(interceptors));
        tolvar::MarkReadRequest request;
        request.set_chat_id(chatId.toStdString());
        request.set_up_to_seq(0);
        co_await client.unary(&ChatAsync::MarkRead, "MarkRead", std::move(request));
    } catch (const RpcError &e) {
        qCWarning(lcApp) << "background read mark failed:" << e.code;
    } catch (...) {
        qCWarning(lcApp) << "background read mark failed";
    }
}
