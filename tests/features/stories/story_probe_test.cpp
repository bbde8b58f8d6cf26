// The duration probe: on libmpv without a sound device a 45-second clip reads as 45 seconds and
// a text file as nothing; on the scripted engine no input makes no player and a player that never
// tells a duration is given up at the limit and disposed.

#include "features/stories/stories.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/mpv_media_engine.h"
#include "support/audio_clip_writer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace story_probe_test {

using namespace std::chrono_literals;

namespace {

/// Installs `engine` as the process's for the test's span.
struct EngineInstalled {
    explicit EngineInstalled(platform::MediaEngine &engine) { platform::MediaEngine::setInstance(&engine); }
    ~EngineInstalled() { platform::MediaEngine::setInstance(nullptr); }
};

std::optional<platform::MediaTime> probe(std::optional<QByteArray> bytes, std::optional<QString> path,
                                         std::chrono::milliseconds limit = 6s) {
    return QCoro::waitFor(probeStoryVideoDuration(std::move(bytes), std::move(path), limit));
}

TEST(StoryVideoProbe, ReadsTheDurationOfARealClip) {
    platform::MpvMediaEngine engine({.audioOutput = "null"});
    const EngineInstalled installed(engine);
    QTemporaryDir dir;
    const QString avi = dir.filePath("clip.avi");
    {
        QFile file(avi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(clipwriter::mjpegAvi(450));
    }
    const std::optional<platform::MediaTime> duration = probe(std::nullopt, avi);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(std::chrono::duration<double>(*duration).count(), 45.0, 0.2);

    EXPECT_FALSE(probe(QByteArray("just some words, no video at all\n").repeated(40), std::nullopt));
}

TEST(StoryVideoProbe, NothingToReadOrNoDurationInTimeGivesNothing) {
    platform::FakeMediaEngine engine;
    const EngineInstalled installed(engine);
    EXPECT_FALSE(probe(std::nullopt, std::nullopt));
    EXPECT_FALSE(probe(QByteArray(), QString()));
    EXPECT_EQ(engine.playersMade, 0);

    // The scripted player opens but never tells a duration.
    EXPECT_FALSE(probe(QByteArray("bytes"), std::nullopt, 50ms));
    ASSERT_EQ(engine.playersMade, 1);
    ASSERT_TRUE(engine.last());
    EXPECT_TRUE(engine.last()->disposed);
    EXPECT_FALSE(engine.last()->config.video);
    EXPECT_EQ(engine.last()->volume, 0);
    EXPECT_FALSE(engine.last()->calls.contains(QStringLiteral("playing")));
}

}  // namespace

}  // namespace story_probe_test
