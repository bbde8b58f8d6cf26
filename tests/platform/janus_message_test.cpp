// The reader of the SFU's signalling messages, on messages as the server sends them.

#include "platform/rtc/janus_message.h"

#include <gtest/gtest.h>

namespace janus_message_test {

namespace {

using platform::JanusMessage;
using platform::JanusPublisher;
using platform::JanusStream;
using Type = JanusMessage::Type;

// Builds an expected stream; the members not set here keep their defaults.
JanusStream stream(const char *mid, const char *type, const char *description, bool muted) {
    JanusStream item;
    item.mid = QString::fromLatin1(mid);
    item.type = QString::fromLatin1(type);
    item.description = QString::fromLatin1(description);
    item.muted = muted;
    return item;
}

// Wraps the plugin's data in the envelope of an event. The first closing brace ends "plugindata"
// and the last ends the whole message, so extra lands at the top level, beside "plugindata", and
// must begin with a comma when it is given.
QByteArray event(const char *data, const char *extra = "") {
    return QByteArray(
               R"({"janus":"event","session_id":1,"transaction":"t1","sender":7,"plugindata":{"plugin":"janus.plugin.videoroom","data":)") +
           data + "}" + extra + "}";
}

TEST(JanusMessage, RoomEventsBecomeTypedEvents) {
    // The publisher has three streams, but only the audio and the video one are expected below:
    // the stream of type "data" is dropped. The description "microphone;muted" is split into the
    // text "microphone" and a set muted flag, while the plain "camera" leaves the flag false.
    const auto joined = platform::readJanusMessage(event(
        R"({"videoroom":"joined","room":"r","id":"alice","private_id":5,"publishers":[{"id":"bob","display":"Bob","streams":[{"type":"audio","mindex":0,"mid":"audio0","description":"microphone;muted"},{"type":"video","mindex":1,"mid":"video1","description":"camera"},{"type":"data","mid":"d"}]}],"attendees":[{"id":"carol","display":"Carol"}]})"));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->type, Type::joined);
    // The transaction and the sender come from the envelope that event() writes, not from the
    // plugin's data.
    EXPECT_EQ(joined->transaction, QStringLiteral("t1"));
    EXPECT_EQ(joined->sender, 7);
    EXPECT_EQ(joined->selfId, QStringLiteral("alice"));
    const QList<JanusPublisher> publishers{
        {QStringLiteral("bob"),
         QStringLiteral("Bob"),
         {stream("audio0", "audio", "microphone", true), stream("video1", "video", "camera", false)}}};
    EXPECT_EQ(joined->publishers, publishers);
    // Attendees share the publishers' type and have an empty list of streams.
    EXPECT_EQ(joined->attendees, (QList<JanusPublisher>{{QStringLiteral("carol"), QStringLiteral("Carol"), {}}}));

    // One row for each kind of room event. The participant is filled only where somebody stops
    // publishing or leaves, so the ids in the "publishers" and "joining" rows do not show up in
    // it. A "leaving" of "ok" is about the receiver itself: it sets selfRemoved, leaves the
    // participant empty and keeps the reason. A "kicked" that names bob is reported as bob
    // leaving, with selfRemoved false.
    const struct {
        const char *data;
        Type type;
        QString participant;
        bool selfRemoved;
        QString reason;
    } cases[] = {
        {R"({"videoroom":"event","room":"r","publishers":[{"id":"bob","display":"Bob","streams":[]}]})",
         Type::publishers,
         {},
         false,
         {}},
        {R"({"videoroom":"event","room":"r","joining":{"id":"dan","display":"Dan"}})",
         Type::attendeeJoined,
         {},
         false,
         {}},
        {R"({"videoroom":"event","room":"r","unpublished":"bob"})",
         Type::unpublished,
         QStringLiteral("bob"),
         false,
         {}},
        {R"({"videoroom":"event","room":"r","leaving":"bob"})", Type::leaving, QStringLiteral("bob"), false, {}},
        {R"({"videoroom":"event","room":"r","leaving":"ok","reason":"kicked"})",
         Type::leaving,
         {},
         true,
         QStringLiteral("kicked")},
        {R"({"videoroom":"event","room":"r","kicked":"bob"})", Type::leaving, QStringLiteral("bob"), false, {}},
        {R"({"videoroom":"event","room":"r","configured":"ok"})", Type::configured, {}, false, {}},
        {R"({"videoroom":"event","room":"r","started":"ok"})", Type::started, {}, false, {}},
        {R"({"videoroom":"destroyed","room":"r"})", Type::destroyed, {}, false, {}},
    };
    for (const auto &item : cases) {
        const auto message = platform::readJanusMessage(event(item.data));
        // The optional is dereferenced right below, so a row that cannot be read ends the test
        // here; the printed data tells which row it was.
        ASSERT_TRUE(message) << item.data;
        EXPECT_EQ(message->type, item.type) << item.data;
        EXPECT_EQ(message->participantId, item.participant) << item.data;
        EXPECT_EQ(message->selfRemoved, item.selfRemoved) << item.data;
        EXPECT_EQ(message->reason, item.reason) << item.data;
    }

    // A changed description reaches the others as a publishers event with the muted flag.
    const auto updated = platform::readJanusMessage(event(
        R"({"videoroom":"event","room":"r","publishers":[{"id":"alice","streams":[{"type":"audio","mid":"audio0","description":"microphone;muted"}]}]})"));
    // The sizes are checked first because the lines below index into both lists.
    ASSERT_TRUE(updated && updated->publishers.size() == 1 && updated->publishers[0].streams.size() == 1);
    EXPECT_TRUE(updated->publishers[0].streams[0].muted);
    EXPECT_EQ(updated->publishers[0].streams[0].description, QStringLiteral("microphone"));
}

TEST(JanusMessage, SubscriberStreamsCarryTheirFeedAndTheOffer) {
    // The second argument puts the "jsep" object at the top level, next to the plugin's data,
    // which is where the offer is read from.
    const auto attached = platform::readJanusMessage(event(
        R"({"videoroom":"attached","room":"r","streams":[{"type":"audio","active":true,"mid":"0","feed_id":"alice","feed_mid":"audio0"},{"type":"video","active":false,"mid":"1","feed_id":"alice","feed_mid":"video1"}]})",
        R"(,"jsep":{"type":"offer","sdp":"v=0\r\n"})"));
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->type, Type::subscriberStreams);
    ASSERT_EQ(attached->streams.size(), 2);
    EXPECT_EQ(attached->streams[0].feedId, QStringLiteral("alice"));
    EXPECT_EQ(attached->streams[0].feedMid, QStringLiteral("audio0"));
    // The flag is the reverse of the server's "active": true gives disabled false, and false gives
    // disabled true.
    EXPECT_FALSE(attached->streams[0].disabled);
    EXPECT_TRUE(attached->streams[1].disabled);
    EXPECT_EQ(attached->jsepType, QStringLiteral("offer"));
    // The raw literal holds JSON escapes, while the expected string holds a real carriage return
    // and line feed, so the reader must have unescaped the text.
    EXPECT_EQ(attached->jsepSdp, QStringLiteral("v=0\r\n"));
}

TEST(JanusMessage, RefusalsAndTransportMessages) {
    // A code of 0 means that the message carries no error. The kind counts only in the refusal
    // rows and is mere filler in the others. Code 460 becomes unsupportedServer, while 403 and the
    // plugin's own 436 and 428 become refused. The 403 row needs the raw string delimiter j
    // because its text contains a closing parenthesis followed by a quote, which would end a plain
    // raw string early.
    const struct {
        QByteArray text;
        Type type;
        int code;
        platform::RtcErrorKind kind;
    } cases[] = {
        {event(R"({"videoroom":"event","error_code":436,"error":"User ID alice already exists"})"), Type::refusal, 436,
         platform::RtcErrorKind::refused},
        {event(R"({"videoroom":"event","error_code":428,"error":"No such feed"})"), Type::refusal, 428,
         platform::RtcErrorKind::refused},
        {R"j({"janus":"error","transaction":"t","error":{"code":403,"reason":"Unauthorized request (wrong or missing secret/token)"}})j",
         Type::refusal, 403, platform::RtcErrorKind::refused},
        {R"({"janus":"error","transaction":"t","error":{"code":460,"reason":"No such plugin"}})", Type::refusal, 460,
         platform::RtcErrorKind::unsupportedServer},
        {R"({"janus":"success","transaction":"t","data":{"id":6563283869542606}})", Type::success, 0,
         platform::RtcErrorKind::refused},
        {R"({"janus":"ack","transaction":"t"})", Type::ack, 0, platform::RtcErrorKind::refused},
        {R"({"janus":"keepalive"})", Type::keepalive, 0, platform::RtcErrorKind::refused},
        {R"({"janus":"webrtcup","session_id":1,"sender":2})", Type::webrtcUp, 0, platform::RtcErrorKind::refused},
        {R"({"janus":"hangup","session_id":1,"sender":2,"reason":"DTLS alert"})", Type::hangup, 0,
         platform::RtcErrorKind::refused},
        {R"({"janus":"timeout","session_id":1})", Type::timeout, 0, platform::RtcErrorKind::refused},
    };
    for (const auto &item : cases) {
        const auto message = platform::readJanusMessage(item.text);
        ASSERT_TRUE(message) << item.text.constData();
        EXPECT_EQ(message->type, item.type) << item.text.constData();
        EXPECT_EQ(message->errorCode, item.code) << item.text.constData();
        // Messages that are not refusals have no meaningful kind, so it is not compared for them.
        if (item.type == Type::refusal) {
            EXPECT_EQ(message->refusalKind, item.kind) << item.text.constData();
        }
    }
    // This id does not fit into 32 bits, but it lies below 2 to the power of 53
    // (9007199254740992), so even a JSON number held as a double keeps it exactly.
    EXPECT_EQ(
        platform::readJanusMessage(R"({"janus":"success","transaction":"t","data":{"id":6563283869542606}})")->dataId,
        6563283869542606);

    // Ids beyond the 64-bit range are no ids (they must not overflow on the way in).
    const auto huge = platform::readJanusMessage(R"({"janus":"webrtcup","session_id":1e300,"sender":-1e300})");
    // The message is still accepted; only its ids are dropped. Converting a double such as 1e300
    // to a 64-bit integer is undefined in C++, so the range has to be checked before the
    // conversion, and both signs are tried.
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->session, 0);
    EXPECT_EQ(huge->sender, 0);

    // Not this server's language at all.
    for (const QByteArray &text : {QByteArray("<html>hello</html>"), QByteArray(R"({"type":"join"})"),
                                   QByteArray("[1,2]"), QByteArray(R"({"janus":5})"), QByteArray()})
        EXPECT_FALSE(platform::readJanusMessage(text)) << text.constData();
}

}  // namespace

}  // namespace janus_message_test
