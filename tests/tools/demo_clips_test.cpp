// The local backend's demo clips: every file the demo chat names is served with its tags, the web
// half answers byte ranges as a streaming player asks for them, and the real player streams each
// clip over https from it (ao=null), seeking in a voice note and drawing the videos.

#include "demo_clip_files.h"
#include "demo_clips.h"
#include "demo_media.h"
#include "demo_voice.h"
#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/video_surface.h"
#include "services/playback/cover_art.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace demo_clips_test {

using namespace std::chrono_literals;
using fakes::FakeHttpsServer;
using local_backend::kDemoClips;

namespace {

// Joins the fixed prefix and the clip's file name: sea_walk.avi becomes
// /media/demo_clip_sea_walk.avi.
QString pathOf(const local_backend::DemoClip &clip) {
    return QStringLiteral("/media/demo_clip_") + QString::fromLatin1(clip.file);
}

// Turns a failed open or seek into false, so the caller can report it with an expectation and the
// clip's name. The source is taken by value because a coroutine keeps its value parameters alive
// across its suspension points, while a reference could dangle.
QCoro::Task<bool> opensAndSeeks(platform::Player *player, platform::MediaSource source,
                                std::optional<platform::MediaTime> seekTo) {
    try {
        co_await player->open(std::move(source), true);
        // The seek is sent only after the open has completed; an empty seekTo leaves playback at
        // the beginning.
        if (seekTo) co_await player->seek(*seekTo);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

}  // namespace

TEST(DemoClipsTest, EveryClipIsServedWithItsKindAndItsTags) {
    const struct {
        const char *name;
        QByteArray head;  // what the file's own bytes start with, after any tag
        // A null title or artist means that the tag must be absent, since it is compared as
        // nullopt; an empty string in the file would fail.
        const char *title;
        const char *artist;
        bool cover;
    } cases[] = {
        {"voice_lev", "RIFF", nullptr, nullptr, false},
        {"voice_me", "RIFF", nullptr, nullptr, false},
        {"round_lev", "RIFF", nullptr, nullptr, false},
        {"north", "ID3\x03", "Северный ветер", "Кварц", true},
        {"evening", "ID3\x04", "Тёплый вечер", "Лиса и Ключ", true},
        {"take14", "\xFF", nullptr, nullptr, false},
        {"dawn", "fLaC", "Рассвет", "Кварц", true},
        {"tone_1s", "RIFF", nullptr, nullptr, false},
        {"tone_12s", "RIFF", nullptr, nullptr, false},
        {"tone_75s", "RIFF", nullptr, nullptr, false},
        {"round_1", "RIFF", nullptr, nullptr, false},
        {"round_2", "RIFF", nullptr, nullptr, false},
        {"round_3", "RIFF", nullptr, nullptr, false},
        {"round_4", "RIFF", nullptr, nullptr, false},
        {"round_5", "RIFF", nullptr, nullptr, false},
        {"round_6", "RIFF", nullptr, nullptr, false},
        {"voice_mira", "RIFF", nullptr, nullptr, false},
    };
    // A clip added to kDemoClips without a row here fails at this count, before any row is
    // checked.
    ASSERT_EQ(std::size(cases), kDemoClips.size());
    // The voice note that the transcription demo names is one of them, so it plays too.
    EXPECT_TRUE(local_backend::demoClipFile(QString::fromLatin1(local_backend::kDemoVoicePath)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const local_backend::DemoClip *clip = local_backend::demoClip(c.name);
        ASSERT_TRUE(clip);
        // The result is a pair: the file's bytes first, its mime type second.
        const auto file = local_backend::demoClipFile(pathOf(*clip));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->second, QByteArray(clip->mime));
        // Compared from the very first byte, so for north and evening this is the header of the
        // ID3 tag, whose fourth byte is the major version, 3 and 4.
        EXPECT_TRUE(file->first.startsWith(c.head)) << file->first.left(4).toHex().toStdString();
        const TrackTags tags = extractTrackTags(file->first);
        EXPECT_EQ(tags.title, c.title ? std::optional(QString::fromUtf8(c.title)) : std::nullopt);
        EXPECT_EQ(tags.artist, c.artist ? std::optional(QString::fromUtf8(c.artist)) : std::nullopt);
        EXPECT_EQ(tags.cover.has_value(), c.cover);
        if (c.cover) {
            EXPECT_EQ(QImage::fromData(*tags.cover).size(), QSize(300, 300));
        }
    }
    EXPECT_FALSE(local_backend::demoClipFile(QStringLiteral("/media/demo_clip_other.mp3")));
    EXPECT_FALSE(local_backend::demoClipFile(QStringLiteral("/media/demo_clip_../north.mp3")));
}

TEST(DemoClipsTest, ByteRangesAnswerAsAStreamingPlayerAsks) {
    const QByteArray body("0123456789");
    // The body has ten bytes, indexes 0 to 9. An end past the last index is clamped, so 7-99 gives
    // the three bytes 7 to 9. A suffix longer than the body gives all of it, still as 206. A start
    // of 10 is one past the end and gives 416, as does a reversed range.
    const struct {
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    } cases[] = {
        {"", 200, body, ""},
        {"bytes=0-", 206, body, "bytes 0-9/10"},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=7-99", 206, "789", "bytes 7-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=-30", 206, body, "bytes 0-9/10"},
        {"bytes=10-", 416, "", "bytes */10"},
        {"bytes=5-2", 416, "", "bytes */10"},
        {"bytes=0-1,4-5", 200, body, ""},  // several parts: the whole body
        {"items=0-1", 200, body, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        FakeHttpsServer::Request request;
        request.method = "GET";
        // The row with an empty range sends no header at all, which is different from sending an
        // empty one.
        if (!c.range.isEmpty()) request.headers.insert("range", c.range);
        const FakeHttpsServer::Response answer =
            local_backend::withByteRange(request, {.body = body, .headers = {{"Content-Type", "audio/wav"}}});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        // Stays empty when the answer has no Content-Range, which is what the rows with status 200
        // expect.
        QByteArray contentRange;
        for (const auto &[name, value] : answer.headers)
            if (name == "Content-Range") contentRange = value;
        EXPECT_EQ(contentRange, c.contentRange);
    }
    FakeHttpsServer::Request ranged;
    ranged.headers.insert("range", "bytes=0-1");
    EXPECT_EQ(local_backend::withByteRange(ranged, {.status = 404}).status, 404) << "only whole answers are cut";
}

TEST(DemoClipsTest, ThePlayerStreamsEveryClipFromTheWebHalf) {
    // Declared before the engine, so it is destroyed after it and can still serve while the engine
    // shuts down.
    local_backend::DemoMedia media;
    QTemporaryDir dir;
    const QString roots = dir.filePath(QStringLiteral("roots.pem"));
    {
        // The inner scope closes the file, so the certificates are flushed to disk before the
        // engine is given its path.
        QFile f(roots);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto &c : media.rootCertificates()) f.write(c.toPem());
    }
    platform::MpvMediaEngine engine({.audioOutput = QStringLiteral("null"), .caFile = roots});
    engine.initialize();
    // Every clip, and the video of the demo's shared media, which no clip message names.
    std::vector<local_backend::DemoClip> clips(kDemoClips.begin(), kDemoClips.end());
    // The circle kind is what makes the loop below create a video surface for this entry, and
    // 24'000 is the length in milliseconds that the player must report.
    clips.push_back({"sea_walk", local_backend::DemoClipKind::circle, "sea_walk.avi", "", "video/x-msvideo", 24'000});
    // Ties the hand-written entry to the path constant, so a renamed file fails here rather than
    // as an unexplained stream error.
    ASSERT_EQ(pathOf(clips.back()), QLatin1String(local_backend::kDemoSeaWalkPath));
    for (const local_backend::DemoClip &clip : clips) {
        SCOPED_TRACE(clip.name);
        const bool video = clip.kind == local_backend::DemoClipKind::circle;
        platform::Player *player = engine.createPlayer({.video = video});
        platform::VideoSurface *surface = video ? engine.createVideoSurface(*player) : nullptr;
        // Held by pointer because only a video has a surface to spy on.
        std::unique_ptr<QSignalSpy> frames;
        if (surface) {
            surface->setTargetSize({120, 120});
            frames = std::make_unique<QSignalSpy>(surface, &platform::VideoSurface::frameReady);
        }
        // Both spies are attached before the open, since the signals may arrive while it is still
        // being awaited.
        QSignalSpy durations(player, &platform::Player::durationChanged);
        QSignalSpy positions(player, &platform::Player::positionChanged);
        // A voice note is sought into its middle, which needs the range answers.
        const bool seek = clip.kind == local_backend::DemoClipKind::voice && clip.lengthMs > 3000;
        const auto source = platform::MediaSource::https(media.base() + pathOf(clip));
        // waitFor runs an event loop until the coroutine ends, so the signals are delivered
        // meanwhile.
        EXPECT_TRUE(QCoro::waitFor(opensAndSeeks(player, source, seek ? std::optional(2000ms) : std::nullopt)));
        // Waits up to 50 times 100 ms, about five seconds. The list is checked before each wait
        // because a duration that came during the open would not be signalled again for certain.
        for (int i = 0; i < 50 && durations.isEmpty(); ++i) durations.wait(100);
        ASSERT_FALSE(durations.isEmpty());
        const auto length = durations.last().first().value<platform::MediaTime>();
        // The player may differ from the table by 0.3 s: for 24'000 ms, a length between 23.7 and
        // 24.3 s passes.
        EXPECT_NEAR(std::chrono::duration<double>(length).count(), clip.lengthMs / 1000.0, 0.3);
        if (seek) {
            // Looks through the positions reported so far. The limit is 100 ms below the target of
            // 2000 ms, which leaves room for a seek that lands a little early.
            const auto pastMiddle = [&positions] {
                for (const QList<QVariant> &p : positions)
                    if (p.first().value<platform::MediaTime>() >= 1900ms) return true;
                return false;
            };
            for (int i = 0; i < 50 && !pastMiddle(); ++i) positions.wait(100);
            EXPECT_TRUE(pastMiddle());
        }
        if (surface) {
            EXPECT_TRUE(frames->wait(5000));
            EXPECT_EQ(surface->frame().size(), QSize(120, 120));
            // The surface was created for this player, so it is disposed of first.
            surface->dispose();
        }
        player->dispose();
    }
}

}  // namespace demo_clips_test
