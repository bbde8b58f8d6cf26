// The views around a call: the lobby's preview box and its camera preview that never outlives a
// toggle or a join, the invite picker's selection and actions, and the incoming-call card.

#include "features/calls/calls.h"
#include "features/calls/lobby/call_invite_picker.h"
#include "features/calls/lobby/call_lobby.h"
#include "features/calls/lobby/incoming_call_overlay.h"
#include "platform/camera/media_wait.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/wake_lock/wake_lock.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/app_state_env.h"
#include "state/call_engine.h"
#include "support/scripted_call_signaling.h"
#include "tests/support/ui_test.h"

#include <QTest>

#include <gtest/gtest.h>

namespace call_lobby_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// A media client whose camera previews can be held while being made, counting what it made and
// what it was asked to stop.
class PreviewClient : public platform::FakeRtcClient {
public:
    QCoro::Task<std::shared_ptr<platform::RtcVideoTrack>> createLocalCameraTrack(
        platform::RtcCameraCaptureOptions options) override {
        // Counted before the wait, so a request that is still held already shows in created.
        ++created;
        if (hold) {
            // The coroutine keeps its own copy of the gate, so it can go on waiting even if the
            // test empties hold meanwhile. Settling through hold still wakes the copy.
            const platform::SettleOnce gate = *hold;
            co_await gate.wait();
        }
        co_return co_await FakeRtcClient::createLocalCameraTrack(options);
    }
    QCoro::Task<> disposeLocalTrack(std::shared_ptr<platform::RtcVideoTrack> track) override {
        // A null track is not counted, so disposed stands for tracks that were really handed back.
        if (track) ++disposed;
        co_return;
    }
    // Empty means a track is made at once. A test fills it before switching the camera on and
    // later calls its settler to let the track arrive late.
    std::optional<platform::SettleOnce> hold;
    int created = 0;
    int disposed = 0;
};

class CallLobbyTest : public ::testing::Test {
protected:
    // The client is set for the whole process, so the lobby must be made after this and be gone
    // before the instance is cleared.
    void SetUp() override { platform::RtcClient::setInstance(&client); }
    void TearDown() override {
        lobby.reset();
        // Destroying the lobby can leave a track to be stopped by queued work; it runs here while
        // the client is still installed.
        pump();
        platform::RtcClient::setInstance(nullptr);
    }
    // Calling this again replaces the lobby. The new one is built first and the old one is
    // destroyed on assignment. An empty error stands for no error.
    void make(QString error = {}) {
        lobby = std::make_unique<CallLobby>(
            QStringLiteral("Команда"), std::move(error),
            [this](bool mic, bool cam) {
                // Stays empty until the join callback runs, so a test can tell "not joined" from
                // "joined with both off".
                joined = std::pair{mic, cam};
            },
            [this] { ++cancels; });
        lobby->resize(900, 700);
        lobby->show();
    }
    // The tests rely on the order microphone, camera, cancel. The list is asked for again after
    // each click, so no pointer to an earlier button is kept.
    QList<QWidget *> buttons() const { return lobby->findChildren<QWidget *>(QStringLiteral("CallPillButton")); }
    void click(QWidget *w) {
        QTest::mouseClick(w, Qt::LeftButton);
        pump();
    }

    PreviewClient client;
    std::unique_ptr<CallLobby> lobby;
    std::optional<std::pair<bool, bool>> joined;
    int cancels = 0;
};

TEST(CallLobbyBox, PreviewSizes) {
    // The width is the window's less 48, at most 420: 400 gives 352 and 1200 gives 420. The height
    // follows the ratio, is held to 0.42 of the window and then raised to a lower bound, 140 for
    // wide and 160 for tall. For 300 x 300 that is 448, then 126, then 160.
    const std::pair<QSizeF, QSizeF> cases[] = {
        {{400, 900}, {352, 378}},      // 16:9 tall, held to 0.42 of the height
        {{1200, 800}, {420, 236.25}},  // 9:16 wide
        {{1200, 300}, {420, 140}},     // the wide lower bound wins over 0.42 x 300
        {{300, 300}, {252, 160}},      // the tall lower bound wins
    };
    for (const auto &[window, box] : cases) {
        const QSizeF got = CallLobby::previewSize(window);
        EXPECT_NEAR(got.width(), box.width(), 1e-9) << window.width() << "x" << window.height();
        EXPECT_NEAR(got.height(), box.height(), 1e-9) << window.width() << "x" << window.height();
    }
}

TEST_F(CallLobbyTest, ButtonsShowTheChoicesAndTheErrorLineOnlyWhenThereIsOne) {
    make();
    // isHidden() asks whether the widget itself was hidden, so the answer does not depend on
    // whether the window is on screen.
    EXPECT_TRUE(lobby->findChild<QWidget *>(QStringLiteral("CallLobbyError"))->isHidden());
    ASSERT_EQ(buttons().size(), 3);
    EXPECT_EQ(buttons()[0]->property("kind").toString(), "CallBtnKind.normal") << "microphone on";
    EXPECT_EQ(buttons()[1]->property("kind").toString(), "CallBtnKind.normal") << "camera off";
    EXPECT_EQ(buttons()[2]->property("kind").toString(), "CallBtnKind.danger");
    EXPECT_EQ(lobby->previewText(), QStringLiteral("Камера выключена"));
    click(buttons()[0]);
    EXPECT_FALSE(lobby->micOn());
    // The kinds mark a change from the starting choice: a muted microphone becomes "off" and a
    // running camera "on", while the untouched state of both is "normal".
    EXPECT_EQ(buttons()[0]->property("kind").toString(), "CallBtnKind.off");
    click(buttons()[1]);
    EXPECT_EQ(buttons()[1]->property("kind").toString(), "CallBtnKind.on");
    // The track is made asynchronously, so the preview comes some time after the button has
    // changed.
    EXPECT_TRUE(waitUntil([&] { return lobby->hasPreview(); }));
    EXPECT_EQ(lobby->previewText(), QString());
    click(buttons()[2]);
    EXPECT_EQ(cancels, 1);

    make(QStringLiteral("Не удалось подключиться"));
    EXPECT_FALSE(lobby->findChild<QWidget *>(QStringLiteral("CallLobbyError"))->isHidden());
}

TEST_F(CallLobbyTest, ACameraSwitchedOnAndOffQuicklyLeavesNoPreview) {
    make();
    // From here the client starts a track but does not deliver it, which keeps the lobby in its
    // waiting state.
    client.hold.emplace();
    click(buttons()[1]);
    EXPECT_EQ(lobby->previewText(), QStringLiteral("Камера…"));
    click(buttons()[1]);
    // The text has to change at once, although the request for the track is still running.
    EXPECT_EQ(lobby->previewText(), QStringLiteral("Камера выключена"));
    // The track arrives now, with the camera already off. The lobby has to give it back to the
    // client and not show it.
    client.hold->settler()();
    // Comparing with exactly one created track rules out a second request, and keeps 0 == 0 from
    // passing.
    EXPECT_TRUE(waitUntil([&] { return client.disposed == client.created && client.created == 1; }));
    EXPECT_FALSE(lobby->hasPreview());
    EXPECT_EQ(lobby->previewText(), QStringLiteral("Камера выключена"));
}

TEST_F(CallLobbyTest, JoiningWhileThePreviewIsMadeDropsTheLateTrack) {
    make();
    client.hold.emplace();
    click(buttons()[1]);
    click(lobby->findChild<QWidget *>(QStringLiteral("CallLobbyJoin")));
    ASSERT_TRUE(joined);
    // The join reports the camera as chosen even though its track has not arrived.
    EXPECT_EQ(*joined, std::pair(true, true));
    client.hold->settler()();
    EXPECT_TRUE(waitUntil([&] { return client.disposed == 1; }));
    EXPECT_FALSE(lobby->hasPreview());

    // A preview that is shown is stopped when the lobby goes.
    client.hold.reset();
    make();
    click(buttons()[1]);
    ASSERT_TRUE(waitUntil([&] { return lobby->hasPreview(); }));
    lobby.reset();
    // The counter runs on from the first half, so two means one more track stopped. Stopping is
    // asynchronous and ends after the lobby is gone, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return client.disposed == 2; }));
}

TEST(IncomingCallCard, TextsAndActions) {
    IncomingRing bare;
    // Both texts are emptied so that the fallbacks show: a question mark for the badge and the
    // general call text for the title.
    bare.initials.clear();
    bare.callerName.clear();
    QStringList done;
    IncomingCallOverlay card(
        bare, QColor(0x7C, 0x5C, 0xFF), [&] { done << "accept"; }, [&] { done << "decline"; },
        [&] { done << "video"; });
    EXPECT_EQ(IncomingCallOverlay::badgeText(bare), QStringLiteral("?"));
    EXPECT_EQ(card.title(), QStringLiteral("Входящий звонок"));
    EXPECT_EQ(card.subtitle(), QStringLiteral("Входящий звонок"));

    IncomingRing video;
    video.mode = QStringLiteral("video");
    video.callerName = QStringLiteral("мира");
    IncomingCallOverlay videoCard(video, Qt::blue, {}, {}, {});
    EXPECT_EQ(videoCard.title(), QStringLiteral("мира"));
    EXPECT_EQ(videoCard.subtitle(), QStringLiteral("Входящий видеозвонок"));
    // Without initials the badge is the first letter of the name in upper case; initials, once
    // given, win over it.
    EXPECT_EQ(IncomingCallOverlay::badgeText(video), QStringLiteral("М"));
    video.initials = QStringLiteral("МК");
    EXPECT_EQ(IncomingCallOverlay::badgeText(video), QStringLiteral("МК"));

    card.resize(600, 400);  // as the phone shell places it, over its whole area
    card.show();
    // The mask decides where a widget takes the mouse. The overlay is 600 x 400, but just the
    // strip with the card may belong to it.
    EXPECT_TRUE(card.mask().contains(QPoint(300, 40))) << "the card takes the pointer";
    EXPECT_FALSE(card.mask().contains(QPoint(300, 200))) << "below the card the pointer reaches the views under it";
    const QList<QWidget *> buttons = card.findChildren<QWidget *>(QStringLiteral("IncomingCallButton"));
    ASSERT_EQ(buttons.size(), 3);
    for (QWidget *b : buttons) {
        EXPECT_FALSE(b->accessibleName().isEmpty());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Three buttons are there although this ring does not ask for video, and clicking them in
    // child order gives this sequence.
    EXPECT_EQ(done, (QStringList{"decline", "video", "accept"}));
}

// A window state whose call engine speaks to a scripted call service over a fake media layer.
struct ScriptedCallsState {
    // The environment is filled before the state is built, and holds pointers to this object's
    // client and lock. Then the user is set and the engine asked for, so a test finds a signed-in
    // state with its scripted service in place.
    explicit ScriptedCallsState(QWidget *parent) {
        AppStateEnv env;
        env.rtcClient = &client;
        env.wakeLock = &lock;
        env.callSignaling = [this](AppState &) {
            auto scripted = std::make_unique<testing_support::ScriptedCallSignaling>();
            // A borrowed pointer: the state gets ownership of the service with the return, so
            // calls may be used no longer than the state lives.
            calls = scripted.get();
            return scripted;
        };
        state = new AppState(env, parent);
        AuthUser me;
        me.id = QStringLiteral("u_demo");
        state->auth().user = me;
        // Asking for the engine here makes the factory run, which fills in calls before any test
        // reads it.
        state->calls();
    }
    // Ends the state's work while the client and lock still exist. The object itself belongs to
    // the parent widget and is deleted with it.
    ~ScriptedCallsState() { state->dispose(); }
    platform::FakeRtcClient client;
    platform::FakeWakeLock lock;
    testing_support::ScriptedCallSignaling *calls = nullptr;
    AppState *state = nullptr;
};

TEST(IncomingCallCard, TheShellsCardAnswersThroughTheState) {
    QWidget window;
    // Decline, video, accept: the card's buttons from left to right.
    const char *expected[] = {"DeclineCall c1", "AcceptCall c1", "AcceptCall c1"};
    for (int i = 0; i < 3; ++i) {
        // A new state for each button, because one answer settles the ring.
        ScriptedCallsState s(&window);
        ASSERT_NE(s.calls, nullptr);
        IncomingRing ring;
        ring.callId = QStringLiteral("c1");
        ring.chatId = QStringLiteral("dm_u_demo_u_mira");
        ring.callerName = QStringLiteral("Мира");
        // The ring is put in place directly, without a message from the service, so sent holds
        // nothing but the answer.
        s.state->calls().incoming = ring;
        QWidget *card = makeIncomingCallOverlay(*s.state, &window);
        card->show();
        QTest::mouseClick(card->findChildren<QWidget *>(QStringLiteral("IncomingCallButton"))[i], Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !s.calls->sent.isEmpty(); })) << i;
        // value(0) gives an empty string when the list is empty, where an index would be out of
        // range.
        EXPECT_EQ(s.calls->sent.value(0), QLatin1String(expected[i]));
        // Deleted while s still exists, since the card works on that state; s goes at the end of
        // this round.
        delete card;
    }
}

// The picker over a state in a call of the chat with Мира, with two other direct chats.
class CallInvitePickerTest : public ::testing::Test {
protected:
    CallInvitePickerTest()
        : scripted(&window),
          state(scripted.state) {
        // The peer's id doubles as the chat's name, and it is also what an invitation names in the
        // sent line.
        for (const auto &[id, peer] : {std::pair{"dm_u_demo_u_mira", "u_mira"}, std::pair{"dm_u_demo_u_lev", "u_lev"},
                                       std::pair{"dm_u_demo_u_vera", "u_vera"}}) {
            Chat c;
            c.id = QLatin1String(id);
            c.name = QLatin1String(peer);
            c.peerId = QLatin1String(peer);
            state->chats.append(c);
        }
        window.resize(900, 700);
    }
    // Sets up an active call in the chat with u_mira and opens the invite flag. The participants
    // given here are left out of the picker, so they decide how many rows it has.
    void callWith(QStringList inCall) {
        auto call = std::make_shared<CallState>();
        call->chatId = QStringLiteral("dm_u_demo_u_mira");
        call->phase = QStringLiteral("active");
        for (const QString &id : inCall) call->participants.append({id});
        state->calls().call = call;
        tolvar::CallInfo info;
        // The invitation takes its call id from this info; it is the "c1" in the expected lines.
        info.set_call_id("c1");
        state->calls().info = info;
        state->openCallInvite();
    }
    // The service may record other requests too, so just the invitations are picked out.
    QStringList invited() const {
        QStringList lines;
        for (const QString &line : scripted.calls->sent)
            if (line.startsWith(QLatin1String("InviteToCall"))) lines << line;
        return lines;
    }
    CallInvitePicker &open() {
        // The window owns the picker. A test that opens several deletes each one itself, so that
        // they do not pile up over each other.
        picker = new CallInvitePicker(*state, &window);
        picker->setGeometry(window.rect());
        window.show();
        pump();
        return *picker;
    }
    QList<QWidget *> rows() const { return picker->findChildren<QWidget *>(QStringLiteral("CallInviteRow")); }
    void click(QWidget *w) {
        QTest::mouseClick(w, Qt::LeftButton);
        pump();
    }

    // Must come before scripted, which takes it as parent. On the way down scripted is then
    // destroyed first and disposes the state before the window deletes it.
    QWidget window;
    ScriptedCallsState scripted;
    AppState *state;
    CallInvitePicker *picker = nullptr;
};

TEST_F(CallInvitePickerTest, WithNobodyLeftOnlyTheEmptyTextShowsAndAddDoesNothing) {
    // The fourth person, u_mira, needs no entry: the call is in her chat, so she is not offered
    // either.
    callWith({"u_demo", "u_lev", "u_vera"});
    CallInvitePicker &p = open();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(p.findChild<QWidget *>(QStringLiteral("CallInviteEmpty"))->isVisible());
    QWidget *add = p.findChild<QWidget *>(QStringLiteral("CallInviteAdd"));
    EXPECT_DOUBLE_EQ(add->property("opacity").toDouble(), 0.45);
    EXPECT_EQ(p.addLabel(), QStringLiteral("Добавить"));
    click(add);
    // Add does nothing at all with no picks: the picker stays open and no request is sent.
    EXPECT_TRUE(state->mediaSend.callInviteOpen);
    EXPECT_TRUE(invited().isEmpty());
}

TEST_F(CallInvitePickerTest, PicksCountAndAddInvitesThePickedChats) {
    callWith({"u_demo"});
    CallInvitePicker &p = open();
    // Three chats give two rows, as the one the call belongs to is left out.
    ASSERT_EQ(rows().size(), 2);
    click(rows()[0]);
    click(rows()[1]);
    EXPECT_EQ(p.addLabel(), QStringLiteral("Добавить (2)"));
    click(rows()[0]);
    EXPECT_EQ(p.addLabel(), QStringLiteral("Добавить (1)"));
    // The first row is picked again after the second, yet the line expected below has it first:
    // the order follows the rows, not the clicks.
    click(rows()[0]);
    click(p.findChild<QWidget *>(QStringLiteral("CallInviteAdd")));
    pump();
    // The picker closes without waiting for the service; the request is looked for afterwards.
    EXPECT_FALSE(state->mediaSend.callInviteOpen);
    ASSERT_TRUE(waitUntil([&] { return !invited().isEmpty(); }));
    // Both people go out in one request, joined by a comma.
    EXPECT_EQ(invited(), QStringList{"InviteToCall c1 u_lev,u_vera"});
}

TEST_F(CallInvitePickerTest, TheScrimAndCancelClose) {
    for (const char *how : {"scrim", "cancel", "cross"}) {
        SCOPED_TRACE(how);
        callWith({"u_demo"});
        CallInvitePicker &p = open();
        ASSERT_TRUE(state->mediaSend.callInviteOpen);
        // The point 5, 5 lies outside the centred panel, so the click falls on the scrim.
        if (QLatin1String(how) == QLatin1String("scrim")) QTest::mouseClick(&p, Qt::LeftButton, {}, {5, 5});
        else
            click(p.findChild<QWidget *>(QLatin1String(how) == QLatin1String("cancel") ? "CallInviteCancel"
                                                                                       : "CallInviteClose"));
        EXPECT_FALSE(state->mediaSend.callInviteOpen);
        // A tap inside the panel does not reach the scrim.
        state->openCallInvite();
        // The event goes straight to the picker and not to a child, so its own comparison with the
        // panel's area has to ignore the tap.
        QTest::mouseClick(&p, Qt::LeftButton, {}, p.panelRect().center() + QPoint(0, -80));
        EXPECT_TRUE(state->mediaSend.callInviteOpen);
        delete picker;
    }
}

}  // namespace

}  // namespace call_lobby_test
