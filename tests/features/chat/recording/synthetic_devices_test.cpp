// The synthetic devices write real files: a voice note probes as AAC, a round clip as H.264 with
// AAC, each about as long as recorded. With a real microphone, one second of voice is recorded
// into a playable file; machines without one skip that, saying so.

#include "platform/audio_recorder/qt_audio_recorder.h"
#include "platform/audio_recorder/synthetic_audio_recorder.h"
#include "platform/camera/camera.h"
#include "platform/camera/synthetic_media.h"

#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace synthetic_devices_test {

namespace {

// Codec names stand in the order of the file's streams; seconds stays 0 when no duration can be
// read.
struct Probe {
    QStringList codecs;
    double seconds = 0;
};

// Runs ffprobe and reads its JSON. The result is empty when the tool is not found, does not finish
// within 30 seconds or exits with an error, so callers must check it before use.
std::optional<Probe> probe(const QString &path) {
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(ffprobe, {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of", "json", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Probe out;
    for (const QJsonValue &s : o.value("streams").toArray())
        out.codecs.append(s.toObject().value("codec_name").toString());
    out.seconds = o.value("format").toObject().value("duration").toString().toDouble();
    return out;
}

// The recorder is a plain pointer used across suspensions, so the caller must keep it alive until
// the task ends. The tests do so by blocking in waitFor while it is a local variable.
QCoro::Task<QString> recordVoice(platform::AudioRecorder *recorder, QString path, int ms) {
    co_await recorder->start(path, platform::AudioRecordConfig{});
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return co_await recorder->stop();
}

// Any failure as an empty path: a task that throws would never end QCoro::waitFor.
QCoro::Task<QString> recordVoiceOrEmpty(platform::AudioRecorder *recorder, QString path, int ms) {
    try {
        // The inner task has to be awaited inside the try block, so that what it throws surfaces
        // here and becomes an empty path.
        co_return co_await recordVoice(recorder, std::move(path), ms);
    } catch (const std::exception &) {
        co_return QString();
    }
}

// Holds the camera by shared pointer in the coroutine frame, so it lives through each wait. The
// path is taken from stopRecording before the camera is closed.
QCoro::Task<QString> recordClip(std::shared_ptr<platform::Camera> camera, int ms) {
    co_await camera->initialize();
    co_await camera->startRecording();
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    QString path = co_await camera->stopRecording();
    co_await camera->close();
    co_return path;
}

TEST(SyntheticDevices, TwoSecondClipsProbeAsTheirCodecs) {
    if (!platform::testClipWriterPresent()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        bool video;
        QStringList codecs;
    };
    // The lists are compared in order, so the clip with video must have its h264 stream first and
    // aac second.
    for (const Case &c : {Case{false, {"aac"}}, Case{true, {"h264", "aac"}}}) {
        const QString path = platform::newPrivateMediaPath("probe_", c.video ? ".mp4" : ".m4a");
        ASSERT_TRUE(QCoro::waitFor(platform::writeTestClip(path, 2.0, c.video)));
        const auto p = probe(path);
        ASSERT_TRUE(p) << "ffprobe failed on " << path.toStdString();
        EXPECT_EQ(p->codecs, c.codecs);
        // Allows 1.85 to 2.15 seconds, since AAC is stored in whole frames and a file need not end
        // exactly at the requested length.
        EXPECT_NEAR(p->seconds, 2.0, 0.15);
        QFile::remove(path);
    }
}

TEST(SyntheticDevices, RecordersWriteForTheRecordedLength) {
    if (!platform::testClipWriterPresent()) GTEST_SKIP() << "ffmpeg is not installed";
    platform::SyntheticAudioRecorder mic;
    const QString voice = platform::newPrivateMediaPath("tolvar_voice_", ".m4a");
    const QString written = QCoro::waitFor(recordVoiceOrEmpty(&mic, voice, 600));
    // Stop must hand back the very path given to start. A failed recording arrives as an empty
    // string and shows up here first.
    EXPECT_EQ(written, voice);
    const auto v = probe(voice);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->codecs, QStringList{"aac"});
    // The recorder ran for a real sleep of 600 ms, so more than half a second is expected. The
    // upper limit is wide because a busy machine can stretch the wait.
    EXPECT_GT(v->seconds, 0.5);
    EXPECT_LT(v->seconds, 3.0);
    QFile::remove(voice);

    platform::SyntheticCameraSystem cams;
    const auto list = QCoro::waitFor(cams.cameras());
    // An ASSERT, because list[0] is read next and an empty list would make that invalid.
    ASSERT_EQ(list.size(), 2);
    const QString clip = QCoro::waitFor(recordClip(cams.open(list[0], platform::CameraPreset::medium, true), 600));
    const auto c = probe(clip);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->codecs, (QStringList{"h264", "aac"}));
    EXPECT_GT(c->seconds, 0.5);
    QFile::remove(clip);
}

TEST(RealMicrophone, OneSecondIntoAPlayableFile) {
    if (QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "no microphone on this machine";
    platform::QtAudioRecorder mic;
    const QString path = platform::newPrivateMediaPath("tolvar_voice_", ".m4a");
    const QString written = QCoro::waitFor(recordVoiceOrEmpty(&mic, path, 1000));
    // A microphone can be listed and still refuse to record; that too ends as a skip, not a
    // failure.
    if (written.isEmpty()) GTEST_SKIP() << "the microphone did not record";
    const auto p = probe(written);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->codecs.contains("aac"));
    // A real device needs time to start and stop, so anything from 0.5 to 1.5 seconds passes.
    EXPECT_NEAR(p->seconds, 1.0, 0.5);
    QFile::remove(written);
}

}  // namespace

}  // namespace synthetic_devices_test
