// AppState: the floating mini chat of the main window (which chat, its typed texts, its place,
// its sends), the handles of the mini and full chat sub-windows, and the direct send path it
// shares with channel posts typed in a chat sub-window.

#include "l10n/l10n.h"
#include "services/outbox_store.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/full_chat_controller.h"
#include "state/mini_chat_controller.h"
#include "state/mini_viewing.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {

// The floating window's width and the part of its header that must stay inside the window.
constexpr double kMiniWidth = 340;
constexpr double kMiniKeepW = 60, kMiniKeepH = 44;

}  // namespace

// ---- Open, close, what is shown --------------------------------------------------------------

void AppState::openMini(const QString &chatId) {
    closeCtx();
    // Set before the read check below: isViewingMini compares against this id, so with the
    // previous value the newly opened chat would not be marked read.
    composer.miniChatId = chatId;
    if (const std::optional<Chat> chat = _lookupChat(chatId)) {
        const bool groupOrChannel = chat->group || chat->kind == QLatin1String("channel");
        // Direct chats and guild channels are left out of this fetch. It runs at each opening,
        // also when admin.adminStates already holds the chat.
        if (chat->guildId.isEmpty() && groupOrChannel) _bg(QStringLiteral("fetchAdminState"), fetchAdminState(chatId));
    }
    _bg(QStringLiteral("ensureHistory"), _ensureHistory(chatId));
    // What the mini chat shows is read, as in the main pane; a history still loading is marked
    // read when it lands.
    if (appstate::isViewingMini(*this, chatId) && sync.historyLoaded.contains(chatId) &&
        !sync.staleHistory.contains(chatId))
        _syncOpenedChatRead(chatId);
    notify();
}

// Forgets only which chat is shown. The typed texts in miniDrafts and the window's place stay, and
// a send under way goes on, since miniSend works with its own copy of the chat id.
void AppState::closeMini() {
    composer.miniChatId.reset();
    miniController().close();
    fullController().close();
    notify();
}

// Looked up afresh at each call, so a chat that has left the lists gives nullopt even while
// miniChatId is still set.
std::optional<Chat> AppState::miniChat() const {
    if (!composer.miniChatId) return std::nullopt;
    return _lookupChat(*composer.miniChatId);
}

// An unset miniChatId equals no string, so a closed mini chat gives false. The chat must also
// still be found by _lookupChat.
bool appstate::isViewingMini(const AppState &state, const QString &chatId) {
    return !chatId.isEmpty() && state.composer.miniChatId == chatId && state.sync.appForeground &&
           state._lookupChat(chatId);
}

QList<Message> AppState::miniMessages(const QString &chatId) const {
    QList<Message> out;
    const auto timeline = msgs.constFind(chatId);
    if (timeline == msgs.constEnd()) return out;
    out.reserve(timeline->size());
    for (const Message &m : *timeline) {
        if (m.status != QLatin1String("done")) continue;
        const bool confirmed = m.id && !m.id->isEmpty();
        // A message with a client key but no id is still unconfirmed and is skipped; with the key
        // and id "42" it is shown. A message without a client key passes even if it has no id.
        if (m.clientKey && !confirmed) continue;
        out.append(m);
    }
    return out;
}

// An empty result means there is no name to show: direct chats, channels, the user's own messages,
// system messages and messages without a sender.
QString AppState::miniSender(const std::optional<Chat> &chat, const Message &m) {
    if (!chat || !chat->group || chat->kind == QLatin1String("channel")) return {};
    if (m.out || m.system) return {};
    return m.sender.value_or(QString()).trimmed();
}

void AppState::miniSetDraft(const QString &text) {
    miniDraft(text);
    notify();
}

void AppState::setMiniPos(QPointF pos) {
    composer.miniPos = pos;
    notify();
}

QPointF AppState::clampMiniPos(QPointF pos, QSizeF area) {
    // An area with no size has no usable limits yet, so the place is returned unchanged.
    if (area.width() <= 0 || area.height() <= 0) return pos;
    // The header's left 60 px may leave on the right, its right 60 px on the left; its top stays
    // below the window's top and 44 px above its bottom.
    const double minX = kMiniKeepW - kMiniWidth;
    // The left limit is 60 - 340 = -280. In an area 1000 wide the right limit is 940, so x = 1200
    // becomes 940 and x = -500 becomes -280.
    const double maxX = std::max(minX, area.width() - kMiniKeepW);
    // An area 30 high would give 30 - 44 = -14, below the lower limit of 0. The max raises it to
    // 0, because std::clamp is undefined when its upper bound is less than its lower one.
    const double maxY = std::max(0.0, area.height() - kMiniKeepH);
    return {std::clamp(pos.x(), minX, maxX), std::clamp(pos.y(), 0.0, maxY)};
}

// ---- Sending ------------------------------------------------------------------------------------

QString AppState::miniSignature(const QString &trimmedText, const std::optional<ReplyQuote> &reply,
                                const QString &threadRootId, bool hideSignature) {
    // A JSON array keeps the borders between the values: text "a" with thread "bc" and text "ab"
    // with thread "c" give different strings, which plain joining would not.
    const QJsonArray values{trimmedText, reply ? QJsonValue(reply->toJson()) : QJsonValue(QJsonValue::Null),
                            threadRootId, hideSignature};
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

QCoro::Task<> AppState::miniSend() {
    if (!composer.miniChatId) co_return;
    // The state may be destroyed during the wait, so self is tested before disposed or any other
    // member is read.
    QPointer self(this);
    const QString chatId = *composer.miniChatId;
    const QString typed = composer.miniDrafts.value(chatId);
    const bool ok = co_await miniSendText(chatId, typed);
    if (!self || disposed || !ok) co_return;
    // Text changed while the send was running is not what was sent, so it stays; a failed send
    // keeps the draft too.
    if (composer.miniDrafts.value(chatId) == typed) {
        composer.miniDrafts.remove(chatId);
        notify();
    }
}

// Gives true only once the server's answer, with an id, is in the timeline. The arguments are
// taken by value because the coroutine still uses them after its wait, when the caller's strings
// may have changed or gone.
QCoro::Task<bool> AppState::miniSendText(QString chatId, QString text, std::optional<ReplyQuote> reply,
                                         QString threadRootId) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return false;
    // One send at a time for a chat; a second call ends here without a toast. Other chats can send
    // meanwhile.
    if (composer._miniSending.contains(chatId)) co_return false;
    const std::optional<Chat> chat = _lookupChat(chatId);
    if (!chat || !canIPost(*chat, true)) {
        showToast(l10n::tr("Невозможно отправить сообщение"));
        co_return false;
    }

    const bool hideSignature = hideChannelSignature(chatId);
    const QString signature = miniSignature(trimmed, reply, threadRootId, hideSignature);
    appstate::MiniSend attempt = composer._miniSends.value(chatId);
    // A failed attempt stays in _miniSends, so sending the same thing again reuses its client id.
    // If "Hi" fails under id k1, "Hi" goes out again as k1, while "Hi!" or another quote or thread
    // gets a new id.
    if (attempt.signature != signature || attempt.clientMessageId.isEmpty())
        attempt = appstate::MiniSend{signature, newClientMsgId(), 0};
    // The serial is new even when the client id is reused, so stillMine can tell a retry from the
    // attempt before it.
    attempt.serial = ++composer._miniSendSerial;
    composer._miniSends.insert(chatId, attempt);
    composer._miniSending.insert(chatId);
    notify();

    QPointer self(this);
    const AccountMark mark = _accountMark();
    const bool isChannel = chat->kind == QLatin1String("channel");
    // Whether the chat's unfinished send is still this attempt (a sign-out or a lost chat drops it).
    auto stillMine = [this, chatId, serial = attempt.serial] {
        const auto pending = composer._miniSends.constFind(chatId);
        return pending != composer._miniSends.constEnd() && pending->serial == serial;
    };
    bool ok = false;
    try {
        std::optional<Message> answer;
        // Without a service the answer stays empty and takes the failure path below.
        if (service) {
            SendTextOptions options;
            options.reply = reply;
            options.threadRootId = threadRootId;
            options.clientMsgId = attempt.clientMessageId;
            options.hideChannelSignature = hideSignature;
            answer = co_await service->sendText(chatId, trimmed, options);
        }
        if (!self) co_return false;
        // An answer that comes after a change of account, or for an attempt already dropped, is
        // ignored without a toast, and the result stays false.
        if (_sameAccount(mark) && stillMine()) {
            // An answer without an id counts as a failure, since _takeMiniAnswer finds duplicates
            // by id.
            if (answer && answer->id && !answer->id->isEmpty()) {
                _takeMiniAnswer(chatId, *answer, trimmed);
                composer._miniSends.remove(chatId);
                ok = true;
            } else {
                if (isChannel) _bg(QStringLiteral("fetchAdminState"), fetchAdminState(chatId));
                showToast(l10n::tr("Не удалось отправить"));
            }
        }
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] mini send failed:"
                                     << appstate::failureText(std::current_exception());
        if (!self) co_return false;
        if (!disposed && stillMine()) showToast(l10n::tr("Не удалось отправить"));
    }
    // The sending flag is cleared after success (entry removed), after failure (entry still ours)
    // and after a drop. If a newer attempt holds the entry, the flag belongs to it and must stay.
    if (!composer._miniSends.contains(chatId) || stillMine()) {
        composer._miniSending.remove(chatId);
        notify();
    }
    co_return ok;
}

void AppState::_takeMiniAnswer(const QString &chatId, Message answer, const QString &text) {
    QList<Message> &timeline = msgs[chatId];
    for (Message &m : timeline) {
        // Matching by id keeps a message that is already in the timeline from being added twice.
        if (m.id != answer.id) continue;
        // The live stream brought it first: it only becomes the user's own.
        if (m.out) return;
        m.out = true;
        _bumpMsgsOf(chatId);
        notifyTimeline({chatId, {m.viewKey()}, TimelineChange::Edited});
        _scheduleHistorySnapshot(chatId);
        return;
    }
    answer.out = true;
    // The answer is moved from here, so the notification reads the key from the timeline's last
    // message.
    timeline.append(std::move(answer));
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {timeline.last().viewKey()}, TimelineChange::Inserted});
    _bumpPreview(chatId, text, 0, true);
}

// ---- Channel posts of a chat sub-window ---------------------------------------------------------

QCoro::Task<> AppState::_sendDetachedChannelDraft() {
    QPointer self(this);
    const QString chatId = active();
    const QString typed = openChat.draftText;
    // Two quotes are kept: this one is compared later to see whether the composer changed, the
    // effective one is what gets sent.
    const std::optional<ReplyQuote> pendingReply = replyTo();
    const std::optional<ReplyQuote> quote = _effectiveSendReply();
    const bool ok = co_await miniSendText(chatId, typed, quote, admin.threadRootId);
    if (!self || disposed || !ok) co_return;

    const qint64 now = _nowMs();
    openChat._sentTexts.insert(chatId, appstate::SentText{typed.trimmed(), now});
    const auto replyOf = [this](const QString &id) -> std::optional<ReplyQuote> {
        const auto it = openChat.replyQuotes.constFind(id);
        return it == openChat.replyQuotes.constEnd() ? std::nullopt : std::optional<ReplyQuote>(*it);
    };
    // The user went to another chat during the send, so the text and quote now sit in the per-chat
    // maps. They are cleared only if both still match what was in the composer at the start.
    if (active() != chatId) {
        if (openChat.drafts.value(chatId) == typed && replyOf(chatId) == pendingReply) {
            openChat.drafts.remove(chatId);
            openChat.replyQuotes.remove(chatId);
            // While a message is being edited, the composer is left untouched.
            _pushDraft(chatId, QString());
        }
    } else if (!openChat.editing) {
        // What was typed during the send stays in the composer.
        if (openChat.draftText == typed && replyTo() == pendingReply) {
            draft(QString());
            openChat.drafts.remove(chatId);
            replyTo(std::nullopt);
            openChat._lastDraftEditMs = now;
            _flushDraftSync(chatId, QString());
        }
    }
    notify();
}
