// The window state's calls: the refusals and the group decision in front of the engine, the
// incoming ring's accept and decline, the overlay flags and their reset when a call ends, the
// share picker, and a sub-window's engine leaving the main window's ring alone.

#include "models/chat.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/wake_lock/wake_lock.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "support/scripted_call_signaling.h"
#include "support/toast_log.h"
#include "support/virtual_call_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace calls_glue_test {

namespace {

using testing_support::ScriptedCallSignaling;

// The group flag is derived from the kind, so the two can't disagree: "group" sets it, while an
// empty or any other kind leaves it false. The id doubles as the name.
Chat row(const QString &id, const QString &kind = {}) {
    Chat chat;
    chat.id = id;
    chat.name = id;
    chat.kind = kind;
    chat.group = kind == QLatin1String("group");
    return chat;
}

// Builds a call from somebody else in which this user is still a ringing member, the shape that
// raises the incoming ring in the tests below.
tolvar::CallEvent ringing(const char *id, const char *chat) {
    tolvar::CallEvent event;
    event.set_kind("ringing");
    tolvar::CallInfo *info = event.mutable_call();
    info->set_call_id(id);
    info->set_chat_id(chat);
    info->set_caller_id("u_peer");
    info->set_state(tolvar::CALL_RINGING);
    tolvar::CallMember *me = info->add_members();
    me->set_user_id("u_me");
    me->set_state(tolvar::CALL_MEMBER_RINGING);
    return event;
}

// mutable_call() creates the nested message on first use and returns the same one afterwards, so
// the three setters fill one call. The default state is a call still ringing; tests pass
// CALL_ACTIVE for one already under way.
tolvar::CallJoin joined(const char *id, const char *chat, tolvar::CallState state = tolvar::CALL_RINGING) {
    tolvar::CallJoin join;
    join.mutable_call()->set_call_id(id);
    join.mutable_call()->set_chat_id(chat);
    join.mutable_call()->set_state(state);
    join.set_configured(true);
    join.set_identity("u_me#desk");
    return join;
}

/// One window's state with a scripted call service and virtual time.
struct Window {
    // The state is handed the addresses of this object's own members, and the factory captures
    // this, so a Window must stay where it was built. The time passed in must outlive it.
    explicit Window(testing_support::VirtualCallTime &time) {
        AppStateEnv env;
        env.callTime = &time;
        env.rtcClient = &client;
        env.wakeLock = &lock;
        env.callSignaling = [this](AppState &) {
            auto scripted = std::make_unique<ScriptedCallSignaling>();
            // The state takes ownership of the service. This plain pointer only lets tests script
            // replies and read requests, and must not be used once the state has freed it.
            calls = scripted.get();
            return scripted;
        };
        state = std::make_unique<AppState>(env);
        AuthUser me;
        me.id = QStringLiteral("u_me");
        state->auth().user = me;
        state->chats = {row(QStringLiteral("dm_peer")), row(QStringLiteral("g_team"), QStringLiteral("group"))};
    }
    ~Window() {
        // A test may dispose the state itself, as the sub-window test does, so the flag prevents a
        // second dispose.
        if (!state->disposed) state->dispose();
    }
    platform::FakeRtcClient client;
    platform::FakeWakeLock lock;
    ScriptedCallSignaling *calls = nullptr;
    // Declared last so that it is destroyed first, while the client and the lock it was given
    // still exist.
    std::unique_ptr<AppState> state;
};

class CallsGlueTest : public ::testing::Test {
protected:
    CallsGlueTest()
        : window(time),
          s(*window.state),
          toasts(s) {}

    // Nothing here waits on a real clock. Tests call this before checking outcomes: with 0 after a
    // decline or hang-up, with 300 after starting or accepting a call.
    void run(qint64 ms = 0) { time.advance(ms); }

    // Members are built in declaration order, and each needs the one before: the window takes the
    // time, s refers into the window, and the toast log takes s.
    testing_support::VirtualCallTime time;
    Window window;
    AppState &s;
    testing_support::ToastLog toasts;
};

TEST_F(CallsGlueTest, ChatsThatTakeNoCallsSayWhyAndStartNothing) {
    Chat saved = row(QStringLiteral("saved"));
    saved.saved = true;
    Chat off = row(QStringLiteral("g_off"), QStringLiteral("group"));
    off.callsDisabled = true;
    // Replaces the window's default chats, so each refusal has its own row: four follow from the
    // saved flag or the kind, the last from callsDisabled on an otherwise ordinary group.
    s.chats = {saved, row(QStringLiteral("c_news"), QStringLiteral("channel")),
               row(QStringLiteral("gt"), QStringLiteral("guild_text")),
               row(QStringLiteral("gn"), QStringLiteral("guild_news")), off};
    const struct {
        QString chatId;
        QString toast;
    } cases[] = {
        {QStringLiteral("saved"), QStringLiteral("Нельзя позвонить в Избранное")},
        {QStringLiteral("c_news"), QStringLiteral("В канале нет звонков")},
        {QStringLiteral("gt"), QStringLiteral("Звонки только в голосовых каналах")},
        {QStringLiteral("gn"), QStringLiteral("Звонки только в голосовых каналах")},
        {QStringLiteral("g_off"), QStringLiteral("Звонки отключены в этой группе")},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.chatId.toStdString());
        // Cleared on each pass, so comparing with a one-item list below demands exactly one toast
        // for this chat, with none left over from the previous one.
        toasts.clear();
        s.startCall(item.chatId, false);
        run(300);
        EXPECT_EQ(toasts.texts(), QStringList({item.toast}));
    }
    // Checked once after the loop, this covers all five attempts: no request was sent for any of
    // them.
    EXPECT_TRUE(window.calls->sent.isEmpty());
    EXPECT_FALSE(s.call());
}

TEST_F(CallsGlueTest, TheGroupFlagComesFromTheChatAndAnUnknownIdCallsOneToOne) {
    // Set beforehand as a leftover from an earlier call; otherwise the check for full size below
    // would pass without any reset.
    s.viewer.callOverlayMinimized = true;
    window.calls->replies[QStringLiteral("StartCall")] = {joined("c1", "dm_nowhere")};
    // This id is in no chat row, so there is no group flag to read and the call falls back to
    // one-to-one. The true argument shows up as "video" in the request.
    s.startCall(QStringLiteral("dm_nowhere"), true);
    run(300);
    EXPECT_EQ(window.calls->sent, QStringList({QStringLiteral("StartCall dm_nowhere video")}));
    ASSERT_TRUE(s.call());
    EXPECT_FALSE(s.call()->group);
    EXPECT_FALSE(s.viewer.callOverlayMinimized) << "a call opens full size";
    EXPECT_TRUE(s.callInProgress(QStringLiteral("dm_nowhere")));
    EXPECT_NE(s.callRoom(), nullptr);

    window.calls->replies[QStringLiteral("StartCall")] = {joined("c2", "g_team", tolvar::CALL_ACTIVE)};
    // startVoiceCall takes no id, so the open chat supplies the target. Its row has the group
    // kind, which is where the group flag checked below comes from.
    s.openChat.activeChatId = QStringLiteral("g_team");
    s.startVoiceCall();
    run(300);
    ASSERT_TRUE(s.call());
    EXPECT_TRUE(s.call()->group);
    EXPECT_TRUE(s.call()->lobby);
    // The first call was never ended by the test, so this shows that starting the second one took
    // its place.
    EXPECT_FALSE(s.callInProgress(QStringLiteral("dm_nowhere")));
}

TEST_F(CallsGlueTest, TheRingIsAnsweredOrDeclinedOnlyForItsOwnIds) {
    EXPECT_FALSE(s.showIncomingOverlay());
    s.onCallEvent(ringing("k1", "dm_peer"));
    ASSERT_TRUE(s.incomingRing());
    EXPECT_TRUE(s.showIncomingOverlay());
    // Neither value fits the ring, which is call k1 in chat dm_peer: the first is another chat's
    // id, the second another call's.
    for (const QString &other : {QStringLiteral("dm_other"), QStringLiteral("k2")}) {
        s.declineIncoming(other);
        run();
        EXPECT_TRUE(s.incomingRing()) << other.toStdString();
    }
    // Declining by chat id is enough to match, yet the request must name the call: dm_peer goes in
    // and "DeclineCall k1" goes out. The full list also proves that the two mismatches sent
    // nothing.
    s.declineIncoming(QStringLiteral("dm_peer"));
    run();
    EXPECT_FALSE(s.incomingRing());
    EXPECT_FALSE(s.showIncomingOverlay());
    EXPECT_EQ(window.calls->sent, QStringList({QStringLiteral("DeclineCall k1")}));

    s.onCallEvent(ringing("k3", "dm_peer"));
    // Minimised before the accept, so the check below shows that accepting restores the full size,
    // just as starting a call does.
    s.viewer.callOverlayMinimized = true;
    window.calls->replies[QStringLiteral("AcceptCall")] = {joined("k3", "dm_peer", tolvar::CALL_ACTIVE)};
    s.acceptIncoming(true);
    run(300);
    EXPECT_FALSE(s.viewer.callOverlayMinimized);
    // Only the last request is compared, because the decline of k1 is still in the list.
    EXPECT_EQ(window.calls->sent.last(), QStringLiteral("AcceptCall k3"));
    ASSERT_TRUE(s.call());
    EXPECT_EQ(s.call()->phase, QStringLiteral("active"));
}

TEST_F(CallsGlueTest, OverlayFlagsFollowTheCallAndResetWhenItEnds) {
    int changes = 0;
    QObject::connect(&s, &AppState::changed, [&changes] { ++changes; });
    s.focusCall();
    EXPECT_EQ(changes, 0) << "nothing without a call";

    window.calls->replies[QStringLiteral("StartCall")] = {joined("c1", "dm_peer")};
    s.startCall(QStringLiteral("dm_peer"), false);
    // Called before any virtual time has passed since startCall, so the call has no media room and
    // the picker is refused with a toast. After the 300 ms below, the same call opens it.
    s.openSharePicker();
    EXPECT_FALSE(s.viewer.sharePickerOpen) << "no media room yet";
    EXPECT_TRUE(toasts.contains(QStringLiteral("Дождитесь соединения")));
    run(300);
    s.openSharePicker();
    EXPECT_TRUE(s.viewer.sharePickerOpen) << "the call's room is the one in use";

    s.minimizeCallOverlay();
    s.openCallInvite();
    EXPECT_TRUE(s.viewer.callOverlayMinimized);
    EXPECT_TRUE(s.mediaSend.callInviteOpen);
    s.focusCall();
    EXPECT_FALSE(s.viewer.callOverlayMinimized);
    // focusCall has just restored the overlay, so it is minimised again; otherwise the reset by
    // endCall would have nothing to undo.
    s.minimizeCallOverlay();
    s.endCall();
    run();
    EXPECT_FALSE(s.viewer.callOverlayMinimized);
    EXPECT_FALSE(s.mediaSend.callInviteOpen);
    EXPECT_FALSE(s.viewer.sharePickerOpen);
    // Counts the request instead of looking for it, so a second hang-up for the same call would
    // fail too.
    EXPECT_EQ(window.calls->count(QStringLiteral("HangupCall c1")), 1);

    window.calls->replies[QStringLiteral("StartCall")] = {joined("c2", "dm_peer")};
    s.startCall(QStringLiteral("dm_peer"), false);
    run(300);
    EXPECT_FALSE(s.viewer.callOverlayMinimized) << "the next call opens full size";
}

TEST_F(CallsGlueTest, TheCallAdminIsTheCachedOwnerOrAdmin) {
    for (const auto &[role, admin] : {std::pair{"owner", true}, std::pair{"admin", true}, std::pair{"member", false}}) {
        // Each pass overwrites the role in the same cached entry, so the answer has to follow the
        // current value. No request is scripted, as the cache alone decides.
        s.admin.adminStates[QStringLiteral("g_team")].myRole = QString::fromLatin1(role);
        EXPECT_EQ(s.amCallAdmin(QStringLiteral("g_team")), admin) << role;
    }
    // No role was cached for this group, and a missing entry must count as not being an admin.
    EXPECT_FALSE(s.amCallAdmin(QStringLiteral("g_unknown")));
}

TEST_F(CallsGlueTest, ClosingASubWindowLeavesTheMainWindowsRingAndSignOutDeclinesIt) {
    // Shares the fixture's virtual time but has its own state and call service, so each window's
    // requests are seen apart.
    Window sub(time);
    // Set before the ring arrives and before dispose, which must tell by it that the ring is not
    // this window's to decline.
    sub.state->subWindow = true;
    s.onCallEvent(ringing("k1", "dm_peer"));
    sub.state->onCallEvent(ringing("k1", "dm_peer"));
    // Makes sure the sub-window really is ringing, as otherwise its silence on dispose would prove
    // nothing.
    ASSERT_TRUE(sub.state->incomingRing());
    sub.state->dispose();
    run();
    EXPECT_TRUE(sub.calls->sent.isEmpty()) << "the sub-window declines nothing at the service";
    ASSERT_TRUE(s.incomingRing()) << "the main window still rings";

    // The task is held rather than awaited, and run() moves the work along. The main window still
    // rings here, so signing out has a call to decline, and the list below allows just that one
    // request.
    auto signOut = s.clearSession();
    run();
    EXPECT_EQ(window.calls->sent, QStringList({QStringLiteral("DeclineCall k1")}));
    EXPECT_FALSE(s.incomingRing());
}

}  // namespace

}  // namespace calls_glue_test
