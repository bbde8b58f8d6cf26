#pragma once
// The reader of the SFU's signalling messages: one JSON text in, one typed event (or a refusal)
// out. The only place where the media layer reads what the server sends; everything else works
// on its result. Pure and thread-free.

#include "platform/rtc/rtc_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

struct JanusStream {
    QString mid;
    QString type;         // "audio", "video" or "data"
    QString description;  // without ";muted"
    bool muted = false;   // the description ends with ";muted"
    bool disabled = false;
    // Subscriber streams: which publisher's stream this one carries.
    QString feedId;
    QString feedMid;
    bool operator==(const JanusStream &) const = default;
};

struct JanusPublisher {
    QString id;
    QString display;
    QList<JanusStream> streams;
    bool operator==(const JanusPublisher &) const = default;
};

struct JanusMessage {
    enum class Type {
        ack,                // a request arrived; its event follows
        success,            // a synchronous answer; `dataId` holds a created session or handle
        refusal,            // the server or the room refused a request: `refusalKind`, `errorCode`
        joined,             // own join answered: `selfId`, `publishers`, `attendees`
        publishers,         // publishers appeared or changed their streams
        attendeeJoined,     // someone joined without publishing (`attendees`)
        unpublished,        // `participantId` stopped publishing
        leaving,            // `participantId` left; for oneself `selfRemoved` with `reason`
        configured,         // own configure answered (may carry the answer in `jsepSdp`)
        subscriberStreams,  // subscriber's "attached" or "updated": `streams`, offer in `jsepSdp`
        started,            // subscriber's "start" answered
        webrtcUp,
        hangup,
        keepalive,
        timeout,    // the server dropped the session
        destroyed,  // the room is gone
        other,
    };

    Type type = Type::other;
    QString transaction;
    qint64 session = 0;
    qint64 sender = 0;
    qint64 dataId = 0;

    RtcErrorKind refusalKind = RtcErrorKind::refused;
    int errorCode = 0;
    QString errorText;

    QString selfId;
    QList<JanusPublisher> publishers;
    QList<JanusPublisher> attendees;
    QString participantId;
    bool selfRemoved = false;
    QString reason;

    QList<JanusStream> streams;
    QString jsepType;
    QString jsepSdp;
};

/// Reads one message. None when the text is not a Janus message at all.
std::optional<JanusMessage> readJanusMessage(const QByteArray &text);

/// The description and mute flag of a stream description text ("camera;muted").
std::pair<QString, bool> splitStreamDescription(const QString &text);

}  // namespace platform
