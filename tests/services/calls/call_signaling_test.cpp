// The call service's requests over TLS to the fake backend, the desktop's call platform hooks
// (notifications of rings, the gate, post-frame callbacks) and the system call screen's bridge
// (its ids, the background push and the background decline).

#include "fakes/fake_backend.h"
#include "platform/engine/engine.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/call_signaling.h"
#include "services/native_call_ui.h"
#include "services/rpc_error.h"
#include "state/call_platform.h"
#include "state/media_gate.h"
#include "support/logged_notifications.h"
#include "support/task_outcome.h"
#include "support/virtual_call_time.h"

#include "calls.pb.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace call_signaling_test {

namespace {

using testing_support::VirtualCallTime;

bool waitUntil(const std::function<bool()> &done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// ---- Signalling ---------------------------------------------------------------------------------

TEST(GrpcCallSignaling, EachRequestCarriesItsFieldsTheTokenTheClientIdAndTheLimit) {
    fakes::FakeBackend backend;
    tolvar::CallJoin join;
    join.mutable_call()->set_call_id("c1");
    join.set_url("wss://sfu/rtc");
    backend.onUnscripted([&join](const fakes::FakeCall &call) {
        if (call.path.ends_with("Call") && !call.path.ends_with("HangupCall") && !call.path.ends_with("DeclineCall") &&
            !call.path.ends_with("InviteToCall"))
            return fakes::FakeReply::of(join);
        if (call.path.ends_with("ActiveCalls")) {
            tolvar::ActiveCallsResponse reply;
            reply.add_calls()->set_call_id("a1");
            reply.add_calls()->set_call_id("a2");
            return fakes::FakeReply::of(reply);
        }
        if (call.path.ends_with("Participant")) return fakes::FakeReply::of(tolvar::ModerateResponse());
        return fakes::FakeReply::of(tolvar::CallAck());
    });
    int clientIds = 0;
    GrpcCallSignaling signaling([&backend] { return backend.channel(); },
                                [] { return std::optional<QString>(QStringLiteral("secret")); },
                                [&clientIds] { return QStringLiteral("conn-%1").arg(++clientIds); });

    EXPECT_EQ(awaitTask(signaling.start(QStringLiteral("dm_a"), true)).url(), "wss://sfu/rtc");
    awaitTask(signaling.join(QStringLiteral("c1")));
    awaitTask(signaling.accept(QStringLiteral("c1")));
    awaitTask(signaling.decline(QStringLiteral("c2")));
    awaitTask(signaling.hangup(QStringLiteral("c3")));
    awaitTask(signaling.invite(QStringLiteral("c4"), {QStringLiteral("u1"), QStringLiteral("u2")}));
    awaitTask(signaling.mute(QStringLiteral("c5"), QStringLiteral("u3")));
    awaitTask(signaling.kick(QStringLiteral("c6"), QStringLiteral("u4")));
    const QList<tolvar::CallInfo> active = awaitTask(signaling.active());
    awaitTask(signaling.registerVoipToken(QStringLiteral("tkn"), QStringLiteral("android")));
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[1].call_id(), "a2");

    const std::vector<fakes::FakeCall> calls = backend.calls();
    ASSERT_EQ(calls.size(), 10u);
    const char *paths[] = {"StartCall",    "JoinCall",        "AcceptCall",      "DeclineCall", "HangupCall",
                           "InviteToCall", "MuteParticipant", "KickParticipant", "ActiveCalls", "RegisterVoipToken"};
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(calls[i].path, std::string("/tolvar.CallService/") + paths[i]);
        EXPECT_EQ(calls[i].header("authorization").value_or(""), "Bearer secret");
        ASSERT_TRUE(calls[i].timeout);
        EXPECT_LE(calls[i].timeout->count(), 15100) << "15 s, as the wire's coarser time-out unit rounds it up";
        EXPECT_GT(calls[i].timeout->count(), 10000);
    }
    const auto start = calls[0].requestAs<tolvar::StartCallRequest>();
    EXPECT_EQ(start.chat_id(), "dm_a");
    EXPECT_TRUE(start.video());
    EXPECT_EQ(start.client_id(), "conn-1");
    const auto joinRef = calls[1].requestAs<tolvar::CallRef>();
    EXPECT_EQ(joinRef.call_id(), "c1");
    EXPECT_EQ(joinRef.client_id(), "conn-2") << "the client id is read for every request";
    for (int i : {2, 3, 4})
        EXPECT_EQ(calls[i].requestAs<tolvar::CallRef>().client_id(), "conn-" + std::to_string(i + 1));
    EXPECT_EQ(calls[3].requestAs<tolvar::CallRef>().call_id(), "c2");
    EXPECT_EQ(calls[4].requestAs<tolvar::CallRef>().call_id(), "c3");
    const auto invite = calls[5].requestAs<tolvar::InviteToCallRequest>();
    EXPECT_EQ(invite.call_id(), "c4");
    EXPECT_EQ(std::vector<std::string>(invite.user_ids().begin(), invite.user_ids().end()),
              (std::vector<std::string>{"u1", "u2"}));
    for (const auto &[i, call, user] : {std::tuple{6, "c5", "u3"}, std::tuple{7, "c6", "u4"}}) {
        const auto moderate = calls[i].requestAs<tolvar::ModerateRequest>();
        EXPECT_EQ(moderate.call_id(), call);
        EXPECT_EQ(moderate.user_id(), user);
        EXPECT_FALSE(moderate.has_room());
    }
    const auto voip = calls[9].requestAs<tolvar::VoipTokenRequest>();
    EXPECT_EQ(voip.token(), "tkn");
    EXPECT_EQ(voip.device(), "ios") << "whatever platform is passed";
}

TEST(GrpcCallSignaling, AFailurePassesOnWithItsOwnStatus) {
    fakes::FakeBackend backend;
    backend.fail("/tolvar.CallService/JoinCall", grpc::StatusCode::FAILED_PRECONDITION, "ended");
    GrpcCallSignaling signaling([&backend] { return backend.channel(); }, [] { return std::optional<QString>(); },
                                [] { return QString(); });
    const auto outcome = awaitTask(testing_support::capture(signaling.join(QStringLiteral("c1"))));
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const RpcError &error) {
        EXPECT_EQ(error.code, RpcCode::FailedPrecondition);
    }
    EXPECT_EQ(backend.calls().size(), 1u) << "nothing is retried";
}

// ---- Platform hooks -----------------------------------------------------------------------------

class CallPlatformTest : public ::testing::Test {
protected:
    CallPlatformTest()
        : notifications([this] { return &posts; }) {}

    DefaultCallPlatform make(platform::Engine *engine = nullptr) {
        return DefaultCallPlatform(CallPlatformEnv{.gate = &gate,
                                                   .notifications = &notifications.service,
                                                   .sounds = CallSounds(nullptr),
                                                   .engine = engine,
                                                   .time = &time});
    }

    QStringList posts;
    testing_support::LoggedNotifications notifications;
    MediaGate gate;
    VirtualCallTime time;
};

TEST_F(CallPlatformTest, ARingIsANotificationOnlyWhileTheWindowIsBehind) {
    DefaultCallPlatform platform = make();
    const IncomingRing ring{.callId = QStringLiteral("c1"),
                            .chatId = QStringLiteral("dm_a"),
                            .mode = QStringLiteral("audio"),
                            .callerName = QStringLiteral("Пётр")};
    platform.showIncoming(ring, true);
    EXPECT_TRUE(posts.isEmpty()) << "in the foreground the window's own card shows it";
    const struct {
        QString mode;
        QString callerName;
        QString post;
    } cases[] = {
        {QStringLiteral("audio"), QStringLiteral("Пётр"), QStringLiteral("NotifyService.show:Пётр|Входящий звонок")},
        {QStringLiteral("video"), QStringLiteral("Пётр"),
         QStringLiteral("NotifyService.show:Пётр|Входящий видеозвонок")},
        {QStringLiteral("audio"), QString(), QStringLiteral("NotifyService.show:Входящий звонок|Входящий звонок")},
    };
    for (const auto &item : cases) {
        posts.clear();
        IncomingRing shown = ring;
        shown.mode = item.mode;
        shown.callerName = item.callerName;
        platform.showIncoming(shown, false);
        EXPECT_EQ(posts, QStringList({item.post}));
    }
}

TEST_F(CallPlatformTest, HidingARingForgetsTheChatsStackedNotificationEvenWithoutOne) {
    DefaultCallPlatform platform = make();
    notifications.stack({QStringLiteral("dm_a"), QStringLiteral("dm_b")});
    platform.hideIncoming(IncomingRing{.callId = QStringLiteral("c1"), .chatId = QStringLiteral("dm_a")});
    EXPECT_EQ(notifications.stackedChats(), QStringList({QStringLiteral("dm_b")}));
    platform.hideIncoming(IncomingRing{.callId = QStringLiteral("c2"), .chatId = QStringLiteral("dm_c")});
    EXPECT_EQ(notifications.stackedChats(), QStringList({QStringLiteral("dm_b")}));
}

TEST_F(CallPlatformTest, BeforeMediaHoldsTheGateThenWaits) {
    DefaultCallPlatform platform = make();
    bool done = false;
    auto task = [](DefaultCallPlatform &p, bool &flag) -> QCoro::Task<> {
        co_await p.beforeMedia();
        flag = true;
    }(platform, done);
    EXPECT_TRUE(gate.held());
    time.advance(299);
    EXPECT_FALSE(done);
    time.advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(gate.tick().value(), 1);
    platform.beforeMedia();  // held twice: one tick
    EXPECT_EQ(gate.tick().value(), 1);
}

TEST_F(CallPlatformTest, AfterFrameRunsOnceAfterTheNextFrameOrFromATimer) {
    platform::Engine engine(platform::EngineProject{}, QString(), 0);
    QWidget *view = engine.view();
    engine.setRootView(new QWidget);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(100, 60);
    view->show();
    DefaultCallPlatform framed = make(&engine);
    int runs = 0;
    framed.afterFrame([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(waitUntil([&runs] { return runs > 0; }));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 1);

    DefaultCallPlatform bare = make();
    bool ran = false;
    bare.afterFrame([&ran] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitUntil([&ran] { return ran; }));
}

// ---- The system call screen ---------------------------------------------------------------------

TEST(NativeCallUi, IdsRegroupAsSystemCallIdsAndBack) {
    const struct {
        QString in;
        QString uuid;
    } cases[] = {
        {QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")},
        {QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"),
         QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")},
        {QStringLiteral("0-123456789abcdef0123456789abcde-f"), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("a-b"), QStringLiteral("a-b")},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.in.toStdString());
        EXPECT_EQ(NativeCallUi::uuidOf(item.in), item.uuid);
    }
    EXPECT_EQ(NativeCallUi::callIdOf(QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(NativeCallUi::isShowing(QStringLiteral("0123456789abcdef0123456789abcdef")));
}

class RecordingBridge final : public NativeCallBridge {
public:
    QList<NativeCallParams> shown;
    QStringList ended;
    QList<NativeActiveCall> active;
    bool failList = false;
    void showIncoming(const NativeCallParams &params) override { shown.append(params); }
    void endCall(const QString &id) override { ended.append(id); }
    QCoro::Task<QList<NativeActiveCall>> activeCalls() override {
        if (failList) throw std::runtime_error("no call screen");
        co_return active;
    }
};

TEST(NativeCallUi, ABackgroundPushShowsARingOrEndsTheCallUnlessAcceptedHere) {
    auto bridge = std::make_shared<RecordingBridge>();
    NativeCallUi::setBridge(bridge);
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString uuid = NativeCallUi::uuidOf(id);
    const struct {
        const char *name;
        CallPushData data;
        QList<NativeActiveCall> active;
        bool failList;
        int shown;
        QStringList ended;
    } cases[] = {
        {"no call id", {{"event", "ringing"}}, {}, false, 0, {}},
        {"ringing", {{"call_id", id}, {"event", "ringing"}}, {}, false, 1, {}},
        {"ended", {{"call_id", id}, {"event", "ended"}}, {}, false, 0, {uuid}},
        {"ended, accepted here", {{"call_id", id}, {"event", "ended"}}, {{uuid, true}}, false, 0, {}},
        {"ended, listed not accepted", {{"call_id", id}, {"event", "ended"}}, {{uuid, false}}, false, 0, {uuid}},
        {"ended, the list fails", {{"call_id", id}, {"event", "ended"}}, {{uuid, true}}, true, 0, {uuid}},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        bridge->shown.clear();
        bridge->ended.clear();
        bridge->active = item.active;
        bridge->failList = item.failList;
        QCoro::waitFor(NativeCallUi::handlePush(item.data));
        EXPECT_EQ(bridge->shown.size(), item.shown);
        EXPECT_EQ(bridge->ended, item.ended);
    }
    NativeCallUi::setBridge(nullptr);
}

TEST(NativeCallUi, TheRingParametersFollowTheCallsKind) {
    const struct {
        const char *name;
        CallPushData data;
        QString callerName;
        QString handle;
        int type;
        std::optional<QString> avatar;
    } cases[] = {
        {"one-to-one video",
         {{"caller_name", "Пётр"}, {"chat_name", "Команда"}, {"mode", "video"}, {"avatar_url", "https://a/p.png"}},
         "Пётр",
         "Видеозвонок",
         1,
         QStringLiteral("https://a/p.png")},
        {"group audio",
         {{"caller_name", "Пётр"}, {"chat_name", "Команда"}, {"group", "true"}},
         "Команда",
         "Аудиозвонок",
         0,
         std::nullopt},
        {"no title, local avatar",
         {{"avatar_url", "file:///a.png"}},
         "Входящий звонок",
         "Аудиозвонок",
         0,
         std::nullopt},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const NativeCallParams p = NativeCallUi::_params(QStringLiteral("c1"), item.data);
        EXPECT_EQ(p.id, QStringLiteral("c1"));
        EXPECT_EQ(p.callerName, item.callerName);
        EXPECT_EQ(p.appName, QStringLiteral("Hadrel"));
        EXPECT_EQ(p.handle, item.handle);
        EXPECT_EQ(p.type, item.type);
        EXPECT_EQ(p.avatar, item.avatar);
        EXPECT_EQ(p.durationMs, 45000);
        EXPECT_EQ(p.missedSubtitle, QStringLiteral("Пропущенный звонок"));
        EXPECT_EQ(p.extra.value(QStringLiteral("mode")), item.type ? QStringLiteral("video") : QStringLiteral("audio"));
    }
}

TEST(NativeCallUi, ABackgroundDeclineSendsOnlyTheCallIdWithTheStoredToken) {
    fakes::FakeBackend backend;
    backend.reply("/tolvar.CallService/DeclineCall", tolvar::CallAck());
    platform::MemorySecureStore secure;
    platform::PreferencesStore prefs{QString()};
    auto tokens = std::make_shared<AuthTokenStore>(SecretStore(secure, prefs, QStringLiteral("tolvar_token")));
    NativeCallEventEnv env{tokens, backend.channel()};
    QCoro::waitFor(nativeCallBackgroundEvent({QStringLiteral("decline"), QStringLiteral("0123-45")}, env));
    EXPECT_TRUE(backend.calls().empty()) << "no stored token, no request";
    QCoro::waitFor(tokens->save(QStringLiteral("stored")));
    QCoro::waitFor(nativeCallBackgroundEvent({QStringLiteral("accept"), QStringLiteral("0123-45")}, env));
    QCoro::waitFor(nativeCallBackgroundEvent({QStringLiteral("decline"), QStringLiteral("0123-45")}, env));
    const std::vector<fakes::FakeCall> calls = backend.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/tolvar.CallService/DeclineCall");
    EXPECT_EQ(calls[0].header("authorization").value_or(""), "Bearer stored");
    const auto ref = calls[0].requestAs<tolvar::CallRef>();
    EXPECT_EQ(ref.call_id(), "012345");
    EXPECT_FALSE(ref.has_client_id());
    EXPECT_FALSE(calls[0].timeout) << "default call options";
}

}  // namespace

}  // namespace call_signaling_test
