// Signed media addresses: when an address is stale, the batching of signing requests, what the
// answers do to the remembered signatures, and where the sign-in token may go.

#include "media_test_env.h"
#include "services/grpc_channel.h"
#include "services/signed_media_url.h"
#include "support/task_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <vector>

namespace media_sign_test {

namespace {

using fakes::FakeHttpsServer;
using media_testing::Clock;
using media_testing::envFor;
using testing_support::run;

/// The paths of a signing request, in order.
QStringList pathsOf(const FakeHttpsServer::Request &request) {
    // A body that is not a JSON object with a paths array gives an empty list, since Qt's JSON
    // getters return empty values instead of failing.
    QStringList paths;
    for (const QJsonValue &value : QJsonDocument::fromJson(request.body).object().value("paths").toArray())
        paths.append(value.toString());
    return paths;
}

/// Signs every path for an hour, or only the first `limit` paths when it is set.
FakeHttpsServer::Handler signer(qint64 expiresAt, int limit = -1) {
    // The expiry is copied into the handler, so moving the test clock later does not change what
    // it answers.
    return [expiresAt, limit](const FakeHttpsServer::Request &request) {
        if (request.path != "/media-sign") return FakeHttpsServer::Response{.status = 404};
        QJsonArray answers;
        for (const QString &path : pathsOf(request)) {
            // Answers are matched to paths by position, so stopping early leaves the last paths
            // without one.
            if (limit >= 0 && answers.size() >= limit) break;
            // The old query is dropped first, so an address that was signed before does not end up
            // with two signatures.
            answers.append(path.section('?', 0, 0) + QStringLiteral("?e=%1&s=sig").arg(expiresAt));
        }
        return FakeHttpsServer::Response{.body = QJsonDocument(QJsonObject{{"paths", answers}}).toJson()};
    };
}

// QCoro tasks start when called, so every address is asked for before the event loop runs again.
// That is what lets the cache gather them into batches.
std::vector<QCoro::Task<QString>> freshAll(MediaCache &cache, const QStringList &addresses) {
    std::vector<QCoro::Task<QString>> tasks;
    for (const QString &address : addresses) tasks.push_back(cache.freshMediaUrl(address));
    return tasks;
}

TEST(SignedMediaUrlTest, AnAddressIsFreshUntil30SecondsBeforeItExpires) {
    const qint64 now = 1'800'000'000;
    struct Case {
        QString address;
        bool isStale;
    };
    // The first two rows hold the limit: 31 s left is fresh, 30 s left is stale. The order of the
    // query fields does not matter. An empty signature, an expiry that is not a number, a missing
    // query and an address that cannot be parsed all count as stale, and so does an unsigned
    // address on another host.
    const Case cases[] = {
        {QStringLiteral("https://h/media/a.jpg?e=%1&s=x").arg(now + 31), false},
        {QStringLiteral("https://h/media/a.jpg?e=%1&s=x").arg(now + 30), true},
        {QStringLiteral("/media/a.jpg?s=x&e=%1").arg(now + 3600), false},
        {QStringLiteral("/media/a.jpg?e=%1&s=").arg(now + 3600), true},
        {QStringLiteral("/media/a.jpg?e=soon&s=x"), true},
        {QStringLiteral("/media/a.jpg"), true},
        {QStringLiteral("https://cdn.example.org/sticker.webp"), true},
        {QStringLiteral("http://[bad/media/a.jpg?e=1&s=x"), true},
    };
    for (const Case &c : cases) EXPECT_EQ(mediaUrlStale(c.address, now), c.isStale) << c.address.toStdString();

    // The signing path starts at /media/, so the host and the /x before it go while the query
    // stays. An address without /media/ comes back whole.
    EXPECT_EQ(signingPathOf(QStringLiteral("https://h:8443/x/media/a.jpg?v=2")), QStringLiteral("/media/a.jpg?v=2"));
    EXPECT_EQ(signingPathOf(QStringLiteral("https://h/other/a.jpg")), QStringLiteral("https://h/other/a.jpg"));
    EXPECT_TRUE(isRemoteUrl(QStringLiteral("https://h")));
    EXPECT_FALSE(isRemoteUrl(QStringLiteral("/media/a")));
    EXPECT_TRUE(isHostedMediaUrl(QStringLiteral("/media/a")));
    EXPECT_FALSE(isHostedMediaUrl(QStringLiteral("blob:x")));
    EXPECT_TRUE(isRemoteOrBlobUrl(QStringLiteral("blob:x")));
}

TEST(SignedMediaUrlTest, CredentialsGoOnlyToTheGivenOrigin) {
    const QUrl base(QStringLiteral("https://127.0.0.1:8443"));
    struct Case {
        const char *url;
        bool mayCarry;
    };
    const Case cases[] = {
        {"https://127.0.0.1:8443/media-sign", true},  {"https://127.0.0.1:8444/media-sign", false},
        {"https://127.0.0.1/media-sign", false},      {"http://127.0.0.1:8443/media-sign", false},
        {"https://localhost:8443/media-sign", false}, {"https://u@127.0.0.1:8443/media-sign", false},
    };
    for (const Case &c : cases) EXPECT_EQ(mayCarryCredentials(QUrl(c.url), base), c.mayCarry) << c.url;
    // Even an exact match is refused when the origin is plain http.
    EXPECT_FALSE(mayCarryCredentials(QUrl("http://127.0.0.1:8443/x"), QUrl("http://127.0.0.1:8443")));
}

// The clock is shared with the cache's environment, so a test that moves nowSecs also moves the
// time at which the cache judges its signatures.
class MediaSignTest : public media_testing::MediaFolderTest {
protected:
    FakeHttpsServer server;
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
};

TEST_F(MediaSignTest, FortyAddressesGoInThreeBatchesOneAfterTheOther) {
    server.setHandler(signer(clock->nowSecs + 3600));
    // While holding, the server keeps its answers back until releaseOne, which makes it visible
    // whether a second request is sent before the first is answered.
    server.setHolding(true);
    MediaCache cache(envFor(server, clock));
    QStringList addresses;
    for (int i = 0; i < 40; ++i) addresses.append(QStringLiteral("/media/p%1.jpg").arg(i));
    std::vector<QCoro::Task<QString>> tasks = freshAll(cache, addresses);
    // The same address again within the window joins the first request.
    QCoro::Task<QString> again = cache.freshMediaUrl(addresses.first());

    for (int batch = 0; batch < 3; ++batch) {
        ASSERT_TRUE(media_testing::spinUntil([&] { return server.heldCount() == 1; }));
        // The condition is never true, so this just runs the event loop for 50 ms, long enough for
        // a batch sent too early to arrive and be counted below.
        media_testing::spinUntil([] { return false; }, 50);
        EXPECT_EQ(server.heldCount(), 1) << "the next batch waits for the answer to this one";
        server.releaseOne();
    }
    ASSERT_EQ(server.requests().size(), 3);
    // A batch holds at most 16 paths, so 40 make 16 + 16 + 8. The order is kept, and the batches
    // begin with p0, p16 and p32.
    const int sizes[] = {16, 16, 8};
    for (int i = 0; i < 3; ++i) {
        const QStringList paths = pathsOf(server.requests()[i]);
        EXPECT_EQ(paths.size(), sizes[i]);
        EXPECT_EQ(paths.first(), addresses[i * 16]);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(QCoro::waitFor(std::move(tasks[i])),
                  addresses[i] + QStringLiteral("?e=%1&s=sig").arg(clock->nowSecs + 3600));
    }
    EXPECT_EQ(QCoro::waitFor(std::move(again)), QCoro::waitFor(cache.freshMediaUrl(addresses.first())));
    EXPECT_EQ(server.requests().size(), 3) << "remembered signatures are reused";

    // Once a remembered signature is within 30 s of its end, it is asked for again.
    server.setHolding(false);
    // The signature ends 3600 s after the start and the clock now stands at 3570 s, so exactly 30
    // s are left, the first moment that counts as stale.
    clock->nowSecs += 3600 - 30;
    QCoro::waitFor(cache.freshMediaUrl(addresses.first()));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(MediaSignTest, MissingAnswersAndFailuresGiveTheAddressBack) {
    server.setHandler(signer(clock->nowSecs + 3600, 2));
    MediaCache cache(envFor(server, clock));
    // The limit of two counts per request, so the three addresses must travel together for the
    // third to go unanswered.
    std::vector<QCoro::Task<QString>> tasks = freshAll(
        cache, {QStringLiteral("/media/a.jpg"), QStringLiteral("/media/b.jpg"), QStringLiteral("/media/c.jpg")});
    EXPECT_TRUE(QCoro::waitFor(std::move(tasks[0])).contains("s=sig"));
    EXPECT_TRUE(QCoro::waitFor(std::move(tasks[1])).contains("s=sig"));
    EXPECT_EQ(QCoro::waitFor(std::move(tasks[2])), QStringLiteral("/media/c.jpg"));
    EXPECT_EQ(cache.signedCacheSize(), 2) << "nothing is remembered for an address without an answer";

    // This is valid JSON but not an object with paths, so it counts as a failure and the caller
    // gets its own address back.
    server.setHandler([](const FakeHttpsServer::Request &) { return FakeHttpsServer::Response{.body = "[1,2]"}; });
    EXPECT_EQ(QCoro::waitFor(cache.freshMediaUrl(QStringLiteral("/media/d.jpg"))), QStringLiteral("/media/d.jpg"));
    server.setHandler([](const FakeHttpsServer::Request &) { return FakeHttpsServer::Response{.status = 500}; });
    // On failure resignMediaUrls gives an empty list, where freshMediaUrl gives back the address
    // it was asked for.
    EXPECT_TRUE(QCoro::waitFor(cache.resignMediaUrls({QStringLiteral("/media/e.jpg")})).isEmpty());

    // Answers of any JSON kind are taken in their text form.
    server.setHandler([](const FakeHttpsServer::Request &) {
        return FakeHttpsServer::Response{.body = R"({"paths":["/media/x?e=1&s=2", 42, null]})"};
    });
    const QList<QString> answers = QCoro::waitFor(cache.resignMediaUrls({"a", "b", "c"}));
    // The null becomes an empty text and is not dropped, so the answers still line up with a, b
    // and c.
    EXPECT_EQ(answers, (QList<QString>{"/media/x?e=1&s=2", "42", ""}));
}

TEST_F(MediaSignTest, TheTokenGoesOnlyToTheConfiguredOriginAndNoTokenMeansNoRequest) {
    server.setHandler(signer(clock->nowSecs + 3600));
    {
        MediaCache cache(envFor(server, clock));
        QCoro::waitFor(cache.resignMediaUrls({QStringLiteral("/media/a.jpg")}));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer secret-token");
        EXPECT_EQ(server.requests()[0].headers.value("content-type"), "application/json");
    }
    // Each origin differs from the server's in one part: the port, the host name or the scheme.
    // The signing request is still sent, but without the token.
    for (const QString &elsewhere :
         {QStringLiteral("https://127.0.0.1:1"), QStringLiteral("https://localhost:%1").arg(server.port()),
          QStringLiteral("http://127.0.0.1:%1").arg(server.port())}) {
        server.clearRequests();
        MediaCacheEnv env = envFor(server, clock);
        env.credentialBase = elsewhere;
        MediaCache cache(env);
        QCoro::waitFor(cache.resignMediaUrls({QStringLiteral("/media/a.jpg")}));
        ASSERT_EQ(server.requests().size(), 1) << elsewhere.toStdString();
        EXPECT_FALSE(server.requests()[0].hasHeader("authorization")) << elsewhere.toStdString();
    }

    server.clearRequests();
    // A missing token, an empty token and a plain http service base each stop the request before
    // it is sent; the last check covers all three caches at once. The caller sees the same results
    // as after a failed request.
    MediaCache tokenless(envFor(server, clock, std::nullopt));
    EXPECT_EQ(QCoro::waitFor(tokenless.freshMediaUrl(QStringLiteral("/media/a.jpg"))), QStringLiteral("/media/a.jpg"));
    MediaCache emptyToken(envFor(server, clock, QString()));
    EXPECT_TRUE(QCoro::waitFor(emptyToken.resignMediaUrls({QStringLiteral("/media/a.jpg")})).isEmpty());
    MediaCacheEnv plain = envFor(server, clock);
    plain.serviceBase = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    MediaCache overHttp(plain);
    EXPECT_TRUE(QCoro::waitFor(overHttp.resignMediaUrls({QStringLiteral("/media/a.jpg")})).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MediaSignTest, TheRememberedSignaturesAreEmptiedPast2000) {
    server.setHandler(signer(clock->nowSecs + 3600));
    MediaCache cache(envFor(server, clock));
    QStringList addresses;
    for (int i = 0; i < 2001; ++i) addresses.append(QStringLiteral("/media/n%1.jpg").arg(i));
    std::vector<QCoro::Task<QString>> tasks = freshAll(cache, addresses);
    for (auto &task : tasks) QCoro::waitFor(std::move(task));
    EXPECT_EQ(cache.signedCacheSize(), 2001) << "the 2001st answer found 2000 entries: not more than the limit";
    // The size is checked before an answer is added. This one finds 2001 entries, more than 2000,
    // so all of them are dropped and it is left as the only one.
    QCoro::waitFor(cache.freshMediaUrl(QStringLiteral("/media/last.jpg")));
    EXPECT_EQ(cache.signedCacheSize(), 1);
    // A forgotten signature is asked for again.
    const int before = server.requests().size();
    // The signature is forgotten by its unsigned address, the same text that was used to ask for
    // it.
    cache.forgetSignedMediaUrl(QStringLiteral("/media/last.jpg"));
    QCoro::waitFor(cache.freshMediaUrl(QStringLiteral("/media/last.jpg")));
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(MediaSignTest, PlayableAddressesAreSignedAndMadeAbsoluteOnlyForServerMedia) {
    server.setHandler(signer(clock->nowSecs + 3600));
    MediaCache cache(envFor(server, clock));
    // An address on another host comes back unchanged and costs no signing request.
    EXPECT_EQ(QCoro::waitFor(cache.playableMediaUrl(QStringLiteral("https://cdn.example.org/clip.mp4"))),
              QStringLiteral("https://cdn.example.org/clip.mp4"));
    EXPECT_TRUE(server.requests().isEmpty());
    // A server path is signed first and then put behind the server's origin, because a player
    // needs a full address.
    EXPECT_EQ(QCoro::waitFor(cache.playableMediaUrl(QStringLiteral("/media/clip.mp4"))),
              server.url(QStringLiteral("/media/clip.mp4?e=%1&s=sig").arg(clock->nowSecs + 3600)));
}

}  // namespace

}  // namespace media_sign_test
