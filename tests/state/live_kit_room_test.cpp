// The media room over the scripted media client: the microphone step and its deferral, volumes
// and deafening, disconnect rules, rejoin, closing, the wake lock, the diagnostics lines and the
// user texts of failures.

#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/wake_lock/wake_lock.h"
#include "services/call_diag_log.h"
#include "services/call_probe.h"
#include "services/rpc_error.h"
#include "state/call_prefs.h"
#include "state/call_session.h"
#include "state/live_kit_room.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace live_kit_room_test {

namespace {

using platform::FakeRtcRoom;
using platform::RtcTrackSource;

// Runs LiveKitRoom against fakes for the media client, the wake lock and the token source. A test
// makes a room, drives it through its public calls, and reads what reached the native side from
// the fake room's list of calls.
class LiveKitRoomTest : public ::testing::Test {
protected:
    // The folder override, the diagnostics log, the static state of LiveKitRoom and the probe
    // targets belong to the process, not to the fixture. They are set here and put back in
    // TearDown, so that one test's failed connect or missing plug-in does not colour the next.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::AppFolders::setApplicationSupportDirOverride(dir.path());
        CallDiagLog::resetForTests();
        CallDiagLog::setMediaLogSource(nullptr);
        LiveKitRoom::resetForTests();
        // The probe of a failed connect runs against loopback, quickly.
        CallProbeTargets &targets = callProbeTargets();
        // The limits are kept to a fraction of a second because a failed connect starts the probe,
        // and a test should not sit through long network timeouts.
        targets.tcpLimit = std::chrono::milliseconds(200);
        targets.stunWait = std::chrono::milliseconds(20);
        targets.httpsConnectLimit = std::chrono::milliseconds(200);
        targets.httpsResponseLimit = std::chrono::milliseconds(200);
        targets.tlsLimit = std::chrono::milliseconds(200);
        targets.wsConnectLimit = std::chrono::milliseconds(200);
        targets.wsListenLimit = std::chrono::milliseconds(200);
        targets.wsPause = std::chrono::milliseconds(10);
    }
    void TearDown() override {
        // Rooms go first, while the log folder is still redirected and the client, lock and
        // session they point to are in a known state.
        rooms.clear();
        CallDiagLog::resetForTests();
        CallDiagLog::setMediaLogSource(nullptr);
        LiveKitRoom::resetForTests();
        callProbeTargets() = CallProbeTargets{};
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    // Reads the token member at the moment of the call, so a test can change it between two
    // connects. The counter shows how often a room asked.
    QCoro::Task<LkToken> fetchToken() {
        ++fetches;
        co_return LkToken(token);  // a copy: co_return moves from what it is given
    }

    // Makes one more room and keeps the earlier ones alive. The returned reference stays valid
    // when the vector grows, because the vector moves the owning pointers and not the rooms. The
    // notifications counter is shared, so it adds up the signals of each room made in the test.
    LiveKitRoom &make(bool video = false, bool immediate = true) {
        LkRoomEnv env;
        env.session = &session;
        env.wakeLock = &lock;
        env.client = &client;
        env.preferences = &preferences;
        rooms.push_back(std::make_unique<LiveKitRoom>(
            env, QStringLiteral("u1#desk"), QStringLiteral("call-7"), [this] { return fetchToken(); }, video,
            immediate));
        LiveKitRoom &room = *rooms.back();
        QObject::connect(&room, &LiveKitRoom::changed, [this] { ++notifications; });
        return room;
    }
    // The cast holds because the rooms are made with the fake client. Take the reference again
    // after a rejoin, since that replaces the native room, and do not use it after the room is
    // closed.
    static FakeRtcRoom &native(const LiveKitRoom &room) { return *static_cast<FakeRtcRoom *>(room.nativeRoom()); }
    static LiveKitRoom::Participant remote(const LiveKitRoom &room, const QString &identity) {
        for (const auto &participant : room.participants())
            if (participant->identity == identity) return participant;
        return nullptr;
    }
    // Cuts each line at the first " [" so that what comes before the tag does not matter to a
    // comparison: "x [call] connect" becomes "[call] connect". A log that was not written gives an
    // empty list.
    QStringList logLines() const {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("calls.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype at = line.indexOf(QStringLiteral(" ["));
            lines.append(at < 0 ? line : line.mid(at + 1));
        }
        return lines;
    }

    QTemporaryDir dir;
    platform::FakeRtcClient client;
    platform::FakeWakeLock lock;
    CallSession session;
    platform::PreferencesStore preferences{QString()};
    // The URL has a port and a path on purpose of the checks below: the native room must get it
    // whole, while the log line names only the host.
    LkToken token{QStringLiteral("wss://media.example.org:7880/rtc"), QStringLiteral("tok"), true};
    int fetches = 0;
    int notifications = 0;
    // Declared last and so destroyed first, before the client, lock, session and preferences that
    // the rooms point to.
    std::vector<std::unique_ptr<LiveKitRoom>> rooms;
};

// The microphone wish is on by default and can be changed before the connection exists. The step
// that applies it runs at join for an immediate room, and for a deferred one when a second
// participant arrives.
TEST_F(LiveKitRoomTest, TheMicrophoneStepAppliesTheWishAtJoinOrWhenSomeoneElseArrives) {
    const struct {
        const char *name;
        bool immediate;
        std::optional<bool> switchWhileConnecting;
        // Both numbers are totals for the room. A pair of 1 and 1 therefore means that the arrival
        // of u2 did not switch the microphone on a second time, and 0 and 1 means that the step
        // waited for u2.
        int micOnAtJoin;    // "mic on" calls once joined
        int micOnAtRemote;  // … once a second participant arrived
    } cases[] = {
        {"immediate", true, std::nullopt, 1, 1},
        {"on while connecting, immediate", true, true, 1, 1},
        {"on while connecting, deferred", false, true, 0, 1},
        {"off while connecting", true, false, 0, 0},
        {"deferred and alone", false, std::nullopt, 0, 1},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        LiveKitRoom &room = make(false, item.immediate);
        if (item.switchWhileConnecting) QCoro::waitFor(room.setMicrophoneEnabled(*item.switchWhileConnecting));
        QCoro::waitFor(room.connect());
        ASSERT_EQ(room.phase(), LkPhase::connected);
        FakeRtcRoom &lk = native(room);
        EXPECT_EQ(lk.calls.count(QStringLiteral("mic on")), item.micOnAtJoin);
        // While the step waits, the own microphone reads as the wish.
        const auto local = room.participants().value(0);
        ASSERT_TRUE(local && local->local);
        EXPECT_EQ(room.micEnabledOf(local), item.switchWhileConnecting.value_or(true));
        lk.addRemote(QStringLiteral("u2"));
        EXPECT_EQ(lk.calls.count(QStringLiteral("mic on")), item.micOnAtRemote);
        // True even for the room switched off while connecting, where "mic on" was not called
        // once. It says that the step has been carried out, not that the microphone is on.
        EXPECT_TRUE(room.micPublished());
        EXPECT_EQ(room.micEnabledOf(local), item.switchWhileConnecting.value_or(true));
    }

    // Deferred and alone, switched off and on again: only the wish changes until someone comes.
    LiveKitRoom &room = make(false, false);
    QCoro::waitFor(room.connect());
    QCoro::waitFor(room.setMicrophoneEnabled(false));
    QCoro::waitFor(room.setMicrophoneEnabled(true));
    // Neither switch reached the native room, because the step is still waiting for company. The
    // wish is on again at this point, so publishDeferredMic then runs the step by hand and
    // produces exactly one call.
    EXPECT_TRUE(native(room).calls.isEmpty());
    EXPECT_FALSE(room.micPublished());
    QCoro::waitFor(room.publishDeferredMic());
    EXPECT_EQ(native(room).calls, QStringList{QStringLiteral("mic on")});
}

// A microphone that fails at join leaves a text for the user and counts as not published.
// Switching it on again once the device works clears the text and publishes.
TEST_F(LiveKitRoomTest, AMicrophoneFailureLeavesItsTextUntilClearedOrSwitchedOnAgain) {
    LiveKitRoom &room = make();
    FakeRtcRoom &lk = native(room);
    // The native room exists from the moment the room is made, so faults can be planted before
    // connect.
    lk.microphoneError = QStringLiteral("NotFoundError: Requested device not found");
    QCoro::waitFor(room.connect());
    EXPECT_FALSE(room.micPublished());
    EXPECT_EQ(
        room.mediaError(),
        std::optional<QString>(QStringLiteral("Микрофон не найден. Подключите его и нажмите «Включить микрофон».")));
    lk.microphoneError.clear();
    QCoro::waitFor(room.setMicrophoneEnabled(true));
    EXPECT_EQ(room.mediaError(), std::nullopt);
    EXPECT_TRUE(room.micPublished());
}

// An unconfigured server ends the attempt before the native room is touched, hence no connects. It
// does not close the room: a second connect on the same object goes through and clears the error.
TEST_F(LiveKitRoomTest, AnUnconfiguredServerAllowsConnectingAgain) {
    token.configured = false;
    LiveKitRoom &room = make();
    QCoro::waitFor(room.connect());
    EXPECT_EQ(room.phase(), LkPhase::notConfigured);
    EXPECT_EQ(room.error(), std::optional<QString>(QStringLiteral("Сервер звонков не настроен.")));
    EXPECT_EQ(native(room).connects, 0);
    token.configured = true;
    QCoro::waitFor(room.connect());
    EXPECT_EQ(room.phase(), LkPhase::connected);
    EXPECT_EQ(room.error(), std::nullopt);
    // One fetch for the refused attempt and one for the good one. The token is asked for anew each
    // time, which is how the room learns that the server is now configured.
    EXPECT_EQ(fetches, 2);
    // The display name falls back to the identity's user id.
    EXPECT_EQ(native(room).connectedName, QStringLiteral("u1"));
    EXPECT_EQ(native(room).connectedUrl, token.url);
}

// Two scales meet here. The room remembers a volume from 0 to 2, while the track of the fake takes
// at most 1.
TEST_F(LiveKitRoomTest, VolumesDeafeningAndLocalMutesReachTheRemoteTracks) {
    LiveKitRoom &room = make();
    QCoro::waitFor(room.connect());
    FakeRtcRoom &lk = native(room);
    lk.addRemote(QStringLiteral("u2"));
    const auto voice = lk.publishRemote(QStringLiteral("u2"), RtcTrackSource::microphone);
    const auto screenAudio = lk.publishRemote(QStringLiteral("u2"), RtcTrackSource::screenAudio);
    const auto u2 = remote(room, QStringLiteral("u2"));
    ASSERT_TRUE(u2);

    // 1.5 is remembered as asked, but the track gets 1.0. Below, 3 is cut to 2.0 in the room as
    // well, and 0.4 fits both scales and arrives unchanged.
    QCoro::waitFor(room.setParticipantVolume(u2, 1.5));
    EXPECT_DOUBLE_EQ(room.volumeOf(QStringLiteral("u2")), 1.5);
    EXPECT_DOUBLE_EQ(voice->track->volume(), 1.0);
    QCoro::waitFor(room.setParticipantVolume(u2, 3));
    EXPECT_DOUBLE_EQ(room.volumeOf(QStringLiteral("u2")), 2.0);
    QCoro::waitFor(room.setParticipantVolume(u2, 0.4));
    EXPECT_DOUBLE_EQ(voice->track->volume(), 0.4);
    // Screen audio has its own volume: setting it to 0.25 leaves the voice at 0.4.
    QCoro::waitFor(room.setScreenVolume(u2, 0.25));
    EXPECT_DOUBLE_EQ(screenAudio->track->volume(), 0.25);
    EXPECT_DOUBLE_EQ(voice->track->volume(), 0.4);

    // Muted for me and back to what it was; a participant never muted before comes back at 1.
    QCoro::waitFor(room.setParticipantVolume(u2, 1.5));
    QCoro::waitFor(room.toggleParticipantMuted(u2));
    EXPECT_TRUE(room.isParticipantMuted(QStringLiteral("u2")));
    EXPECT_DOUBLE_EQ(voice->track->volume(), 0.0);
    QCoro::waitFor(room.toggleParticipantMuted(u2));
    EXPECT_DOUBLE_EQ(room.volumeOf(QStringLiteral("u2")), 1.5);
    lk.addRemote(QStringLiteral("u3"));
    const auto u3 = remote(room, QStringLiteral("u3"));
    // A volume of 0 set directly counts as muted, but there is no earlier volume to go back to, so
    // the toggle falls back to 1.0. For u2 above, the toggle returned to the 1.5 that stood
    // before.
    QCoro::waitFor(room.setParticipantVolume(u3, 0));
    QCoro::waitFor(room.toggleParticipantMuted(u3));
    EXPECT_DOUBLE_EQ(room.volumeOf(QStringLiteral("u3")), 1.0);

    // Deafened: the microphone off and every remote audio off; undeafened: both back.
    lk.calls.clear();
    QCoro::waitFor(room.setDeafened(true));
    EXPECT_TRUE(room.deafened());
    // Only the microphone shows up as a native call. The remote audio is silenced on the tracks
    // themselves, which are both disabled and set to volume 0.
    EXPECT_EQ(lk.calls, QStringList{QStringLiteral("mic off")});
    EXPECT_FALSE(voice->track->enabled());
    EXPECT_FALSE(screenAudio->track->enabled());
    EXPECT_DOUBLE_EQ(voice->track->volume(), 0.0);
    EXPECT_DOUBLE_EQ(screenAudio->track->volume(), 0.0);
    QCoro::waitFor(room.setDeafened(false));
    EXPECT_EQ(lk.calls, (QStringList{QStringLiteral("mic off"), QStringLiteral("mic on")}));
    EXPECT_TRUE(voice->track->enabled());
    // The remembered volumes survive deafening and are applied again by the same rules: the 1.5 of
    // u2 reaches the track as 1.0, and the screen audio is back at 0.25.
    EXPECT_DOUBLE_EQ(voice->track->volume(), 1.0);
    EXPECT_DOUBLE_EQ(screenAudio->track->volume(), 0.25);

    // With the microphone off before, undeafening leaves it off.
    QCoro::waitFor(room.setMicrophoneEnabled(false));
    // Cleared after the microphone was switched off, so the single "mic off" expected below is the
    // one from deafening. It is sent although the microphone was off already, and no "mic on"
    // follows.
    lk.calls.clear();
    QCoro::waitFor(room.setDeafened(true));
    QCoro::waitFor(room.setDeafened(false));
    EXPECT_EQ(lk.calls, QStringList{QStringLiteral("mic off")});
    EXPECT_FALSE(room.micEnabledOf(room.participants().value(0)));
}

// Covers the viewer's side of received video: which layer is requested, and what hiding a stream
// does to the subscription and to the room's answers.
TEST_F(LiveKitRoomTest, ReceivedVideoChoicesAndTheScreenLayer) {
    LiveKitRoom &room = make();
    QCoro::waitFor(room.connect());
    FakeRtcRoom &lk = native(room);
    lk.addRemote(QStringLiteral("u2"));
    lk.publishRemote(QStringLiteral("u2"), RtcTrackSource::camera);
    lk.publishRemote(QStringLiteral("u2"), RtcTrackSource::screen);
    const auto u2 = remote(room, QStringLiteral("u2"));
    EXPECT_TRUE(room.cameraTrackOf(u2));
    EXPECT_EQ(room.anyScreenSharer(), u2);
    lk.calls.clear();
    for (const QString &quality : {QStringLiteral("1080"), QStringLiteral("720"), QStringLiteral("auto")})
        QCoro::waitFor(room.setStreamQuality(u2, quality));
    // "1080" and "auto" both ask for the high layer and "720" for the medium one. The remembered
    // choice is still the user's word, "auto", and not the layer.
    EXPECT_EQ(lk.calls, (QStringList{QStringLiteral("layer u2/screen high"), QStringLiteral("layer u2/screen medium"),
                                     QStringLiteral("layer u2/screen high")}));
    EXPECT_EQ(room.streamQuality().value(QStringLiteral("u2")), QStringLiteral("auto"));
    lk.calls.clear();
    // Hiding unsubscribes from the track, and the room then answers as if there were none,
    // although u2 still publishes both. Camera and screen are separate switches, so showing the
    // camera again further down leaves the screen hidden.
    QCoro::waitFor(room.setVideoHidden(u2, true));
    QCoro::waitFor(room.setScreenHidden(u2, true));
    EXPECT_EQ(lk.calls,
              (QStringList{QStringLiteral("subscribe u2/camera off"), QStringLiteral("subscribe u2/screen off")}));
    EXPECT_FALSE(room.cameraTrackOf(u2));
    EXPECT_EQ(room.anyScreenSharer(), nullptr);
    EXPECT_TRUE(room.hiddenVideo().contains(QStringLiteral("u2")));
    QCoro::waitFor(room.setVideoHidden(u2, false));
    EXPECT_TRUE(room.cameraTrackOf(u2));
    // A muted camera is no camera track.
    lk.muteRemote(QStringLiteral("u2"), RtcTrackSource::camera, true);
    EXPECT_FALSE(room.cameraTrackOf(u2));
}

// A drop has three outcomes. While hanging up, no handler is told. Removal by the server, or the
// same identity joining elsewhere, goes to onRemoved and ends the room. Other losses go to
// onMediaLost, and the phase stays connected while the owner recovers.
TEST_F(LiveKitRoomTest, DisconnectsFollowWhyTheyHappened) {
    const struct {
        const char *name;
        platform::RtcDisconnectReason reason;
        bool hangingUp;
        bool removedHandler;
        bool lostHandler;
        // The last two rows are the fallbacks. A removal without an onRemoved handler is treated
        // as a lost connection. A loss without an onMediaLost handler ends in disconnected, yet
        // reconnecting still reads true.
        int removed;
        int lost;
        bool reconnecting;
        LkPhase phase;
    } cases[] = {
        {"hanging up", platform::RtcDisconnectReason::connectionLost, true, true, true, 0, 0, false,
         LkPhase::disconnected},
        {"removed", platform::RtcDisconnectReason::participantRemoved, false, true, true, 1, 0, false,
         LkPhase::disconnected},
        {"same identity elsewhere", platform::RtcDisconnectReason::duplicateIdentity, false, true, true, 1, 0, false,
         LkPhase::disconnected},
        {"removed without a handler", platform::RtcDisconnectReason::participantRemoved, false, false, true, 0, 1, true,
         LkPhase::connected},
        {"connection lost", platform::RtcDisconnectReason::connectionLost, false, true, true, 0, 1, true,
         LkPhase::connected},
        {"lost, nobody recovers", platform::RtcDisconnectReason::connectionLost, false, true, false, 0, 0, true,
         LkPhase::disconnected},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        LiveKitRoom &room = make();
        int removed = 0;
        int lost = 0;
        if (item.removedHandler) room.onRemoved = [&removed] { ++removed; };
        if (item.lostHandler) room.onMediaLost = [&lost] { ++lost; };
        QCoro::waitFor(room.connect());
        EXPECT_TRUE(lock.held);
        // Has to come before the drop: it is what makes the room take the same connectionLost
        // reason as the expected end of the call.
        if (item.hangingUp) room.hangingUp();
        native(room).dropConnection(item.reason);
        EXPECT_EQ(removed, item.removed);
        EXPECT_EQ(lost, item.lost);
        EXPECT_EQ(room.reconnecting(), item.reconnecting);
        EXPECT_EQ(room.phase(), item.phase);
        // The wake lock is released in each of these cases, even where the phase still reads
        // connected.
        EXPECT_FALSE(lock.held);
        // The client has made one native room per LiveKitRoom so far, so the count shows that a
        // drop did not create a second one. Recovering is left to whoever set onMediaLost.
        EXPECT_EQ(client.rooms.size(), qsizetype(rooms.size()));  // no rejoin of its own
    }
}

// A rejoin keeps the LiveKitRoom and swaps the native room under it, using the token passed in.
// What the user wanted before, here microphone and camera on, has to be carried over to the new
// native room.
TEST_F(LiveKitRoomTest, RejoinReplacesTheNativeRoomAfterClosingTheOldOne) {
    LiveKitRoom &room = make();
    QCoro::waitFor(room.connect());
    QCoro::waitFor(room.setCameraEnabled(true));
    // A QPointer turns null when its object is deleted, which is how the test can later tell that
    // the old native room is gone.
    QPointer<FakeRtcRoom> old = &native(room);
    room.markReconnecting();
    EXPECT_TRUE(room.reconnecting());
    // Switching the camera while reconnecting changes the wish. The new room must get the final
    // state only, so its list below holds one "camera on" and no trace of the off in between.
    QCoro::waitFor(room.setCameraEnabled(false));
    QCoro::waitFor(room.setCameraEnabled(true));
    EXPECT_TRUE(
        QCoro::waitFor(room.rejoin(LkToken{QStringLiteral("wss://other.example.org"), QStringLiteral("t2"), true})));
    EXPECT_TRUE(old.isNull());  // closed and gone before the new one joined
    FakeRtcRoom &fresh = native(room);
    EXPECT_EQ(fresh.connectedToken, QStringLiteral("t2"));
    // The microphone step ran again, and the camera that was on came back.
    EXPECT_EQ(fresh.calls, (QStringList{QStringLiteral("mic on"), QStringLiteral("camera on")}));
    EXPECT_FALSE(room.reconnecting());
    EXPECT_TRUE(room.wantCam());
    // The new room's events are followed.
    int lost = 0;
    room.onMediaLost = [&lost] { ++lost; };
    fresh.dropConnection(platform::RtcDisconnectReason::connectionLost);
    EXPECT_EQ(lost, 1);

    // A failed rejoin answers false; a closed room does not rejoin.
    client.rooms.clear();
    LiveKitRoom &other = make();
    QCoro::waitFor(other.connect());
    // After a shutdown the room is closed for good, so the rejoin answers false although the token
    // itself is usable.
    QCoro::waitFor(other.shutdown());
    EXPECT_FALSE(QCoro::waitFor(other.rejoin(token)));
}

// Two rooms share one session and one wake lock here. A closed room must release what it holds,
// leave alone what belongs to the other, and stay silent from then on.
TEST_F(LiveKitRoomTest, ClosingIsFinalAndReleasesTheWakeLockAndTheSession) {
    LiveKitRoom &first = make();
    LiveKitRoom &second = make();
    // The room made last is the session's current one. That is why closing the first room must not
    // clear it, while disposing the second does.
    EXPECT_EQ(session.current.value(), &second);
    QCoro::waitFor(first.connect());
    EXPECT_TRUE(lock.held);
    QCoro::waitFor(first.shutdown());
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(session.current.value(), &second);  // only its own room clears it
    // The calls that follow reach a room that is already closed. They must return without a
    // changed signal, which would otherwise redraw a call that is over.
    const int before = notifications;
    QCoro::waitFor(first.setMicrophoneEnabled(false));
    QCoro::waitFor(first.setDeafened(true));
    first.markReconnecting();
    EXPECT_EQ(notifications, before);

    QCoro::waitFor(second.connect());
    EXPECT_TRUE(lock.held);
    second.dispose();
    EXPECT_FALSE(lock.held);
    EXPECT_EQ(session.current.value(), nullptr);
    const int disposed = notifications;
    QCoro::waitFor(second.setCameraEnabled(true));
    EXPECT_EQ(notifications, disposed);
    // Native rooms are listed in the order they were made, so index 1 belongs to the second room.
    // The dispose has already deleted it.
    EXPECT_TRUE(client.rooms[1].isNull());

    // Closed while the connection is being made: the native room is closed, the late result is
    // dropped, and nothing is announced.
    LiveKitRoom &late = make();
    FakeRtcRoom &lk = native(late);
    // Makes the fake keep the native connect unfinished, so the room can be disposed in the middle
    // of it.
    lk.holdConnect = true;
    QPointer<FakeRtcRoom> watched = &lk;
    const int quiet = notifications;
    // A QCoro task starts running at once, so the connect is already under way here. It is kept in
    // a variable and not waited for, because the held connect would not finish.
    auto pending = late.connect();
    late.dispose();
    EXPECT_TRUE(watched.isNull());
    // The phase stays as it was when the room was disposed. Neither a failure nor a disconnect is
    // written to a closed room, so the signal count stays the same too.
    EXPECT_EQ(late.phase(), LkPhase::connecting);
    EXPECT_EQ(notifications, quiet);
    EXPECT_FALSE(lock.held);
}

// Each of the two attempts uses a new room, but the plug-in check and the probe are remembered
// across rooms. Two failures therefore give one "registered" line, one initialize call and one
// probe entry.
TEST_F(LiveKitRoomTest, AFailedConnectIsLoggedAndProbedOncePerProcess) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        LiveKitRoom &room = make(true);
        native(room).connectError =
            platform::RtcError(platform::RtcErrorKind::unreachable, QStringLiteral("no route to media server"));
        QCoro::waitFor(room.connect());
        EXPECT_EQ(room.phase(), LkPhase::failed);
        EXPECT_EQ(room.error(), std::optional<QString>(
                                    QStringLiteral("Не удалось связаться с сервером звонков. Проверьте соединение")));
    }
    const QStringList lines = logLines();
    const QStringList expected{
        QStringLiteral("[call] connect: room call-7 as u1#desk, video true"),
        QStringLiteral("[call] WebRTC plugin: registered"),
        QStringLiteral("[call] token for media.example.org, connecting"),
        QStringLiteral("[call] connect FAILED (unreachable): no route to media server"),
        QStringLiteral("[call] phase failed: Не удалось связаться с сервером звонков. Проверьте соединение")};
    // Only the presence of each line is checked, not its position or count. The lines that must
    // appear once are counted separately below.
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << qPrintable(line) << "\n" << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.count(QStringLiteral("[call] WebRTC plugin: registered")), 1);
    EXPECT_EQ(client.initializeCalls, 1);
    int probes = 0;
    for (const QString &line : lines)
        probes += line.startsWith(QStringLiteral("[probe]")) && line.contains(QStringLiteral("connect failed"));
    EXPECT_EQ(probes, 1) << qPrintable(lines.join('\n'));
}

// The plug-in error is planted in both places where it can surface: in the client's
// initialization, which writes the MISSING line, and in the connect itself, which gives the text
// for the user.
TEST_F(LiveKitRoomTest, AMissingPluginIsLoggedAndWordedForTheUser) {
    client.initError = platform::RtcError(platform::RtcErrorKind::pluginMissing, QStringLiteral("webrtcbin"));
    LiveKitRoom &room = make();
    native(room).connectError = platform::RtcError(platform::RtcErrorKind::pluginMissing, QStringLiteral("webrtcbin"));
    QCoro::waitFor(room.connect());
    EXPECT_TRUE(logLines().contains(QStringLiteral("[call] WebRTC plugin: MISSING (webrtcbin)")));
    const QString text = QStringLiteral(
        "Звонки не работают в этой сборке приложения: не загрузился модуль WebRTC. Обновите приложение.");
    EXPECT_EQ(room.error(), std::optional<QString>(text));
    // Once the plug-in is known missing, every failure reads so.
    EXPECT_EQ(LiveKitRoom::friendlyCallError(RpcError(RpcCode::NotFound, QString())), text);
}

TEST(LiveKitRoomTexts, CallFailuresAndMicrophoneFailures) {
    // This test has no fixture, so it clears the remembered plug-in state itself. Otherwise a
    // missing plug-in seen earlier in the process would replace the texts expected below.
    LiveKitRoom::resetForTests();
    // The texts depend on the error code and, where a code has several meanings, on words in the
    // message. ResourceExhausted with "room full" means no free place, and with "rate" too many
    // attempts. The word "DISABLED" in capitals must match as well. Errors that are neither RPC
    // nor media errors are read by their message, with a connection problem as the fallback.
    const struct {
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(
             platform::RtcError(platform::RtcErrorKind::pluginMissing, QStringLiteral("webrtcbin"))),
         QStringLiteral(
             "Звонки не работают в этой сборке приложения: не загрузился модуль WebRTC. Обновите приложение.")},
        {std::make_exception_ptr(
             platform::RtcError(platform::RtcErrorKind::unsupportedServer, QStringLiteral("not this SFU"))),
         QStringLiteral(
             "Звонки не работают в этой сборке приложения: не загрузился модуль WebRTC. Обновите приложение.")},
        {std::make_exception_ptr(std::runtime_error("Quota exceeded for this month")),
         QStringLiteral("Сервер звонков исчерпал лимит минут по тарифу. Звонки не будут работать, пока владелец "
                        "проекта не продлит план.")},
        {std::make_exception_ptr(std::runtime_error("please contact the project owner")),
         QStringLiteral("Сервер звонков исчерпал лимит минут по тарифу. Звонки не будут работать, пока владелец "
                        "проекта не продлит план.")},
        {std::make_exception_ptr(std::runtime_error("socket closed")),
         QStringLiteral("Не удалось связаться с сервером звонков. Проверьте соединение")},
        {std::make_exception_ptr(RpcError(RpcCode::NotFound, QString())), QStringLiteral("Звонок уже завершён")},
        {std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, QStringLiteral("user does not accept calls"))),
         QStringLiteral("Пользователь не принимает звонки")},
        {std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, QStringLiteral("you are blocked"))),
         QStringLiteral("Вы не можете позвонить этому пользователю")},
        {std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, QStringLiteral("Calls are DISABLED"))),
         QStringLiteral("Звонки отключены в этой группе")},
        {std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, QStringLiteral("nope"))),
         QStringLiteral("Звонок недоступен")},
        {std::make_exception_ptr(RpcError(RpcCode::ResourceExhausted, QStringLiteral("room full"))),
         QStringLiteral("В звонке нет мест")},
        {std::make_exception_ptr(RpcError(RpcCode::ResourceExhausted, QStringLiteral("rate"))),
         QStringLiteral("Слишком много попыток. Попробуйте позже")},
        {std::make_exception_ptr(RpcError(RpcCode::FailedPrecondition, QStringLiteral("Обновите клиент"))),
         QStringLiteral("Обновите приложение, чтобы звонить")},
        {std::make_exception_ptr(RpcError(RpcCode::FailedPrecondition, QString())),
         QStringLiteral("Звонок уже завершён")},
        {std::make_exception_ptr(RpcError(RpcCode::Unavailable, QString())),
         QStringLiteral("Нет связи с сервером. Проверьте соединение")},
        {std::make_exception_ptr(RpcError(RpcCode::Unauthenticated, QString())),
         QStringLiteral("Войдите в аккаунт, чтобы звонить")},
        {std::make_exception_ptr(RpcError(RpcCode::Internal, QString())), QStringLiteral("Не удалось начать звонок")},
    };
    for (const auto &item : cases) EXPECT_EQ(LiveKitRoom::friendlyCallError(item.error), item.text);

    // Here the name at the start of the message decides. NotReadableError and TrackStartError both
    // mean a busy microphone, and a message without a known name gets the general text.
    const struct {
        const char *error;
        QString text;
    } media[] = {
        {"NotAllowedError: Permission denied",
         QStringLiteral("Нет доступа к микрофону. Разрешите его в браузере и нажмите «Включить микрофон».")},
        {"NotFoundError: Requested device not found",
         QStringLiteral("Микрофон не найден. Подключите его и нажмите «Включить микрофон».")},
        {"NotReadableError: the microphone did not start", QStringLiteral("Микрофон занят другим приложением.")},
        {"TrackStartError", QStringLiteral("Микрофон занят другим приложением.")},
        {"pipeline broke", QStringLiteral("Не удалось включить микрофон.")},
    };
    for (const auto &item : media)
        EXPECT_EQ(LiveKitRoom::_describeMediaError(QString::fromUtf8(item.error)), item.text) << item.error;

    // The user id ends at the first "#", so "u1#desk#2" gives "u1" and not "u1#desk". An identity
    // without the sign is the user id itself.
    EXPECT_EQ(LiveKitRoom::userIdOf(QStringLiteral("u1#desk#2")), QStringLiteral("u1"));
    EXPECT_EQ(LiveKitRoom::userIdOf(QStringLiteral("u1")), QStringLiteral("u1"));
}

// Noise suppression and gain control are switched off in the preferences before the room is made,
// and both must reach the native room. Echo cancellation was not stored and stays on, as does the
// high-pass filter, while typing noise detection is off.
TEST_F(LiveKitRoomTest, TheCaptureSwitchesAreReadAtConnect) {
    preferences.setBool(QString::fromLatin1(callprefs::kNoise), false);
    preferences.setBool(QString::fromLatin1(callprefs::kAgc), false);
    LiveKitRoom &room = make();
    QCoro::waitFor(room.connect());
    const platform::RtcAudioCaptureOptions used = native(room).lastAudio;
    EXPECT_FALSE(used.noiseSuppression);
    EXPECT_TRUE(used.echoCancellation);
    EXPECT_FALSE(used.autoGainControl);
    EXPECT_TRUE(used.highPassFilter);
    EXPECT_FALSE(used.typingNoiseDetection);
}

}  // namespace

}  // namespace live_kit_room_test
