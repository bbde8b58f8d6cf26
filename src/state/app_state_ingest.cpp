// AppState: live message ingestion, the mention and reply predicates, desktop notifications of
// incoming messages and the read synchronisation of an opened chat.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "state/message_echo.h"
#include "state/mini_viewing.h"
#include "state/read_marks.h"
#include "state/topics_state.h"
#include "state/gifts_api.h"
#include "util/log.h"

#include <algorithm>

namespace {

bool isPostCopy(const Message &m) { return !m.postChatId.isEmpty() && !m.postId.isEmpty(); }

const QString kNoText;

/// The server id of `m`, or an empty text: read without a copy.
const QString &idOf(const Message &m) { return m.id ? *m.id : kNoText; }

}  // namespace

void AppState::bumpTrades() { gifts().bumpTrades(); }

bool AppState::isViewingChat(const QString &chatId) const {
    return !chatId.isEmpty() && chatId == active() && sync.appForeground && sync.chatForeground;
}

bool AppState::notificationsEnabled() const { return settings.notifPrefs.value(QStringLiteral("private"), true); }

bool AppState::notifPreview() const { return settings.notifPrefs.value(QStringLiteral("preview"), true); }

bool AppState::_chatMuted(const QString &chatId) const {
    if (_guilds) {
        if (const auto channel = _guilds->channelById(chatId)) return channel->mute;
    }
    const Chat *row = _chatListRow(chatId);
    return row && row->mute;
}

bool AppState::repliesToMe(const QString &chatId, const Message &m) const {
    if (m.out || !m.reply || m.reply->msgId.isEmpty()) return false;
    const auto timeline = msgs.constFind(chatId);
    if (timeline == msgs.constEnd()) return false;
    const QString &target = m.reply->msgId;
    for (const Message &candidate : *timeline)
        if (candidate.id && *candidate.id == target) return candidate.out;
    return false;
}

bool AppState::messageMentionsMe(const Message &m, const QString &guildId) const {
    if (m.out) return false;
    const QString me = _myUserId();
    if (!me.isEmpty() && m.mentions.contains(me)) return true;
    if (m.mentionsEveryone) return true;
    if (!guildId.isEmpty() && !me.isEmpty() && _guilds) {
        const QStringList held = _guilds->memberRoles.value(guildId).value(me);
        for (const QString &role : m.mentionRoles)
            if (held.contains(role)) return true;
    }
    const QString name = _auth && _auth->user ? _auth->user->username.trimmed().toLower() : QString();
    if (name.isEmpty()) return false;
    return m.text.value_or(QString()).toLower().contains(QLatin1Char('@') + name);
}

std::optional<QString> AppState::latestMentionId(const QString &chatId) const {
    const auto timeline = msgs.constFind(chatId);
    if (timeline == msgs.constEnd()) return std::nullopt;
    const auto chat = _lookupChat(chatId);
    const QString guildId = chat ? chat->guildId : QString();
    for (auto it = timeline->crbegin(); it != timeline->crend(); ++it)
        if (hasId(*it) && messageMentionsMe(*it, guildId)) return *it->id;
    return std::nullopt;
}

void AppState::_syncOpenedChatRead(const QString &chatId) {
    if (Chat *row = _chatListRow(chatId); row && row->unread != 0) {
        row->unread = 0;
        _touchChat(chatId);
    }
    if (!service) return;
    const int count = static_cast<int>(msgs.value(chatId).size());
    _readMarks->read({chatId, count, 0});
    service->markUnread(chatId, false);
}

void AppState::_osNotifyIncoming(const QString &chatId, const Message &m) {
    if (m.out || !notificationsEnabled() || isViewingChat(chatId) || appstate::isViewingMini(*this, chatId)) return;
    const Chat *channel = _guilds ? _guilds->mutableChannelById(chatId) : nullptr;
    const Chat *row = channel ? nullptr : _chatListRow(chatId);
    if (!channel && !row) return;
    if (channel ? channel->mute : row->mute) return;

    QString body = notifPreview() ? _msgPreview(m) : l10n::tr("Новое сообщение");
    QString title;
    if (channel) {
        const auto guild = _guilds->guildOfChannel(chatId);
        title = guild && !guild->name.isEmpty() ? guild->name + QStringLiteral(" · #") + channel->name
                                                : QLatin1Char('#') + channel->name;
    } else {
        title = row->name.isEmpty() ? l10n::tr("Новое сообщение") : row->name;
        const QString sender = m.sender.value_or(QString()).trimmed();
        if (notifPreview() && row->group && row->kind != QLatin1String("channel") && !sender.isEmpty() &&
            sender != row->name)
            body = sender + QStringLiteral(": ") + body;
    }
    notifyShow(title, body, chatId);
}

void AppState::ingestRemote(const QString &chatId, Message m) {
    if (hasId(m) && _isHiddenMsg(chatId, *m.id)) return;
    if (m.expiresUnix > 0 && nowUnix(_clock) >= m.expiresUnix) return;
    if (m.system && m.system->kind.startsWith(QLatin1String("trade"))) bumpTrades();
    _unhideIfNeeded(chatId);
    const QString me = _myUserId();
    if (!me.isEmpty() && m.senderId && *m.senderId == me) m.out = true;

    QList<Message> &timeline = msgs[chatId];
    // A burst of live messages to one timeline finds repeats through the index of its ids, not by
    // reading the whole timeline for each message.
    if (hasId(m) && _liveIds.holds(chatId, timeline, *m.id, msgsVersion)) return;

    if (!m.out) topics().onIncoming(chatId, m);

    if (m.out) {
        const auto local = std::find_if(timeline.begin(), timeline.end(),
                                        [&m](const Message &l) { return optimisticOutgoingEcho(l, m); });
        if (local != timeline.end()) {
            _liveIds.forget(chatId);  // the local message takes the server's id in place
            if (local->status != QLatin1String("done")) {
                const Message localCopy = *local;
                _confirmUpload(chatId, localCopy, m);
                return;
            }
            local->id = m.id;
            local->serverTextIsPlain = m.serverTextIsPlain;
            if (m.seq > 0) local->seq = m.seq;
            if (m.timeUnix > 0) local->timeUnix = m.timeUnix;
            if (!m.time.isEmpty()) local->time = m.time;
            _bumpMsgsOf(chatId);
            notifyTimeline({chatId, {m.id.value_or(QString())}, TimelineChange::Edited});
            _notifyLive();
            return;
        }
    }

    if (_replayedPost(timeline, m)) return;
    const bool postCopy = isPostCopy(m);
    if (postCopy && std::any_of(timeline.cbegin(), timeline.cend(), [&m](const Message &t) {
            return t.postChatId == m.postChatId && t.postId == m.postId;
        }))
        return;

    timeline.append(std::move(m));
    const qint64 length = timeline.size();
    // An earlier message of this turn to the same chat left the chat waiting for the turn: its
    // entry takes this message's change of the timeline too, and holds the row found then. The
    // entry is kept in the note beside the timeline's ids, good while no entry joined or left.
    LiveRow *live = nullptr;
    if (const TimelineIds::Note *note = _liveIds.noteOf(chatId); note && note->ptr && note->stamp == _liveRowsEdits) {
        live = static_cast<LiveRow *>(note->ptr);
    } else if (const auto waiting = _liveRows.find(chatId); waiting != _liveRows.end()) {
        live = &*waiting;
    }
    const quint64 liveEdits = _liveRowsEdits;
    const qint64 before = live ? _bumpMsgsLive(*live) : _bumpMsgsOf(chatId);
    _liveIds.appended(chatId, timeline, idOf(timeline.constLast()), before, msgsVersion);
    // Most windows have no follower of single timelines: then no change is built for each message.
    const bool followed = timelineFollowed();
    QString addedId;
    {
        // `timeline` may dangle once other code touches msgs. A shared copy keeps the appended
        // message readable while sound, read mark, counters and preview follow it; it is let go
        // before the timeline's listeners run, so that none of them pays for a detached copy.
        const QList<Message> appended = timeline;
        const Message &added = appended.last();
        if (followed) addedId = idOf(added);

        // The chat's record, looked up once for the sound, the counters and the preview: a guild
        // channel, else the row of the chat list. A row stays where it is while no row joins or
        // leaves the list; a waiting chat's row is taken from its entry while it is so.
        Chat *channel = _guilds ? _guilds->mutableChannelById(chatId) : nullptr;
        Chat *row = nullptr;
        if (live && liveEdits != _liveRowsEdits) live = nullptr;
        if (!channel) {
            if (live && live->row && live->stamp == chats.stamp() && live->row->id == chatId) row = live->row;
            else row = _chatListRow(chatId);
        }
        auto rowStamp = chats.stamp();
        const auto findRowAgain = [&] {
            // What ran since may have let rows join or leave the list: then the row is found again.
            if (channel || chats.stamp() == rowStamp) return;
            row = _chatListRow(chatId);
            rowStamp = chats.stamp();
        };
        const Chat *record = channel ? channel : row;
        const bool muted = record && record->mute;
        const bool notifying = notificationsEnabled();

        if (!postCopy && !added.out && sync.appForeground && notifying && !muted) sfxIncoming();

        // Read marks of a burst merge: at most one per chat and interval reaches the server.
        const bool viewing = isViewingChat(chatId) || appstate::isViewingMini(*this, chatId);
        if (viewing && !added.out && added.seq > 0 && service)
            _readMarks->read({chatId, static_cast<int>(length), added.seq});

        findRowAgain();
        if (!postCopy && !viewing) {
            Chat *target = channel ? channel : row;
            // The preview below tells the row's change, counters included.
            if (target) {
                if (!added.out) target->unread += 1;
                if (messageMentionsMe(added, target->guildId) || repliesToMe(chatId, added)) target->mentionCount += 1;
            }
        }

        if (!postCopy) {
            // A message that no desktop notice would show skips the notice's own checks.
            if (notifying && !added.out) _osNotifyIncoming(chatId, added);
            findRowAgain();
            const QString &sender = added.sender ? *added.sender : kNoText;
            if (channel) {
                _bumpPreviewOf(chatId, channel, -1, _msgPreview(added), added.expiresUnix, added.out, sender);
            } else if (row) {
                // The row's line is set now; its move to the front, the telling of its change
                // and the snapshots wait for the turn, once per chat however many messages came.
                _setPreviewLine(*row, _msgPreview(added), added.expiresUnix, added.out, sender);
                if (!live || liveEdits != _liveRowsEdits) {
                    // A new entry (or one that other entries moved since: its change stays).
                    live = &_liveRows[chatId];
                    ++_liveRowsEdits;
                }
                live->rank = ++_liveRowRank;
                // With two rows of one id the row is looked up again for each message.
                live->row = _chatIndex.duplicates() ? nullptr : row;
                live->stamp = chats.stamp();
                if (TimelineIds::Note *note = _liveIds.noteOf(chatId)) *note = {live, _liveRowsEdits};
            }
        }
    }
    if (followed) notifyTimeline({chatId, {addedId}, TimelineChange::Inserted});
    _notifyLive();
}
