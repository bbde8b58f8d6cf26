// The Linux sound device through the call-ring channel, on a generated tone with the silent
// "null" output: a one-shot plays to its end, a loop goes on until stopped, a missing file stays
// silent, and the player is locked down.

#include "host/call_ring.h"
#include "host/linux/mpv_sound_device.h"
#include "support/ui_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <future>

namespace mpv_sound_device_test {

using namespace std::chrono_literals;
using host::SoundAlias;
using testing_support::waitUntil;

namespace {

constexpr double kToneSeconds = 0.4;
// The tone played once: long enough that a loaded machine cannot miss it playing between two looks.
constexpr double kLongToneSeconds = 3.0;

// 16-bit mono PCM at 8 kHz: a plain sine of `seconds`.
QByteArray toneWav(double seconds = kToneSeconds) {
    const int rate = 8000;
    const int samples = static_cast<int>(seconds * rate);
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const auto v = static_cast<qint16>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    auto le16 = [](quint16 v) {
        const char b[2] = {char(v), char(v >> 8)};
        return QByteArray(b, 2);
    };
    const auto size = static_cast<quint32>(pcm.size());
    return QByteArray("RIFF") + le32(36 + size) + QByteArray("WAVEfmt ") + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + QByteArray("data") + le32(size) + pcm;
}

class MpvSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_data.isValid());
        qputenv("HADREL_DATA_DIR", _data.path().toLocal8Bit());
        ASSERT_TRUE(QDir(_data.path()).mkpath(QStringLiteral("assets/sounds")));
        QFile file(_data.filePath(QStringLiteral("assets/sounds/tone.wav")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toneWav());
        file.close();
        QFile longFile(_data.filePath(QStringLiteral("assets/sounds/long.wav")));
        ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
        longFile.write(toneWav(kLongToneSeconds));
        longFile.close();
        device = std::make_shared<host::MpvSoundDevice>("null");
        ring = std::make_unique<host::CallRing>(messenger, device);
    }
    void TearDown() override {
        ring.reset();
        qunsetenv("HADREL_DATA_DIR");
    }

    void call(const char *method, const QVariant &argument = {}) {
        messenger.invoke(QString::fromLatin1(host::CallRing::kChannel), QLatin1String(method), argument);
    }
    // Waits until every step posted so far has run (steps run in order).
    void flush() {
        auto done = std::make_shared<std::promise<void>>();
        auto ran = done->get_future();
        ASSERT_TRUE(device->post([done](host::SoundDevice &) { done->set_value(); }));
        ASSERT_EQ(ran.wait_for(10s), std::future_status::ready);
    }

    QTemporaryDir _data;
    platform::Messenger messenger;
    std::shared_ptr<host::MpvSoundDevice> device;
    std::unique_ptr<host::CallRing> ring;
};

TEST_F(MpvSoundTest, IsLockedDown) {
    const std::pair<const char *, const char *> expected[] = {
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"vid", "no"},
        {"osc", "no"},
        {"ao", "null"},
        {"demuxer-lavf-o", "protocol_whitelist=file"},
        {"config", "no"},
        {"access-references", "no"},
        // the scripts the library carries inside it
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
    };
    for (const auto &[name, value] : expected) {
        for (SoundAlias alias : {SoundAlias::Ring, SoundAlias::Blip})
            EXPECT_EQ(device->property(alias, name), value) << name;
    }
    // The library runs each script on a thread of its own; none of the players may have started one.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(comm.readAll().contains("script")) << "a script is running";
        }
    }
}

TEST_F(MpvSoundTest, OncePlaysToItsEndLoopUntilStopped) {
    call("once", QStringLiteral("long.wav"));
    ASSERT_TRUE(waitUntil([&] { return device->isPlaying(SoundAlias::Blip); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return !device->isPlaying(SoundAlias::Blip); }, 10s));

    call("loop", QStringLiteral("tone.wav"));
    ASSERT_TRUE(waitUntil([&] { return device->isPlaying(SoundAlias::Ring); }, 10s));
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(2500 * kToneSeconds)));
    EXPECT_TRUE(device->isPlaying(SoundAlias::Ring)) << "the loop ended by itself";
    call("stop");
    EXPECT_TRUE(waitUntil([&] { return !device->isPlaying(SoundAlias::Ring); }, 10s));
}

TEST_F(MpvSoundTest, AMissingFileIsSilence) {
    EXPECT_NO_THROW(call("once", QStringLiteral("nothere.wav")));
    flush();
    EXPECT_FALSE(device->isPlaying(SoundAlias::Blip));
    EXPECT_EQ(device->property(SoundAlias::Blip, "idle-active"), "yes");
}

TEST(ShippedSounds, EveryToneThatCallersAskForPlays) {
    // The program's own data folder, where the build installs assets/sounds.
    qunsetenv("HADREL_DATA_DIR");
    auto device = std::make_shared<host::MpvSoundDevice>("null");
    platform::Messenger messenger;
    host::CallRing ring(messenger, device);
    for (const char *name : {"join.wav", "leave.wav", "mute.wav", "unmute.wav", "end.wav", "ringback.wav", "call2.mp3",
                             "notification.mp3", "send.mp3"}) {
        messenger.invoke(QString::fromLatin1(host::CallRing::kChannel), QStringLiteral("loop"), QLatin1String(name));
        EXPECT_TRUE(waitUntil([&] { return device->property(SoundAlias::Ring, "path").ends_with(name); }, 10s)) << name;
        EXPECT_TRUE(waitUntil([&] { return device->property(SoundAlias::Ring, "duration") != ""; }, 10s))
            << name << " did not decode";
    }
}

}  // namespace

}  // namespace mpv_sound_device_test
