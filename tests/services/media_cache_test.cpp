// The media cache against a loopback HTTPS server: keys, the disk store before the network,
// shared loads, the eight fetch slots, the store's trim, re-signing on 403, size variants, limits,
// clips, and requests that never carry credentials.

#include "media_test_env.h"
#include "services/media_store_io.h"
#include "support/task_outcome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

namespace media_cache_test {

namespace {

using fakes::FakeHttpsServer;
using media_testing::Clock;
using media_testing::envFor;
using media_testing::spinUntil;
using testing_support::Outcome;
using testing_support::run;

// Reduces an outcome to one number for the checks: 200 when there was no error, the status carried
// by a MediaFetchException, and -1 for any other exception. The 200 is not read from a reply; it
// only means that the load succeeded.
int statusOf(const Outcome<QByteArray> &outcome) {
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const MediaFetchException &e) {
        return e.status;
    } catch (...) {
        return -1;
    }
    return 200;
}

class MediaCacheTest : public media_testing::MediaFolderTest {
protected:
    // Built on first use and then kept, so repeated calls in one test reach the same slots,
    // running loads and write count.
    MediaCache &cache() {
        if (!_cache) _cache = std::make_unique<MediaCache>(envFor(server, clock));
        return *_cache;
    }
    // Replaces the cache the fixture held before, which is destroyed here, so a reference from an
    // earlier cache() call must not be used afterwards.
    MediaCache &cache(MediaCacheEnv env) {
        _cache = std::make_unique<MediaCache>(std::move(env));
        return *_cache;
    }
    QString media(const QString &name) const { return server.url(QStringLiteral("/media/") + name); }

    FakeHttpsServer server;
    // Shared with each cache built through envFor. Tests work out expiry times from its nowSecs
    // and not from the machine's clock.
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();

private:
    // Declared after the server and the clock, so it is destroyed before them and never outlives
    // what it was built with.
    std::unique_ptr<MediaCache> _cache;
};

TEST(MediaCacheKeyTest, KeysNameServerObjectsWhateverTheirSignature) {
    struct Case {
        const char *address;
        const char *key;
        const char *fileName;
    };
    // The signature is left out of the key, but the version is part of it: v=3 gives abc.jpg@3 in
    // memory and abc.jpg_v3 on disk. A nested path, another folder or a missing name gives an
    // empty key, and an empty key gives an empty file name.
    const Case cases[] = {
        {"https://h/media/abc.jpg?e=1&s=x", "abc.jpg", "abc.jpg"},
        {"https://h/media/abc.jpg?s=x&v=3", "abc.jpg@3", "abc.jpg_v3"},
        {"/media/abc.jpg", "abc.jpg", "abc.jpg"},
        {"https://h/media/a/b.jpg", "", ""},
        {"https://h/other/abc.jpg", "", ""},
        {"https://h/media/?e=1", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mediaCacheKeyOf(c.address), c.key) << c.address;
        EXPECT_EQ(MediaCache::_fileNameFor(c.key), c.fileName) << c.address;
    }
    // Only the size suffix goes and the query stays, so the full picture is requested with the
    // signature of the variant. An address without a suffix gives nullopt, which means there is
    // nothing to fall back to.
    EXPECT_EQ(MediaCache::_originalOf("https://h/media/abc_160.jpg?e=1&s=x"), "https://h/media/abc.jpg?e=1&s=x");
    EXPECT_EQ(MediaCache::_originalOf("/media/abc_512.png"), "/media/abc.png");
    EXPECT_EQ(MediaCache::_originalOf("/media/abc.png"), std::nullopt);
    EXPECT_EQ(MediaFetchException("https://h/x", 404).what(), std::string("MediaFetchException(404): https://h/x"));
}

TEST_F(MediaCacheTest, LoadsOfOneObjectShareOneRequestAndTheStoreServesItAfterwards) {
    server.route("/media/a.jpg", {.body = "picture"});
    // Holding the reply keeps the first load in flight while the second one joins it. Without it
    // the first could finish early and the second be served from the store, which would prove
    // nothing about sharing.
    server.setHolding(true);
    QCoro::Task<QByteArray> first = cache().bytes(media("a.jpg?e=1&s=one"));
    // Another expiry and signature, but the same key a.jpg as the first load.
    QCoro::Task<QByteArray> second = cache().bytes(media("a.jpg?e=2&s=two"));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
    server.setHolding(false);
    server.releaseAll();
    EXPECT_EQ(QCoro::waitFor(std::move(first)), "picture");
    EXPECT_EQ(QCoro::waitFor(std::move(second)), "picture");
    EXPECT_EQ(server.countOf("/media/a.jpg"), 1);

    // Another window's cache, or the next start, finds it on disk.
    MediaCache fresh(envFor(server, clock));
    // This cache has no running load to join, so the right body with the request count still at 1
    // can only come from the store.
    EXPECT_EQ(*run(fresh.bytes(media("a.jpg?e=3&s=three"))).value, "picture");
    EXPECT_EQ(server.countOf("/media/a.jpg"), 1);
}

TEST_F(MediaCacheTest, EightLoadsRunAtOnceAndTheNinthWaitsForAFreeSlot) {
    // Each reply repeats its own path, so the bodies show at the end whether every load got its
    // own answer.
    server.setHandler(
        [](const FakeHttpsServer::Request &request) { return FakeHttpsServer::Response{.body = request.path}; });
    server.setHolding(true);
    // Two host names of the loopback server: the network layer itself opens at most six
    // connections to one host, fewer than the cache's eight slots.
    std::vector<QCoro::Task<QByteArray>> loads;
    // Even numbers use the address from media() and odd ones localhost, which makes five and four
    // requests, both within the six connections allowed for one host.
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("n%1.jpg").arg(i);
        const QString other = QStringLiteral("https://localhost:%1/media/%2").arg(server.port()).arg(name);
        const QString address = i % 2 ? other : media(name);
        loads.push_back(cache().bytes(address));
    }
    // The first count is the cache's view and the second the server's. Waiting for both makes sure
    // that the eight requests have really arrived before they are counted.
    ASSERT_TRUE(spinUntil([&] { return cache().runningFetches() == 8 && server.heldCount() == 8; }));
    EXPECT_EQ(cache().waitingFetches(), 1);
    // The condition never holds, so this simply lets 50 ms pass, time in which a ninth request
    // sent too early would show up.
    spinUntil([] { return false; }, 50);
    // Which load waits depends on the order the store lookups finish in, so count requests.
    EXPECT_EQ(server.requests().size(), 8) << "the ninth is not sent while eight run";

    // Finishing a single load frees a single slot; the other seven stay held, so a running count
    // of 8 afterwards must include the ninth load.
    ASSERT_TRUE(server.releaseOne());
    ASSERT_TRUE(spinUntil([&] { return cache().waitingFetches() == 0; }));
    EXPECT_EQ(cache().runningFetches(), 8) << "the ninth took over the freed slot";
    server.setHolding(false);
    server.releaseAll();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(QCoro::waitFor(std::move(loads[i])), QStringLiteral("/media/n%1.jpg").arg(i));
    EXPECT_EQ(server.requests().size(), 9);
    EXPECT_EQ(cache().runningFetches(), 0);
}

/// Serves /media/ objects only with the signature "good", and signs every path with it.
FakeHttpsServer::Handler guardedMedia(qint64 expiresAt, QByteArray signature) {
    // Both values are captured by copy, because the server calls the handler long after
    // guardedMedia has returned.
    return [expiresAt, signature](const FakeHttpsServer::Request &request) {
        if (request.path == "/media-sign") {
            QJsonArray answers;
            // Answers one address per requested path, in the same order. The old query is cut off
            // first: /media/p.jpg?e=1&s=old becomes /media/p.jpg?e=<expiresAt>&s=good.
            for (const QJsonValue &path : QJsonDocument::fromJson(request.body).object().value("paths").toArray())
                answers.append(path.toString().section('?', 0, 0) +
                               QStringLiteral("?e=%1&s=%2").arg(expiresAt).arg(QString::fromLatin1(signature)));
            return FakeHttpsServer::Response{.body = QJsonDocument(QJsonObject{{"paths", answers}}).toJson()};
        }
        // The signature is the last part of the query, so the end of the target is enough to tell.
        // With a signature such as "still-bad" the signing succeeds and the GET that follows is
        // still refused.
        if (request.target.endsWith("s=good")) return FakeHttpsServer::Response{.body = "fresh bytes"};
        return FakeHttpsServer::Response{.status = 403};
    };
}

TEST_F(MediaCacheTest, ALoadCutOffByTheCacheClosingEndsWithAnError) {
    server.route("/media/a.jpg", {.body = "picture"});
    server.setHolding(true);
    // A cache of the test's own and not the fixture's, because it has to be destroyed in the
    // middle of a load.
    auto closing = std::make_unique<MediaCache>(envFor(server, clock));
    // capture() turns the exception into an outcome, so the task can be polled with isReady() and
    // its error looked at afterwards.
    QCoro::Task<Outcome<QByteArray>> cutOff = testing_support::capture(closing->bytes(media("a.jpg")));
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));

    // Its network manager goes with it and deletes the reply without finishing it.
    closing.reset();
    ASSERT_TRUE(spinUntil([&] { return cutOff.isReady(); }, 5'000)) << "the load ends instead of waiting for ever";
    // The load must end with an error; an empty body would look like a successful load of an empty
    // object.
    EXPECT_TRUE(QCoro::waitFor(std::move(cutOff)).error);
    server.setHolding(false);
    server.releaseAll();
}

TEST_F(MediaCacheTest, EveryFiftiethStoredObjectTrimsTheStore) {
    server.setHandler(
        [](const FakeHttpsServer::Request &request) { return FakeHttpsServer::Response{.body = request.path}; });
    const QString old = media_store_io::storeDir() + QStringLiteral("/old.jpg");
    // A sparse object past the store's limit, used long ago: the first to go in a trim.
    const auto plantOld = [&old] {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMediaStoreLimitBytes + 1));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30), QFileDevice::FileModificationTime));
    };
    int loaded = 0;
    // The counter carries on between calls, so each call loads only what is new, under names not
    // used before. loadUpTo(49) loads w0 to w48, and loadUpTo(50) then adds w49 alone. A repeated
    // name would be served from the store and not count as a write.
    const auto loadUpTo = [&](int count) {
        for (; loaded < count; ++loaded)
            ASSERT_TRUE(run(cache().bytes(media(QStringLiteral("w%1.jpg").arg(loaded)))).value);
    };
    // Nothing has been stored yet, so the folder has to be made before a file can be planted in
    // it.
    ASSERT_TRUE(QDir().mkpath(media_store_io::storeDir()));
    plantOld();
    loadUpTo(kMediaWritesPerTrim - 1);
    // Gives a trim that came too early the time to delete the file; checking at once could miss
    // it.
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(QFile::exists(old)) << "no trim before the fiftieth write";
    loadUpTo(kMediaWritesPerTrim);
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(old); }, 5'000)) << "the fiftieth write trims";

    // The count starts again after a trim.
    plantOld();
    // That makes 99 writes in all, 49 since the trim, so the planted file must still be there. The
    // hundredth write below removes it.
    loadUpTo(2 * kMediaWritesPerTrim - 1);
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(QFile::exists(old));
    loadUpTo(2 * kMediaWritesPerTrim);
    EXPECT_TRUE(spinUntil([&] { return !QFile::exists(old); }, 5'000));
}

TEST_F(MediaCacheTest, AForbiddenAddressIsSignedAgainOnceThenReported) {
    QObject window;
    int recoveries = 0;
    // Expired ten seconds ago by the test clock, and with a signature that the handler refuses.
    const QString expired = QStringLiteral("/media/p.jpg?e=%1&s=old").arg(clock->nowSecs - 10);

    server.setHandler(guardedMedia(clock->nowSecs + 3600, "good"));
    cache().setOnForbidden(&window, [&recoveries] { ++recoveries; });
    // The first GET is refused, /media-sign supplies s=good, and the second GET succeeds. The
    // caller sees only the bytes.
    EXPECT_EQ(*run(cache().bytes(expired)).value, "fresh bytes");
    EXPECT_EQ(server.countOf("/media/p.jpg"), 2) << "exactly one second GET with the renewed address";
    EXPECT_EQ(server.countOf("/media-sign"), 1);

    server.clearRequests();
    // Signing still works here, but the new signature is refused too, so the second GET also ends
    // in 403 and the load must give up instead of signing again.
    server.setHandler(guardedMedia(clock->nowSecs + 3600, "still-bad"));
    // Another object than before, because p.jpg is already stored and would need no request.
    const Outcome<QByteArray> failed =
        run(cache().bytes(QStringLiteral("/media/q.jpg?e=%1&s=old").arg(clock->nowSecs - 10)));
    EXPECT_EQ(statusOf(failed), 403);
    EXPECT_EQ(server.countOf("/media/q.jpg"), 2);
    spinUntil([] { return false; }, 50);
    // Checked after both loads: the recovered one did not call the hook, and the failed one called
    // it exactly once.
    EXPECT_EQ(recoveries, 1);

    // A hook whose owner is gone is never called.
    auto closing = std::make_unique<QObject>();
    // The new hook also takes the place of the first one. The count stays at 1 below, although
    // window still exists and r.jpg fails with 403 as well.
    cache().setOnForbidden(closing.get(), [&recoveries] { ++recoveries; });
    closing.reset();
    run(cache().bytes(QStringLiteral("/media/r.jpg?e=%1&s=old").arg(clock->nowSecs - 10)));
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(recoveries, 1);
}

TEST_F(MediaCacheTest, FailuresEmptyBodiesAndVariants) {
    server.route("/media/abc.png", {.body = "full picture"});
    server.route("/media/empty.jpg", {.body = ""});
    server.route("/media/gone.jpg", {.status = 404});
    // The variant has no route, so its request fails and the cache turns to abc.png. The caller
    // gets the full picture under the address of the variant.
    EXPECT_EQ(*run(cache().bytes(media("abc_512.png?e=1&s=x"))).value, "full picture");
    EXPECT_EQ(server.countOf("/media/abc_512.png"), 1);
    EXPECT_EQ(server.requests().last().target, "/media/abc.png?e=1&s=x") << "the query follows the full picture";

    // An empty body counts as a successful load, but it is not written to the store, so no empty
    // file is served later.
    EXPECT_EQ(*run(cache().bytes(media("empty.jpg"))).value, QByteArray());
    EXPECT_FALSE(QCoro::waitFor(readMedia(QStringLiteral("empty.jpg"))).has_value()) << "nothing stored";

    EXPECT_EQ(statusOf(run(cache().bytes(media("gone.jpg")))), 404);
    EXPECT_EQ(statusOf(run(cache().bytes(media("gone_160.jpg")))), 404) << "the full picture's failure is reported";
    // One request comes from the direct load and one from the fallback of gone_160.jpg. A failure
    // is not remembered, so the second load asks again.
    EXPECT_EQ(server.countOf("/media/gone.jpg"), 2);
}

TEST_F(MediaCacheTest, OnlyHttpsIsFetchedAndNothingAboveTheLimitIsKept) {
    server.route("/media/big.jpg", {.fillBytes = 4096});
    // Without an announced length the excess shows only while the body arrives, so this covers the
    // count of received bytes, and big.jpg the check of the announced length.
    server.route("/media/sly.jpg", {.announcesLength = false, .fillBytes = 4096});
    server.route("/media/ok.jpg", {.fillBytes = 1024});
    MediaCacheEnv env = envFor(server, clock);
    env.bodyLimitBytes = 1024;
    MediaCache &limited = cache(env);

    // The same port and path as the https address, so only the scheme can be the reason for the
    // refusal.
    const QString plain = QStringLiteral("http://127.0.0.1:%1/media/ok.jpg").arg(server.port());
    EXPECT_TRUE(run(limited.bytes(plain)).error);
    EXPECT_TRUE(run(limited.asset(plain, QStringLiteral("gift.json"))).error);
    // Has to come before the https loads below, which do reach the server.
    EXPECT_TRUE(server.requests().isEmpty()) << "http makes no request";

    EXPECT_TRUE(run(limited.bytes(media("big.jpg"))).error) << "announced above the limit";
    EXPECT_TRUE(run(limited.bytes(media("sly.jpg"))).error) << "received above the limit";
    // Exactly at the limit is still allowed: 1024 bytes with a limit of 1024.
    EXPECT_EQ(run(limited.bytes(media("ok.jpg"))).value->size(), 1024);
    // Only ok.jpg is listed, so neither of the two oversized bodies left a file, not even a
    // partial one.
    EXPECT_EQ(QCoro::waitFor(listCachedMedia()), (QList<CachedMediaFile>{{"ok.jpg", 1024}}));
}

TEST_F(MediaCacheTest, NoRequestCarriesCredentialsOrCookiesRedirectsIncluded) {
    // The first redirect stays on https and sets a cookie, and the final replies set another, so a
    // client that kept cookies would send them with the later requests. The second redirect leads
    // to plain http and must make the load fail.
    server.setHandler([this](const FakeHttpsServer::Request &request) {
        if (request.path == "/start/a.json")
            return FakeHttpsServer::Response{.status = 302,
                                             .headers = {{"Location", server.url("/media/a.json").toLatin1()},
                                                         {"Set-Cookie", "session=abc; Path=/"}}};
        if (request.path == "/start/plain.json")
            return FakeHttpsServer::Response{
                .status = 302,
                .headers = {{"Location", QStringLiteral("http://127.0.0.1:%1/x").arg(server.port()).toLatin1()}}};
        return FakeHttpsServer::Response{.body = "asset", .headers = {{"Set-Cookie", "other=1; Path=/"}}};
    });
    EXPECT_EQ(*run(cache().asset(server.url("/start/a.json"), QStringLiteral("gift_a.json"))).value, "asset");
    EXPECT_EQ(*run(cache().bytes(media("b.jpg"))).value, "asset");
    EXPECT_EQ(*run(cache().bytes(media("c.jpg"))).value, "asset");
    EXPECT_TRUE(run(cache().asset(server.url("/start/plain.json"), QStringLiteral("gift_p.json"))).error);
    // The five are /start/a.json and its target /media/a.json, then b.jpg, c.jpg and
    // /start/plain.json, whose http target is not followed. Fewer would mean that the loop below
    // checks less than it seems to.
    ASSERT_EQ(server.requests().size(), 5);
    for (const auto &request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("authorization")) << request.target.toStdString();
        EXPECT_FALSE(request.hasHeader("cookie")) << request.target.toStdString();
    }
    // An asset is handed over before its copy lands on disk; the copy appears under its full
    // name only once whole.
    ASSERT_TRUE(spinUntil([] {
        return QFileInfo::exists(media_store_io::storeDir() + QStringLiteral("/gift_a.json"));
    })) << "kept under the caller's name";
    EXPECT_EQ(QCoro::waitFor(readMedia(QStringLiteral("gift_a.json"))).value_or(QByteArray()), "asset");
}

TEST_F(MediaCacheTest, ClipsAreStreamedToDiskBelowTheLimitAndServedLocallyAfterwards) {
    server.route("/media/clip.mp4", {.fillBytes = 300'000});
    server.route("/media/long.mp4", {.fillBytes = 600'000});
    server.route("/media/sly.mp4", {.announcesLength = false, .fillBytes = 600'000});
    MediaCacheEnv env = envFor(server, clock);
    // Lies between the sizes used: the clip of 300,000 bytes fits, and both of 600,000 do not.
    env.clipLimitBytes = 500'000;
    MediaCache &clips = cache(env);

    const QString signedClip = media(QStringLiteral("clip.mp4?e=%1&s=x").arg(clock->nowSecs + 3600));
    // The first call returns the signed address so that playback can start at once, while the clip
    // is saved in the background. The expiry an hour ahead keeps the address valid, so it comes
    // back unchanged.
    EXPECT_EQ(*run(clips.playable(signedClip)).value, signedClip);
    // The clip must be on disk before the next call, otherwise playable() would return the remote
    // address again.
    ASSERT_TRUE(spinUntil([] { return QFileInfo::exists(media_store_io::storeDir() + QStringLiteral("/clip.mp4")); }));
    server.clearRequests();
    const QString local = *run(clips.playable(signedClip)).value;
    EXPECT_EQ(local, media_store_io::storeDir() + QStringLiteral("/clip.mp4"));
    // The full size shows that the local path leads to a whole clip and not to one still being
    // written.
    EXPECT_EQ(QFileInfo(local).size(), 300'000);
    EXPECT_TRUE(server.requests().isEmpty()) << "a stored clip needs no request";

    for (const char *name : {"long.mp4", "sly.mp4"}) {
        const QString address =
            media(QStringLiteral("%1?e=%2&s=x").arg(QLatin1String(name)).arg(clock->nowSecs + 3600));
        // A clip too long to keep can still be played: the caller gets its address, and only the
        // saving is given up.
        EXPECT_EQ(*run(clips.playable(address)).value, address);
        // Each download must have reached the server first. Without this wait, savingClips() could
        // be 0 below because nothing had started yet.
        ASSERT_TRUE(spinUntil([&] { return server.countOf(QByteArray("/media/") + name) == 1; }));
    }
    // Both downloads stop at the limit and leave nothing behind, part files included.
    ASSERT_TRUE(spinUntil([&] { return clips.savingClips() == 0; }));
    EXPECT_EQ(QDir(media_store_io::storeDir()).entryList(QDir::Files), QStringList{QStringLiteral("clip.mp4")});
}

TEST_F(MediaCacheTest, TwoCachesFetchingOneObjectAtOnceStoreTheRightBytes) {
    // Two halves with different letters make 400,000 bytes, so a cut, doubled or mixed file
    // differs from the expected body.
    const QByteArray body = QByteArray(200'000, 'a') + QByteArray(200'000, 'b');
    server.route("/media/shared.jpg", {.body = body});
    server.setHolding(true);
    MediaCache other(envFor(server, clock));
    QCoro::Task<QByteArray> mine = cache().bytes(media("shared.jpg"));
    QCoro::Task<QByteArray> theirs = other.bytes(media("shared.jpg"));
    // Loads are shared only within one cache, so two caches send two requests. Holding both until
    // now makes them finish close together and write the same object at nearly the same time.
    ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 2; }));
    server.setHolding(false);
    server.releaseAll();
    EXPECT_EQ(QCoro::waitFor(std::move(mine)), body);
    EXPECT_EQ(QCoro::waitFor(std::move(theirs)), body);
    EXPECT_EQ(QCoro::waitFor(readMedia(QStringLiteral("shared.jpg"))).value_or(QByteArray()), body);
    // One file under its final name; neither cache leaves a temporary file behind.
    EXPECT_EQ(QDir(media_store_io::storeDir()).entryList(QDir::Files), QStringList{QStringLiteral("shared.jpg")});
}

}  // namespace

}  // namespace media_cache_test
