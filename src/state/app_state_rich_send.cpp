// AppState: rich sends (voice notes, round videos, polls, stickers, GIFs), which go to the server
// once and come back through live ingestion so that they show once whichever road brings them
// first; the chat row's draft line, moving a row to the top and the local bot's answers.

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "l10n/l10n.h"
#include "util/log.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// A recording that will not be sent: nothing shows it, so its temporary file goes.
void dropRecordingFile(const std::optional<QString> &path) {
    if (path && !path->isEmpty()) QFile::remove(*path);
}

std::optional<QString> recordingPath(const std::optional<VoiceData> &voice, const std::optional<CircleVideo> &circle) {
    if (circle) return circle->path;
    if (voice) return voice->path;
    return std::nullopt;
}

// The sender of a recording: uploads the file and sends the note with the uploaded address.
// A free coroutine over values, so nothing it needs dies at its first wait. When no server
// message comes back the file is deleted: no bubble plays it and it cannot be sent again.
QCoro::Task<std::optional<Message>> sendRecordingNote(QPointer<AppState> state, TolvarService *facade,
                                                      std::function<bool()> stillCurrent, QString chatId, Message local,
                                                      std::optional<ReplyQuote> reply, QString threadRootId) {
    const bool isCircle = local.circle.has_value();
    const std::optional<QString> path = recordingPath(local.voice, local.circle);
    if (!path || path->isEmpty() || !state) co_return std::nullopt;
    std::optional<Message> answer;
    try {
        QString file = *path;
        QString extension = isCircle ? QStringLiteral("mp4") : QStringLiteral("m4a");
        const std::optional<QString> uploaded = co_await state->uploadFile(std::move(file), std::move(extension));
        if (uploaded && state && stillCurrent()) {
            SendTextOptions options;
            options.reply = reply;
            options.threadRootId = threadRootId;
            options.hideChannelSignature = local.hideChannelSignature;
            if (isCircle) {
                CircleVideo circle;
                circle.dur = local.circle->dur;
                circle.shape = local.circle->shape;
                circle.url = *uploaded;
                options.circle = circle;
            } else {
                VoiceData voice;
                voice.dur = local.voice->dur;
                voice.wave = local.voice->wave;
                voice.url = *uploaded;
                options.voice = voice;
            }
            answer = co_await facade->sendText(chatId, QString(), options);
        }
    } catch (...) {
        dropRecordingFile(path);
        throw;
    }
    if (!answer || !answer->id || answer->id->isEmpty()) dropRecordingFile(path);
    co_return answer;
}

}  // namespace

QCoro::Task<> AppState::_publishRichMessage(QString chatId, Message m, RichSender sender) {
    QPointer self(this);
    TolvarService *facade = service;
    const QString userId = _myUserId();
    const QString token = _auth ? _auth->token.value_or(QString()) : QString();
    if (!facade) {
        QList<Message> &timeline = msgs[chatId];
        timeline.append(m);
        _bumpMsgsOf(chatId);
        notifyTimeline({chatId, {timeline.last().viewKey()}, TimelineChange::Inserted});
        _bumpPreview(chatId, _msgPreview(m));
        notify();
        sfxSend();
        co_return;
    }
    const auto stillCurrent = [self, facade, userId, token] {
        return self && !self->disposed && self->service == facade && self->_myUserId() == userId &&
               (self->_auth ? self->_auth->token.value_or(QString()) : QString()) == token;
    };
    std::optional<Message> answer;
    try {
        answer = co_await sender(*facade, stillCurrent);
    } catch (...) {
        answer.reset();
    }
    if (!stillCurrent()) co_return;
    if (answer && answer->id && !answer->id->isEmpty()) {
        Message server = *answer;
        server.out = true;
        ingestRemote(chatId, server);
        sfxSend();
        co_return;
    }
    if (chatId == openChat.activeChatId && admin.threadRootId == m.threadRootId && !replyTo() && m.reply)
        replyTo(*m.reply);
    showToast(l10n::tr("Не удалось отправить"));
}

RecordingOrigin AppState::recordingOrigin() const { return {openChat.activeChatId, admin.threadRootId}; }

QCoro::Task<> AppState::_sendRecording(std::optional<VoiceData> voice, std::optional<CircleVideo> circle,
                                       std::optional<RecordingOrigin> origin) {
    // A recording that started in another chat (or thread) than the one open now goes to where it
    // started, with that chat's rights and without the open chat's reply.
    const bool elsewhere = origin && *origin != recordingOrigin();
    if (elsewhere) {
        const std::optional<Chat> target = chatById(origin->chatId);
        if (!target) {
            dropRecordingFile(recordingPath(voice, circle));
            showToast(l10n::tr("Не удалось отправить"));
            co_return;
        }
        if (!canIPost(*target)) {
            dropRecordingFile(recordingPath(voice, circle));
            showToast(target->kind == QLatin1String("channel") ? l10n::tr("Только администраторы могут публиковать")
                                                               : l10n::tr("Вы не можете писать в этой группе"));
            co_return;
        }
        if (_rejectContent(canISendMedia(*target))) {
            dropRecordingFile(recordingPath(voice, circle));
            co_return;
        }
    } else {
        if (_rejectIfCannotPost() || _rejectContent(canISendMedia(activeChat()))) {
            dropRecordingFile(recordingPath(voice, circle));
            co_return;
        }
        _promoteDraftChat();
    }
    const QString chatId = elsewhere ? origin->chatId : openChat.activeChatId;
    const QString threadRootId = elsewhere ? origin->threadRootId : admin.threadRootId;
    const std::optional<ReplyQuote> reply = elsewhere ? std::nullopt : _effectiveSendReply();
    Message m;
    m.out = true;
    if (circle) m.circle = *circle;
    else if (voice) m.voice = *voice;
    m.time = nowTime(_clock);
    m.date = nowDate(_clock);
    m.timeUnix = nowUnix(_clock);
    m.hideChannelSignature = hideChannelSignature(chatId);
    if (reply) m.reply = *reply;
    m.threadRootId = threadRootId;
    if (!elsewhere) replyTo(std::nullopt);
    notify();
    QPointer self(this);
    RichSender sender = [self, chatId, m, reply, threadRootId](TolvarService &facade, std::function<bool()> current) {
        return sendRecordingNote(self, &facade, std::move(current), chatId, m, reply, threadRootId);
    };
    co_await _publishRichMessage(chatId, m, std::move(sender));
}

QString AppState::draftPreviewOf(const QString &chatId) const {
    if (chatId == openChat.activeChatId) return openChat.draftText.trimmed();
    return openChat.drafts.value(chatId).trimmed();
}

void AppState::_moveChatToFront(const QString &chatId) {
    _placeLiveRows();
    // The lookup leaves the index describing the list, so it can follow the move, which is told
    // as this row's own so that the ordered lists place it alone.
    const qsizetype from = _chatIndex.find(chats, chatId);
    if (from <= 0 || from >= chats.size()) return;
    _moveChatRowToFront(from, false);
    _touchChatOrder(chatId);
}

void AppState::_moveChatRowToFront(qsizetype from, bool bump) {
    if (from <= 0 || from >= chats.size()) return;
    // Only rows 0..from change places (their pointers move); the index follows them when it
    // described the list before.
    const bool indexed = _chatIndex.describes(chats);
    chats.move(from, 0);
    if (indexed) _chatIndex.movedToFront(chats, from);
    else _chatIndex.invalidate();
    if (bump) _bumpChats();
}

void AppState::appendBotMessage(const QString &chatId, const Message &m) {
    QList<Message> &timeline = msgs[chatId];
    timeline.append(m);
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {timeline.last().viewKey()}, TimelineChange::Inserted});
    if (chatId != openChat.activeChatId) {
        for (Chat &row : chats)
            if (row.id == chatId) {
                ++row.unread;
                break;
            }
    }
    _bumpPreview(chatId, _msgPreview(m), 0, false);
    notify();
}
