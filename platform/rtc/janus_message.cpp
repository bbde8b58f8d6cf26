/*
 * Turns one JSON text from the signalling socket into a JanusMessage whose type tells the receiver
 * which of its fields matter. readJanusMessage reads the envelope first (transaction, session,
 * sender, session description) and then picks the type from the "janus" word; replies that carry
 * plug-in data go on to readVideoRoom, which picks the type from the room's own fields. The
 * smaller readers below turn ids, streams and publishers into plain values, and missing fields
 * become empty strings, zeros or empty lists instead of errors. Nothing is kept between calls, so
 * a message is judged by its own text alone.
 */
#include "platform/rtc/janus_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace platform {

namespace janus_message {

// Session and handle ids; a number outside the 64-bit range (or not whole) is no id.
qint64 idNumber(const QJsonValue &value) {
    // Text that is not a decimal number gives 0, which stands for "no id" here as well.
    if (value.isString()) return value.toString().toLongLong();
    if (!value.isDouble()) return 0;
    const double number = value.toDouble();
    // The limit lies just under 2^63 (about 9.22e18), because casting a double beyond the range of
    // qint64 is undefined behaviour. 9.3e18, for example, gives 0.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    return static_cast<qint64>(number);
}

// Ids are strings in rooms made with string ids; numbers are read too, as text.
QString idText(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const qint64 number = idNumber(value);
        // A numeric 0 becomes empty text, so callers test for a missing id with isEmpty() alone.
        // The number 42 becomes "42".
        return number == 0 ? QString() : QString::number(number);
    }
    return {};
}

// Serves both directions: the streams a publisher offers and those a subscriber connection
// carries. Feed id and feed mid stay empty where the JSON has none. The order of the array is
// kept.
QList<JanusStream> readStreams(const QJsonArray &array) {
    QList<JanusStream> streams;
    for (const QJsonValue &item : array) {
        const QJsonObject object = item.toObject();
        JanusStream stream;
        stream.mid = idText(object.value(QStringLiteral("mid")));
        stream.type = object.value(QStringLiteral("type")).toString();
        // "camera;muted" is stored as description "camera" with muted set, so later comparisons of
        // the description do not depend on the mute state.
        std::tie(stream.description, stream.muted) =
            splitStreamDescription(object.value(QStringLiteral("description")).toString());
        // Two spellings are accepted: "disabled": true, or an "active" that is present and false.
        // The contains() test matters, since a missing "active" would read as false and disable
        // every stream that does not send it.
        stream.disabled =
            object.value(QStringLiteral("disabled")).toBool() ||
            (object.contains(QStringLiteral("active")) && !object.value(QStringLiteral("active")).toBool());
        stream.feedId = idText(object.value(QStringLiteral("feed_id")));
        stream.feedMid = idText(object.value(QStringLiteral("feed_mid")));
        // A data stream that names no feed is dropped; audio and video streams are kept even
        // without one.
        if (stream.feedId.isEmpty() && stream.type == QLatin1String("data")) continue;
        streams.append(stream);
    }
    return streams;
}

// Also reads attendees, who have the same shape; without a "streams" array their list is simply
// empty.
QList<JanusPublisher> readPublishers(const QJsonArray &array) {
    QList<JanusPublisher> publishers;
    for (const QJsonValue &item : array) {
        const QJsonObject object = item.toObject();
        JanusPublisher publisher;
        publisher.id = idText(object.value(QStringLiteral("id")));
        // The id is what later messages refer to, so an entry without one could never be updated
        // or removed and is left out.
        if (publisher.id.isEmpty()) continue;
        publisher.display = object.value(QStringLiteral("display")).toString();
        publisher.streams = readStreams(object.value(QStringLiteral("streams")).toArray());
        publishers.append(publisher);
    }
    return publishers;
}

// Shared by errors of the server itself and errors of the room plug-in, so both reach the waiting
// request in the same form. Any code not singled out below, including 0 for a missing one, counts
// as refused.
void readRefusal(JanusMessage &message, int code, const QString &text) {
    message.type = JanusMessage::Type::refusal;
    message.errorCode = code;
    message.errorText = text;
    // Unknown rooms and feeds, wrong tokens and taken ids are all refusals of this join; a
    // server that does not know the plug-in is one that cannot serve these rooms.
    message.refusalKind = code == 460 || code == 459 ? RtcErrorKind::unsupportedServer : RtcErrorKind::refused;
}

// Leaves message.type at its default, other, when nothing matches, so an unknown room message
// passes through without being taken for something else. Session descriptions are not read here;
// the caller has already stored them.
void readVideoRoom(JanusMessage &message, const QJsonObject &data) {
    const QString kind = data.value(QStringLiteral("videoroom")).toString();
    // Checked before the kind, so that a reply with an error code is a refusal whatever its
    // "videoroom" word says.
    if (data.contains(QStringLiteral("error_code"))) {
        readRefusal(message, data.value(QStringLiteral("error_code")).toInt(),
                    data.value(QStringLiteral("error")).toString());
        return;
    }
    if (kind == QLatin1String("joined")) {
        message.type = JanusMessage::Type::joined;
        message.selfId = idText(data.value(QStringLiteral("id")));
        message.publishers = readPublishers(data.value(QStringLiteral("publishers")).toArray());
        message.attendees = readPublishers(data.value(QStringLiteral("attendees")).toArray());
        return;
    }
    if (kind == QLatin1String("attached") || kind == QLatin1String("updated")) {
        message.type = JanusMessage::Type::subscriberStreams;
        message.streams = readStreams(data.value(QStringLiteral("streams")).toArray());
        return;
    }
    if (kind == QLatin1String("destroyed")) {
        message.type = JanusMessage::Type::destroyed;
        return;
    }
    if (kind != QLatin1String("event")) return;
    // The first key found decides the type, so the order of these branches is the precedence when
    // a message carries several of them.
    if (data.contains(QStringLiteral("publishers"))) {
        message.type = JanusMessage::Type::publishers;
        message.publishers = readPublishers(data.value(QStringLiteral("publishers")).toArray());
    } else if (data.contains(QStringLiteral("joining"))) {
        message.type = JanusMessage::Type::attendeeJoined;
        // "joining" holds a single object, wrapped in an array so that readPublishers can read it.
        // If it has no id, attendees ends up empty although the type is still attendeeJoined.
        message.attendees = readPublishers(QJsonArray{data.value(QStringLiteral("joining"))});
    } else if (data.contains(QStringLiteral("unpublished"))) {
        const QString id = idText(data.value(QStringLiteral("unpublished")));
        // "ok" in place of an id answers one's own unpublish request; no remote participant
        // stopped, so the type becomes other.
        message.type = id == QLatin1String("ok") ? JanusMessage::Type::other : JanusMessage::Type::unpublished;
        message.participantId = id;
    } else if (data.contains(QStringLiteral("leaving")) || data.contains(QStringLiteral("kicked"))) {
        const QJsonValue who = data.contains(QStringLiteral("leaving")) ? data.value(QStringLiteral("leaving"))
                                                                        : data.value(QStringLiteral("kicked"));
        message.type = JanusMessage::Type::leaving;
        message.participantId = idText(who);
        message.reason = data.value(QStringLiteral("reason")).toString();
        // As with "unpublished", "ok" stands for oneself. The id is then cleared, so that nobody
        // looks for a participant called "ok"; selfRemoved carries the meaning instead.
        message.selfRemoved = message.participantId == QLatin1String("ok");
        if (message.selfRemoved) message.participantId.clear();
    } else if (data.contains(QStringLiteral("configured"))) {
        message.type = JanusMessage::Type::configured;
    } else if (data.contains(QStringLiteral("started"))) {
        message.type = JanusMessage::Type::started;
    } else if (data.contains(QStringLiteral("streams"))) {
        // A subscriber's streams changed without a new offer (a publisher's description).
        message.type = JanusMessage::Type::subscriberStreams;
        message.streams = readStreams(data.value(QStringLiteral("streams")).toArray());
    }
}

}  // namespace janus_message

// Removes one suffix at the very end, matching case: "screen;muted" gives ("screen", true), while
// "screen" and "screen;Muted" come back unchanged with false.
std::pair<QString, bool> splitStreamDescription(const QString &text) {
    static const QString muted = QStringLiteral(";muted");
    if (text.endsWith(muted)) return {text.chopped(muted.size()), true};
    return {text, false};
}

// None means the text is not a JSON object or has no "janus" string. A well-formed message of an
// unknown kind still returns a value, with type other, so callers can tell a foreign server from
// an unfamiliar event.
std::optional<JanusMessage> readJanusMessage(const QByteArray &text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue kindValue = root.value(QStringLiteral("janus"));
    if (!kindValue.isString()) return std::nullopt;
    const QString kind = kindValue.toString();

    JanusMessage message;
    message.transaction = root.value(QStringLiteral("transaction")).toString();
    message.session = janus_message::idNumber(root.value(QStringLiteral("session_id")));
    message.sender = janus_message::idNumber(root.value(QStringLiteral("sender")));
    // An absent "jsep" reads as an empty object, which leaves both strings empty. It is read for
    // every kind, since offers and answers travel on ordinary room events.
    const QJsonObject jsep = root.value(QStringLiteral("jsep")).toObject();
    message.jsepType = jsep.value(QStringLiteral("type")).toString();
    message.jsepSdp = jsep.value(QStringLiteral("sdp")).toString();

    if (kind == QLatin1String("ack")) {
        message.type = JanusMessage::Type::ack;
    } else if (kind == QLatin1String("keepalive")) {
        message.type = JanusMessage::Type::keepalive;
    } else if (kind == QLatin1String("webrtcup")) {
        message.type = JanusMessage::Type::webrtcUp;
    } else if (kind == QLatin1String("hangup")) {
        message.type = JanusMessage::Type::hangup;
        message.reason = root.value(QStringLiteral("reason")).toString();
    } else if (kind == QLatin1String("timeout")) {
        message.type = JanusMessage::Type::timeout;
    } else if (kind == QLatin1String("error")) {
        const QJsonObject body = root.value(QStringLiteral("error")).toObject();
        janus_message::readRefusal(message, body.value(QStringLiteral("code")).toInt(),
                                   body.value(QStringLiteral("reason")).toString());
    } else if (kind == QLatin1String("success") || kind == QLatin1String("event")) {
        const QJsonObject plugin = root.value(QStringLiteral("plugindata")).toObject();
        // Without plug-in data, a success is the server's own answer to creating a session or
        // handle, and its new id sits in data.id. A missing id gives 0, which open() rejects.
        if (plugin.isEmpty()) {
            message.type = kind == QLatin1String("success") ? JanusMessage::Type::success : JanusMessage::Type::other;
            message.dataId =
                janus_message::idNumber(root.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")));
        } else {
            janus_message::readVideoRoom(message, plugin.value(QStringLiteral("data")).toObject());
        }
    }
    return message;
}

}  // namespace platform
