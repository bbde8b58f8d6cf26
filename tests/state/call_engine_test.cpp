// The call engine on a scripted call service, the scripted media client, a recording platform
// and virtual time: starting and answering, rings and their memory, the live-event table, ends
// by the server, media recovery, hang-up retries, the clock, the mirror and the media gate.

#include "platform/engine/method_channel.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/wake_lock/wake_lock.h"
#include "services/call_diag_log.h"
#include "state/app_call_host.h"
#include "state/call_engine.h"
#include "state/call_session.h"
#include "state/media_gate.h"
#include "support/scripted_call_signaling.h"
#include "support/virtual_call_time.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace call_engine_test {

namespace {

using testing_support::ScriptedCallSignaling;
using testing_support::VirtualCallTime;

// Stands in for the app around the engine. Tests set the plain fields to steer the answers and
// read `toasts` and `log` to see what the engine asked for and in which order. The engine owns the
// instance, so the fixture reaches it only through the raw `host` pointer, which goes stale when
// that engine is replaced.
class FakeHost final : public CallHost {
public:
    std::optional<QString> self = QStringLiteral("u_me");
    QHash<QString, CallChatLook> looks;
    QStringList toasts;
    QStringList log;
    bool foreground = true;
    // The two flags work as a latch for pauseMedia: with `holdPause` set, the coroutine stays
    // suspended until a test sets `pauseOpen`. With both at their defaults pauseMedia finishes
    // without suspending.
    bool holdPause = false;
    bool pauseOpen = false;

    std::optional<QString> selfId() const override { return self; }
    QString selfName() const override { return QStringLiteral("Я"); }
    CallChatLook chatLook(const QString &chatId) const override { return looks.value(chatId); }
    void toast(const QString &text) override { toasts << text; }
    QCoro::Task<> pauseMedia() override {
        // This wait polls in real milliseconds, not on the virtual clock, so advancing virtual
        // time alone does not end it. A test that opens the latch must also let a little real time
        // pass.
        log << QStringLiteral("pauseMedia");
        while (holdPause && !pauseOpen) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    QCoro::Task<> leaveVoice() override {
        log << QStringLiteral("leaveVoice");
        co_return;
    }
    bool appForeground() const override { return foreground; }
};

/// The platform hooks with their calls written down; the gate and the 300 ms wait as on the desktop.
class RecordingPlatform final : public CallPlatform {
public:
    RecordingPlatform(MediaGate &gate, CallTime &time)
        : _gate(gate),
          _time(time) {}
    QStringList log;

    // Takes the gate first and only then waits 300 ms of virtual time. This is why the tests
    // advance by 300 after a start or an accept: with less, the engine is still suspended here and
    // has not yet gone on to the service.
    QCoro::Task<> beforeMedia() override {
        log << QStringLiteral("beforeMedia");
        _gate.hold();
        CallTime::Sleep pause = _time.sleep(300);
        co_await pause;
    }
    QCoro::Task<> callStarted(QString title, bool video) override {
        log << QStringLiteral("callStarted ") + title + (video ? QStringLiteral(" video") : QString());
        co_return;
    }
    QCoro::Task<> callEnded(QString callId) override {
        log << QStringLiteral("callEnded ") + callId;
        co_return;
    }
    // The suffix records which foreground state the engine passed in, so a test can tell "show c1
    // fg" from "show c1 bg" by comparing strings.
    void showIncoming(const IncomingRing &ring, bool appForeground) override {
        log << QStringLiteral("show ") + ring.callId + (appForeground ? QStringLiteral(" fg") : QStringLiteral(" bg"));
    }
    void hideIncoming(const IncomingRing &ring) override { log << QStringLiteral("hide ") + ring.callId; }
    QCoro::Task<> startIncomingRing() override {
        log << QStringLiteral("ring");
        co_return;
    }
    // A zero timer runs the callback on a later pass of the event loop, never inside the call that
    // asked for it. Work put off this way shows up only after the test has run the loop.
    void afterFrame(std::function<void()> callback) override { QTimer::singleShot(0, std::move(callback)); }
    void dismissNative(const QString &callId) override { log << QStringLiteral("dismiss ") + callId; }

private:
    MediaGate &_gate;
    CallTime &_time;
};

tolvar::CallMember member(const char *userId, tolvar::CallMemberState state) {
    tolvar::CallMember m;
    m.set_user_id(userId);
    m.set_state(state);
    return m;
}

/// A call record: `caller` joined, the user ringing (unless `meState` says otherwise).
tolvar::CallInfo record(const char *id, const char *chat, tolvar::CallState state, const char *caller = "u_peer",
                        bool group = false, tolvar::CallMemberState meState = tolvar::CALL_MEMBER_RINGING) {
    tolvar::CallInfo info;
    info.set_call_id(id);
    info.set_chat_id(chat);
    // The room name follows from the call id, for example "call_c1" for "c1", which lets a test
    // tell from the joined room which call's record the engine used.
    info.set_room(std::string("call_") + id);
    info.set_group(group);
    info.set_caller_id(caller);
    info.set_caller_name("Пётр");
    info.set_state(state);
    *info.add_members() = member(caller, tolvar::CALL_MEMBER_JOINED);
    // A call placed by the user already has "u_me" in the list as its joined caller, so adding the
    // ringing entry too would list the user twice with two states. The conversion to std::string
    // makes this a comparison of text; two char pointers would compare addresses.
    if (std::string(caller) != "u_me") *info.add_members() = member("u_me", meState);
    return info;
}

// Wraps a record in the reply that StartCall, AcceptCall and JoinCall share in these tests.
// Passing false for `configured` gives a well-formed reply from a service without a media server,
// which the engine must refuse even though the call record itself looks usable.
tolvar::CallJoin joinOf(const tolvar::CallInfo &info, bool configured = true) {
    tolvar::CallJoin join;
    *join.mutable_call() = info;
    join.set_url("wss://sfu.example.org/rtc");
    join.set_token("tok");
    join.set_configured(configured);
    join.set_identity("u_me#desk");
    return join;
}

// An event carries a kind and a full record, and the two may disagree, for example kind "ended"
// with a record still active. The event table test relies on that freedom. An empty actor means
// that the event names nobody.
tolvar::CallEvent eventOf(const char *kind, const tolvar::CallInfo &info, const char *actor = "") {
    tolvar::CallEvent event;
    event.set_kind(kind);
    *event.mutable_call() = info;
    event.set_actor_id(actor);
    return event;
}

class CallEngineTest : public ::testing::Test {
protected:
    // The folder override has to come before CallDiagLog::init, so that the log is written to this
    // test's temporary folder, where logLines reads it. The resets before it drop static state
    // left by an earlier test, and waitFor blocks until the log is ready.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::AppFolders::setApplicationSupportDirOverride(dir.path());
        CallDiagLog::resetForTests();
        CallDiagLog::setMediaLogSource(nullptr);
        LiveKitRoom::resetForTests();
        QCoro::waitFor(CallDiagLog::init());
        messenger.setMethodCallHandler(QStringLiteral("tolvar/call_ring"),
                                       [this](const QString &method, const QVariant &argument) {
                                           // Each sound call becomes one string of method and
                                           // argument, such as "loop ringback.wav". A call without
                                           // an argument would leave a trailing space, so trimming
                                           // turns it into plain "stop", the form the tests look
                                           // for.
                                           sounds << (method + QLatin1Char(' ') + argument.toString()).trimmed();
                                           return QVariant();
                                       });
        // The engine is built before the looks are filled in, because `host` points nowhere until
        // make has run. A test that calls make again gets a new host with no looks and must add
        // the ones it needs.
        engine = make();
        host->looks.insert(QStringLiteral("dm_peer"),
                           {QStringLiteral("#123"), QStringLiteral("П"), QStringLiteral("Пётр")});
        host->looks.insert(QStringLiteral("g_team"),
                           {QStringLiteral("#456"), QStringLiteral("К"), QStringLiteral("Команда")});
    }
    void TearDown() override {
        // The engine goes first, while the gate, clock, room client and session it was given by
        // pointer are still alive, and before the log and the static room state are reset under
        // it.
        engine.reset();
        CallDiagLog::resetForTests();
        LiveKitRoom::resetForTests();
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    // Builds an engine with its own host, signaling and hooks on top of the fixture's shared gate,
    // clock, client and session. In `engine = make()` the new engine exists before the old one is
    // destroyed, and `host`, `sig` and `hooks` already point at the new parts by then. A pointer
    // saved from before the call must not be used afterwards.
    std::unique_ptr<CallEngine> make() {
        auto h = std::make_unique<FakeHost>();
        auto s = std::make_unique<ScriptedCallSignaling>();
        auto p = std::make_shared<RecordingPlatform>(gate, time);
        // The raw pointers are taken before the unique_ptrs are moved into the engine; after the
        // move `h` and `s` are null. The hooks are shared instead, so the fixture keeps its own
        // reference to them.
        host = h.get();
        sig = s.get();
        hooks = p;
        CallEngineEnv env;
        env.room.session = &session;
        env.room.client = &client;
        env.room.wakeLock = &lock;
        env.room.preferences = &preferences;
        env.platform.gate = &gate;
        env.platform.sounds = CallSounds(&messenger);
        env.time = &time;
        env.hooks = p;
        auto e = std::make_unique<CallEngine>(std::move(h), std::move(s), std::move(env));
        // Counts every `changed` signal, including those from setting a call up, and carries on
        // counting across engines. A test that checks the number sets it to zero first.
        QObject::connect(e.get(), &CallEngine::changed, [this] { ++notifications; });
        return e;
    }

    /// Runs the event loop and the virtual clock for `ms`.
    void run(qint64 ms = 0) { time.advance(ms); }

    // Returns the engine's log messages without what stands before them, so tests can compare
    // whole messages. Lines from other sources lack the marker and are dropped, and a log file
    // that cannot be opened gives an empty list, not a failure.
    QStringList logLines() const {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("calls.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype at = line.indexOf(QStringLiteral(" [call] "));
            // The marker " [call] " is 8 characters long with its two spaces, so a line ending in
            // " [call] ringing c1 from u_peer" yields "ringing c1 from u_peer".
            if (at >= 0) lines.append(line.mid(at + 8));
        }
        return lines;
    }

    /// An outgoing one-to-one call in "dm_peer" that the service answers as ringing.
    void startRinging(const char *id = "c1") {
        // The record names the user as caller, so it lists no other member. The peer counts as
        // present only once a test adds a remote participant to the media room or sends an event.
        sig->replies[QStringLiteral("StartCall")] = {joinOf(record(id, "dm_peer", tolvar::CALL_RINGING, "u_me"))};
        // The task is not awaited here. The coroutine runs up to its first suspension at once, and
        // the virtual clock carries it through the 300 ms media wait to the reply.
        auto task = engine->start(QStringLiteral("dm_peer"), false, false);
        run(300);
    }
    /// An incoming one-to-one ring in "dm_peer", answered and active.
    void activeCall(const char *id = "c1", bool group = false, const char *chat = "dm_peer") {
        // Goes through the real path of ring, accept and reply instead of setting fields, so it
        // leaves traces: one AcceptCall in `sig->sent`, sounds, and hook entries. Tests that
        // compare these lists skip the first entry or clear them beforehand.
        engine->onEvent(eventOf("ringing", record(id, chat, tolvar::CALL_RINGING, "u_peer", group)));
        tolvar::CallInfo active = record(id, chat, tolvar::CALL_ACTIVE, "u_peer", group, tolvar::CALL_MEMBER_JOINED);
        // Answer time and server time are the same instant, so the call's clock starts at zero
        // with no offset between the server and the virtual clock.
        active.set_answered_at_ms(time.nowMs());
        active.set_server_now_ms(time.nowMs());
        sig->replies[QStringLiteral("AcceptCall")] = {joinOf(active)};
        sig->defaultJoin = joinOf(active);  // what a rejoin's JoinCall answers
        auto task = engine->accept();
        run(300);
        // A failed ASSERT in a helper returns from the helper only, and the test that called it
        // goes on. The failure is still reported, but later lines in the test may then run without
        // an active call.
        ASSERT_TRUE(engine->call);
        ASSERT_EQ(engine->call->phase, QStringLiteral("active"));
    }
    // Looks the room up anew on each call and gives null while the engine has none, as in a
    // refused start. A rejoin replaces the media room, so a pointer kept from before a drop would
    // refer to the old one. The cast holds because the fixture supplies the fake client.
    platform::FakeRtcRoom *native() const {
        return engine->room() ? static_cast<platform::FakeRtcRoom *>(engine->room()->nativeRoom()) : nullptr;
    }

    QTemporaryDir dir;
    VirtualCallTime time;
    MediaGate gate;
    platform::Messenger messenger;
    QStringList sounds;
    platform::FakeRtcClient client;
    platform::FakeWakeLock lock;
    CallSession session;
    platform::PreferencesStore preferences{QString()};
    FakeHost *host = nullptr;
    ScriptedCallSignaling *sig = nullptr;
    std::shared_ptr<RecordingPlatform> hooks;
    // Declared after the objects it uses through pointers. Members are destroyed in reverse order,
    // so even without TearDown the engine would go before its clock, gate and client.
    std::unique_ptr<CallEngine> engine;
    int notifications = 0;
};

// ---- Starting ---------------------------------------------------------------------------------

TEST_F(CallEngineTest, AnOutgoingCallRingsBackConnectsAndTurnsActiveWhenThePeerJoins) {
    startRinging();
    ASSERT_TRUE(engine->call);
    EXPECT_EQ(engine->call->phase, QStringLiteral("outgoing"));
    EXPECT_EQ(sig->sent, QStringList({QStringLiteral("StartCall dm_peer")}));
    // Comparing the whole list fixes the order as well as the contents: the voice room is left
    // before the players are paused, and each is asked only once.
    EXPECT_EQ(host->log, QStringList({QStringLiteral("leaveVoice"), QStringLiteral("pauseMedia")}));
    EXPECT_TRUE(gate.held());
    EXPECT_TRUE(sounds.contains(QStringLiteral("loop ringback.wav")));
    EXPECT_TRUE(hooks->log.contains(QStringLiteral("callStarted Пётр")));
    ASSERT_NE(native(), nullptr);
    EXPECT_EQ(engine->room()->displayName, QStringLiteral("Я"));
    EXPECT_EQ(engine->room()->roomName, QStringLiteral("call_c1"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("start in dm_peer (video false, group false)")));

    // Cleared so that the checks below see only the sounds caused by the peer joining, not those
    // from the start of the call.
    sounds.clear();
    // Media identities have the form of user id, "#", and a device part. "u_peer#x" is therefore
    // the user "u_peer" on some device, and its arrival alone, with no event from the service,
    // turns the outgoing call active.
    native()->addRemote(QStringLiteral("u_peer#x"));
    run();
    EXPECT_EQ(engine->call->phase, QStringLiteral("active"));
    EXPECT_TRUE(sounds.contains(QStringLiteral("stop"))) << "the ringback stops";
    EXPECT_FALSE(sounds.contains(QStringLiteral("once join.wav"))) << "one-to-one calls play no join sound";
}

TEST_F(CallEngineTest, StartingInARingingChatAnswersTheRingInstead) {
    engine->onEvent(eventOf("ringing", record("c9", "dm_peer", tolvar::CALL_RINGING)));
    ASSERT_TRUE(engine->incoming);
    sig->replies[QStringLiteral("AcceptCall")] = {joinOf(record("c9", "dm_peer", tolvar::CALL_ACTIVE))};
    auto task = engine->start(QStringLiteral("dm_peer"), false, true);
    run(300);
    // The full comparison also proves that no StartCall went out. A second call in the same chat
    // would leave both sides ringing each other.
    EXPECT_EQ(sig->sent, QStringList({QStringLiteral("AcceptCall c9")}));
    EXPECT_FALSE(engine->incoming);
    ASSERT_TRUE(engine->call);
    EXPECT_TRUE(engine->room()->startVideo) << "the start's video flag answers with the camera";
}

TEST_F(CallEngineTest, StartingWhileACallRunsHangsItUpFirst) {
    activeCall("c1");
    sounds.clear();
    sig->replies[QStringLiteral("StartCall")] = {joinOf(record("c2", "dm_other", tolvar::CALL_RINGING, "u_me"))};
    auto task = engine->start(QStringLiteral("dm_other"), false, false);
    run(300);
    // The first entry is the AcceptCall from activeCall, so mid(1) leaves what this start caused.
    // The old call is hung up before the new one is requested.
    EXPECT_EQ(sig->sent.mid(1), QStringList({QStringLiteral("HangupCall c1"), QStringLiteral("StartCall dm_other")}));
    EXPECT_TRUE(sounds.contains(QStringLiteral("once end.wav")));
    ASSERT_TRUE(engine->call);
    EXPECT_EQ(engine->call->chatId, QStringLiteral("dm_other"));
}

TEST_F(CallEngineTest, StartRefusalsEndTheCallQuietlyWithTheirText) {
    tolvar::CallInfo busy = record("c3", "dm_peer", tolvar::CALL_ENDED, "u_me");
    busy.set_end_reason(tolvar::CALL_END_BUSY);
    tolvar::CallInfo cancelled = record("c4", "dm_peer", tolvar::CALL_ENDED, "u_me");
    cancelled.set_end_reason(tolvar::CALL_END_CANCELLED);
    const struct {
        const char *name;
        ScriptedCallSignaling::Reply reply;
        QString toast;
    } cases[] = {
        {"failure", RpcError(RpcCode::Unavailable, QStringLiteral("down")), QString()},
        {"not configured", joinOf(record("c5", "dm_peer", tolvar::CALL_RINGING, "u_me"), false),
         QStringLiteral("Сервер звонков не настроен")},
        {"ended busy", joinOf(busy), QStringLiteral("Занят")},
        {"ended without a text", joinOf(cancelled), QStringLiteral("Не удалось начать звонок")},
    };
    // All cases share one engine, so each must leave it ready for the next start: gate free, no
    // room, and the ended call cleared.
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        host->toasts.clear();
        sounds.clear();
        sig->replies[QStringLiteral("StartCall")] = {item.reply};
        auto task = engine->start(QStringLiteral("dm_peer"), false, false);
        run(300);
        ASSERT_TRUE(engine->call);
        EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
        ASSERT_EQ(host->toasts.size(), 1);
        // For the plain RPC failure the table gives no text, and the test asks only that exactly
        // one toast appeared. The other three rows fix the wording, the last one being the general
        // text used when the end reason has none of its own.
        if (!item.toast.isEmpty()) {
            EXPECT_EQ(host->toasts.first(), item.toast);
        }
        EXPECT_FALSE(sounds.contains(QStringLiteral("once end.wav")));
        EXPECT_FALSE(gate.held());
        EXPECT_EQ(engine->room(), nullptr);
        // An ended call stays for 1100 ms. Running that long clears it, so the next case starts
        // from an idle engine and not on top of the previous call.
        run(1100);
    }
    // A start that the service answers with an already ended call still enters the id in the
    // memory of finished calls, so a late ring event for it is ignored.
    EXPECT_TRUE(engine->_isDone(QStringLiteral("c3")));
}

TEST_F(CallEngineTest, AGroupCallWaitsInItsLobbyUntilJoined) {
    // The reply is already active with the user as caller, yet the engine stops at the lobby: it
    // creates the room object but does not connect it. The phase says "active" throughout, so code
    // that needs to know whether media runs must look at `lobby` too.
    tolvar::CallInfo active = record("g1", "g_team", tolvar::CALL_ACTIVE, "u_me", true);
    sig->replies[QStringLiteral("StartCall")] = {joinOf(active)};
    auto task = engine->start(QStringLiteral("g_team"), true, true);
    run(300);
    ASSERT_TRUE(engine->call && engine->room());
    EXPECT_TRUE(engine->call->lobby);
    EXPECT_EQ(engine->call->phase, QStringLiteral("active"));
    EXPECT_EQ(native()->connects, 0) << "the lobby does not connect";
    EXPECT_FALSE(engine->room()->startVideo) << "group calls start without the camera";
    // Connecting needs no further 300 ms, as the wait before media was passed during the start; a
    // run of zero is enough.
    auto join = engine->joinFromLobby(false, true);
    run();
    EXPECT_FALSE(engine->call->lobby);
    EXPECT_EQ(native()->connects, 1);
    EXPECT_EQ(engine->room()->phase(), LkPhase::connected);
}

// ---- The media gate ---------------------------------------------------------------------------

TEST_F(CallEngineTest, AHangUpWhileThePlayersStandDownLeavesTheGateFreeAndSendsNothing) {
    host->holdPause = true;
    auto task = engine->start(QStringLiteral("dm_peer"), false, false);
    // The start is now suspended inside pauseMedia, before the gate is taken and before anything
    // is sent. The hang-up below lands in exactly that gap.
    run();
    ASSERT_TRUE(engine->call);
    auto hang = engine->hangup();
    run();
    EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
    host->pauseOpen = true;
    // Opening the latch is noticed by a real-time poll, so the loop alternates short real sleeps
    // with passes of the virtual clock. It stops as soon as the start has resumed and reached
    // beforeMedia, or after 20 rounds.
    for (int i = 0; i < 20 && !hooks->log.contains(QStringLiteral("beforeMedia")); ++i) {
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(2)));
        run();
    }
    run(300);
    // Shows that the resumed start did take the gate after the call had ended. Without this line
    // the next check would also pass if the start had never got that far, and would prove nothing
    // about letting the gate go.
    EXPECT_TRUE(hooks->log.contains(QStringLiteral("beforeMedia")));
    EXPECT_FALSE(gate.held());
    EXPECT_EQ(sig->count(QStringLiteral("StartCall")), 0);
}

TEST_F(CallEngineTest, TheGateIsHeldForTheCallAndLetGoWhenItEnds) {
    activeCall();
    EXPECT_TRUE(gate.held());
    auto task = engine->hangup();
    run();
    EXPECT_FALSE(gate.held());
}

// ---- Rings ------------------------------------------------------------------------------------

TEST_F(CallEngineTest, ARingPresentsItselfAndOnlyOneRingsAtATime) {
    host->foreground = false;
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    ASSERT_TRUE(engine->incoming);
    EXPECT_EQ(*engine->incoming, (IncomingRing{.callId = QStringLiteral("c1"),
                                               .chatId = QStringLiteral("dm_peer"),
                                               .mode = QStringLiteral("audio"),
                                               .callerName = QStringLiteral("Пётр"),
                                               .callerId = QStringLiteral("u_peer"),
                                               .initials = QStringLiteral("П"),
                                               .group = false}));
    // The ring is shown before its sound starts, and the "bg" suffix comes from the host being in
    // the background.
    EXPECT_EQ(hooks->log, QStringList({QStringLiteral("show c1 bg"), QStringLiteral("ring")}));
    EXPECT_TRUE(logLines().contains(QStringLiteral("ringing c1 from u_peer")));

    engine->onEvent(eventOf("ringing", record("c2", "dm_other", tolvar::CALL_RINGING)));
    EXPECT_EQ(engine->incoming->callId, QStringLiteral("c1")) << "a second ring waits for the first to go";

    // A group ring names the group.
    tolvar::CallInfo group = record("g1", "g_team", tolvar::CALL_RINGING, "u_peer", true);
    engine->onEvent(eventOf("declined_elsewhere", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    // The ring for c2 that arrived meanwhile was not queued: once c1 goes, nothing rings. It would
    // take another event or a resync to bring c2 up.
    EXPECT_FALSE(engine->incoming);
    engine->onEvent(eventOf("ringing", group));
    ASSERT_TRUE(engine->incoming);
    // The name comes from the host's look for the chat. The record still carries the name of the
    // person calling, which would mislead for a group.
    EXPECT_EQ(engine->incoming->callerName, QStringLiteral("Команда"));
}

TEST_F(CallEngineTest, DuringACallOnlyOneToOneCallsRing) {
    activeCall("c1");
    engine->onEvent(eventOf("ringing", record("g2", "g_team", tolvar::CALL_RINGING, "u_peer", true)));
    EXPECT_FALSE(engine->incoming);
    engine->onEvent(eventOf("ringing", record("c3", "dm_other", tolvar::CALL_RINGING)));
    EXPECT_TRUE(engine->incoming);
}

TEST_F(CallEngineTest, AnUnansweredRingGoesAfter50SecondsAndNeverRingsAgainWithinTenMinutes) {
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    // One millisecond short of the limit the ring must still be there, and the next step reaches
    // 50,000 ms exactly. Checking both sides fixes the limit itself, not just the order of
    // magnitude.
    run(49'999);
    EXPECT_TRUE(engine->incoming);
    run(1);
    EXPECT_FALSE(engine->incoming);
    EXPECT_TRUE(hooks->log.contains(QStringLiteral("hide c1")));
    EXPECT_EQ(sig->count(QStringLiteral("DeclineCall")), 0) << "a timed-out ring sends nothing";

    run(9 * 60'000);
    // The service still lists the call as ringing the user, so only the engine's memory keeps it
    // quiet. The entry is 540 s old here, within the 600 s it is kept.
    sig->activeCalls = {record("c1", "dm_peer", tolvar::CALL_RINGING)};
    auto task = engine->resync();
    run();
    EXPECT_FALSE(engine->incoming) << "a resync 9 minutes later does not ring again";

    // The memory forgets an entry older than 600 s when another id is entered.
    run(2 * 60'000);
    // The entry is now 660 s old and still found, because old entries are removed when a new one
    // is added and not by a timer or on lookup. The ended event for c7 adds one, and that is what
    // drops c1.
    EXPECT_TRUE(engine->_isDone(QStringLiteral("c1")));
    engine->onEvent(eventOf("ended", record("c7", "dm_other", tolvar::CALL_ENDED)));
    EXPECT_FALSE(engine->_isDone(QStringLiteral("c1")));
    EXPECT_TRUE(engine->_isDone(QStringLiteral("c7")));
}

TEST_F(CallEngineTest, DeclineClearsTheRingAndTellsTheService) {
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    auto other = engine->decline(QStringLiteral("c2"));
    EXPECT_TRUE(engine->incoming) << "another id declines nothing";
    // The ring must go even when the service cannot be reached: the failure is only logged, and
    // the user is not left with a ringing screen.
    sig->failures[QStringLiteral("DeclineCall")] = {RpcError(RpcCode::Unavailable, QStringLiteral("down"))};
    auto task = engine->decline();
    run();
    EXPECT_FALSE(engine->incoming);
    EXPECT_EQ(sig->sent, QStringList({QStringLiteral("DeclineCall c1")}));
    EXPECT_TRUE(sounds.contains(QStringLiteral("stop")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("decline c1: UNAVAILABLE: down")));
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    EXPECT_FALSE(engine->incoming) << "a declined call never rings again";
}

// ---- Live events ------------------------------------------------------------------------------

TEST_F(CallEngineTest, EachLiveEventActsByItsRow) {
    // The slot says where the event's call stands in the engine: the call in progress, the ring on
    // screen, or neither. The same kind of event leads to different results depending on it.
    enum class Slot { current, ring, other };
    enum class Expect { ended, applied, untouched, ringCleared, ringKept, rings, dismissed, nothing };
    // Rows come in pairs that separate one cause from another. An "ended" kind with an active
    // record and an "updated" kind with an ended record must both end the call, so either is
    // enough. A "missed" from the user clears the ring, while a "declined" from someone else keeps
    // it. For a plain "updated" the user's own member state decides.
    const struct {
        const char *name;
        Slot slot;
        const char *kind;
        tolvar::CallState state;
        const char *actor;
        tolvar::CallMemberState meState;
        Expect expect;
    } cases[] = {
        {"current ended", Slot::current, "ended", tolvar::CALL_ACTIVE, "", tolvar::CALL_MEMBER_JOINED, Expect::ended},
        {"current any kind, ended state", Slot::current, "updated", tolvar::CALL_ENDED, "", tolvar::CALL_MEMBER_JOINED,
         Expect::ended},
        {"current answered elsewhere", Slot::current, "answered_elsewhere", tolvar::CALL_ACTIVE, "",
         tolvar::CALL_MEMBER_JOINED, Expect::untouched},
        {"current declined elsewhere", Slot::current, "declined_elsewhere", tolvar::CALL_ACTIVE, "",
         tolvar::CALL_MEMBER_JOINED, Expect::untouched},
        {"current other kind", Slot::current, "joined", tolvar::CALL_ACTIVE, "", tolvar::CALL_MEMBER_JOINED,
         Expect::applied},
        {"other ringing", Slot::other, "ringing", tolvar::CALL_RINGING, "", tolvar::CALL_MEMBER_RINGING, Expect::rings},
        {"other ended", Slot::other, "ended", tolvar::CALL_ENDED, "", tolvar::CALL_MEMBER_RINGING, Expect::dismissed},
        {"other answered elsewhere", Slot::other, "answered_elsewhere", tolvar::CALL_ACTIVE, "",
         tolvar::CALL_MEMBER_JOINED, Expect::dismissed},
        {"other any kind", Slot::other, "joined", tolvar::CALL_ACTIVE, "", tolvar::CALL_MEMBER_RINGING,
         Expect::nothing},
        {"ring ended", Slot::ring, "ended", tolvar::CALL_ENDED, "", tolvar::CALL_MEMBER_RINGING, Expect::ringCleared},
        {"ring answered elsewhere", Slot::ring, "answered_elsewhere", tolvar::CALL_ACTIVE, "",
         tolvar::CALL_MEMBER_JOINED, Expect::ringCleared},
        {"ring declined elsewhere", Slot::ring, "declined_elsewhere", tolvar::CALL_RINGING, "",
         tolvar::CALL_MEMBER_DECLINED, Expect::ringCleared},
        {"ring missed by me", Slot::ring, "missed", tolvar::CALL_RINGING, "u_me", tolvar::CALL_MEMBER_RINGING,
         Expect::ringCleared},
        {"ring declined by another", Slot::ring, "declined", tolvar::CALL_RINGING, "u_x", tolvar::CALL_MEMBER_RINGING,
         Expect::ringKept},
        {"ring any kind, ended state", Slot::ring, "updated", tolvar::CALL_ENDED, "", tolvar::CALL_MEMBER_RINGING,
         Expect::ringCleared},
        {"ring still ringing me", Slot::ring, "updated", tolvar::CALL_RINGING, "", tolvar::CALL_MEMBER_RINGING,
         Expect::ringKept},
        {"ring no longer ringing me", Slot::ring, "updated", tolvar::CALL_RINGING, "", tolvar::CALL_MEMBER_LEFT,
         Expect::ringCleared},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        // A fresh engine for each row, since most rows use the id "c1" and a remembered one would
        // not ring again in the next row.
        engine = make();
        host->looks.insert(QStringLiteral("dm_peer"), {QString(), QStringLiteral("П"), QStringLiteral("Пётр")});
        const char *id = "c1";
        if (item.slot == Slot::current) activeCall(id);
        if (item.slot == Slot::ring) engine->onEvent(eventOf("ringing", record(id, "dm_peer", tolvar::CALL_RINGING)));
        // The id "c5" matches no call or ring, and the engine is idle in these rows, so the event
        // is about a call it does not know.
        if (item.slot == Slot::other) id = "c5";
        // Drops what the setup wrote, so that the exact comparison with "dismiss c5" and the
        // checks for the end sound speak only about the event under test.
        hooks->log.clear();
        sounds.clear();
        tolvar::CallInfo info = record(id, "dm_peer", item.state, "u_peer", false, item.meState);
        // The changed name is a marker: if the engine took over the event's record, `info` has the
        // new name, and if it ignored the event, the old one remains.
        info.set_caller_name("Новое имя");
        engine->onEvent(eventOf(item.kind, info, item.actor));
        run();
        switch (item.expect) {
        case Expect::ended:
            EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
            EXPECT_TRUE(sounds.contains(QStringLiteral("once end.wav")));
            break;
        case Expect::applied:
            EXPECT_EQ(engine->info->caller_name(), "Новое имя");
            EXPECT_EQ(engine->call->phase, QStringLiteral("active"));
            break;
        case Expect::untouched:
            EXPECT_EQ(engine->info->caller_name(), "Пётр");
            EXPECT_EQ(engine->call->phase, QStringLiteral("active"));
            break;
        case Expect::ringCleared:
            EXPECT_FALSE(engine->incoming);
            EXPECT_TRUE(engine->_isDone(QString::fromLatin1(id)));
            EXPECT_FALSE(sounds.contains(QStringLiteral("once end.wav")));
            break;
        case Expect::ringKept: EXPECT_TRUE(engine->incoming); break;
        case Expect::rings:
            ASSERT_TRUE(engine->incoming);
            EXPECT_EQ(engine->incoming->callId, QString::fromLatin1(id));
            break;
        // The id is remembered and the system's own call screen is told to go, but nothing else
        // happens. A push may have put that screen up before the engine heard of the call.
        case Expect::dismissed:
            EXPECT_TRUE(engine->_isDone(QString::fromLatin1(id)));
            EXPECT_EQ(hooks->log, QStringList({QStringLiteral("dismiss c5")}));
            break;
        case Expect::nothing:
            EXPECT_FALSE(engine->incoming);
            EXPECT_FALSE(engine->_isDone(QString::fromLatin1(id)));
            break;
        }
        EXPECT_TRUE(host->toasts.isEmpty());
    }
}

TEST_F(CallEngineTest, TheCallerOfAnUnansweredCallSeesWhyItEnded) {
    const struct {
        tolvar::CallEndReason reason;
        QString text;
    } cases[] = {
        {tolvar::CALL_END_DECLINED, QStringLiteral("Вызов отклонён")},
        {tolvar::CALL_END_BUSY, QStringLiteral("Занят")},
        {tolvar::CALL_END_MISSED, QStringLiteral("Не отвечает")},
        {tolvar::CALL_END_FAILED, QStringLiteral("Не удалось соединиться. Проверьте интернет")},
        {tolvar::CALL_END_CANCELLED, QString()},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.text.toStdString());
        host->toasts.clear();
        // The same id can serve every pass because outgoing calls are placed with StartCall and do
        // not depend on a ring being let through.
        startRinging("c1");
        tolvar::CallInfo ended = record("c1", "dm_peer", tolvar::CALL_ENDED, "u_me");
        ended.set_end_reason(item.reason);
        engine->onEvent(eventOf("ended", ended));
        // A call the caller cancelled needs no explanation, so that row expects no toast at all,
        // not an empty one.
        EXPECT_EQ(host->toasts, item.text.isEmpty() ? QStringList() : QStringList({item.text}));
        run(1100);
        EXPECT_FALSE(engine->call);
    }
    EXPECT_TRUE(logLines().contains(QStringLiteral("ended by server: CALL_END_BUSY")));

    // The callee of an answered call sees only a failed call's text.
    for (const auto &[id, reason] :
         {std::pair{"c2", tolvar::CALL_END_COMPLETED}, std::pair{"c3", tolvar::CALL_END_FAILED}}) {
        host->toasts.clear();
        // Each pass takes its own id, because this call comes in as a ring and the id of a
        // finished one would not ring again.
        activeCall(id);
        tolvar::CallInfo ended = record(id, "dm_peer", tolvar::CALL_ENDED);
        ended.set_end_reason(reason);
        // The answer time marks the call as one that was answered, the case in which a normal end
        // is silent and only a failure is explained.
        ended.set_answered_at_ms(time.nowMs());
        engine->onEvent(eventOf("ended", ended));
        EXPECT_EQ(host->toasts, reason == tolvar::CALL_END_FAILED
                                    ? QStringList({QStringLiteral("Не удалось соединиться. Проверьте интернет")})
                                    : QStringList());
        run(1100);
    }
}

TEST_F(CallEngineTest, TheCallerHangingUpDuringTheRingClearsItSilently) {
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    sounds.clear();
    engine->onEvent(eventOf("ended", record("c1", "dm_peer", tolvar::CALL_ENDED)));
    EXPECT_FALSE(engine->incoming);
    EXPECT_FALSE(sounds.contains(QStringLiteral("once end.wav")));
    EXPECT_TRUE(host->toasts.isEmpty());
}

// ---- Accepting --------------------------------------------------------------------------------

TEST_F(CallEngineTest, AnAcceptReplyThatComesAfterANewerCallIsHungUp) {
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    // Holding the method keeps the reply back while the request already counts as sent. That opens
    // the gap between the two in which the next call is started.
    sig->held.insert(QStringLiteral("AcceptCall"));
    sig->replies[QStringLiteral("AcceptCall")] = {joinOf(record("c1", "dm_peer", tolvar::CALL_ACTIVE))};
    auto accept = engine->accept();
    run(300);
    ASSERT_EQ(sig->count(QStringLiteral("AcceptCall")), 1);
    // A newer call replaces it while the reply is on its way.
    sig->replies[QStringLiteral("StartCall")] = {joinOf(record("c2", "dm_other", tolvar::CALL_RINGING, "u_me"))};
    auto start = engine->start(QStringLiteral("dm_other"), false, false);
    run(300);
    sig->release(QStringLiteral("AcceptCall"));
    // Alternates real sleeps of 2 ms with passes of the event loop until the late hang-up is seen,
    // for at most 50 rounds. The check after the loop fails if it never came.
    for (int i = 0; i < 50 && sig->count(QStringLiteral("HangupCall c1")) == 0; ++i) {
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(2)));
        run();
    }
    // The service has taken the accept and would keep the user in c1, so the stale reply must be
    // answered with a hang-up. The checks below make sure that this leaves the newer call and its
    // room alone.
    EXPECT_EQ(sig->count(QStringLiteral("HangupCall c1")), 1);
    ASSERT_TRUE(engine->call);
    EXPECT_EQ(engine->call->chatId, QStringLiteral("dm_other"));
    EXPECT_EQ(engine->room()->roomName, QStringLiteral("call_c2"));
}

TEST_F(CallEngineTest, AcceptRefusalsEndTheCallWithTheirText) {
    const struct {
        const char *name;
        ScriptedCallSignaling::Reply reply;
        QString toast;
    } cases[] = {
        {"not configured", joinOf(record("c1", "dm_peer", tolvar::CALL_ACTIVE), false),
         QStringLiteral("Сервер звонков не настроен")},
        {"already ended", joinOf(record("c1", "dm_peer", tolvar::CALL_ENDED)), QStringLiteral("Звонок уже завершён")},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        // Both rows use "c1", which the previous row's engine has seen end; a new engine lets it
        // ring again.
        engine = make();
        engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
        sig->replies[QStringLiteral("AcceptCall")] = {item.reply};
        auto task = engine->accept();
        run(300);
        EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
        EXPECT_EQ(host->toasts, QStringList({item.toast}));
        EXPECT_FALSE(gate.held());
    }
}

// ---- Hang-up and the end of a call -------------------------------------------------------------

TEST_F(CallEngineTest, HangupIsRetriedOnceAfterTwoSecondsUnlessTheServiceRefusesIt) {
    const struct {
        RpcCode code;
        // NotFound and PermissionDenied are final answers that a repeat cannot change, so they get
        // one attempt. Unavailable may pass, so it gets a second.
        int attempts;
    } cases[] = {{RpcCode::NotFound, 1}, {RpcCode::PermissionDenied, 1}, {RpcCode::Unavailable, 2}};
    for (const auto &item : cases) {
        SCOPED_TRACE(static_cast<int>(item.code));
        engine = make();
        activeCall("c1");
        sig->failures[QStringLiteral("HangupCall")] = {RpcError(item.code, QStringLiteral("x"))};
        auto task = engine->hangup();
        run();
        EXPECT_EQ(sig->count(QStringLiteral("HangupCall")), 1);
        // For Unavailable the count is still 1 at 1999 ms and becomes 2 at 2000 ms. The long run
        // afterwards, to 12,000 ms in all, shows that no third attempt follows.
        run(1999);
        EXPECT_EQ(sig->count(QStringLiteral("HangupCall")), 1);
        run(1);
        EXPECT_EQ(sig->count(QStringLiteral("HangupCall")), item.attempts);
        run(10'000);
        EXPECT_EQ(sig->count(QStringLiteral("HangupCall")), item.attempts);
    }
}

TEST_F(CallEngineTest, AnEndedCallStaysForAMomentUnlessANewerOneReplacesIt) {
    activeCall("c1");
    int clockChanges = 0;
    QObject::connect(&engine->clock, &ValueNotifierBase::changed, [&clockChanges] { ++clockChanges; });
    auto task = engine->hangup();
    // The ended call is shown for 1100 ms: still there at 1099, gone with its record one
    // millisecond later.
    run(1099);
    ASSERT_TRUE(engine->call);
    EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
    EXPECT_TRUE(hooks->log.contains(QStringLiteral("callEnded c1")));
    run(1);
    EXPECT_FALSE(engine->call);
    EXPECT_FALSE(engine->info);

    activeCall("c2");
    auto second = engine->hangup();
    run(500);
    sig->replies[QStringLiteral("StartCall")] = {joinOf(record("c3", "dm_peer", tolvar::CALL_RINGING, "u_me"))};
    auto third = engine->start(QStringLiteral("dm_peer"), false, false);
    // The old call's clear timer was due 1100 ms after its hang-up, which is 600 ms into the new
    // call. Running 1000 ms passes that point, so a timer that cleared whatever call is present
    // would be caught here.
    run(1000);
    ASSERT_TRUE(engine->call);
    EXPECT_EQ(engine->call->phase, QStringLiteral("outgoing")) << "the old clear timer leaves the new call alone";
}

TEST_F(CallEngineTest, TerminateDeclinesTheRingAtTheServiceOnlyWhenAsked) {
    engine->onEvent(eventOf("ringing", record("c1", "dm_peer", tolvar::CALL_RINGING)));
    auto local = engine->terminate(false);
    run();
    EXPECT_FALSE(engine->incoming);
    EXPECT_EQ(sig->count(QStringLiteral("DeclineCall")), 0);

    engine->onEvent(eventOf("ringing", record("c2", "dm_peer", tolvar::CALL_RINGING)));
    activeCall("c3", false, "dm_other");
    engine->onEvent(eventOf("ringing", record("c4", "dm_peer", tolvar::CALL_RINGING)));
    // Called without an argument, terminate does tell the service: the ring is declined and the
    // running call hung up, both in the same pass.
    auto all = engine->terminate();
    run();
    EXPECT_EQ(sig->count(QStringLiteral("DeclineCall c4")), 1);
    EXPECT_EQ(sig->count(QStringLiteral("HangupCall c3")), 1);
    // Unlike a normal hang-up there is no "ended" phase that lingers for 1100 ms; the call is gone
    // after a run of zero.
    EXPECT_FALSE(engine->call) << "terminate drops the call at once";
}

// ---- Resync -----------------------------------------------------------------------------------

TEST_F(CallEngineTest, AResyncEndsACallTheServiceNoLongerListsAndRingsAListedOne) {
    activeCall("c1");
    // The listing is taken as the full truth. c1 is missing from it, so the running call ends, and
    // c2 is in it with the user still ringing, so it rings as if its event had arrived.
    sig->activeCalls = {record("c2", "dm_other", tolvar::CALL_RINGING)};
    auto task = engine->resync();
    run();
    EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
    ASSERT_TRUE(engine->incoming) << "a one-to-one call rings";
    EXPECT_EQ(engine->incoming->callId, QStringLiteral("c2"));

    // A ring the listing no longer shows ringing the user goes.
    sig->activeCalls = {record("c2", "dm_other", tolvar::CALL_RINGING, "u_peer", false, tolvar::CALL_MEMBER_DECLINED)};
    auto again = engine->resync();
    run();
    EXPECT_FALSE(engine->incoming);

    sig->failures[QStringLiteral("ActiveCalls")] = {RpcError(RpcCode::Unavailable, QStringLiteral("down"))};
    auto failing = engine->resync();
    run();
    EXPECT_TRUE(logLines().contains(QStringLiteral("resync: UNAVAILABLE: down")));
}

// ---- Media recovery ---------------------------------------------------------------------------

TEST_F(CallEngineTest, AMediaDropRetriesOnTheScheduleAndGivesUpAfterThirtySeconds) {
    activeCall("c1");
    ASSERT_EQ(engine->room()->phase(), LkPhase::connected);
    // Ten failures are more than the seven attempts expected. With fewer, a later attempt would
    // get the default reply, succeed, and never reach the point of giving up.
    for (int i = 0; i < 10; ++i)
        sig->replies[QStringLiteral("JoinCall")].append(RpcError(RpcCode::Unavailable, QStringLiteral("down")));
    native()->dropConnection(platform::RtcDisconnectReason::connectionLost);
    QList<qint64> joins;
    const qint64 lostAt = time.nowMs();
    for (int second = 0; second <= 32; ++second) {
        const int before = sig->count(QStringLiteral("JoinCall"));
        // The first pass advances nothing and so catches the attempt made at once. Each later pass
        // is one second, which makes the recorded numbers whole seconds since the drop.
        run(second == 0 ? 0 : 1000);
        if (sig->count(QStringLiteral("JoinCall")) > before) joins.append((time.nowMs() - lostAt) / 1000);
    }
    // The waits between attempts are 1, 2, 4, 8, 8 and 8 seconds: they double and then stay at 8.
    // The attempt at 23 s is still within the thirty seconds; the one at 31 s fails beyond them,
    // and the engine gives up.
    EXPECT_EQ(joins, QList<qint64>({0, 1, 3, 7, 15, 23, 31}));
    EXPECT_TRUE(logLines().contains(QStringLiteral("could not get back in for 0:00:30.000000")));
    EXPECT_EQ(host->toasts, QStringList({QStringLiteral("Соединение потеряно")}));
    // After giving up, the engine still hangs up at the service, so the other side is not left
    // waiting for someone who will not return.
    EXPECT_EQ(sig->count(QStringLiteral("HangupCall c1")), 1);
    EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
}

TEST_F(CallEngineTest, ARejoinRefusedAsGoneEndsTheCall) {
    for (const RpcCode code : {RpcCode::FailedPrecondition, RpcCode::NotFound}) {
        SCOPED_TRACE(static_cast<int>(code));
        engine = make();
        activeCall("c1");
        sounds.clear();
        // Both codes mean the call no longer exists, so the engine ends it on the first answer and
        // does not enter the retry schedule. The run of zero leaves no time for a second attempt.
        sig->replies[QStringLiteral("JoinCall")] = {RpcError(code, QStringLiteral("gone"))};
        native()->dropConnection(platform::RtcDisconnectReason::connectionLost);
        run();
        EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
        EXPECT_EQ(host->toasts, QStringList({QStringLiteral("Звонок завершён")}));
        EXPECT_TRUE(sounds.contains(QStringLiteral("once end.wav")));
    }
}

TEST_F(CallEngineTest, ASuccessfulRejoinResetsTheLossAndRemovalEndsQuietly) {
    activeCall("c1");
    native()->dropConnection(platform::RtcDisconnectReason::connectionLost);
    run();
    EXPECT_EQ(sig->count(QStringLiteral("JoinCall c1")), 1);
    // The rejoin closes the old media room and joins a new one.
    for (int i = 0; i < 200 && (client.rooms.size() < 2 || engine->room()->reconnecting()); ++i) {
        // Replacing the room takes several passes of the real event loop. The condition covers
        // both halves, a second room created and the engine no longer reconnecting, and the loop
        // gives up after 200 rounds of 5 ms.
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(5)));
        run();
    }
    ASSERT_EQ(client.rooms.size(), 2);
    EXPECT_FALSE(engine->room()->reconnecting());
    EXPECT_EQ(engine->room()->phase(), LkPhase::connected);
    EXPECT_EQ(engine->call->phase, QStringLiteral("active"));
    // A later drop starts from the first step again.
    native()->dropConnection(platform::RtcDisconnectReason::connectionLost);
    run();
    // The second drop is answered at once again. Had the earlier loss not been reset, this attempt
    // would have waited for a later step and the count would still be 1 after a run of zero.
    EXPECT_EQ(sig->count(QStringLiteral("JoinCall c1")), 2);

    sounds.clear();
    // Removal from the room is a decision and not a fault, so the engine does not try to get back
    // in. It ends the call with a toast but without the end sound.
    native()->dropConnection(platform::RtcDisconnectReason::participantRemoved);
    run();
    EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
    EXPECT_EQ(host->toasts, QStringList({QStringLiteral("Звонок завершён на этом устройстве")}));
    EXPECT_FALSE(sounds.contains(QStringLiteral("once end.wav")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("removed from the room")));
}

// ---- Clock, mirror, group sounds --------------------------------------------------------------

TEST_F(CallEngineTest, TheClockWaitsForTheAnswerAndNeverGoesBelowZero) {
    startRinging("c1");
    run(5000);
    EXPECT_EQ(engine->clock.value(), 0);
    // Answered now on a server clock 5 s ahead of ours.
    tolvar::CallInfo active = record("c1", "dm_peer", tolvar::CALL_ACTIVE, "u_me");
    // Both server times are 5 s ahead of the virtual clock, so the answer happened just now in
    // local terms. Comparing the raw answer time with the local clock would give -5 s, and after 3
    // s of talk still -2 s, where 3 is expected.
    active.set_server_now_ms(time.nowMs() + 5000);
    active.set_answered_at_ms(time.nowMs() + 5000);
    engine->onEvent(eventOf("answered", active));
    EXPECT_EQ(engine->call->phase, QStringLiteral("active"));
    EXPECT_EQ(engine->clock.value(), 0);
    run(999);
    EXPECT_EQ(engine->clock.value(), 0);
    // Together with the 999 ms before it this makes 3000 ms since the answer, so whole seconds are
    // counted and a begun second does not show.
    run(2001);
    EXPECT_EQ(engine->clock.value(), 3);
    EXPECT_EQ(engine->call->seconds, 3);

    // An answer time ahead of the server's own clock reads as 0, not below.
    active.set_answered_at_ms(active.server_now_ms() + 60'000);
    engine->onEvent(eventOf("updated", active));
    run(1000);
    EXPECT_EQ(engine->clock.value(), 0);
}

TEST_F(CallEngineTest, TheMirrorCopiesTheCallScreenAndNotifiesOnlyOnAChange) {
    activeCall("c1");
    const CallSnapshot snapshot{.chatId = QStringLiteral("dm_peer"),
                                .muted = true,
                                .participants = {{QStringLiteral("u_me#desk"), QStringLiteral("Вы"), false, false},
                                                 {QStringLiteral("u_peer#x"), QStringLiteral("Пётр"), true, true}}};
    // Setting up the call has already sent signals; from here the counter holds only those caused
    // by mirror.
    notifications = 0;
    engine->mirror(snapshot);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(engine->call->muted);
    ASSERT_EQ(engine->call->participants.size(), 2);
    // The entry with the user's own id becomes "me", and the others lose the device part, so
    // "u_peer#x" turns into "u_peer". Code reading the mirrored list must not expect media
    // identities.
    EXPECT_EQ(engine->call->participants[0].id, QStringLiteral("me"));
    EXPECT_EQ(engine->call->participants[1].id, QStringLiteral("u_peer"));
    engine->mirror(snapshot);
    CallSnapshot speaking = snapshot;
    speaking.participants[1].speaking = false;  // speaking is copied but is no part of the signature
    engine->mirror(speaking);
    EXPECT_EQ(notifications, 1);
    CallSnapshot other = snapshot;
    other.chatId = QStringLiteral("dm_other");
    // Muted differs from the stored value on purpose: if the snapshot were copied despite its
    // foreign chat id, the flag would flip to false.
    other.muted = false;
    engine->mirror(other);
    EXPECT_TRUE(engine->call->muted) << "another chat's snapshot changes nothing";
}

TEST_F(CallEngineTest, JoinAndLeaveSoundsPlayOnlyInAnActiveGroupCall) {
    activeCall("g1", true, "g_team");
    // Drops the sounds of ringing and accepting, so the counts below cover just the two arrivals
    // and the one departure.
    sounds.clear();
    native()->addRemote(QStringLiteral("u_a#1"));
    run();
    native()->addRemote(QStringLiteral("u_b#1"));
    run();
    native()->removeRemote(QStringLiteral("u_a#1"));
    run();
    EXPECT_EQ(sounds.count(QStringLiteral("once join.wav")), 2);
    EXPECT_EQ(sounds.count(QStringLiteral("once leave.wav")), 1);
}

// ---- Invites, moderation, pushes and the native screen ---------------------------------------

TEST_F(CallEngineTest, InvitesAndModerationGoToTheServiceAndFailuresToast) {
    // Without a call there is no id to invite to, so the request ends quietly and nothing reaches
    // the service.
    auto none = engine->invite({QStringLiteral("u_x")});
    EXPECT_TRUE(sig->sent.isEmpty()) << "nothing without a call";
    activeCall("c1");
    auto invite = engine->invite({QStringLiteral("u_x"), QStringLiteral("u_y")});
    run();
    // Inviting others turns a one-to-one call into a group call on this side as well, without
    // waiting for an event. Rules that depend on `group`, such as the join sounds, apply from then
    // on.
    EXPECT_TRUE(engine->call->group);
    sig->failures[QStringLiteral("KickParticipant")] = {RpcError(RpcCode::PermissionDenied, QStringLiteral("no"))};
    sig->failures[QStringLiteral("MuteParticipant")] = {RpcError(RpcCode::PermissionDenied, QStringLiteral("no"))};
    // The second argument chooses the action: true removes the participant, false mutes the
    // microphone. Each has its own text when the service refuses.
    auto kick = engine->moderate(QStringLiteral("u_x"), true);
    auto mute = engine->moderate(QStringLiteral("u_y"), false);
    run();
    EXPECT_EQ(sig->sent.mid(1),
              QStringList({QStringLiteral("InviteToCall c1 u_x,u_y"), QStringLiteral("KickParticipant c1 u_x"),
                           QStringLiteral("MuteParticipant c1 u_y")}));
    EXPECT_EQ(host->toasts,
              QStringList({QStringLiteral("Не удалось исключить"), QStringLiteral("Не удалось выключить микрофон")}));
}

TEST_F(CallEngineTest, PushesRingThroughTheEventTableAndEndTheCurrentCall) {
    QMap<QString, QString> push{{QStringLiteral("call_id"), QStringLiteral("c1")},
                                {QStringLiteral("event"), QStringLiteral("ringing")},
                                {QStringLiteral("chat_id"), QStringLiteral("dm_peer")},
                                {QStringLiteral("caller_id"), QStringLiteral("u_peer")},
                                {QStringLiteral("caller_name"), QStringLiteral("Пётр")},
                                {QStringLiteral("mode"), QStringLiteral("video")}};
    // A ringing push also starts a resync, and the resync drops a ring that the service does not
    // list as ringing. The listing must therefore contain c1, or the ring would vanish again in
    // the same run.
    sig->activeCalls = {record("c1", "dm_peer", tolvar::CALL_RINGING)};
    engine->onPush(push);
    run();
    ASSERT_TRUE(engine->incoming);
    EXPECT_EQ(engine->incoming->mode, QStringLiteral("video"));
    EXPECT_EQ(sig->count(QStringLiteral("ActiveCalls")), 1) << "a ringing push resyncs";

    push[QStringLiteral("event")] = QStringLiteral("ended");
    engine->onPush(push);
    // Checked without running the loop, so the end of a ring by push takes effect within the call
    // itself.
    EXPECT_FALSE(engine->incoming);

    activeCall("c2");
    push[QStringLiteral("call_id")] = QStringLiteral("c2");
    push[QStringLiteral("event")] = QStringLiteral("answered");
    engine->onPush(push);
    EXPECT_EQ(engine->call->phase, QStringLiteral("active")) << "only an end acts on the current call";
    push[QStringLiteral("event")] = QStringLiteral("ended");
    engine->onPush(push);
    EXPECT_EQ(engine->call->phase, QStringLiteral("ended"));
    // A push has no end reason here, so ending the current call through one shows no text.
    EXPECT_TRUE(host->toasts.isEmpty());
}

TEST_F(CallEngineTest, TheNativeScreenAcceptsAndDeclinesAndTheVoipTokenIsRegistered) {
    // There was no ring event before this: the engine has to build the call from the three values
    // in the map alone, including the camera choice from "video".
    sig->replies[QStringLiteral("AcceptCall")] = {joinOf(record("c1", "dm_peer", tolvar::CALL_ACTIVE))};
    auto accept = engine->acceptFromNative({{QStringLiteral("call_id"), QStringLiteral("c1")},
                                            {QStringLiteral("chat_id"), QStringLiteral("dm_peer")},
                                            {QStringLiteral("mode"), QStringLiteral("video")}});
    run(300);
    EXPECT_EQ(sig->count(QStringLiteral("AcceptCall c1")), 1);
    ASSERT_TRUE(engine->call);
    EXPECT_EQ(engine->call->chatId, QStringLiteral("dm_peer"));
    EXPECT_TRUE(engine->room()->startVideo);
    EXPECT_FALSE(hooks->log.contains(QStringLiteral("show c1 fg"))) << "a natively accepted call is not presented";

    // The id c7 is unknown to the engine, yet it is declined at the service and remembered, so a
    // ring event that arrives late will not show it.
    auto decline = engine->declineFromNative(QStringLiteral("c7"));
    // Set before the call below, because the coroutine starts running at once. The failed
    // registration ends only in the log.
    sig->failures[QStringLiteral("RegisterVoipToken")] = {RpcError(RpcCode::Unavailable, QStringLiteral("down"))};
    auto token = engine->registerVoipToken(QStringLiteral("tkn"));
    run();
    EXPECT_TRUE(engine->_isDone(QStringLiteral("c7")));
    EXPECT_EQ(sig->count(QStringLiteral("DeclineCall c7")), 1);
    EXPECT_EQ(sig->count(QStringLiteral("RegisterVoipToken tkn ios")), 1);
    // The log masks what follows "token: ", so only the line's start is the engine's.
    const QStringList lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString &line) { return line.startsWith(QStringLiteral("voip token: ")); }));
}

}  // namespace

}  // namespace call_engine_test
