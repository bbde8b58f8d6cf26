#include "models/message.h"

#include "models/json_read.h"
#include "models/json_write.h"

#include <QDateTime>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

std::atomic<qint64> gNextLocalKey{1};

}  // namespace

QString canonReactionEmoji(const QString &emoji) {
    constexpr QChar kVs16(0xFE0F);
    if (!emoji.contains(kVs16)) return emoji;
    QString out = emoji;
    out.remove(kVs16);
    return out;
}

QHash<QString, QStringList> parseReactionRoster(const QString &packed) {
    QHash<QString, QStringList> roster;
    if (packed.isEmpty()) return roster;
    const QChar recordSep(0x1E);
    const QChar fieldSep(0x1F);
    for (QStringView record : QStringView(packed).split(recordSep)) {
        const QList<QStringView> fields = record.split(fieldSep);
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
    QJsonObject o;
    json::put(o, "fromName"_L1, fromName);
    json::putPresent(o, "fromId"_L1, fromId);
    return o;
}

ForwardInfo ForwardInfo::fromJson(const QJsonObject &o) {
    ForwardInfo f;
    f.fromName = json::text(o, "fromName"_L1);
    f.fromId = json::optText(o, "fromId"_L1);
    return f;
}

QJsonObject Reaction::toJson() const {
    QJsonObject o;
    json::put(o, "e"_L1, e);
    json::put(o, "n"_L1, n);
    json::put(o, "me"_L1, me);
    return o;
}

Reaction Reaction::fromJson(const QJsonObject &o) {
    Reaction r;
    r.e = json::requiredText(o, "e"_L1);
    r.n = json::requiredInteger(o, "n"_L1);
    r.me = json::boolean(o, "me"_L1);
    return r;
}

QJsonObject SystemEvent::toJson() const {
    QJsonObject o;
    json::put(o, "kind"_L1, kind);
    json::putNonEmpty(o, "actor"_L1, actor);
    json::putNonEmpty(o, "detail"_L1, detail);
    json::putNonEmpty(o, "ref"_L1, ref);
    return o;
}

SystemEvent SystemEvent::fromJson(const QJsonObject &o) {
    SystemEvent s;
    s.kind = json::text(o, "kind"_L1);
    s.actor = json::text(o, "actor"_L1);
    s.detail = json::text(o, "detail"_L1);
    s.ref = json::text(o, "ref"_L1);
    return s;
}

QJsonObject CallLog::toJson() const {
    QJsonObject o;
    json::put(o, "result"_L1, result);
    json::putNonEmpty(o, "mode"_L1, mode);
    json::putNonZero(o, "dur"_L1, dur);
    json::putNonEmpty(o, "caller_id"_L1, callerId);
    return o;
}

CallLog CallLog::fromJson(const QJsonObject &o) {
    CallLog c;
    c.result = json::text(o, "result"_L1);
    c.mode = json::text(o, "mode"_L1, u"audio"_s);
    c.dur = json::truncated(o, "dur"_L1);
    c.callerId = json::text(o, "caller_id"_L1);
    return c;
}

// ---- Message ----

const QString &MessageViewKey::get(const std::optional<QString> &id) const {
    if (_key.isEmpty()) {
        if (id && !id->isEmpty()) _key = *id;
        else _key = u"local:"_s + QString::number(gNextLocalKey.fetch_add(1, std::memory_order_relaxed));
    }
    return _key;
}

QString Message::localDate() const {
    if (timeUnix < 1) return date;
    const QDate day = QDateTime::fromSecsSinceEpoch(timeUnix).date();
    return u"%1-%2-%3"_s.arg(day.year()).arg(day.month(), 2, 10, QChar(u'0')).arg(day.day(), 2, 10, QChar(u'0'));
}

QJsonObject Message::toJson() const {
    QJsonObject o;
    if (id) json::put(o, "id"_L1, *id);
    else json::putPresent(o, "ck"_L1, clientKey);
    json::putNonZero(o, "seq"_L1, seq);
    json::put(o, "out"_L1, out);
    json::putPresent(o, "text"_L1, text);
    json::putTrue(o, "serverTextIsPlain"_L1, serverTextIsPlain);
    json::put(o, "time"_L1, time);
    json::putPositive(o, "timeUnix"_L1, timeUnix);
    json::putPositive(o, "expiresUnix"_L1, expiresUnix);
    json::putNonEmpty(o, "date"_L1, date);
    json::put(o, "edited"_L1, edited);
    json::putPresent(o, "sender"_L1, sender);
    json::putPresent(o, "sender_id"_L1, senderId);
    json::putPresent(o, "reply"_L1, reply);
    json::putPresent(o, "forwarded"_L1, forwarded);
    json::put(o, "photo"_L1, photo);
    json::putPresent(o, "sticker"_L1, sticker);
    json::putPresent(o, "gif"_L1, gif);
    json::putPresent(o, "attach"_L1, attach);
    json::putPresent(o, "voice"_L1, voice);
    json::putNonEmpty(o, "reacts"_L1, reacts);
    json::putNonEmpty(o, "media"_L1, media);
    json::putPresent(o, "customSticker"_L1, customSticker);
    json::putPresent(o, "circle"_L1, circle);
    json::putPresent(o, "poll"_L1, poll);
    json::putPresent(o, "call"_L1, call);
    json::putPresent(o, "system"_L1, system);
    json::putPresent(o, "senderTag"_L1, senderTag);
    json::putTrue(o, "hideChannelSignature"_L1, hideChannelSignature);
    json::putPositive(o, "paidReactionCount"_L1, paidReactionCount);
    json::putPositive(o, "commentCount"_L1, commentCount);
    json::putNonEmpty(o, "threadRootId"_L1, threadRootId);
    json::putNonEmpty(o, "postChatId"_L1, postChatId);
    json::putNonEmpty(o, "postId"_L1, postId);
    json::putNonEmpty(o, "authorSignature"_L1, authorSignature);
    return o;
}

Message Message::fromJson(const QJsonObject &o) {
    Message m;
    m.id = json::optText(o, "id"_L1);
    if (!m.id) m.clientKey = json::optText(o, "ck"_L1);
    m.seq = json::truncated(o, "seq"_L1);
    m.out = json::boolean(o, "out"_L1);
    m.text = json::optText(o, "text"_L1);
    m.serverTextIsPlain = json::isTrue(o, "serverTextIsPlain"_L1);
    m.time = json::text(o, "time"_L1);
    m.timeUnix = json::truncated(o, "timeUnix"_L1);
    m.expiresUnix = json::truncated(o, "expiresUnix"_L1);
    m.date = json::text(o, "date"_L1);
    m.edited = json::boolean(o, "edited"_L1);
    m.sender = json::optText(o, "sender"_L1);
    m.senderId = json::optText(o, "sender_id"_L1);
    m.reply = json::object<ReplyQuote>(o, "reply"_L1);
    m.forwarded = json::object<ForwardInfo>(o, "forwarded"_L1);
    m.photo = json::boolean(o, "photo"_L1);
    m.sticker = json::optText(o, "sticker"_L1);
    m.gif = json::object<GifData>(o, "gif"_L1);
    m.attach = json::object<AttachData>(o, "attach"_L1);
    m.voice = json::object<VoiceData>(o, "voice"_L1);
    m.reacts = json::objectList<Reaction>(o, "reacts"_L1);
    m.media = json::objectList<MediaFile>(o, "media"_L1);
    m.customSticker = json::object<CustomSticker>(o, "customSticker"_L1);
    m.circle = json::object<CircleVideo>(o, "circle"_L1);
    m.poll = json::object<PollData>(o, "poll"_L1);
    m.call = json::object<CallLog>(o, "call"_L1);
    m.system = json::object<SystemEvent>(o, "system"_L1);
    m.senderTag = MemberTag::fromJson(o.value("senderTag"_L1));
    m.hideChannelSignature = json::isTrue(o, "hideChannelSignature"_L1);
    m.paidReactionCount = json::truncated(o, "paidReactionCount"_L1);
    m.commentCount = json::truncated(o, "commentCount"_L1);
    m.threadRootId = json::text(o, "threadRootId"_L1);
    m.postChatId = json::text(o, "postChatId"_L1);
    m.postId = json::text(o, "postId"_L1);
    m.authorSignature = json::text(o, "authorSignature"_L1);
    return m;
}
