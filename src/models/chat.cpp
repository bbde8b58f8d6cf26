#include "models/chat.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

Chat Chat::copyWith(const Patch &p) const {
    Chat c = *this;
    if (p.name) c.name = *p.name;
    if (p.av) c.av = *p.av;
    if (p.txt) c.txt = *p.txt;
    if (p.avatarUrl) c.avatarUrl = *p.avatarUrl;
    if (p.signMessages) c.signMessages = *p.signMessages;
    if (p.callsDisabled) c.callsDisabled = *p.callsDisabled;
    if (p.description) c.description = *p.description;
    if (p.username) c.username = *p.username;
    return c;
}

QString Chat::timeLabel() const {
    if (timeUnix < 1) return time;
    return QDateTime::fromSecsSinceEpoch(timeUnix).time().toString(u"HH:mm"_s);
}

bool Chat::isGuildChannel() const {
    return !guildId.isEmpty() || kind.startsWith("guild_"_L1);
}

bool Chat::allowsCalls() const {
    if (saved || callsDisabled) return false;
    return kind != "channel"_L1 && kind != "guild_text"_L1 && kind != "guild_news"_L1;
}

QJsonObject Chat::toJson() const {
    QJsonObject o;
    json::put(o, "id"_L1, id);
    json::put(o, "name"_L1, name);
    json::put(o, "av"_L1, av);
    json::put(o, "txt"_L1, txt);
    json::putNonEmpty(o, "avatarUrl"_L1, avatarUrl);
    json::put(o, "online"_L1, online);
    json::put(o, "prev"_L1, prev);
    json::put(o, "time"_L1, time);
    json::putPositive(o, "timeUnix"_L1, timeUnix);
    json::putPositive(o, "previewExpiresUnix"_L1, previewExpiresUnix);
    json::putNonEmpty(o, "linkedChatId"_L1, linkedChatId);
    json::putTrue(o, "signMessages"_L1, signMessages);
    json::putTrue(o, "callsDisabled"_L1, callsDisabled);
    json::putTrue(o, "topicsEnabled"_L1, topicsEnabled);
    json::putTrue(o, "topicsAdminsOnly"_L1, topicsAdminsOnly);
    json::put(o, "unread"_L1, unread);
    json::put(o, "pin"_L1, pin);
    json::put(o, "mute"_L1, mute);
    json::put(o, "archived"_L1, archived);
    json::putNonEmpty(o, "peerId"_L1, peerId);
    json::putNonEmpty(o, "pinnedMessageId"_L1, pinnedMessageId);
    json::putPresent(o, "pinned"_L1, pinned);
    json::put(o, "status"_L1, status);
    json::putNonZero(o, "statusAt"_L1, statusAt);
    json::put(o, "group"_L1, group);
    json::put(o, "bot"_L1, bot);
    json::putNonEmpty(o, "kind"_L1, kind);
    json::putNonEmpty(o, "owner_id"_L1, ownerId);
    json::putNonEmpty(o, "description"_L1, description);
    json::putNonEmpty(o, "username"_L1, username);
    json::putPositive(o, "memberCount"_L1, memberCount);
    json::putPositive(o, "onlineCount"_L1, onlineCount);
    json::putTrue(o, "verified"_L1, verified);
    json::putNonEmpty(o, "emojiStatus"_L1, emojiStatus);
    return o;
}

Chat Chat::fromJson(const QJsonObject &o) {
    Chat c;
    c.id = json::requiredText(o, "id"_L1);
    c.name = json::requiredText(o, "name"_L1);
    c.av = json::requiredText(o, "av"_L1);
    c.txt = json::requiredText(o, "txt"_L1);
    c.avatarUrl = json::text(o, "avatarUrl"_L1);
    c.online = json::boolean(o, "online"_L1);
    c.prev = json::text(o, "prev"_L1);
    c.time = json::text(o, "time"_L1);
    c.timeUnix = json::truncated(o, "timeUnix"_L1);
    c.previewExpiresUnix = json::truncated(o, "previewExpiresUnix"_L1);
    c.linkedChatId = json::text(o, "linkedChatId"_L1);
    c.signMessages = json::boolean(o, "signMessages"_L1);
    c.callsDisabled = json::boolean(o, "callsDisabled"_L1);
    c.topicsEnabled = json::boolean(o, "topicsEnabled"_L1);
    c.topicsAdminsOnly = json::boolean(o, "topicsAdminsOnly"_L1);
    c.unread = json::integer(o, "unread"_L1);
    c.pin = json::boolean(o, "pin"_L1);
    c.mute = json::boolean(o, "mute"_L1);
    c.archived = json::boolean(o, "archived"_L1);
    c.peerId = json::text(o, "peerId"_L1);
    c.pinnedMessageId = json::text(o, "pinnedMessageId"_L1);
    c.pinned = json::object<ReplyQuote>(o, "pinned"_L1);
    c.status = json::text(o, "status"_L1);
    c.statusAt = json::truncated(o, "statusAt"_L1);
    c.group = json::boolean(o, "group"_L1);
    c.bot = json::boolean(o, "bot"_L1);
    c.kind = json::text(o, "kind"_L1);
    c.ownerId = json::text(o, "owner_id"_L1);
    c.description = json::text(o, "description"_L1);
    c.username = json::text(o, "username"_L1);
    c.memberCount = json::truncated(o, "memberCount"_L1);
    c.onlineCount = json::truncated(o, "onlineCount"_L1);
    c.verified = json::boolean(o, "verified"_L1);
    c.emojiStatus = json::text(o, "emojiStatus"_L1);
    return c;
}
