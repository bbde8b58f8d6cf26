// The libmpv engine for real, without a sound device (ao=null): a WAV plays to its end, seeks and
// changes rate; a Motion-JPEG AVI gives a frame and a PNG; the audio filter chain reads back;
// sources other than https, absolute files, assets and memory never open; https works against
// the loopback server with its root only; and a comma-decimal locale does not stop the engine.

#include "fakes/fake_https_server.h"
#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/mpv_player.h"
#include "platform/media_player/video_surface.h"
#include "support/audio_clip_writer.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>

namespace mpv_player_test {

using namespace std::chrono_literals;
using platform::MediaSource;

namespace {

struct Opened {
    bool ok = false;
};

// Turns a refused open into a plain result. Only MediaOpenError is caught; any other exception
// leaves the task. With true as the second argument, the tests reach a clip's end without calling
// play() first.
QCoro::Task<Opened> tryOpen(platform::Player *player, MediaSource source) {
    try {
        co_await player->open(std::move(source), true);
        co_return Opened{true};
    } catch (const platform::MediaOpenError &) {
        co_return Opened{false};
    }
}

// Never throws: QCoro::waitFor would wait for ever on a task that does.
QCoro::Task<QString> readBack(platform::Player *player, QString name, QString value) {
    // A failure comes back as text starting with "failed: ", so a comparison with an expected
    // value fails and shows the cause.
    try {
        co_await player->setProperty(name, value);
        co_return co_await player->property(name);
    } catch (const std::exception &e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

// Reports any failure as false, so that the task itself does not throw while a test waits for it.
QCoro::Task<bool> seekTo(platform::Player *player, platform::MediaTime t) {
    try {
        co_await player->seek(t);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// Each test gets its own folder, a WAV of 1500 ms and an engine that uses the null audio output.
// The folder is also the asset root, which is why the WAV can be opened as an asset too. The
// engine is declared after the folder and so is destroyed before the files go.
class MpvPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MpvEngineOptions options;
        options.audioOutput = "null";
        options.assetRoot = dir.path();
        engine = std::make_unique<platform::MpvMediaEngine>(options);
        engine->initialize();
        wav = dir.filePath("tone.wav");
        write(wav, clipwriter::wavTone(1500));
    }
    void TearDown() override {
        for (auto *p : players) p->dispose();
        // Objects handed to deleteLater() would otherwise wait for an event loop to run; this
        // deletes them while the fixture's engine and folder still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    platform::Player *make(bool video = false) {
        players << engine->createPlayer({.video = video});
        return players.last();
    }
    bool opens(platform::Player *p, MediaSource source) { return QCoro::waitFor(tryOpen(p, std::move(source))).ok; }

    QTemporaryDir dir;
    QString wav;
    std::unique_ptr<platform::MpvMediaEngine> engine;
    QList<platform::Player *> players;
};

TEST_F(MpvPlayerTest, AWavPlaysToItsEndSeeksAndChangesRate) {
    platform::Player *p = make();
    // The spies are attached before the open, so a signal sent while it is in progress is recorded
    // as well.
    QSignalSpy durations(p, &platform::Player::durationChanged);
    QSignalSpy completed(p, &platform::Player::completedChanged);
    ASSERT_TRUE(opens(p, MediaSource::localFile(wav)));
    // wait() reacts only to a new signal, so it is called only when the duration did not already
    // arrive during the open.
    if (durations.isEmpty()) durations.wait(3000);
    EXPECT_FALSE(durations.isEmpty());
    EXPECT_TRUE(QCoro::waitFor(seekTo(p, 300ms)));
    // The property reads back as text that may carry more decimals, so only the first three
    // characters are compared.
    EXPECT_EQ(QCoro::waitFor(readBack(p, "speed", "1.5")).left(3), "1.5");
    // The duration counts microseconds: 1500000 / 1000.0 gives 1500 ms, and 50 ms either way are
    // allowed.
    EXPECT_NEAR(p->currentDuration().count() / 1000.0, 1500, 50);
    // Waits for up to about five seconds, 50 rounds of 100 ms. The loop looks for a signal
    // carrying true, since the signal's mere arrival could also report false.
    for (int i = 0; i < 50 && !completed.contains(QVariantList{true}); ++i) completed.wait(100);
    EXPECT_TRUE(completed.contains(QVariantList{true})) << "the end is reported";
}

QCoro::Task<QString> loopRead(platform::Player *player, bool loop) {
    try {
        co_await player->setLoop(loop);
        co_return co_await player->property(QStringLiteral("loop-file"));
    } catch (const std::exception &e) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

TEST_F(MpvPlayerTest, ALoopingClipStartsAgainInsteadOfEnding) {
    platform::Player *p = make();
    const QString shortWav = dir.filePath("short.wav");
    write(shortWav, clipwriter::wavTone(200));
    QSignalSpy completed(p, &platform::Player::completedChanged);
    // mpv reads an endless loop back as "inf" and no loop as "no". It is set before the open so
    // that the first pass already loops.
    EXPECT_EQ(QCoro::waitFor(loopRead(p, true)), "inf");
    ASSERT_TRUE(opens(p, MediaSource::localFile(shortWav)));
    QTest::qWait(900);  // more than four times the clip
    EXPECT_FALSE(completed.contains(QVariantList{true}));
    // The loop is switched off during playback, so the pass then running must be the last one.
    EXPECT_EQ(QCoro::waitFor(loopRead(p, false)), "no");
    for (int i = 0; i < 30 && !completed.contains(QVariantList{true}); ++i) completed.wait(100);
    EXPECT_TRUE(completed.contains(QVariantList{true})) << "without the loop it ends";
}

TEST_F(MpvPlayerTest, ASeekAfterTheEndLoadsTheClipAgainAndPlayGoesOn) {
    platform::Player *p = make();
    QSignalSpy completed(p, &platform::Player::completedChanged);
    ASSERT_TRUE(opens(p, MediaSource::localFile(wav)));
    for (int i = 0; i < 50 && !completed.contains(QVariantList{true}); ++i) completed.wait(100);
    ASSERT_TRUE(completed.contains(QVariantList{true}));
    // The viewer's play control after the end: seek to zero, then play.
    QSignalSpy playing(p, &platform::Player::playingChanged);
    // Both spies start only after the end was reported, so what they record belongs to the restart
    // and not to the first run.
    QSignalSpy positions(p, &platform::Player::positionChanged);
    EXPECT_TRUE(QCoro::waitFor(seekTo(p, 0ms)));
    QCoro::waitFor(p->play());
    // The latest report decides: a true followed by a false does not count as playing.
    const auto plays = [&] { return !playing.isEmpty() && playing.last().value(0).toBool(); };
    for (int i = 0; i < 30 && !plays(); ++i) QTest::qWait(50);
    EXPECT_TRUE(plays()) << "the clip starts again";
    for (int i = 0; i < 30 && positions.isEmpty(); ++i) positions.wait(100);
    EXPECT_FALSE(positions.isEmpty());
}

// A machine without a sound device (none plugged in, a remote session) still plays a clip to
// its end, silently, and reports the end as an end rather than as an error.
TEST_F(MpvPlayerTest, WithoutASoundDeviceAClipPlaysSilentlyToItsEnd) {
    // An ALSA set-up with no devices at all: opening its default output fails on any machine.
    const QString noDevices = dir.filePath("no-devices.conf");
    write(noDevices, "");
    // The ALSA library takes the path of its configuration from this variable, so it must be set
    // before the player opens its output.
    qputenv("ALSA_CONFIG_PATH", noDevices.toLocal8Bit());
    platform::MpvMediaEngine silent({.audioOutput = "alsa"});
    players << silent.createPlayer({});
    platform::Player *p = players.last();
    QSignalSpy completed(p, &platform::Player::completedChanged);
    QSignalSpy errors(p, &platform::Player::errorOccurred);
    ASSERT_TRUE(opens(p, MediaSource::localFile(wav)));
    // An error ends the wait as well, so a failing run does not use up the full five seconds.
    for (int i = 0; i < 50 && !completed.contains(QVariantList{true}) && errors.isEmpty(); ++i) completed.wait(100);
    qunsetenv("ALSA_CONFIG_PATH");
    // value(0) gives an empty default when there is no such entry, so building the message is fine
    // when no error came.
    EXPECT_TRUE(errors.isEmpty()) << errors.value(0).value(0).toString().toStdString();
    EXPECT_TRUE(completed.contains(QVariantList{true})) << "the end is reported";
}

// A player whose output nobody named takes the platform's list, never mpv's own probe (which
// ends in SDL); without a sound server it falls through to the silent output and plays to its
// end. The engine counts every handle until it is destroyed.
TEST_F(MpvPlayerTest, AnUnnamedOutputIsThePlatformsListAndEveryHandleIsCounted) {
    // The count is static and shared by all engines, so the test compares against the value at its
    // start instead of zero.
    const int before = platform::MpvMediaEngine::liveHandles();
    platform::MpvMediaEngine plain;
    players << plain.createPlayer({}) << plain.createPlayer({});
    platform::Player *p = players.first();
    EXPECT_EQ(QCoro::waitFor(p->property("ao")), platform::platformAudioOutputs());
    EXPECT_TRUE(platform::platformAudioOutputs().endsWith(",null"));
    EXPECT_FALSE(platform::platformAudioOutputs().contains("sdl"));
    // The second player must have finished its set-up before the handles are counted; the first
    // has already answered a property read.
    EXPECT_TRUE(QCoro::waitFor(qobject_cast<platform::MpvPlayer *>(players.last())->ready()));
    EXPECT_EQ(platform::MpvMediaEngine::liveHandles(), before + 2);
    QSignalSpy completed(p, &platform::Player::completedChanged);
    ASSERT_TRUE(opens(p, MediaSource::localFile(wav)));
    for (int i = 0; i < 50 && !completed.contains(QVariantList{true}); ++i) completed.wait(100);
    EXPECT_TRUE(completed.contains(QVariantList{true}));
    // The exchange empties the list, so TearDown does not dispose of these players a second time.
    for (auto *made : std::exchange(players, {})) made->dispose();
    // The count is polled because it may drop only some time after dispose() returns.
    EXPECT_TRUE(testing_support::waitUntil([&] { return platform::MpvMediaEngine::liveHandles() == before; }));
}

TEST_F(MpvPlayerTest, BytesInMemoryAndAssetsPlay) {
    platform::Player *p = make();
    QSignalSpy completed(p, &platform::Player::completedChanged);
    ASSERT_TRUE(opens(p, MediaSource::inMemory(clipwriter::wavTone(200))));
    for (int i = 0; i < 50 && !completed.contains(QVariantList{true}); ++i) completed.wait(100);
    EXPECT_TRUE(completed.contains(QVariantList{true}));
    // The address resolves against the asset root, which is the folder where SetUp wrote tone.wav.
    EXPECT_TRUE(opens(make(), *MediaSource::fromAddress("asset:///tone.wav")));
    EXPECT_FALSE(opens(make(), MediaSource::asset("missing.wav")));
}

TEST_F(MpvPlayerTest, AnAviGivesAFrameAndAPng) {
    const QString avi = dir.filePath("clip.avi");
    write(avi, clipwriter::mjpegAvi(40, 32, 32));
    platform::Player *p = make(true);
    auto *surface = engine->createVideoSurface(*p);
    ASSERT_TRUE(surface);
    // The surface and its size are set up before the open, so the first frame already has
    // somewhere to go.
    surface->setTargetSize({32, 32});
    QSignalSpy frames(surface, &platform::VideoSurface::frameReady);
    ASSERT_TRUE(opens(p, MediaSource::localFile(avi)));
    EXPECT_TRUE(frames.wait(5000));
    EXPECT_EQ(surface->frame().size(), QSize(32, 32));
    const QByteArray png = QCoro::waitFor(p->screenshotPng());
    // fromData() gives a null image for bytes that are not a readable PNG, so this checks the
    // content and not just that bytes came.
    EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
    // The surface goes first; its player is disposed of later, in TearDown.
    surface->dispose();
}

TEST_F(MpvPlayerTest, TheAudioFilterChainReadsBack) {
    platform::Player *p = make(true);
    ASSERT_TRUE(opens(p, MediaSource::localFile(wav)));
    const QString filter = "lavfi=[equalizer=f=31:t=o:w=1.1:g=3.0]";
    EXPECT_FALSE(QCoro::waitFor(readBack(p, "af", filter)).trimmed().isEmpty());
    // Writing an empty value clears the chain, so the equalizer set just before must be gone.
    EXPECT_TRUE(QCoro::waitFor(readBack(p, "af", "")).trimmed().isEmpty());
}

TEST_F(MpvPlayerTest, OtherSourcesNeverOpen) {
    const QString edl = dir.filePath("list.edl");
    // The list names the WAV, which opens by itself in other tests, so the refusal at the end is
    // down to the list and not to the clip.
    write(edl, "# mpv EDL v0\n" + wav.toUtf8() + ",0,1\n");
    // Each text is tried in three ways: parsed as an address, forced in as a local path and forced
    // in as an https address.
    for (const QString &text : {QString("file://") + wav, QString("lavfi://sine"), QString("edl://") + wav + ",0,1",
                                QString("http://127.0.0.1:1/a.wav"), QString("tone.wav"), QString("memory://abc")}) {
        EXPECT_FALSE(MediaSource::fromAddress(text)) << text.toStdString();
        // Forced through as a path or an address, the player refuses it too.
        EXPECT_FALSE(opens(make(), MediaSource::localFile(text))) << text.toStdString();
        EXPECT_FALSE(opens(make(), MediaSource::https(text))) << text.toStdString();
    }
    EXPECT_FALSE(opens(make(), MediaSource::localFile(edl))) << "references inside a file are not followed";
}

TEST_F(MpvPlayerTest, HttpsPlaysWithTheServersRootOnly) {
    fakes::FakeHttpsServer server;
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    server.route("/media/tone.wav", {.body = f.readAll(), .headers = {{"Content-Type", "audio/wav"}}});
    const QString roots = dir.filePath("roots.pem");
    QByteArray pem;
    // PEM blocks may simply follow one another, so joining them gives one file with all the roots.
    for (const auto &c : server.rootCertificates()) pem += c.toPem();
    write(roots, pem);

    // The root file is an option of the engine, so each trust setting needs an engine of its own.
    platform::MpvMediaEngine trusting({.audioOutput = "null", .caFile = roots});
    players << trusting.createPlayer({});
    EXPECT_TRUE(opens(players.last(), MediaSource::https(server.url("/media/tone.wav"))));

    platform::MpvMediaEngine system({.audioOutput = "null"});
    players << system.createPlayer({});
    // Address and clip are the same as above and only the root file is left out, so the failure
    // comes from the certificate check.
    EXPECT_FALSE(opens(players.last(), MediaSource::https(server.url("/media/tone.wav"))))
        << "the loopback root is not among the system's";
    // Covers the requests made through both engines.
    for (const auto &request : server.requests()) EXPECT_FALSE(request.hasHeader("authorization"));
}

TEST_F(MpvPlayerTest, ACommaDecimalLocaleDoesNotStopTheEngine) {
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale() returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string keep = previous ? previous : "C";
    // The second locale is tried only when the first is not installed. A failed call changes
    // nothing, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) {
        GTEST_SKIP() << "no comma-decimal locale is installed here (de_DE.UTF-8, ru_RU.UTF-8)";
    }
    // SetUp already initialized the engine under the old locale, so this is a repeated call.
    // libmpv refuses to create a handle unless LC_NUMERIC is "C", which makes the locale set above
    // matter for the player created next.
    engine->initialize();
    platform::Player *p = make();
    EXPECT_TRUE(opens(p, MediaSource::localFile(wav)));
    // The number must be read and written with a point, even though the locale chosen above uses a
    // comma.
    EXPECT_EQ(QCoro::waitFor(readBack(p, "speed", "1.25")).left(4), "1.25");
    // The locale belongs to the whole process, so later tests would otherwise inherit it.
    std::setlocale(LC_NUMERIC, keep.c_str());
}

}  // namespace

}  // namespace mpv_player_test
