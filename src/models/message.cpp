/*
 * Converts chat messages and the small records they carry to and from JSON, and holds the rules
 * for comparing reactions and for naming list rows. Message::toJson and Message::fromJson pass
 * nested records on to the converters of their own types. Many empty, zero or false members are
 * left out on writing, so a reader must give the same value when one is missing. Reaction lists
 * and reactor rosters both go through canonReactionEmoji, which lets the two forms of one emoji
 * meet under one key.
 */
#include "models/message.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QDateTime>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by all messages of the process. Only uniqueness matters, not ordering against other
// memory, so a relaxed increment is enough.
std::atomic<qint64> gNextLocalKey{1};

}  // namespace

// Drops every U+FE0F, wherever it stands: U+2764 U+FE0F becomes U+2764. The result is meant as a
// comparison key; foldReactionForms keeps the delivered form in the entry itself.
QString canonReactionEmoji(const QString &emoji) {
    constexpr QChar kVs16(0xFE0F);
    if (!emoji.contains(kVs16)) return emoji;
    QString out = emoji;
    out.remove(kVs16);
    return out;
}

// One pass that merges later forms into the first entry. For example, U+2764 U+FE0F with n=2, a
// thumbs-up with n=1, then U+2764 with n=3 and me set give two entries: U+2764 with n=5 and me
// set, then the thumbs-up. Only e, n and me are merged; the names in who stay those of the first
// entry.
QList<Reaction> foldReactionForms(QList<Reaction> reacts) {
    QList<Reaction> folded;
    folded.reserve(reacts.size());
    QHash<QString, qsizetype> at;  // canonical emoji -> its entry in `folded`
    for (Reaction &r : reacts) {
        const QString canon = canonReactionEmoji(r.e);
        const auto seen = at.constFind(canon);
        if (seen == at.constEnd()) {
            // The size before the append is the index the new entry is about to get.
            at.insert(canon, folded.size());
            folded.append(std::move(r));
            continue;
        }
        Reaction &kept = folded[*seen];
        kept.n += r.n;
        // Must run before me is updated below: once the kept entry is marked as the user's own,
        // its form no longer changes.
        if (r.me && !kept.me) kept.e = r.e;
        kept.me = kept.me || r.me;
    }
    return folded;
}

// With RS for U+001E and US for U+001F, "A US Ann US Bob RS B" (spaces only for reading) gives A
// the names Ann and Bob, and B an empty list. The views used while splitting point into the packed
// text, so what is kept is copied with toString.
QHash<QString, QStringList> parseReactionRoster(const QString &packed) {
    QHash<QString, QStringList> roster;
    if (packed.isEmpty()) return roster;
    const QChar recordSep(0x1E);
    const QChar fieldSep(0x1F);
    for (QStringView record : QStringView(packed).split(recordSep)) {
        const QList<QStringView> fields = record.split(fieldSep);
        // A separator at the end of the text leaves an empty record, which is skipped here, as is
        // a record without an emoji.
        if (fields.isEmpty() || fields.first().isEmpty()) continue;
        QStringList names;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (!fields[i].isEmpty()) names.append(fields[i].toString());
        }
        roster.insert(canonReactionEmoji(fields.first().toString()), names);
    }
    return roster;
}

// ---- companions ----

QJsonObject ForwardInfo::toJson() const {
    json::Writer writer;
    writer.put("fromName"_L1, fromName);
    writer.putPresent("fromId"_L1, fromId);
    return writer.finish();
}

ForwardInfo ForwardInfo::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    ForwardInfo f;
    f.fromId = r.optText("fromId"_L1);
    f.fromName = r.text("fromName"_L1);
    return f;
}

QJsonObject Reaction::toJson() const {
    json::Writer writer;
    writer.put("e"_L1, e);
    writer.put("n"_L1, n);
    writer.put("me"_L1, me);
    return writer.finish();
}

// The names in who are not part of the JSON, so they come back empty.
Reaction Reaction::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    Reaction reaction;
    reaction.e = r.requiredText("e"_L1);
    reaction.me = r.boolean("me"_L1);
    reaction.n = r.requiredInteger("n"_L1);
    return reaction;
}

QJsonObject SystemEvent::toJson() const {
    json::Writer writer;
    writer.put("kind"_L1, kind);
    writer.putNonEmpty("actor"_L1, actor);
    writer.putNonEmpty("detail"_L1, detail);
    writer.putNonEmpty("ref"_L1, ref);
    return writer.finish();
}

SystemEvent SystemEvent::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    SystemEvent s;
    s.actor = r.text("actor"_L1);
    s.detail = r.text("detail"_L1);
    s.kind = r.text("kind"_L1);
    s.ref = r.text("ref"_L1);
    return s;
}

QJsonObject CallLog::toJson() const {
    json::Writer writer;
    writer.put("result"_L1, result);
    writer.putNonEmpty("mode"_L1, mode);
    writer.putNonZero("dur"_L1, dur);
    writer.putNonEmpty("caller_id"_L1, callerId);
    return writer.finish();
}

// An empty mode is left out by toJson and therefore reads back as "audio".
CallLog CallLog::fromJson(const QJsonObject &o) {
    json::Reader r(o);
    CallLog c;
    c.callerId = r.text("caller_id"_L1);
    c.dur = r.truncated("dur"_L1);
    c.mode = r.text("mode"_L1, u"audio"_s);
    c.result = r.text("result"_L1);
    return c;
}

// ---- Message ----

const QString &MessageViewKey::get(const std::optional<QString> &id) const {
    // Decides once and then ignores the id. A message first read without an id gets, say,
    // "local:1" and still returns that after the server id arrives, so its row keeps its identity.
    // An empty id counts as none.
    if (!_key) {
        if (id && !id->isEmpty()) _key = *id;
        else _key = u"local:"_s + QString::number(gNextLocalKey.fetch_add(1, std::memory_order_relaxed));
    }
    // The field is mutable, so it is writable even in this const method; as_const asks for
    // read-only access.
    return *std::as_const(_key);
}

QString Message::localDate() const {
    // Zero and negative times count as not set. Month and day are padded to two digits, so 7 March
    // 2024 gives "2024-03-07", and such texts sort by date.
    if (timeUnix < 1) return date;
    const QDate day = QDateTime::fromSecsSinceEpoch(timeUnix).date();
    return u"%1-%2-%3"_s.arg(day.year()).arg(day.month(), 2, 10, QChar(u'0')).arg(day.day(), 2, 10, QChar(u'0'));
}

QJsonObject Message::toJson() const {
    json::Writer writer;
    // The client key is written only without a server id, the same rule fromJson applies when
    // reading.
    if (id) writer.put("id"_L1, *id);
    else writer.putPresent("ck"_L1, clientKey);
    writer.putNonZero("seq"_L1, seq);
    writer.put("out"_L1, out);
    writer.putPresent("text"_L1, text);
    writer.putTrue("serverTextIsPlain"_L1, serverTextIsPlain);
    writer.put("time"_L1, time);
    writer.putPositive("timeUnix"_L1, timeUnix);
    writer.putPositive("expiresUnix"_L1, expiresUnix);
    writer.putNonEmpty("date"_L1, date);
    writer.put("edited"_L1, edited);
    writer.putPresent("sender"_L1, sender);
    writer.putPresent("sender_id"_L1, senderId);
    writer.putPresent("reply"_L1, reply);
    writer.putPresent("forwarded"_L1, forwarded);
    writer.put("photo"_L1, photo);
    writer.putPresent("sticker"_L1, sticker);
    writer.putPresent("gif"_L1, gif);
    writer.putPresent("attach"_L1, attach);
    writer.putPresent("voice"_L1, voice);
    writer.putNonEmpty("reacts"_L1, reacts);
    writer.putNonEmpty("media"_L1, media);
    writer.putPresent("customSticker"_L1, customSticker);
    writer.putPresent("circle"_L1, circle);
    writer.putPresent("poll"_L1, poll);
    writer.putPresent("call"_L1, call);
    writer.putPresent("system"_L1, system);
    writer.putPresent("senderTag"_L1, senderTag);
    writer.putTrue("hideChannelSignature"_L1, hideChannelSignature);
    writer.putPositive("paidReactionCount"_L1, paidReactionCount);
    writer.putPositive("commentCount"_L1, commentCount);
    writer.putNonEmpty("threadRootId"_L1, threadRootId);
    writer.putNonEmpty("postChatId"_L1, postChatId);
    writer.putNonEmpty("postId"_L1, postId);
    writer.putNonEmpty("authorSignature"_L1, authorSignature);
    return writer.finish();
}

// A new member belongs at its place in key order, which goes by character code: "senderTag" comes
// before "sender_id" because "T" is lower than "_". Runtime fields are not read and keep their
// defaults, so a restored message has the status "done".
Message Message::fromJson(const QJsonObject &o) {
    json::Reader r(o);  // members read in key order: see json::Reader
    Message m;
    m.attach = r.object<AttachData>("attach"_L1);
    m.authorSignature = r.text("authorSignature"_L1);
    m.call = r.object<CallLog>("call"_L1);
    m.circle = r.object<CircleVideo>("circle"_L1);
    // Fetched here to keep the key order, but converted only at the end, when the id is known.
    // Next to an id the value is never converted, so its kind does not matter.
    const QJsonValue clientKey = r.value("ck"_L1);
    m.commentCount = r.truncated("commentCount"_L1);
    m.customSticker = r.object<CustomSticker>("customSticker"_L1);
    m.date = r.text("date"_L1);
    m.edited = r.boolean("edited"_L1);
    m.expiresUnix = r.truncated("expiresUnix"_L1);
    m.forwarded = r.object<ForwardInfo>("forwarded"_L1);
    m.gif = r.object<GifData>("gif"_L1);
    m.hideChannelSignature = r.isTrue("hideChannelSignature"_L1);
    m.id = r.optText("id"_L1);
    m.media = r.objectList<MediaFile>("media"_L1);
    m.out = r.boolean("out"_L1);
    m.paidReactionCount = r.truncated("paidReactionCount"_L1);
    m.photo = r.boolean("photo"_L1);
    m.poll = r.object<PollData>("poll"_L1);
    m.postChatId = r.text("postChatId"_L1);
    m.postId = r.text("postId"_L1);
    m.reacts = r.objectList<Reaction>("reacts"_L1);
    m.reply = r.object<ReplyQuote>("reply"_L1);
    m.sender = r.optText("sender"_L1);
    // Unlike the other nested records, an unreadable tag does not fail the message; it just leaves
    // the message without one.
    m.senderTag = MemberTag::fromJson(r.value("senderTag"_L1));
    m.senderId = r.optText("sender_id"_L1);
    m.seq = r.truncated("seq"_L1);
    m.serverTextIsPlain = r.isTrue("serverTextIsPlain"_L1);
    m.sticker = r.optText("sticker"_L1);
    m.system = r.object<SystemEvent>("system"_L1);
    m.text = r.optText("text"_L1);
    m.threadRootId = r.text("threadRootId"_L1);
    m.time = r.text("time"_L1);
    m.timeUnix = r.truncated("timeUnix"_L1);
    m.voice = r.object<VoiceData>("voice"_L1);
    // The client key stands only for a message that has no server id yet.
    if (!m.id && !json::isAbsent(clientKey)) m.clientKey = json::asText(clientKey, "ck"_L1);
    return m;
}
