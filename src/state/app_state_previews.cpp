// AppState: the preview line and time of each chat row, set from a new message or rebuilt from
// the timeline, and the line a row finally shows.

#include "state/app_state.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "state/guild_state.h"

#include <functional>

namespace {

const QString kCallMark = QStringLiteral("📞");
const QString kMinePrefix = QStringLiteral("Ты: ");  // written and shown untranslated

}  // namespace

QString AppState::_listLine(const Chat &chat, QString text, bool mine, const QString &sender) {
    if (text.startsWith(kCallMark)) return text;
    if (chat.kind == QLatin1String("channel")) return text;
    if (mine) return kMinePrefix + text;
    if (!chat.group && chat.kind != QLatin1String("group")) return text;
    if (!sender.isEmpty()) return sender + QStringLiteral(": ") + text;
    return text;
}

namespace {

/// The guild channel or chat row whose line a writer changes; null when neither holds the id.
Chat *previewTarget(AppState &state, const QString &chatId) {
    if (chatId.isEmpty()) return nullptr;
    if (Chat *channel = state.guilds().mutableChannelById(chatId)) return channel;
    return state._chatListRow(chatId);
}

}  // namespace

void AppState::_bumpPreview(const QString &chatId, const QString &text, qint64 expiresUnix, bool mine,
                            const QString &sender) {
    if (chatId.isEmpty()) return;
    Chat *channel = guilds().mutableChannelById(chatId);
    _bumpPreviewOf(chatId, channel, channel ? -1 : _chatIndex.find(chats, chatId), text, expiresUnix, mine, sender);
}

void AppState::_setPreviewLine(Chat &chat, QString text, qint64 expiresUnix, bool mine, const QString &sender) {
    chat.previewExpiresUnix = expiresUnix;
    // The line and the time are handed on rather than copied: a burst sets them once a message.
    chat.prev = _listLine(chat, std::move(text), mine, sender);
    chat.timeUnix = nowUnixInto(chat.time, _clock);
}

void AppState::_bumpPreviewOf(const QString &chatId, Chat *channel, qsizetype row, const QString &text,
                              qint64 expiresUnix, bool mine, const QString &sender) {
    // Rows that live messages moved are placed first; `row`, a position before those moves, is
    // found again after them.
    if (!_liveRows.isEmpty()) {
        const QString rowId = !channel && row >= 0 && row < chats.size() ? chats[row].id : QString();
        _placeLiveRows();
        if (!rowId.isEmpty()) row = _chatIndex.find(chats, rowId);
    }
    // A guild channel's line changes in place; a row of the chat list also moves to the front.
    Chat *chat = channel ? channel : (row >= 0 && row < chats.size()) ? &chats[row] : nullptr;
    if (!chat) return;
    _setPreviewLine(*chat, text, expiresUnix, mine, sender);
    if (channel) {
        _bumpChats();
    } else {
        // Told as this row's move, so that the ordered lists and the chat list move it alone.
        _moveChatRowToFront(row, false);
        _touchChatOrder(chatId);
    }
    _deferChatsSnapshot();
    _scheduleHistorySnapshot(chatId);
}

void AppState::_recomputePreview(const QString &chatId) {
    _placeLiveRows();
    Chat *chat = previewTarget(*this, chatId);
    if (!chat) return;
    const Message *last = nullptr;
    const auto timeline = msgs.constFind(chatId);
    if (timeline != msgs.constEnd()) {
        for (auto it = timeline->crbegin(); it != timeline->crend(); ++it) {
            if (it->status == QLatin1String("done")) {
                last = &*it;
                break;
            }
        }
    }
    if (!last) {
        chat->previewExpiresUnix = 0;
        chat->prev.clear();
    } else {
        chat->previewExpiresUnix = last->expiresUnix;
        chat->prev = _listLine(*chat, _msgPreview(*last), last->out, last->sender.value_or(QString()));
        if (last->timeUnix > 0) {
            chat->time = QDateTime::fromSecsSinceEpoch(last->timeUnix).toLocalTime().toString(QStringLiteral("HH:mm"));
            chat->timeUnix = last->timeUnix;
        } else {
            chat->time = last->time;
        }
    }
    // A row of the chat list changed its activity in place: told as its own, so that the
    // ordered lists place it alone.
    if (guilds().mutableChannelById(chatId) == chat) _bumpChats();
    else _touchChatOrder(chatId);
    _deferChatsSnapshot();
}

QString AppState::chatPreviewLine(const Chat &chat) const {
    // A stored line may hold the encrypted-message label in the language it was written in.
    const bool encryptedLine = chat.prev.contains(QStringLiteral("🔒")) ||
                               chat.prev.contains(QStringLiteral("Старое зашифрованное сообщение")) ||
                               chat.prev.contains(l10n::tr("Старое зашифрованное сообщение"));
    if (!chat.prev.isEmpty() && !encryptedLine) return chat.prev;
    const auto timeline = msgs.constFind(chat.id);
    if (timeline == msgs.constEnd() || timeline->isEmpty()) return chat.prev;
    const Message &last = timeline->constLast();
    if (last.text && E2eeService::isEncrypted(*last.text)) return chat.prev;
    const QString preview = _msgPreview(last);
    if (preview.isEmpty() || E2eeService::isEncrypted(preview)) return chat.prev;
    if (last.out && !preview.startsWith(kCallMark)) return kMinePrefix + preview;
    return preview;
}
