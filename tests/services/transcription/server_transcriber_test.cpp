// The service's transcription over the loopback HTTPS fake: the request, pieces as the
// streamed body arrives, the end, the refusal and the token rules.

#include "fakes/fake_https_server.h"
#include "services/transcription/owned_coroutine.h"
#include "services/transcription/server_transcriber.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace server_transcriber_test {

using namespace std::chrono_literals;

namespace {

// Checks the service transcriber over real requests to a local HTTPS fake, with results gathered
// while the event loop runs. A test sets a route, calls start() and then waits on the shared
// Collected, which the consumer coroutine fills with pieces, a refusal status and finally done.
// Streamed bodies let a test write part of an answer, look at what has arrived and write more. A
// route must be set before start(), because the request goes out as soon as the stream is
// advanced.
struct Collected {
    QStringList pieces;
    bool done = false;
    std::optional<int> refused;
};

// Turns a refusal into a value, since start() drops the task and nobody would receive the
// exception. done is set after a normal end and after a refusal alike, so a test waits for done
// first and then reads refused.
QCoro::Task<> collectInto(QCoro::AsyncGenerator<TranscriptDelta> stream, std::shared_ptr<Collected> out) {
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            out->pieces.append((*it).text);
            co_await ++it;
        }
    } catch (const TranscribeHttpError &e) {
        out->refused = e.status;
    }
    out->done = true;
}

// Takes one piece at most. The stream moves into the coroutine's frame, so destroying the frame
// destroys the stream with it, even while the first piece is still awaited.
OwnedCoroutine firstInto(std::unique_ptr<QCoro::AsyncGenerator<TranscriptDelta>> stream,
                         std::shared_ptr<Collected> out) {
    auto it = co_await stream->begin();
    if (it != stream->end()) out->pieces.append((*it).text);
}

// Takes the token by value so that the coroutine has its own copy; a lambda coroutine would
// instead read its captures through a closure that may be gone.
QCoro::Task<std::optional<QString>> tokenOf(std::optional<QString> token) { co_return token; }

class ServerTranscriberTest : public ::testing::Test {
protected:
    // Both bases point at the fake, and its root certificates are passed along so that the TLS
    // connection is accepted. std::nullopt stands for a user without a token.
    ServerTranscriber transcriber(std::optional<QString> token = QStringLiteral("tok")) {
        UploadEnv env;
        env.serviceBase = server.base();
        env.credentialBase = server.base();
        env.rootCertificates = server.rootCertificates();
        env.token = [token] { return tokenOf(token); };
        return ServerTranscriber(env);
    }

    static VoiceData note(const QString &url = QStringLiteral("https://cdn.example/media/v1.ogg?sig=1")) {
        VoiceData voice;
        voice.url = url;
        return voice;
    }

    // The returned task is dropped on purpose: the coroutine keeps running as the event loop
    // turns, and its shared pointer keeps the results alive. The caller has to wait on done or on
    // the pieces before checking them.
    std::shared_ptr<Collected> start(ServerTranscriber &t, const VoiceData &voice) {
        auto out = std::make_shared<Collected>();
        collectInto(t.transcribe(voice), out);
        return out;
    }

    fakes::FakeHttpsServer server;
};

TEST_F(ServerTranscriberTest, PiecesArriveAsTheBodyStreamsAndDoneEnds) {
    auto body = std::make_shared<fakes::StreamedBody>();
    server.route("/transcribe", {.headers = {{"Content-Type", "text/event-stream"}}, .stream = body});
    ServerTranscriber t = transcriber();
    const auto out = start(t, note());
    ASSERT_TRUE(testing_support::waitUntil([&] { return body->isAttached(); }));

    const fakes::FakeHttpsServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("accept"), "text/event-stream");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer tok");
    EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"url", "/media/v1.ogg?sig=1"}}))
        << "only the server path travels";

    body->write("data:  a\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->pieces.size() == 1; }))
        << "the first piece before the rest";
    EXPECT_EQ(out->pieces, QStringList{"a"});
    // "data: " takes 6 bytes and "Ж" two, so left(7) stops in the middle of that letter. The pause
    // lets the first half be handled before the second is written.
    const QByteArray letter = QStringLiteral("data: Жук\n").toUtf8();
    body->write("data:b\ndata:   \n: comment\nevent: progress\n" + letter.left(7));
    testing_support::pump(50ms);
    body->write(letter.mid(7));
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->pieces.size() == 3; }));
    // The body is never closed here, so done can only come from the event line. The data line in
    // the same write must give no piece.
    body->write("event: done\ndata: after the end\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->done; }));
    EXPECT_EQ(out->pieces, (QStringList{"a", "b", "Жук"}));
    EXPECT_FALSE(out->refused);
}

TEST_F(ServerTranscriberTest, InvalidTextOrABrokenBodyEndsQuietly) {
    auto body = std::make_shared<fakes::StreamedBody>();
    server.route("/transcribe", {.stream = body});
    ServerTranscriber t = transcriber();
    const auto out = start(t, note());
    // The bytes ff and fe can't occur in UTF-8. The valid line before them still counts, and the
    // stream ends without an exception.
    body->write("data: ok\ndata: \xff\xfe\n");
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->done; }));
    EXPECT_EQ(out->pieces, QStringList{"ok"});
    EXPECT_FALSE(out->refused);

    auto cut = std::make_shared<fakes::StreamedBody>();
    server.route("/transcribe", {.stream = cut});
    const auto second = start(t, note());
    cut->write("data: one\n");
    // The body ends with no done event, which still finishes the stream and keeps the piece
    // already received.
    cut->end();
    ASSERT_TRUE(testing_support::waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->pieces, QStringList{"one"});
    EXPECT_FALSE(second->refused);
}

TEST_F(ServerTranscriberTest, ARefusalFailsWithItsStatus) {
    server.route("/transcribe", {.status = 401, .body = "no"});
    ServerTranscriber t = transcriber();
    const auto out = start(t, note());
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->done; }));
    ASSERT_TRUE(out->refused);
    EXPECT_EQ(*out->refused, 401);
    EXPECT_EQ(TranscribeHttpError(401).text(), QStringLiteral("TranscribeHttpError(401)"));
}

TEST_F(ServerTranscriberTest, NoTokenNoAuthorizationAndNoMediaPathNoRequest) {
    server.route("/transcribe", {.body = "data: x\n"});
    ServerTranscriber anonymous = transcriber(std::nullopt);
    const auto out = start(anonymous, note(QStringLiteral("/media/v2.ogg")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return out->done; }));
    EXPECT_EQ(out->pieces, QStringList{"x"});
    ASSERT_EQ(server.countOf("/transcribe"), 1);
    EXPECT_FALSE(server.requests().at(0).hasHeader("authorization"));

    ServerTranscriber t = transcriber();
    // Neither the path nor the address contains /media/, so the stream ends empty and the count
    // stays at the 1 left by the anonymous request.
    VoiceData local;
    local.path = QStringLiteral("/home/user/voice.ogg");
    local.url = QStringLiteral("https://elsewhere.example/v.ogg");
    const auto none = start(t, local);
    ASSERT_TRUE(testing_support::waitUntil([&] { return none->done; }));
    EXPECT_TRUE(none->pieces.isEmpty());
    EXPECT_EQ(server.countOf("/transcribe"), 1) << "no request without a /media/ path";

    struct Case {
        std::optional<QString> url;
        std::optional<QString> path;
        std::optional<QString> clip;
    };
    // The address wins when both hold /media/; otherwise the path is used. Whatever stands before
    // /media/ is cut, so "/x/media/b.ogg" gives "/media/b.ogg".
    const Case cases[] = {
        {QStringLiteral("https://h/media/a.ogg"), QStringLiteral("/x/media/b.ogg"), QStringLiteral("/media/a.ogg")},
        {QStringLiteral("https://h/v.ogg"), QStringLiteral("/x/media/b.ogg"), QStringLiteral("/media/b.ogg")},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        VoiceData voice;
        voice.url = c.url;
        voice.path = c.path;
        EXPECT_EQ(transcribeClipUrl(voice), c.clip);
    }
}

TEST_F(ServerTranscriberTest, DestroyingTheStreamAbortsTheRequest) {
    auto body = std::make_shared<fakes::StreamedBody>();
    server.route("/transcribe", {.stream = body});
    ServerTranscriber t = transcriber();
    auto stream = std::make_unique<QCoro::AsyncGenerator<TranscriptDelta>>(t.transcribe(note()));
    const auto out = std::make_shared<Collected>();
    // Advanced once (the request goes out) by a consumer that ends with the stream.
    OwnedCoroutine consumer = firstInto(std::move(stream), out);
    ASSERT_TRUE(testing_support::waitUntil([&] { return body->isAttached(); }));
    // Replacing the handle destroys the consumer while it waits for its first piece. Had it
    // survived, the line written next would show up in out, which the test still holds.
    consumer = OwnedCoroutine();
    body->write("data: late\n");
    testing_support::pump(100ms);
    EXPECT_TRUE(out->pieces.isEmpty());
}

}  // namespace

}  // namespace server_transcriber_test
