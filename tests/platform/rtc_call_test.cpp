// Calls through the real stack: rooms of the GStreamer media layer in this process, joined
// through a Janus SFU on loopback (one per program), with synthetic sources that send each party's
// own tone and a small moving picture. Each check waits for the tone or frames it looks for.

#include "fakes/sfu_process.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/wake_lock/wake_lock.h"
#include "platform/rtc/gst/gst_rtc_client.h"
#include "platform/rtc/gst/gst_rtc_room.h"
#include "services/call_diag_log.h"
#include "state/call_session.h"
#include "state/live_kit_room.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

namespace rtc_call_test {

namespace {

using namespace std::chrono_literals;
using platform::RtcTrackSource;
using testing_support::waitUntil;

constexpr int kRate = 48000;

// What a room played out, the newest two seconds.
class Ear {
public:
    // The playout tap and the test may run on different threads, hence the lock. Beyond 96000
    // samples the oldest go first.
    void hear(const float *samples, int count) {
        const std::lock_guard guard(_lock);
        _samples.insert(_samples.end(), samples, samples + count);
        while (_samples.size() > size_t(2 * kRate)) _samples.pop_front();
    }
    // Gives fewer values than asked while little has been played. It returns a copy, so the
    // analysis runs without holding the lock that hear needs.
    std::vector<float> last(int count) const {
        const std::lock_guard guard(_lock);
        const size_t n = std::min(_samples.size(), size_t(count));
        return {_samples.end() - qsizetype(n), _samples.end()};
    }

private:
    mutable std::mutex _lock;
    std::deque<float> _samples;
};

// The share of the window's power at `hz` (1 for a pure tone) and the tone's amplitude.
struct Tone {
    double share = 0;
    double amplitude = 0;
};

// Goertzel's filter: one frequency of a Fourier transform, found with two state values. For a pure
// tone of amplitude A over n samples, power comes to about (A * n / 2) squared, so the amplitude
// formula gives A; energy is n * A * A / 2, so the share is 1. Two equally loud tones get about
// 0.5 each. An empty window gives zero for both.
Tone goertzel(const std::vector<float> &samples, double hz) {
    if (samples.empty()) return {};
    const double w = 2 * M_PI * hz / kRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    double energy = 0;
    for (const float x : samples) {
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
        energy += double(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double n = double(samples.size());
    Tone tone;
    // Rounding can bring power slightly below zero, and the square root of that would be NaN.
    tone.amplitude = 2 * std::sqrt(std::max(0.0, power)) / n;
    // In near silence the division would blow up tiny noise into a meaningful share, so the share
    // is set to zero there.
    tone.share = energy > 1e-9 ? 2 * power / (n * energy) : 0;
    return tone;
}

// Members are destroyed in reverse order, so ear goes before room. The room's playout tap holds
// its own reference to the Ear, which keeps the buffer alive for as long as the tap exists.
struct Party {
    QString id;
    double hz = 0;
    std::unique_ptr<platform::GstRtcRoom> room;
    std::shared_ptr<Ear> ear = std::make_shared<Ear>();

    // The hz argument hides the member of the same name: this measures the given tone in what the
    // party plays out, not the tone it sends.
    Tone heard(double hz, int ms = 1000) const { return goertzel(ear->last(kRate * ms / 1000), hz); }
    platform::RtcParticipantPtr remote(const QString &identity) const {
        for (const auto &participant : room->remoteParticipants())
            if (participant->identity == identity) return participant;
        return nullptr;
    }
    std::shared_ptr<platform::RtcPublication> publicationOf(const QString &identity, RtcTrackSource source) const {
        const auto participant = remote(identity);
        return participant ? participant->publication(source) : nullptr;
    }
    // Null has several causes here: no such participant, no publication, a muted one, no track, or
    // a track that is not video. Callers can thus poll it without further checks.
    std::shared_ptr<platform::RtcVideoTrack> videoOf(const QString &identity, RtcTrackSource source) const {
        const auto publication = publicationOf(identity, source);
        if (!publication || publication->muted) return nullptr;
        return std::dynamic_pointer_cast<platform::RtcVideoTrack>(publication->track);
    }
};

// The tone must carry at least half of the last second's power and also be loud enough, since a
// faint trace in an otherwise silent window can have a high share as well.
bool hears(const Party &listener, double hz) {
    const Tone tone = listener.heard(hz);
    return tone.share >= 0.5 && tone.amplitude > 0.01;
}
// The window is 300 ms, so sound from before a mute leaves it soon; with the full second a check
// would wait that much longer. An Ear that has heard nothing also counts as silent, so the tests
// wait for the tone before they check for silence.
bool silentAt(const Party &listener, double hz) { return listener.heard(hz, 300).amplitude < 0.005; }

// Waits until `identity`'s track of `source` at `listener` has brought `count` more frames of
// the synthetic size.
bool framesArrive(const Party &listener, const QString &identity, RtcTrackSource source, int count,
                  std::chrono::milliseconds limit) {
    // -1 means that no frame of the expected size was seen yet. Counting starts from the first
    // sight: found at frame 37 with a count of 10, the wait ends at 47.
    int start = -1;
    return waitUntil(
        [&] {
            const auto track = listener.videoOf(identity, source);
            if (!track || track->frame().size() != QSize(320, 240)) return false;
            if (start < 0) start = track->frameCount();
            return track->frameCount() - start >= count;
        },
        limit);
}

// The kind of the connect's failure; none when it joined.
QCoro::Task<std::optional<platform::RtcErrorKind>> joinFails(QCoro::Task<> connect) {
    try {
        co_await std::move(connect);
    } catch (const platform::RtcError &error) {
        co_return error.kind();
    }
    co_return std::nullopt;
}

// The SFU process is shared by the suite, while the client, the room name and the token are new
// for each test.
class RtcCall : public ::testing::Test {
protected:
    // A failed start is only printed here. The pointer stays set, and SetUp then fails each test
    // with the server's last error.
    static void SetUpTestSuite() {
        if (!SfuProcess::installed()) return;
        sfu = new SfuProcess();
        if (!sfu->start()) std::fprintf(stderr, "[rtc] the SFU did not start: %s\n", qPrintable(sfu->lastError()));
    }
    static void TearDownTestSuite() {
        delete sfu;
        sfu = nullptr;
    }

    // A missing janus or GStreamer element skips the test, whereas an installed server that does
    // not run is a failure.
    void SetUp() override {
        if (!SfuProcess::installed())
            GTEST_SKIP() << "janus is not installed (apt install janus): the SFU tests are skipped";
        ASSERT_TRUE(sfu && sfu->running()) << qPrintable(sfu ? sfu->lastError() : QString());
        client.setSynthetic(true);
        // The size has to match the one framesArrive looks for, or no frame would ever count.
        client.setSyntheticPicture(QSize(320, 240), 15);
        try {
            client.initialize();
        } catch (const platform::RtcError &error) {
            GTEST_SKIP() << "a GStreamer element is missing: " << error.what();
        }
        // Twelve random hex digits keep the rooms apart on the shared server, so parties of one
        // test are not heard in another.
        roomName = QStringLiteral("room-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        ASSERT_TRUE(SfuControl(*sfu).createRoom(roomName));
    }

    void TearDown() override {
        for (Party *party : parties)
            if (party->room) QCoro::waitFor(party->room->disconnect(3000));
    }

    // Joins with a fresh token, the synthetic microphone on and, with `camera`, the camera.
    void join(Party &party, const QString &id, double hz, bool camera = true) {
        party.id = id;
        party.hz = hz;
        client.setSyntheticTone(id, hz);
        const QString token = QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_TRUE(SfuControl(*sfu).addToken(token));
        auto room = client.createRoom({});
        // setPlayoutTap needs the concrete room type, while the client hands out a more general
        // pointer. release() gives up ownership and reset() takes it over at once; the cast relies
        // on this client making GstRtcRoom objects.
        party.room.reset(static_cast<platform::GstRtcRoom *>(room.release()));
        party.room->setPlayoutTap([ear = party.ear](const float *samples, int count) { ear->hear(samples, count); });
        // The display name is the identity in upper case, so "alice" is shown as "ALICE", which
        // the two-party test checks.
        const auto joined =
            testing_support::run(joinFails(party.room->connect(sfu->wsUrl(), token, id, id.toUpper(), roomName)));
        // Two optionals are nested: the outer one is empty when the run gave no result, the inner
        // one when the join succeeded. Substituting an error kind for a missing outer value makes
        // a run without an answer fail instead of passing for a join.
        ASSERT_EQ(joined.value.value_or(platform::RtcErrorKind::device), std::nullopt) << "the join failed";
        ASSERT_NE(party.room->localParticipant(), nullptr);
        ASSERT_FALSE(testing_support::run(testing_support::failsVoid(party.room->setMicrophoneEnabled(true, {})))
                         .value.value_or(true));
        if (camera) {
            ASSERT_FALSE(testing_support::run(testing_support::failsVoid(party.room->setCameraEnabled(true, {})))
                             .value.value_or(true));
        }
        if (!parties.contains(&party)) parties.append(&party);
    }

    static void report(const Party &listener, const Party &speaker) {
        const Tone tone = listener.heard(speaker.hz);
        const auto track = listener.videoOf(speaker.id, RtcTrackSource::camera);
        std::fprintf(stderr, "[rtc] %s hears %s at share %.2f (amplitude %.3f), %d camera frames\n",
                     qPrintable(listener.id), qPrintable(speaker.id), tone.share, tone.amplitude,
                     track ? track->frameCount() : 0);
    }

    // Hands out the fixture's one token, which a test must first add to the SFU.
    QCoro::Task<LkToken> sfuToken() { co_return LkToken{sfu->wsUrl(), roomToken, true}; }

    static SfuProcess *sfu;
    QString roomToken = QUuid::createUuid().toString(QUuid::Id128);
    platform::GstRtcClient client;
    QString roomName;
    QList<Party *> parties;
};

SfuProcess *RtcCall::sfu = nullptr;

TEST_F(RtcCall, TwoPartiesHearAndSeeEachOtherAndFollowMuteDeafenCameraAndScreen) {
    Party a;
    Party b;
    join(a, QStringLiteral("alice"), 440);
    // Started before B's join. The check after it uses a window of only 40 ms, or 1920 samples, to
    // catch the onset, and its result is printed but not required.
    QElapsedTimer joining;
    joining.start();
    join(b, QStringLiteral("bob"), 660);
    // For the record: how long B's join took until A's first decoded audio played at B.
    if (waitUntil([&] { return b.heard(a.hz, 40).amplitude > 0.005; }, 8s))
        std::fprintf(stderr, "[rtc] bob plays alice's audio %lld ms after starting to join\n",
                     qint64(joining.elapsed()));

    // Both ways: the other's tone, never one's own, and the other's picture.
    EXPECT_TRUE(waitUntil([&] { return hears(b, a.hz) && hears(a, b.hz); }, 8s));
    report(b, a);
    report(a, b);
    EXPECT_LT(b.heard(b.hz).share, 0.05);
    EXPECT_LT(a.heard(a.hz).share, 0.05);
    EXPECT_TRUE(framesArrive(b, a.id, RtcTrackSource::camera, 10, 2s + 3s));
    EXPECT_TRUE(framesArrive(a, b.id, RtcTrackSource::camera, 10, 2s + 3s));
    EXPECT_EQ(b.remote(a.id)->name, QStringLiteral("ALICE"));

    // A's microphone off: muted at B, and the tone is gone there; on again: back.
    QCoro::waitFor(a.room->setMicrophoneEnabled(false, {}));
    EXPECT_TRUE(waitUntil([&] { return b.publicationOf(a.id, RtcTrackSource::microphone)->muted && silentAt(b, a.hz); },
                          1500ms));
    QCoro::waitFor(a.room->setMicrophoneEnabled(true, {}));
    EXPECT_TRUE(
        waitUntil([&] { return !b.publicationOf(a.id, RtcTrackSource::microphone)->muted && hears(b, a.hz); }, 3s));

    // B switches A's audio off (deafened): silent in what B plays while A still sends.
    const auto aAudio = b.publicationOf(a.id, RtcTrackSource::microphone);
    ASSERT_TRUE(aAudio && aAudio->track);
    aAudio->track->setEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return silentAt(b, a.hz); }, 1500ms));
    // This tells deafening from muting: switching the track off is local to B, and A's publication
    // does not change.
    EXPECT_FALSE(aAudio->muted);
    aAudio->track->setEnabled(true);
    EXPECT_TRUE(waitUntil([&] { return hears(b, a.hz); }, 3s));

    // B stops receiving A's camera: no track and no frames; received again: frames again.
    const auto aCamera = b.publicationOf(a.id, RtcTrackSource::camera);
    QCoro::waitFor(b.room->setSubscribed(aCamera, false));
    // The publication object stays and only its track goes, so the same aCamera can be subscribed
    // again.
    EXPECT_EQ(aCamera->track, nullptr);
    QCoro::waitFor(b.room->setSubscribed(aCamera, true));
    EXPECT_TRUE(framesArrive(b, a.id, RtcTrackSource::camera, 10, 8s));

    // A's camera off: no camera track of A at B; on: frames again.
    QCoro::waitFor(a.room->setCameraEnabled(false, {}));
    // Passes for a muted publication as well as for a removed one, since videoOf gives null for
    // both.
    EXPECT_TRUE(waitUntil([&] { return b.videoOf(a.id, RtcTrackSource::camera) == nullptr; }, 3s));
    QCoro::waitFor(a.room->setCameraEnabled(true, {}));
    EXPECT_TRUE(framesArrive(b, a.id, RtcTrackSource::camera, 10, 8s));

    // A shares the screen: a second video of source screen at B beside the camera; stopped: gone.
    QCoro::waitFor(a.room->setScreenShareEnabled(true, {}));
    EXPECT_TRUE(framesArrive(b, a.id, RtcTrackSource::screen, 10, 8s));
    EXPECT_TRUE(framesArrive(b, a.id, RtcTrackSource::camera, 10, 4s));
    QCoro::waitFor(a.room->setScreenShareEnabled(false, {}));
    EXPECT_TRUE(waitUntil([&] { return b.publicationOf(a.id, RtcTrackSource::screen) == nullptr; }, 3s));
    EXPECT_EQ(a.room->localParticipant()->publication(RtcTrackSource::screen), nullptr);

    // Sharing another source brings the screen back, captured from that source.
    platform::RtcScreenCaptureOptions other;
    other.sourceId = QStringLiteral("screen:0");
    QCoro::waitFor(a.room->setScreenShareEnabled(true, other));
    EXPECT_TRUE(framesArrive(b, a.id, RtcTrackSource::screen, 10, 8s));
}

TEST_F(RtcCall, ThreePartiesEachHearBothOthersAndNotThemselves) {
    Party a;
    Party b;
    Party c;
    join(a, QStringLiteral("alice"), 440, false);
    join(b, QStringLiteral("bob"), 660, false);
    join(c, QStringLiteral("carol"), 990, false);
    const QList<Party *> all{&a, &b, &c};
    // Two voices share the power, so at equal loudness each has about 0.5 at best, and hears()
    // with its limit of 0.5 would be on the edge. The limit here is therefore 0.2.
    auto hearsBoth = [&](const Party &listener) {
        for (const Party *other : all) {
            if (other == &listener) continue;
            const Tone tone = listener.heard(other->hz);
            if (tone.share < 0.2 || tone.amplitude < 0.01) return false;
        }
        return true;
    };
    EXPECT_TRUE(waitUntil([&] { return hearsBoth(a) && hearsBoth(b) && hearsBoth(c); }, 10s));
    for (const Party *listener : all) {
        for (const Party *other : all)
            if (other != listener) report(*listener, *other);
        EXPECT_LT(listener->heard(listener->hz).share, 0.05) << qPrintable(listener->id);
    }
    EXPECT_EQ(b.room->remoteParticipants().size(), 2);
}

TEST_F(RtcCall, AParticipantKickedByTheServerIsToldItWasRemoved) {
    Party a;
    Party b;
    join(a, QStringLiteral("alice"), 440, false);
    join(b, QStringLiteral("bob"), 660, false);
    std::optional<platform::RtcDisconnectReason> reason;
    QObject::connect(a.room.get(), &platform::RtcRoom::disconnected,
                     [&reason](platform::RtcDisconnectReason why) { reason = why; });
    // B must have seen A first; otherwise the last check, that A is gone, could pass without A
    // ever having been there.
    ASSERT_TRUE(waitUntil([&] { return b.remote(a.id) != nullptr; }, 3s));
    ASSERT_TRUE(SfuControl(*sfu).kick(roomName, a.id));
    EXPECT_TRUE(waitUntil([&] { return reason.has_value(); }, 3s));
    EXPECT_EQ(reason, platform::RtcDisconnectReason::participantRemoved);
    EXPECT_TRUE(waitUntil([&] { return b.remote(a.id) == nullptr; }, 3s));
}

// The media room of the state over this layer: its join publishes the microphone that a party
// of the layer hears, and a stack without webrtcbin is named in the call log.
TEST_F(RtcCall, TheMediaRoomJoinsThroughTheSfuAndNamesAMissingPlugin) {
    QTemporaryDir support;
    // The call log lands in this temporary folder, where the test reads calls.log later. The
    // override outlives the fixture, so it is undone at the end of the test.
    platform::AppFolders::setApplicationSupportDirOverride(support.path());
    CallDiagLog::resetForTests();
    LiveKitRoom::resetForTests();
    platform::FakeWakeLock lock;
    CallSession session;
    platform::PreferencesStore preferences{QString()};
    LkRoomEnv env;
    env.session = &session;
    env.wakeLock = &lock;
    env.client = &client;
    env.preferences = &preferences;
    client.setSyntheticTone(QStringLiteral("dana#1"), 880);
    ASSERT_TRUE(SfuControl(*sfu).addToken(roomToken));
    LiveKitRoom room(env, QStringLiteral("dana#1"), roomName, [this] { return sfuToken(); });
    room.displayName = QStringLiteral("Dana");
    QCoro::waitFor(room.connect());
    ASSERT_EQ(room.phase(), LkPhase::connected) << qPrintable(room.error().value_or(QString()));
    // Nobody else has joined at this point, so entry 0 is Dana herself.
    EXPECT_TRUE(room.micEnabledOf(room.participants().value(0)));
    EXPECT_TRUE(lock.held);
    Party listener;
    join(listener, QStringLiteral("erik"), 660, false);
    EXPECT_TRUE(waitUntil([&] { return hears(listener, 880); }, 8s));
    EXPECT_EQ(listener.remote(QStringLiteral("dana#1"))->name, QStringLiteral("Dana"));
    EXPECT_TRUE(waitUntil([&] { return room.participants().size() == 2; }, 3s));
    QCoro::waitFor(room.shutdown());
    EXPECT_FALSE(lock.held);

    CallDiagLog::resetForTests();
    LiveKitRoom::resetForTests();
    platform::GstRtcClient bare;
    // The lookup answers as if every element but webrtcbin existed, so exactly one is missing
    // whatever is installed.
    bare.setElementLookup([](const QString &name) { return name != QLatin1String("webrtcbin"); });
    env.client = &bare;
    LiveKitRoom broken(env, QStringLiteral("dana#1"), roomName, [this] { return sfuToken(); });
    QCoro::waitFor(broken.connect());
    QFile log(QDir(support.path()).filePath(QStringLiteral("calls.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("[call] WebRTC plugin: MISSING (webrtcbin)")));
    QCoro::waitFor(broken.shutdown());
    CallDiagLog::resetForTests();
    CallDiagLog::setMediaLogSource(nullptr);
    LiveKitRoom::resetForTests();
    platform::AppFolders::setApplicationSupportDirOverride({});
}

// Last: it restarts the program's SFU.
TEST_F(RtcCall, ARestartedServerLosesTheCallAndFreshJoinsHearEachOtherAgain) {
    Party a;
    Party b;
    join(a, QStringLiteral("alice"), 440, false);
    join(b, QStringLiteral("bob"), 660, false);
    ASSERT_TRUE(waitUntil([&] { return hears(b, a.hz) && hears(a, b.hz); }, 8s));
    QList<platform::RtcDisconnectReason> reasons;
    for (Party *party : {&a, &b})
        QObject::connect(party->room.get(), &platform::RtcRoom::disconnected,
                         [&reasons](platform::RtcDisconnectReason why) { reasons.append(why); });
    ASSERT_TRUE(sfu->restart());
    EXPECT_TRUE(waitUntil([&] { return reasons.size() == 2; }, 5s));
    // An int does not convert to the enumeration, so the braces pick the constructor that takes a
    // count and a value: the list is connectionLost twice, once per party.
    EXPECT_EQ(reasons, (QList<platform::RtcDisconnectReason>{2, platform::RtcDisconnectReason::connectionLost}));

    // Whoever hands out tokens makes the room and the tokens again; both join afresh.
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(SfuControl(*sfu).createRoom(roomName));
    for (Party *party : {&a, &b}) QCoro::waitFor(party->room->disconnect(3000));
    Party a2;
    Party b2;
    join(a2, a.id, a.hz, false);
    join(b2, b.id, b.hz, false);
    EXPECT_TRUE(waitUntil([&] { return hears(b2, a2.hz) && hears(a2, b2.hz); }, 10s));
    // The clock started before the room was made again, so closing and joining count too, not just
    // the wait above.
    EXPECT_LT(since.elapsed(), 10'000);
    report(b2, a2);
}

// ---- addresses that are not this SFU (no server needed) --------------------------------------------------

TEST(RtcAddress, APlainWebServerOrAnHttpsAddressIsAnUnsupportedServer) {
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost));
    // Whatever the client sends is answered with an ordinary 200 page. A WebSocket handshake needs
    // status 101, so the client meets a live server that does not speak the protocol.
    QObject::connect(&web, &QTcpServer::newConnection, [&web] {
        QTcpSocket *socket = web.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello");
            socket->flush();
        });
    });
    platform::GstRtcClient client;
    client.setSynthetic(true);
    // The first address needs an exchange with the local server and gets up to 10 s. The second
    // gets 100 ms, which leaves little time for trying the network, so the address itself has to
    // be enough for the refusal.
    const struct {
        QString url;
        int limitMs;
    } cases[] = {{QStringLiteral("ws://127.0.0.1:%1/").arg(web.serverPort()), 10'000},
                 {QStringLiteral("https://calls.example.org/rtc"), 100}};
    for (const auto &item : cases) {
        auto room = client.createRoom({});
        QElapsedTimer took;
        took.start();
        const auto outcome = testing_support::run(joinFails(room->connect(
            item.url, QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("Alice"), QStringLiteral("r"))));
        // An empty outcome collapses into nullopt, the same value as a successful join, and so
        // fails the comparison below.
        const std::optional<platform::RtcErrorKind> kind = outcome.value.value_or(std::nullopt);
        EXPECT_EQ(kind, platform::RtcErrorKind::unsupportedServer) << qPrintable(item.url);
        EXPECT_LT(took.elapsed(), item.limitMs) << qPrintable(item.url);
    }
}

TEST(RtcAddress, AMissingElementIsNamedByTheInitialisation) {
    platform::GstRtcClient client;
    client.setElementLookup([](const QString &name) { return name != QLatin1String("webrtcbin"); });
    try {
        client.initialize();
        FAIL() << "initialised without webrtcbin";
    } catch (const platform::RtcError &error) {
        EXPECT_EQ(error.kind(), platform::RtcErrorKind::pluginMissing);
        // The text is the bare element name, which SetUp prints after its own words when it skips.
        EXPECT_STREQ(error.what(), "webrtcbin");
    }
}

}  // namespace

}  // namespace rtc_call_test
