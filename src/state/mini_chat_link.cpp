/*
 * Connects one chat of the main window with its mini window in both directions. Calls from the
 * window arrive in _answer, which sends a text or starts the close; signals of AppState lead
 * through _onChanged and _onTimeline to _push on the second channel. The functions that describe
 * the chat are static, so the start arguments can be built before a link exists.
 */
#include "state/mini_chat_link.h"

#include "platform/multi_window/multi_window.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/mini_chat_controller.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

const QString kChannel = QStringLiteral("tolvar_mini");
const QString kPushChannel = QStringLiteral("tolvar_mini_push");

}  // namespace

MiniChatLink::MiniChatLink(AppState &state, QString chatId, QObject *parent)
    : QObject(parent),
      _s(state),
      _chatId(std::move(chatId)),
      _lastCanPost(canPost(state, _chatId)) {
    _answering = platform::MultiWindow::setChannelHandler(
        kChannel, this, [this](QString method, QVariant arguments) { return _answer(method, arguments); });
    if (!_answering) qCWarning(lcState) << "[MiniChat] another window answers" << kChannel;
    connect(&state, &AppState::changed, this, [this] { _onChanged(); });
    connect(&state, &AppState::timelineChanged, this, [this](const TimelineChange &change) { _onTimeline(change); });
    // The window shows the chat's last messages: its first history page is loaded for it.
    appstate::logged(state._ensureHistory(_chatId), "ensureHistory");
}

MiniChatLink::~MiniChatLink() { platform::MultiWindow::removeChannelHandler(kChannel, this); }

// An unknown chat gives no right to post.
bool MiniChatLink::canPost(AppState &state, const QString &chatId) {
    const std::optional<Chat> chat = state._lookupChat(chatId);
    return chat && state.canIPost(*chat, true);
}

QJsonArray MiniChatLink::messagesJson(AppState &state, const QString &chatId) {
    const std::optional<Chat> chat = state._lookupChat(chatId);
    const QList<Message> shown = state.miniMessages(chatId);
    QJsonArray out;
    // With 130 shown messages the loop starts at 80; with 20 the difference is negative and is
    // raised to 0, so all of them go out.
    for (qsizetype i = std::max<qsizetype>(0, shown.size() - kShownMessages); i < shown.size(); ++i) {
        const Message &m = shown.at(i);
        QJsonObject o{{QStringLiteral("out"), m.out}, {QStringLiteral("text"), AppState::_msgPreview(m)}};
        const QString sender = AppState::miniSender(chat, m);
        if (!sender.isEmpty()) o.insert(QStringLiteral("sender"), sender);
        out.append(o);
    }
    return out;
}

QJsonObject MiniChatLink::startArguments(AppState &state, const QString &chatId) {
    const std::optional<Chat> chat = state._lookupChat(chatId);
    // The colour travels as a double, which holds every 32-bit value exactly.
    return QJsonObject{{QStringLiteral("w"), QStringLiteral("mini")},
                       {QStringLiteral("chatId"), chatId},
                       {QStringLiteral("name"), chat ? chat->name : QString()},
                       {QStringLiteral("canPost"), canPost(state, chatId)},
                       {QStringLiteral("messages"), messagesJson(state, chatId)},
                       {QStringLiteral("accent"), double(state.tokens()->accent.rgba())}};
}

QCoro::Task<QVariant> MiniChatLink::_answer(QString method, QVariant arguments) {
    if (method == QLatin1String("close")) {
        // The user closed the window: its handle goes, and this link with it.
        _s.miniController().close();
        co_return QVariant();
    }
    // Unknown methods are answered with an empty value, not with a failure.
    if (method != QLatin1String("send")) co_return QVariant();
    const QVariantMap args = arguments.toMap();
    // Only the chat the window was started with: another window of the process must not post
    // into whatever chat it names.
    if (args.value(QStringLiteral("chatId")).toString() != _chatId) co_return QVariant(false);
    const QString text = args.value(QStringLiteral("text")).toString();
    // The state may be destroyed while the send is awaited. After the wait only this local pointer
    // and the result are read, no member of the link, since the link may be gone by then too.
    QPointer<AppState> state(&_s);
    const bool ok = co_await _s.miniSendText(_chatId, text);
    co_return QVariant(state && ok);
}

// The signal does not say what changed, so the right is worked out again and compared with the
// last known value, first taken in the constructor.
void MiniChatLink::_onChanged() {
    const bool now = canPost(_s, _chatId);
    if (now == _lastCanPost) return;
    _lastCanPost = now;
    ++_permissionPushes;
    _push(QStringLiteral("permission"), now);
}

void MiniChatLink::_onTimeline(const TimelineChange &change) {
    if (change.chatId != _chatId || _messagesPending) return;
    _messagesPending = true;
    // Ten timeline changes in one turn lead to one push. The link is the timer's context object,
    // so a link deleted before the timer fires gets no call.
    QTimer::singleShot(0, this, [this] { _pushMessages(); });
}

// The messages are read now, not when the signal came, so the push carries the latest state. The
// flag is cleared first, so a later change can schedule another push.
void MiniChatLink::_pushMessages() {
    _messagesPending = false;
    ++_messagePushes;
    const QJsonArray messages = messagesJson(_s, _chatId);
    _push(QStringLiteral("messages"), QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact)));
}

// Static, with its arguments taken by value, so a push still under way does not depend on the link
// staying alive. A failed call is logged and dropped.
QCoro::Task<> MiniChatLink::_push(QString method, QVariant arguments) {
    try {
        co_await platform::MultiWindow::invokeChannelMethod(kPushChannel, method, std::move(arguments));
    } catch (const std::exception &e) {
        qCInfo(lcState).noquote() << "[MiniChat] push" << method << "not taken:" << e.what();
    }
}
