// Part of AppState: forwarding. A forward begins from the message menu, the selection bar, the
// media viewer or the profile's media; the picker names the target, whose composer then shows
// the forward bar; the send delivers the messages and the comment. Delivery is not awaited: it
// checks after every wait that the window, the account and the facade are still the ones it
// started with, so a new forward may begin while an older delivery still runs.

#include "l10n/l10n.h"
#include "services/facade_convert_rules.h"
#include "services/outbox_store.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "util/log.h"

#include <QPointer>

namespace {

// Carries a forward from the chosen messages to their delivery. The viewer fields hold the forward
// in progress: beginForward fills them, forwardPick adds the target, and sendForward copies them
// into locals, starts delivery and clears them. Delivery takes one of three ways: a single server
// call by message ids, a re-send of the content message by message, or copies placed only in the
// local timeline. The forward generation ties the wait for the saved chat to the forward that
// began it, so that wait cannot overwrite a newer one.
const QString &savedLocalId() {
    static const QString id = QStringLiteral("saved_local");
    return id;
}

// Stickers and GIFs are left out because _canForwardContent tests them against their own
// permissions.
bool hasAttachmentContent(const Message &m) { return m.hasMedia() || m.photo || m.attach || m.voice || m.circle; }

// The text a re-sent or copied message carries: none of a media message's caption when the
// caption is hidden.
QString forwardedText(const Message &m, bool hideCaption) {
    // Only a photo or media message has a caption to drop; plain text, and the text beside a file,
    // voice or circle, is kept even when the caption is to be hidden.
    if (hideCaption && (m.photo || m.hasMedia())) return {};
    return m.text.value_or(QString());
}

// The origin a copy of `m` names: the first author of an already forwarded message, else its
// sender, else the forward's own author (the first message's).
QString copyOriginName(const Message &m, const QString &authorName) {
    if (m.forwarded && !m.forwarded->fromName.isEmpty()) return m.forwarded->fromName;
    if (m.sender && !m.sender->isEmpty()) return *m.sender;
    return authorName;
}

// Logged outside the coroutines: the log macros name the function, which g++ 12 cannot build
// inside a coroutine body.
void logFailure(const char *what, const std::exception_ptr &error) {
    qCWarning(lcState) << "[AppState]" << what << "failed:" << appstate::failureText(error);
}

}  // namespace

// ---- Begin, pick, options ---------------------------------------------------------------------

void AppState::beginForward(const QList<Message> &messages, const std::optional<QString> &fromChatId) {
    // The origin below is read from the first message, so an empty list must stop here.
    if (messages.isEmpty()) return;
    const QString source = fromChatId.value_or(active());
    // A _forwardPickSaved still waiting for an earlier forward finds its number outdated and
    // leaves the fields set below alone.
    ++_forwardGeneration;
    viewer.forwardMsgs = messages;
    // For several messages this name and id describe the first one only; on a re-send or local
    // copy each message names its own origin and falls back to these.
    viewer.forwardAuthorName = _forwardOriginName(messages.first(), source);
    viewer.forwardAuthorId = _forwardOriginId(messages.first(), source);
    viewer.forwardFromChatId = source;
    // sendForward goes ahead once messages and a target are both set, so a target left from an
    // earlier forward would receive this one.
    viewer.forwardTargetId.reset();
    viewer.forwardHideSender = false;
    viewer.forwardHideCaption = false;
    viewer.forwardOptionsOpen = false;
    viewer.forwardPickerOpen = true;
    composer.ctxMenu.reset();
    composer.selecting = false;
    composer.selectedIdx.clear();
    composer._selectedKeys.clear();
    notify();
}

void AppState::forwardMessage(qint64 index) {
    closeCtx();
    const auto timeline = msgs.constFind(active());
    // The index counts within the active chat's timeline, which may be absent or have changed
    // since the menu opened. With 5 messages, 0 to 4 pass, while -1 and 5 end here.
    if (timeline == msgs.cend() || index < 0 || index >= timeline->size()) {
        notify();
        return;
    }
    beginForward({timeline->at(index)}, active());
}

void AppState::forwardPick(const QString &chatId) {
    if (!viewer.forwardMsgs || chatId.isEmpty()) return;
    // Only a saved chat without a row takes the slower path below; any other id becomes the target
    // at once.
    if (!isSaved(chatId) || _chatListRow(chatId)) {
        viewer.forwardTargetId = chatId;
        viewer.forwardPickerOpen = false;
        viewer.forwardOptionsOpen = false;
        openChatWith(chatId);
        notify();
        return;
    }
    // The saved-messages chat has no row yet: it is made first, and the forward waits for it.
    const QList<Message> pending = *viewer.forwardMsgs;
    // Copies are taken because the coroutine outlives this call and writes them back after its
    // wait.
    const std::optional<QString> name = viewer.forwardAuthorName, from = viewer.forwardFromChatId,
                                 author = viewer.forwardAuthorId;
    viewer.forwardPickerOpen = false;
    notify();
    // The generation is passed as it stands now, to be compared with the member once the saved
    // chat is open.
    appstate::logged(_forwardPickSaved(pending, name, from, author, _forwardGeneration), "forwardPick");
}

// Parameters are taken by value: references to the caller's locals would dangle after the first
// suspension.
QCoro::Task<> AppState::_forwardPickSaved(QList<Message> msgs, std::optional<QString> authorName,
                                          std::optional<QString> fromChatId, std::optional<QString> authorId,
                                          qint64 generation) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // The failure is only noted in the handler, so the staleness check runs before any field or
    // toast is touched and an abandoned forward fails silently.
    bool failed = false;
    try {
        co_await openSavedMessages();
    } catch (...) {
        logFailure("opening the saved chat for a forward", std::current_exception());
        failed = true;
    }
    // A forward cancelled or replaced meanwhile, or another account, stays as it is now.
    if (!self || !_sameAccount(mark) || generation != _forwardGeneration) co_return;
    viewer.forwardMsgs = msgs;
    viewer.forwardAuthorName = authorName;
    viewer.forwardFromChatId = fromChatId;
    viewer.forwardAuthorId = authorId;
    viewer.forwardOptionsOpen = false;
    if (failed) {
        // The user picks again: the chat could not be made.
        viewer.forwardPickerOpen = true;
        showToast(l10n::tr("Не удалось открыть"));
        notify();
        co_return;
    }
    // Without a real saved chat id the local id becomes the target, and sendForward then keeps the
    // forward on this device even when a service exists.
    viewer.forwardTargetId = openChat.savedChatId.isEmpty() ? savedLocalId() : openChat.savedChatId;
    viewer.forwardPickerOpen = false;
    notify();
}

void AppState::forwardChangeRecipient() {
    // The current target is not reset, so it stays in force until another chat is picked.
    if (!viewer.forwardMsgs) return;
    viewer.forwardOptionsOpen = false;
    viewer.forwardPickerOpen = true;
    notify();
}

void AppState::closeForwardOptions() {
    if (!viewer.forwardOptionsOpen) return;
    viewer.forwardOptionsOpen = false;
    notify();
}

void AppState::setForwardHideSender(bool hide) {
    viewer.forwardHideSender = hide;
    notify();
}

void AppState::setForwardHideCaption(bool hide) {
    viewer.forwardHideCaption = hide;
    notify();
}

bool AppState::forwardCanHideCaption() const {
    // The choice exists for a single captioned message. Two photos give false, as does one photo
    // without text.
    if (!viewer.forwardMsgs || viewer.forwardMsgs->size() != 1) return false;
    const Message &m = viewer.forwardMsgs->first();
    return (m.photo || m.hasMedia()) && m.hasText();
}

// ---- Origins ----------------------------------------------------------------------------------

QString AppState::_forwardOriginName(const Message &m, const QString &sourceChatId) const {
    // The order matters: the original author wins over whoever passed the message on, then comes
    // the sender of an incoming message, the user's own name for an outgoing one, and the name of
    // the source chat.
    if (m.forwarded && !m.forwarded->fromName.isEmpty()) return m.forwarded->fromName;
    if (!m.out && m.sender && !m.sender->isEmpty()) return *m.sender;
    if (m.out) {
        const QString own = _ownDisplayName();
        if (!own.isEmpty()) return own;
    }
    if (const Chat *row = _chatListRow(sourceChatId); row && !row->name.isEmpty()) return row->name;
    return _msgAuthorName(m);
}

std::optional<QString> AppState::_forwardOriginId(const Message &m, const QString &sourceChatId) const {
    // Follows the order of _forwardOriginName with one difference: a sender id is accepted for
    // outgoing messages too.
    if (m.forwarded && m.forwarded->fromId && !m.forwarded->fromId->isEmpty())
        return _resolveForwardOriginId(*m.forwarded->fromId);
    if (m.senderId && !m.senderId->isEmpty()) return *m.senderId;
    if (m.out) {
        const QString me = _signedInUserId();
        // An own message with no signed-in user has no origin id; falling through to the rows
        // would credit it to the chat partner.
        return me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    }
    // Rows of one id are walked in order; a group row says nothing of the author.
    for (const Chat &row : chats) {
        if (row.id != sourceChatId) continue;
        // A channel is itself the author of its posts, while a one-to-one chat points to its peer.
        // The saved chat is excluded, and a group row lets the walk go on.
        if (row.kind == QLatin1String("channel")) return sourceChatId;
        if (_forwardOriginIsUserChat(row) && !isSaved(row.id) && !row.peerId.isEmpty()) return row.peerId;
    }
    return std::nullopt;
}

// ---- Sending ----------------------------------------------------------------------------------

bool AppState::_forwardUnreadable(const Message &m) {
    // Text known to be plain is readable even if it happens to begin with the envelope marker.
    if (m.serverTextIsPlain) return false;
    const QString text = m.text.value_or(QString());
    if (text.startsWith(facade_rules::kEnvelopeMarker)) return true;
    const QString placeholder = facade_rules::kOldEncryptedText.toString();
    // The placeholder may be present raw or translated, so both are compared. The empty check
    // keeps a message without text from matching an empty translation.
    return text == placeholder || (!text.isEmpty() && text == l10n::tr(placeholder));
}

bool AppState::_canForwardContent(const Message &m, const Chat &chat) {
    if (m.gif && !canISendGif(chat)) return false;
    if ((m.sticker || m.customSticker) && !canISendStickers(chat)) return false;
    // Messages without attachments need no further right here; the right to post at all is checked
    // once in sendForward. A message with both a GIF and media must pass both tests.
    if (!hasAttachmentContent(m)) return true;
    return canISendAttachments(chat, m.media);
}

// True means the content is sent again as new messages instead of being forwarded by id. The
// choice covers the whole list: if one of three messages has no id, all three are re-sent, since
// the server call can name messages only by id.
bool AppState::_forwardResends(const QList<Message> &list, const QString &sourceChatId) const {
    for (const Message &m : list)
        if (!m.id || m.id->isEmpty()) return true;
    // In a chat with protected direct text, one message whose server text is not plain is enough
    // to re-send the list.
    if (!protectsDirectText(sourceChatId)) return false;
    return std::any_of(list.cbegin(), list.cend(), [](const Message &m) { return !m.serverTextIsPlain; });
}

void AppState::sendForward(const QString &comment) {
    if (!viewer.forwardMsgs || !viewer.forwardTargetId) return;
    // The list and options are copied because _clearForward runs below while the delivery may
    // still be waiting.
    const QList<Message> list = *viewer.forwardMsgs;
    const QString target = *viewer.forwardTargetId;
    // One unreadable message holds back the whole forward. The fields are left untouched, so the
    // user can try again after restoring it.
    if (std::any_of(list.cbegin(), list.cend(), [](const Message &m) { return _forwardUnreadable(m); })) {
        showToast(l10n::tr("Сначала восстановите зашифрованное сообщение"));
        return;
    }
    // Permissions are checked only when the chat can be looked up. The loop stops at the first
    // refused message, and that refusal covers the entire list.
    if (const std::optional<Chat> chat = _lookupChat(target)) {
        bool allowed = canIPost(*chat);
        for (qsizetype i = 0; allowed && i < list.size(); ++i) allowed = _canForwardContent(list.at(i), *chat);
        if (_rejectContent(allowed)) return;
    }
    // A pending chat that is open gets its row in the chat list before the messages go out.
    if (target == active()) _promoteDraftChat();

    // The setter accepts the flag for any forward, so it is tested again here; for two photos it
    // is ignored.
    const bool hideCaption = viewer.forwardHideCaption && forwardCanHideCaption();
    const bool hideSender = viewer.forwardHideSender;
    const QString source = viewer.forwardFromChatId.value_or(active());
    const QString authorName = viewer.forwardAuthorName.value_or(QString());
    const std::optional<QString> authorId = viewer.forwardAuthorId;

    // The local saved id is handled on the device, as is everything when there is no service.
    if (service && target != savedLocalId()) {
        appstate::logged(_deliverForward(list, target, source, comment, hideCaption, hideSender, authorName),
                         "_deliverForward");
    } else {
        _localForwardFallback(list, target, hideCaption, authorId, authorName, hideSender);
        // The comment becomes a separate message after the copies, matching the order of the
        // server path.
        if (!comment.isEmpty()) {
            Message own;
            own.out = true;
            own.text = comment;
            own.time = nowTime(_clock);
            own.date = nowDate(_clock);
            own.timeUnix = nowUnix(_clock);
            QList<Message> &timeline = msgs[target];
            timeline.append(own);
            notifyTimeline({target, {timeline.last().viewKey()}, TimelineChange::Inserted});
        }
        _bumpMsgsOf(target);
        _bumpPreview(target, list.size() == 1 ? _msgPreview(list.first()) : l10n::tr("Пересланные сообщения"), 0, true);
    }

    // The picker flag stays as it is: a change of recipient may have it open.
    const bool picking = viewer.forwardPickerOpen;
    _clearForward();
    viewer.forwardPickerOpen = picking;
    _clearComposerAfterSend(active(), comment);
    notify();
}

void AppState::_localForwardFallback(const QList<Message> &list, const QString &target, bool hideCaption,
                                     const std::optional<QString> &authorId, const QString &authorName,
                                     bool hideSender) {
    // The subscript creates the timeline if the target has none yet.
    QList<Message> &timeline = msgs[target];
    QStringList keys;
    for (const Message &m : list) {
        Message copy;
        copy.out = true;
        copy.time = nowTime(_clock);
        copy.date = nowDate(_clock);
        copy.timeUnix = nowUnix(_clock);
        // With the sender hidden, the copy carries no forward info and reads as the user's own
        // message.
        if (!hideSender) {
            // Each copy names its own origin; the forward's author stands in where it has none.
            std::optional<QString> fromId = authorId;
            if (m.forwarded && m.forwarded->fromId && !m.forwarded->fromId->isEmpty())
                fromId = _resolveForwardOriginId(*m.forwarded->fromId);
            else if (m.senderId && !m.senderId->isEmpty()) fromId = *m.senderId;
            copy.forwarded = ForwardInfo{.fromName = copyOriginName(m, authorName), .fromId = fromId};
        }
        const QString text = forwardedText(m, hideCaption);
        // An empty text is left unset, so a copy without a caption has no text value at all.
        if (!text.isEmpty()) copy.text = text;
        copy.photo = m.photo;
        copy.media = m.media;
        copy.sticker = m.sticker;
        copy.gif = m.gif;
        copy.attach = m.attach;
        copy.voice = m.voice;
        copy.customSticker = m.customSticker;
        copy.circle = m.circle;
        timeline.append(copy);
        // The key is read from the stored element, and all keys are announced in a single change
        // after the loop.
        keys.append(timeline.last().viewKey());
    }
    notifyTimeline({target, keys, TimelineChange::Inserted});
    _bumpMsgsOf(target);
    notify();
}

QCoro::Task<> AppState::_deliverForward(QList<Message> list, QString target, QString source, QString comment,
                                        bool hideCaption, bool hideSender, QString authorName) {
    QPointer self(this);
    TolvarService *const facade = service;
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    const QString token = _auth && _auth->token ? *_auth->token : QString();
    // Everything the delivery started with is captured by value and compared after each wait. The
    // self test comes first because the rest dereferences it; a missing token counts as an empty
    // one on both sides.
    const auto current = [self, facade, mark, userId, token]() {
        return self && self->service == facade && self->_historyCurrent(mark, userId) &&
               (self->_auth && self->_auth->token ? *self->_auth->token : QString()) == token;
    };
    const bool hideSignature = hideChannelSignature(target);
    // This list may be shorter than the messages, but only when one lacks an id, and then
    // _forwardResends is true and the ids go unused.
    QStringList ids;
    for (const Message &m : list)
        if (m.id && !m.id->isEmpty()) ids.append(*m.id);
    const bool resend = _forwardResends(list, source);

    bool failed = false;
    try {
        if (!resend) {
            const QStringList targets{target};
            QCoro::Task<bool> call =
                facade->forwardMessages(source, ids, targets, hideCaption, hideSignature, hideSender);
            const bool taken = co_await std::move(call);
            // A delivery that is no longer current ends without a toast, so another account never
            // sees this one's outcome.
            if (!current()) co_return;
            failed = !taken;
        }
        // Messages go one at a time, each awaited before the next, which keeps their order. The
        // first failure stops the run: if the second of three is refused, the first stays sent,
        // and the third and the comment are not attempted.
        for (qsizetype i = 0; resend && !failed && i < list.size(); ++i) {
            const Message &m = list.at(i);
            QString text = forwardedText(m, hideCaption);
            const QString name = hideSender ? QString() : copyOriginName(m, authorName);
            // A re-sent message is a new one to the server, so its origin travels as a first line
            // of text. "Hello" from Anna becomes "Переслано от Anna", a line break, then "Hello";
            // a photo without a caption gets the line alone.
            if (!name.isEmpty()) {
                const QString line = l10n::tr("Переслано от") + QLatin1Char(' ') + name;
                text = text.isEmpty() ? line : line + QLatin1Char('\n') + text;
            }
            SendTextOptions options;
            options.sticker = m.sticker.value_or(QString());
            if (m.gif) options.gif = *m.gif;
            if (m.attach) options.attach = *m.attach;
            if (m.voice) options.voice = *m.voice;
            if (m.circle) options.circle = *m.circle;
            options.photo = m.photo;
            options.media = m.media;
            options.poll = _copyPoll(m.poll ? std::optional<PollData>(*m.poll) : std::nullopt);
            options.clientMsgId = newClientMsgId();
            options.hideChannelSignature = hideSignature;
            QCoro::Task<std::optional<Message>> call = facade->sendText(target, text, options);
            const std::optional<Message> sent = co_await std::move(call);
            if (!current()) co_return;
            // An answer without an id counts as a failure, just like no answer.
            if (!sent || !sent->id) {
                failed = true;
                break;
            }
            Message own = *sent;
            own.out = true;
            ingestRemote(target, own);
        }
        // The comment waits until all messages are through, so it lands after them and is never
        // sent without them.
        if (!failed && !comment.isEmpty()) {
            SendTextOptions options;
            options.clientMsgId = newClientMsgId();
            options.hideChannelSignature = hideSignature;
            QCoro::Task<std::optional<Message>> call = facade->sendText(target, comment, options);
            const std::optional<Message> sent = co_await std::move(call);
            if (!current()) co_return;
            if (!sent || !sent->id) {
                failed = true;
            } else {
                Message own = *sent;
                own.out = true;
                ingestRemote(target, own);
            }
        }
    } catch (...) {
        logFailure("forward delivery", std::current_exception());
        failed = true;
    }
    if (!failed || !current()) co_return;
    // Also reached when the messages arrived and only the comment failed. Just the comment is
    // handed back as a draft; the forward itself is not reopened.
    _restoreUnsentDraft(target, comment);
    showToast(l10n::tr("Сообщение не отправлено"));
    notify();
}
