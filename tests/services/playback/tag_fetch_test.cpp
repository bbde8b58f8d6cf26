// Tag downloads through the window's media cache over the loopback HTTPS server: the 64 MiB
// bound ends the transfer, a 404 gives nothing, http is never asked, no credentials are sent.

#include "media_test_env.h"
#include "services/playback/cover_source_io.h"
#include "support/audio_clip_writer.h"

#include <gtest/gtest.h>

namespace tag_fetch_test {

namespace {

struct Fetched {
    std::optional<QByteArray> bytes;
    QString error;
};

QCoro::Task<Fetched> fetch(MediaCache *cache, QString address) {
    try {
        // The body is awaited into a local first: g++ 12 destroys a temporary around a co_await
        // inside a braced initialiser twice.
        QByteArray body = co_await cache->bytesWithin(address, kTagFileLimitBytes);
        co_return Fetched{std::move(body), {}};
    } catch (const std::exception &e) {
        co_return Fetched{std::nullopt, QString::fromUtf8(e.what())};
    }
}

TEST(TagFetch, BoundedHttpsWithoutCredentials) {
    QTemporaryDir home;
    platform::AppFolders::setApplicationSupportDirOverride(home.path());
    fakes::FakeHttpsServer server;
    MediaCache cache(media_testing::envFor(server, std::make_shared<media_testing::Clock>()));
    const QByteArray song = clipwriter::id3Tags("Title", "Artist", clipwriter::png());
    server.route("/media/song.mp3", {.body = song});
    // No length announced: only counting the body can stop it.
    server.route("/media/huge.mp3", {.announcesLength = false, .fillBytes = kTagFileLimitBytes + 1});

    EXPECT_EQ(QCoro::waitFor(fetch(&cache, server.url("/media/song.mp3"))).bytes, song);
    const Fetched huge = QCoro::waitFor(fetch(&cache, server.url("/media/huge.mp3")));
    EXPECT_FALSE(huge.bytes);
    EXPECT_TRUE(huge.error.contains("size limit")) << huge.error.toStdString();
    EXPECT_FALSE(QCoro::waitFor(fetch(&cache, server.url("/media/missing.mp3"))).bytes);

    const int asked = server.requests().size();
    const QString plain = server.url("/media/song.mp3").replace("https://", "http://");
    EXPECT_FALSE(QCoro::waitFor(fetch(&cache, plain)).bytes);
    EXPECT_EQ(server.requests().size(), asked) << "no request for http";
    for (const auto &request : server.requests()) EXPECT_FALSE(request.hasHeader("authorization"));
}

}  // namespace

}  // namespace tag_fetch_test
