/*
 * Copies, labels, classifies and stores chat-list rows. timeLabel turns a row's Unix time into
 * local HH:MM with offsets from a small per-thread cache, which keeps a long list from asking for
 * the time zone on every row. toJson and fromJson are a pair that must agree on key names, and
 * some fields of Chat pass through neither.
 */
#include "models/chat.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QDateTime>
#include <QHash>

#include <limits>

using namespace Qt::Literals::StringLiterals;

Chat Chat::copyWith(const Patch &p) const {
    Chat c = *this;
    // A set optional replaces the field even when it holds an empty text or false; only an unset
    // one leaves the field alone.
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

namespace {

// Time zones change their offset from UTC only at whole quarters of an hour.
constexpr qint64 kOffsetSpan = 15 * 60;

/// The local time zone's offset from UTC at `unix`, in seconds. Every local reading costs a
/// time-zone lookup (a file check), and the chat list reads one per row: offsets are kept per
/// quarter hour, and forgotten each minute so that a change of the system's zone shows soon.
int localOffsetAt(qint64 unix) {
    // Each thread has its own cache, so no lock is needed. The starting minute matches no real
    // one, so the first call goes through the reset below.
    thread_local qint64 minute = std::numeric_limits<qint64>::min();
    thread_local QHash<qint64, int> offsets;
    const qint64 now = QDateTime::currentSecsSinceEpoch() / 60;
    // Testing for a different minute, not a later one, also drops the offsets when the system
    // clock is set back. The size limit keeps a run over many distinct times within one minute
    // from growing the map without bound.
    if (now != minute || offsets.size() > 4096) {
        minute = now;
        offsets.clear();
    }
    // Rounds down on both sides of zero, where plain division would round towards it: -1 gives (-1
    // - 899) / 900 = -1, not 0, so the quarter hours before and after 1970 stay apart.
    const qint64 span = unix >= 0 ? unix / kOffsetSpan : (unix - kOffsetSpan + 1) / kOffsetSpan;
    if (const auto found = offsets.constFind(span); found != offsets.constEnd()) return *found;
    // The offset is looked up at the start of the quarter hour, so the cached value does not
    // depend on which moment in it was asked for first.
    const int offset = QDateTime::fromSecsSinceEpoch(span * kOffsetSpan).offsetFromUtc();
    offsets.insert(span, offset);
    return offset;
}

}  // namespace

QString Chat::timeLabel() const {
    if (timeUnix < 1) return time;
    const qint64 local = timeUnix + localOffsetAt(timeUnix);
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again. With timeUnix 3900 and an offset of -18000, local is -14100 and ofDay is 72300,
    // which gives 20:05. Seconds are dropped, not rounded.
    const int ofDay = int(((local % 86400) + 86400) % 86400);
    const int hours = ofDay / 3600;
    const int minutes = ofDay % 3600 / 60;
    const char16_t label[5] = {char16_t(u'0' + hours / 10), char16_t(u'0' + hours % 10), u':',
                               char16_t(u'0' + minutes / 10), char16_t(u'0' + minutes % 10)};
    // The array has no terminating zero, so the length must be passed. QString copies the
    // characters, so the result outlives the array.
    return QString(reinterpret_cast<const QChar *>(label), 5);
}

// Either sign is enough. guildId is not stored, so a row read back from JSON is recognised by its
// kind alone.
bool Chat::isGuildChannel() const { return !guildId.isEmpty() || kind.startsWith("guild_"_L1); }

bool Chat::allowsCalls() const {
    if (saved || callsDisabled) return false;
    // This is a list of exclusions: direct chats with their empty kind, groups, "guild_voice" and
    // any kind not named here allow calls.
    return kind != "channel"_L1 && kind != "guild_text"_L1 && kind != "guild_news"_L1;
}

QJsonObject Chat::toJson() const {
    json::Writer writer;
    writer.put("id"_L1, id);
    writer.put("name"_L1, name);
    writer.put("av"_L1, av);
    writer.put("txt"_L1, txt);
    writer.putNonEmpty("avatarUrl"_L1, avatarUrl);
    writer.put("online"_L1, online);
    writer.put("prev"_L1, prev);
    // The text is stored beside timeUnix because timeLabel falls back to it when timeUnix is below
    // 1.
    writer.put("time"_L1, time);
    writer.putPositive("timeUnix"_L1, timeUnix);
    writer.putPositive("previewExpiresUnix"_L1, previewExpiresUnix);
    writer.putNonEmpty("linkedChatId"_L1, linkedChatId);
    writer.putTrue("signMessages"_L1, signMessages);
    writer.putTrue("callsDisabled"_L1, callsDisabled);
    writer.putTrue("topicsEnabled"_L1, topicsEnabled);
    writer.putTrue("topicsAdminsOnly"_L1, topicsAdminsOnly);
    writer.put("unread"_L1, unread);
    writer.put("pin"_L1, pin);
    writer.put("mute"_L1, mute);
    writer.put("archived"_L1, archived);
    writer.putNonEmpty("peerId"_L1, peerId);
    writer.putNonEmpty("pinnedMessageId"_L1, pinnedMessageId);
    writer.putPresent("pinned"_L1, pinned);
    writer.put("status"_L1, status);
    writer.putNonZero("statusAt"_L1, statusAt);
    writer.put("group"_L1, group);
    writer.put("bot"_L1, bot);
    writer.putNonEmpty("kind"_L1, kind);
    // This key is spelled with an underscore, unlike the others; fromJson must use the same
    // spelling or the owner is lost.
    writer.putNonEmpty("owner_id"_L1, ownerId);
    writer.putNonEmpty("description"_L1, description);
    writer.putNonEmpty("username"_L1, username);
    writer.putPositive("memberCount"_L1, memberCount);
    writer.putPositive("onlineCount"_L1, onlineCount);
    writer.putTrue("verified"_L1, verified);
    writer.putNonEmpty("emojiStatus"_L1, emojiStatus);
    return writer.finish();
}

Chat Chat::fromJson(const QJsonObject &o) {
    json::Reader r(o);  // members read in key order: see json::Reader
    // Starts from the defaults, so fields without a stored member come back empty, false or 0. A
    // new stored field needs a line in toJson and one here, at its key's alphabetical place.
    Chat c;
    c.archived = r.boolean("archived"_L1);
    c.av = r.requiredText("av"_L1);
    c.avatarUrl = r.text("avatarUrl"_L1);
    c.bot = r.boolean("bot"_L1);
    c.callsDisabled = r.boolean("callsDisabled"_L1);
    c.description = r.text("description"_L1);
    c.emojiStatus = r.text("emojiStatus"_L1);
    c.group = r.boolean("group"_L1);
    c.id = r.requiredText("id"_L1);
    c.kind = r.text("kind"_L1);
    c.linkedChatId = r.text("linkedChatId"_L1);
    c.memberCount = r.truncated("memberCount"_L1);
    c.mute = r.boolean("mute"_L1);
    c.name = r.requiredText("name"_L1);
    c.online = r.boolean("online"_L1);
    c.onlineCount = r.truncated("onlineCount"_L1);
    c.ownerId = r.text("owner_id"_L1);
    c.peerId = r.text("peerId"_L1);
    c.pin = r.boolean("pin"_L1);
    c.pinned = r.object<ReplyQuote>("pinned"_L1);
    c.pinnedMessageId = r.text("pinnedMessageId"_L1);
    c.prev = r.text("prev"_L1);
    c.previewExpiresUnix = r.truncated("previewExpiresUnix"_L1);
    c.signMessages = r.boolean("signMessages"_L1);
    c.status = r.text("status"_L1);
    c.statusAt = r.truncated("statusAt"_L1);
    c.time = r.text("time"_L1);
    c.timeUnix = r.truncated("timeUnix"_L1);
    c.topicsAdminsOnly = r.boolean("topicsAdminsOnly"_L1);
    c.topicsEnabled = r.boolean("topicsEnabled"_L1);
    c.txt = r.requiredText("txt"_L1);
    c.unread = r.integer("unread"_L1);
    c.username = r.text("username"_L1);
    c.verified = r.boolean("verified"_L1);
    return c;
}
