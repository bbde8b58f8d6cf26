// AppState: the composer's send. A text goes to the open chat through the outbox; a prepared
// forward takes it as its comment; an edit in progress changes the edited message instead
// (protected direct-chat edits only once the server accepted them); scheduled and
// self-destructing texts go straight to the server.

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "l10n/l10n.h"
#include "util/log.h"

#include <QPointer>

#include <stdexcept>

namespace {

// Whether `edit` names `m` at `index`: by the server id when the edit has one that the
// timeline holds, else by the index the edit began at.
qsizetype editedIndex(const QList<Message> &timeline, const Editing &edit) {
    if (edit.messageId) {
        for (qsizetype i = 0; i < timeline.size(); ++i)
            if (timeline.at(i).id == edit.messageId) return i;
    }
    if (edit.index >= 0 && edit.index < timeline.size()) return edit.index;
    return -1;
}

}  // namespace

bool AppState::hideChannelSignature(const QString &chatId) const {
    const std::optional<Chat> chat = _lookupChat(chatId);
    if (!chat || chat->kind != QLatin1String("channel")) return false;
    return !chat->signMessages || screens.signatureHiddenChats.contains(chatId);
}

void AppState::_clearComposerAfterSend(const QString &chatId, const QString &text) {
    // The echo windows of drafts compare against this send.
    const qint64 now = _nowMs();
    openChat._lastSentText = text;
    openChat._lastSentAtMs = now;
    openChat._lastDraftEditMs = now;
    openChat._sentTexts.insert(chatId, appstate::SentText{text, now});

    draft(QString());
    openChat.drafts.remove(chatId);
    _flushDraftSync(chatId, QString());
}

bool AppState::_rejectIfCannotPost() {
    const Chat chat = activeChat();
    if (canIPost(chat)) return false;
    showToast(chat.kind == QLatin1String("channel") ? l10n::tr("Только администраторы могут публиковать")
                                                    : l10n::tr("Вы не можете писать в этой группе"));
    return true;
}

void AppState::send() {
    const qint64 writeUntilMs = (_auth && _auth->user) ? _auth->user->writeUntil : 0;
    if (writeUntilMs > _nowMs()) {
        showToast(l10n::tr("Писать пока нельзя"));
        return;
    }
    const QString text = openChat.draftText.trimmed();
    const QString chatId = openChat.activeChatId;

    if (viewer.forwardMsgs && viewer.forwardTargetId && *viewer.forwardTargetId == chatId) {
        sendForward(text);
        return;
    }

    if (openChat.editing && openChat.editing->chatId == chatId) {
        if (text.isEmpty()) return;
        const Editing edit = *openChat.editing;
        QList<Message> &timeline = msgs[chatId];
        const qsizetype at = editedIndex(timeline, edit);
        if (at >= 0 && timeline.at(at).text.value_or(QString()).trimmed() != text) {
            Message &m = timeline[at];
            if (protectsDirectText(chatId) && m.id) {
                // Shown only once the server took it; the edit stays open until then.
                _savePrivateEdit(chatId, m, text, edit);
                return;
            }
            m.text = text;
            m.edited = true;
            const std::optional<QString> editedId = m.id;
            _bumpMsgsOf(chatId);
            notifyTimeline({chatId, {m.viewKey()}, TimelineChange::Edited});
            // The chat row's line follows the text when the edited message is the one it shows.
            _recomputePreview(chatId);
            if (editedId && service) _bg(QStringLiteral("editMessage"), service->editMessage(chatId, *editedId, text));
        }
        openChat.editing.reset();
        draft(QString());
        notify();
        return;
    }

    if (text.isEmpty()) return;
    if (_rejectIfCannotPost()) return;

    const Chat chat = activeChat();
    if (subWindow && chat.kind == QLatin1String("channel")) {
        appstate::logged(_sendDetachedChannelDraft(), "_sendDetachedChannelDraft");
        return;
    }

    _promoteDraftChat();
    _unhideIfNeeded(chatId);
    QList<Message> &timeline = msgs[chatId];

    Message m;
    m.out = true;
    m.text = text;
    m.time = nowTime(_clock);
    m.date = nowDate(_clock);
    m.timeUnix = nowUnix(_clock);
    m.hideChannelSignature = hideChannelSignature(chatId);
    const std::optional<ReplyQuote> reply = _effectiveSendReply();
    if (reply) m.reply = *reply;
    m.threadRootId = admin.threadRootId;
    timeline.append(m);
    // The row key is fixed on the timeline's copy: `m` was copied before it had one, so its own
    // key would differ and never find the bubble again.
    const QString viewKey = timeline.last().viewKey();
    notifyTimeline({chatId, {viewKey}, TimelineChange::Inserted});

    sfxSend();
    _bumpMsgsOf(chatId);

    _clearComposerAfterSend(chatId, text);
    replyTo(std::nullopt);

    _bumpPreview(chatId, _msgPreview(m));
    if (chat.bot && stickerBotHook) {
        // The bot answers at once; whatever it does, the message goes to the server.
        try {
            stickerBotHook(chatId, m);
        } catch (...) {
            qCWarning(lcState) << "[AppState] the sticker bot failed on a message";
        }
    }
    notify();

    if (service) {
        // The timeline may have grown meanwhile (the bot answers at once); the bubble is the
        // message appended above.
        QList<Message> &current = msgs[chatId];
        for (qsizetype i = current.size() - 1; i >= 0; --i) {
            if (current.at(i).viewKey() != viewKey) continue;
            queueOutboxSend(current[i], chatId, text, reply, m.threadRootId);
            return;
        }
        queueOutboxSend(m, chatId, text, reply, m.threadRootId);
        return;
    }
    QList<Message> &current = msgs[chatId];
    current.removeIf([&viewKey](const Message &other) { return other.viewKey() == viewKey; });
    _recomputePreview(chatId);
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {viewKey}, TimelineChange::Removed});
    showToast(l10n::tr("Невозможно отправить сообщение"));
}

QCoro::Task<> AppState::_savePrivateEdit(QString chatId, Message m, QString text, Editing edit) {
    if (!service) co_return;
    if (language._savingEdits.contains(edit)) co_return;
    language._savingEdits.insert(edit);
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const QString userId = _myUserId();
    bool accepted = false;
    try {
        co_await service->editMessage(chatId, m.id.value_or(QString()), text);
        accepted = true;
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] editMessage failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self) co_return;
    language._savingEdits.remove(edit);
    if (!_sameAccount(mark) || _myUserId() != userId) co_return;
    if (!accepted) {
        showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    // The message is found again: the timeline may have changed while the call ran.
    const auto timeline = msgs.find(chatId);
    if (timeline != msgs.end()) {
        for (Message &shown : *timeline) {
            if (shown.id != m.id) continue;
            shown.text = text;
            shown.serverTextIsPlain = true;
            shown.edited = true;
            notifyTimeline({chatId, {shown.viewKey()}, TimelineChange::Edited});
            _recomputePreview(chatId);
            break;
        }
    }
    if (openChat.editing == edit && openChat.activeChatId == chatId && openChat.draftText.trimmed() == text) {
        openChat.editing.reset();
        draft(QString());
    }
    _bumpMsgsOf(chatId);
    notify();
}

bool AppState::canTimeDraft() const {
    return !openChat.draftText.trimmed().isEmpty() && mediaSend.pendingAttachments.isEmpty() && !openChat.editing &&
           !viewer.forwardMsgs;
}

QCoro::Task<> AppState::sendTimedDraft(QString chatId, QString text, QString clientMsgId, int ttlSeconds,
                                       std::optional<QDateTime> publishAt) {
    const bool ready = service && !_myUserId().isEmpty() && chatId == openChat.activeChatId && canTimeDraft() &&
                       openChat.draftText.trimmed() == text;
    if (!ready || _rejectIfCannotPost()) throw std::runtime_error("draft unavailable");
    QPointer self(this);
    const QString userId = _myUserId();
    TimedTextOptions options;
    options.clientMsgId = clientMsgId;
    options.hideChannelSignature = hideChannelSignature(chatId);
    options.publishAt = publishAt;
    options.reply = _effectiveSendReply();
    options.threadRootId = admin.threadRootId;
    options.ttlSeconds = ttlSeconds;
    co_await service->submitTimedText(chatId, text, options);
    if (!self || disposed || _myUserId() != userId) co_return;
    // A composer that moved on keeps its new text; the server's copy arrives live.
    if (openChat.activeChatId != chatId || openChat.draftText.trimmed() != text) co_return;
    _promoteDraftChat();
    replyTo(std::nullopt);
    setDraft(QString());
    notify();
}
