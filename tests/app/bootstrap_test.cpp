// The bootstrap against the TLS fake backend: the facade it makes delivers every live event to
// its target in this window's state, the sign-in listener and the restore connect and load, and
// a ban on the stream locks the window; a burst of live messages into a window whose sounds play
// on the real engine without a sound device, and the close after it. The signed-in window's own
// keyboard: opening a chat puts the keys in its composer, a modal holds them in its first field,
// Enter finishes the forward.

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "app/shell.h"
#include "app/title_bar.h"
#include "app/view_table.h"
#include "support/app_state_test_access.h"
#include "features/chat/composer/composer.h"
#include "features/chat/forward/forward_picker.h"
#include "features/chat/media_preview_modal.h"
#include "features/chat/new_poll_modal.h"
#include "features/modals/compose/group_channel_modal.h"
#include "features/chat/sidebar/sidebar.h"
#include "features/chat/sidebar/sidebar_metrics.h"
#include "tolvar_app.h"
#include "util/selectable_editable_text.h"
#include "widgets/modal_focus.h"
#include "widgets/virtual_list.h"
#include "fakes/fake_backend.h"
#include "host/host_start.h"
#include "fakes/test_certificate.h"
#include "l10n/l10n.h"
#include "platform/media_player/mpv_media_engine.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/outbox_store.h"
#include "services/rpc_shutdown.h"
#include "services/sfx_io.h"
#include "services/push_service.h"
#include "services/secret_store.h"
#include "services/activity_service.h"
#include "services/tolvar_service_impl.h"
#include "services/update_service.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/discussion_state.h"
#include "state/presence_state.h"
#include "state/topics_state.h"
#include "state/typing_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "util/assets.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace bootstrap_test {

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

constexpr auto kSubscribe = "/tolvar.ChatService/Subscribe";
constexpr auto kGetChats = "/tolvar.ChatService/GetChats";
constexpr auto kMe = "/tolvar.AuthService/Me";
constexpr auto kGetGuilds = "/tolvar.GuildService/GetGuilds";
constexpr auto kActiveCalls = "/tolvar.CallService/ActiveCalls";
constexpr auto kGetGuild = "/tolvar.GuildService/GetGuild";

tolvar::Envelope envelope(const char *type) {
    tolvar::Envelope e;
    e.set_type(type);
    e.set_chat_id("c1");
    return e;
}

tolvar::AuthResponse meReply() {
    tolvar::AuthResponse reply;
    reply.set_token("tok");
    reply.mutable_user()->set_id("u1");
    reply.mutable_user()->set_name("Demo");
    return reply;
}

class BootstrapTest : public ::testing::Test {
protected:
    BootstrapTest()
        : prefs(dir.filePath("prefs.json")) {}
    ~BootstrapTest() override { delete provider; }

    AuthTokenStore tokens() { return AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"))); }

    AppState &make(bool subWindow = false) {
        BootstrapEnv env;
        env.state = stateEnv;
        env.channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem);
        env.prepare = [this](AppState &state) {
            AppStateTestAccess::setAuth(
                state, AuthControllerEnv{.channel = backend.channel(), .tokenStore = tokens(), .preferences = &prefs});
        };
        env.adjustFacade = [](TolvarServiceEnv &facade) { facade.random = [] { return 0.0; }; };
        env.updates = &updates;
        provider = new AppStateProvider(
            [subWindow, env](QObject *owner) { return createConnectedAppState(owner, subWindow, env); });
        state = provider->state();
        return *state;
    }

    /// Signs in the way the gate does: token and status set, then a notification.
    void signInByHand() {
        // After the restore has found no saved sign-in, which would otherwise override this one.
        EXPECT_TRUE(waitUntil([this] { return state->auth().status == AuthStatus::signedOut; }));
        state->auth().token = QStringLiteral("tok");
        state->auth().user = AuthUser{};
        state->auth().status = AuthStatus::signedIn;
        state->notify();
    }

    QTemporaryDir dir;
    platform::PreferencesStore prefs;
    platform::MemorySecureStore secure;
    fakes::FakeBackend backend;
    // Without an https base every check ends at once and finds nothing.
    UpdateService updates{UpdateEnv{}};
    AppStateEnv stateEnv;  // what the window's state gets besides its account controller
    AppStateProvider *provider = nullptr;
    AppState *state = nullptr;
};

TEST_F(BootstrapTest, EveryEnvelopeTypeReachesItsTargetWithItsArguments) {
    AppState &s = make();
    ASSERT_TRUE(waitUntil([&] { return s.auth().status == AuthStatus::signedOut; }));
    EXPECT_TRUE(backend.calls(kSubscribe).empty()) << "no token yet: nothing connects";
    signInByHand();
    std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->call().header("authorization"), "Bearer tok");

    auto with = [](const char *type, auto fill) {
        tolvar::Envelope e = envelope(type);
        fill(e);
        return e;
    };
    const auto nothing = [](tolvar::Envelope &) {};
    // The message events change the state itself; each row names the effect that proves its
    // handler got its arguments.
    Chat row;
    row.id = QStringLiteral("c1");
    row.peerId = QStringLiteral("u4");
    s.chats = {row};
    for (const char *id : {"m1", "m2", "m3", "m5", "m6", "m8"}) {
        Message m;
        m.id = QString::fromLatin1(id);
        m.text = QStringLiteral("old");
        if (m.id == QLatin1String("m6")) m.poll = PollData{.question = QStringLiteral("Q0")};
        s.msgs[QStringLiteral("c1")].append(m);
    }
    const auto message = [&s](const char *id) -> const Message * {
        return s._liveMessage("c1", QString::fromLatin1(id));
    };
    struct Effect {
        tolvar::Envelope e;
        const char *name;
        std::function<bool()> holds;
    };
    std::vector<Effect> effects;
    effects.push_back({with("activity",
                            [](auto &e) {
                                e.set_activity_user_id("u6"), e.mutable_activity()->set_kind("playing"),
                                    e.mutable_activity()->set_title("Game");
                            }),
                       "activity", [&s] {
                           const auto activity = s.activity().forUser(QStringLiteral("u6"));
                           return activity && activity->title == QStringLiteral("Game");
                       }});
    effects.push_back({with("call",
                            [](auto &e) {
                                e.mutable_call()->set_kind("ended"),
                                    e.mutable_call()->mutable_call()->set_call_id("k1");
                            }),
                       "call", [&s] { return s.calls()._isDone(QStringLiteral("k1")); }});
    effects.push_back({with("guild", [](auto &e) { e.set_guild_id("g1"), e.set_guild_event("update"); }), "guild", [&] {
                           const auto asked = backend.calls(kGetGuild);
                           return !asked.empty();
                       }});
    effects.push_back(
        {with("story",
              [](auto &e) { e.set_story_event("viewed"), e.set_story_author_id("u3"), e.set_story_slide_id("s1"); }),
         "story", [&s] { return s.stories()._storiesReload; }});
    effects.push_back(
        {with("typing",
              [](auto &e) { e.set_typing_user("Ann"), e.set_typing_user_id("u2"), e.set_typing_action("voice"); }),
         "typing", [&s] { return s.typing().label("c1").has_value(); }});
    effects.push_back(
        {with("paid_reaction",
              [](auto &e) { e.mutable_message()->set_id("m1"), e.mutable_message()->set_paid_reaction_count(12); }),
         "paid_reaction", [&] { return message("m1") && message("m1")->paidReactionCount == 12; }});
    effects.push_back({with("read", [](auto &e) { e.set_read_user_id("u2"), e.set_read_seq(9), e.set_read_count(2); }),
                       "read", [&s] { return s.peerReadSeqOf("c1") == 9; }});
    effects.push_back(
        {with("delete", [](auto &e) { e.set_message_id("m3"); }), "delete", [&] { return !message("m3"); }});
    effects.push_back(
        {with("mod_hide", [](auto &e) { e.set_message_id("m8"); }), "mod_hide", [&] { return !message("m8"); }});
    effects.push_back({with("edit", [](auto &e) { e.set_message_id("m2"), e.set_edit_text("new"); }), "edit", [&] {
                           return message("m2") && message("m2")->text == QStringLiteral("new") &&
                                  message("m2")->serverTextIsPlain;
                       }});
    effects.push_back(
        {with("react",
              [](auto &e) { e.set_message_id("m5"), e.add_reacts()->set_e("a"), e.mutable_reacts(0)->set_n(2); }),
         "react",
         [&] { return message("m5") && message("m5")->reacts.size() == 1 && message("m5")->reacts[0].n == 2; }});
    effects.push_back({with("poll", [](auto &e) { e.set_message_id("m6"), e.mutable_poll()->set_question("Q"); }),
                       "poll", [&] { return message("m6") && message("m6")->poll->question == QStringLiteral("Q"); }});
    effects.push_back({with("presence",
                            [](auto &e) {
                                e.set_presence_user_id("u4"), e.set_presence_online(true),
                                    e.set_presence_last_seen_at(77);
                            }),
                       "presence", [&s] { return s.isUserOnline("u4") && s.chats[0].online; }});
    effects.push_back({with("pin", [](auto &e) { e.set_message_id("m7"); }), "pin",
                       [&s] { return s.openChat._unpinMarks.value("c1") == QStringLiteral("m7"); }});
    effects.push_back({with("unpin", [](auto &e) { e.set_message_id("m7"); }), "unpin",
                       [&s] { return !s.openChat.localPins.contains("c1"); }});
    // The topic and comment events reach the states of a loaded forum and an open discussion.
    s.topics().pages.insert(QStringLiteral("c1"), TopicsPage{.topics = {TopicInfo{.id = QStringLiteral("t1")}}});
    s.discussion().active = DiscussionInfo{.groupId = QStringLiteral("c1"), .rootMessageId = QStringLiteral("r1")};
    // The reload the "topics" event starts fails, so the page keeps its topic for "topic_read".
    backend.fail("/tolvar.ChatService/ListTopics", grpc::StatusCode::UNAVAILABLE, "x");
    effects.push_back(
        {with("topics", nothing), "topics", [&] { return !backend.calls("/tolvar.ChatService/ListTopics").empty(); }});
    effects.push_back(
        {with("topic_read",
              [](auto &e) { e.set_topic_id("t1"), e.set_read_user_id("u2"), e.set_read_seq(5'000'000'000); }),
         "topic_read", [&s] {
             const auto topic = s.topics().topicById(QStringLiteral("c1"), QStringLiteral("t1"));
             return topic && topic->peerReadSeq == 5'000'000'000;
         }});
    effects.push_back(
        {with("comment",
              [](auto &e) { e.mutable_message()->set_id("m4"), e.mutable_message()->set_thread_root_id("r1"); }),
         "comment", [&] { return message("m4") != nullptr; }});
    effects.push_back({with("comments", [](auto &e) { e.set_comment_post_id("p1"), e.set_comment_count(3); }),
                       "comments",
                       [&s] { return s.discussion().countFor(QStringLiteral("c1"), QStringLiteral("p1")) == 3; }});
    effects.push_back({with("moderation", [](auto &e) { e.set_target_user_id("u5"), e.set_mod_action("promoted"); }),
                       "moderation", [&s] { return s.sync.staleHistory.contains("c1"); }});

    for (const Effect &effect : effects) stream->push(effect.e);
    // Some effects are requests the state starts (a reload of the topics), which reach the server
    // a moment after the envelope.
    waitUntil([&] { return std::all_of(effects.cbegin(), effects.cend(), [](const Effect &e) { return e.holds(); }); });
    for (const Effect &effect : effects) EXPECT_TRUE(effect.holds()) << effect.name;

    // The staff envelopes reach the account controller, which asks the server.
    backend.fail("/tolvar.AuthService/ListMyReports", grpc::StatusCode::UNAVAILABLE, "x");
    stream->push(envelope("staff_report"));
    EXPECT_TRUE(waitUntil([&] { return !backend.calls("/tolvar.AuthService/ListMyReports").empty(); }));
}

TEST_F(BootstrapTest, RefusedSendsToastTheirTexts) {
    AppState &s = make();
    signInByHand();
    struct Case {
        grpc::StatusCode code;
        const char *message;
        QString toast;
    } const cases[] = {
        {grpc::StatusCode::RESOURCE_EXHAUSTED, "slowmode:30", "Медленный режим: подождите 30 сек."},
        {grpc::StatusCode::PERMISSION_DENIED, "Писать пока нельзя", "Писать пока нельзя"},
    };
    for (const Case &c : cases) {
        backend.fail("/tolvar.ChatService/SendMessage", c.code, c.message);
        testing_support::ToastLog toasts(s);
        QCoro::waitFor(s.service->sendText("c1", "hi", {}));
        EXPECT_EQ(toasts.texts(), QStringList{c.toast});
    }
    EXPECT_EQ(s.composer.toast, QStringLiteral("Писать пока нельзя"));
}

TEST_F(BootstrapTest, OnlyTheSecondSubscriptionResyncs) {
    make();
    signInByHand();
    std::shared_ptr<fakes::FakeStream> first = backend.nextStream();
    ASSERT_TRUE(first);
    testing_support::pump(50ms);
    EXPECT_TRUE(waitUntil([&] { return backend.calls(kActiveCalls).size() == 1; })) << "the sign-in asks once";
    testing_support::pump(50ms);
    EXPECT_EQ(backend.calls(kActiveCalls).size(), 1u) << "the first subscription is no reconnect";
    first->breakOff();
    // The client reconnects from its event loop, so wait for it pumping before taking the stream.
    ASSERT_TRUE(waitUntil([&] { return backend.calls(kSubscribe).size() == 2; }, 15s));
    std::shared_ptr<fakes::FakeStream> second = backend.nextStream();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return backend.calls(kActiveCalls).size() == 2; }))
        << "once at sign-in, once after the reconnect";
    // The guilds' resync is its own request, answered in its own time.
    EXPECT_TRUE(waitUntil([&] { return backend.calls(kGetGuilds).size() == 2; })) << backend.calls(kGetGuilds).size();
}

TEST_F(BootstrapTest, ABanOnTheStreamLocksTheWindow) {
    AppState &s = make();
    signInByHand();
    std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
    ASSERT_TRUE(stream);
    stream->breakOff(grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "you are PERMANENTLY_BANNED"));
    EXPECT_TRUE(waitUntil([&] { return s.auth().status == AuthStatus::permanentlyBanned; }));
}

TEST_F(BootstrapTest, AStoredTokenGivesOneStreamAndOneServerLoad) {
    QCoro::waitFor(tokens().save(QStringLiteral("tok")));
    backend.reply(kMe, meReply());
    AppState &s = make();
    ASSERT_TRUE(waitUntil([&] { return !backend.calls(kGetChats).empty(); })) << "the server load ran";
    ASSERT_TRUE(backend.nextStream());
    testing_support::pump(100ms);
    EXPECT_EQ(backend.calls(kSubscribe).size(), 1u) << "the listener and the restore continuation share one stream";
    EXPECT_EQ(backend.calls(kGetChats).size(), 1u);
    ASSERT_TRUE(s.activityService()) << "the main window polls the media session";
    EXPECT_TRUE(s.activityService()->isRunning());
    EXPECT_TRUE(s.service->streamLive());
    // The main window starts the update schedule; installing waits while it has a call.
    EXPECT_TRUE(updates.started());
    ASSERT_TRUE(updates.busy);
    EXPECT_FALSE(updates.busy());
}

TEST_F(BootstrapTest, TheMainWindowWiresThePushHooksAndSigningInAndOutCallsNoPushService) {
    PushService &push = PushService::instance();
    push.onOpenChat = nullptr;
    push.onCallPush = nullptr;
    AppState &s = make();
    ASSERT_TRUE(push.onOpenChat);
    ASSERT_TRUE(push.onCallPush);
    push.onOpenChat(QStringLiteral("c9"));
    EXPECT_EQ(s.notifications.pendingNotification, QStringLiteral("c9")) << "a tap before sign-in waits";
    push.onCallPush({{"kind", "call"}, {"call_id", "k1"}, {"event", "ended"}});
    EXPECT_TRUE(s.calls()._isDone(QStringLiteral("k1")));

    backend.reply(kMe, meReply());
    signInByHand();
    ASSERT_TRUE(waitUntil([&] { return !backend.calls(kSubscribe).empty(); }));
    QCoro::waitFor(s.auth().logout());
    for (const fakes::FakeCall &call : backend.calls()) {
        const QString path = QString::fromStdString(call.path);
        EXPECT_FALSE(path.contains("Voip") || path.contains("Push")) << call.path;
    }
}

TEST_F(BootstrapTest, ASubWindowRestoresAndConnectsWithoutTheMainWindowsParts) {
    QCoro::waitFor(tokens().save(QStringLiteral("tok")));
    backend.reply(kMe, meReply());
    PushService::instance().onOpenChat = nullptr;
    AppState &s = make(/*subWindow=*/true);
    EXPECT_FALSE(PushService::instance().onOpenChat) << "push taps reach the main window only";
    ASSERT_TRUE(waitUntil([&] { return backend.calls(kGetChats).size() == 1; }));
    ASSERT_TRUE(backend.nextStream());
    EXPECT_FALSE(s.activityService()) << "a sub-window shares no activity";
    EXPECT_FALSE(static_cast<TolvarServiceImpl *>(s.service)->ownsDeviceKeys);
    EXPECT_TRUE(backend.calls(kActiveCalls).empty()) << "no sign-in listener";
    // The guilds' load is its own request, answered in its own time.
    EXPECT_TRUE(waitUntil([&] { return backend.calls(kGetGuilds).size() == 1; })) << "only the restore continuation";
    testing_support::pump(50ms);
    EXPECT_EQ(backend.calls(kGetGuilds).size(), 1u) << "only the restore continuation";
    EXPECT_FALSE(updates.started()) << "no update schedule";
    EXPECT_FALSE(updates.busy);
}

TEST_F(BootstrapTest, TheFacadeGoesAfterTheStateIsDisposedAndBeforeItIsDeleted) {
    AppState &s = make();
    QPointer<TolvarServiceImpl> facade = static_cast<TolvarServiceImpl *>(s.service);
    ASSERT_TRUE(facade);
    EXPECT_EQ(facade->parent(), provider);
    bool disposedFirst = false;
    QObject::connect(facade.data(), &QObject::destroyed,
                     [this, &disposedFirst] { disposedFirst = state && state->disposed; });
    delete std::exchange(provider, nullptr);
    EXPECT_TRUE(disposedFirst);
    EXPECT_FALSE(facade);
}

// ---- The signed-in window ------------------------------------------------------------------------

constexpr auto kGetHistory = "/tolvar.ChatService/GetHistory";

// The real root view of a window signed in against the fake backend, with three chats whose
// rows are newest first in the order a, b, c.
class SignedInWindowTest : public BootstrapTest {
protected:
    void SetUp() override {
        tolvar::ChatList list;
        const std::pair<const char *, qint64> rows[] = {{"c_b", 200}, {"c_c", 100}, {"c_a", 300}};
        for (const auto &[id, when] : rows) {
            tolvar::Chat *chat = list.add_chats();
            chat->set_id(id);
            chat->set_name(id);
            chat->set_prev("hi");
            chat->set_time_unix(when);
        }
        for (int i = 0; i < extraChats; ++i) {
            tolvar::Chat *chat = list.add_chats();
            chat->set_id("x" + std::to_string(i));
            chat->set_name("Chat " + std::to_string(i));
            chat->set_prev("hello");
            chat->set_time_unix(50 - i % 50);
        }
        backend.reply(kGetChats, list);
        // Signed in from a stored session, as a restarted window is.
        QCoro::waitFor(tokens().save(QStringLiteral("tok")));
        backend.reply(kMe, meReply());
        AppState &s = make();
        provider->setChild(new TolvarApp(provider));
        provider->resize(1200, 800);
        provider->show();
        ASSERT_TRUE(waitUntil(
            [&] {
                return s.chats.size() == 3 + extraChats && sidebar() && sidebar()->isVisible() &&
                       !static_cast<TolvarApp *>(provider->child())->authRoot()->content()->fading();
            },
            60s))
            << s.chats.size() << " " << (sidebar() != nullptr) << " " << static_cast<int>(s.auth().status);
    }

    // A key as the window gets it: at its focus widget first.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == provider ? focus : provider, key, modifiers);
    }

    Sidebar *sidebar() const { return static_cast<Sidebar *>(provider->findChild<QWidget *>("Sidebar")); }

    int extraChats = 0;  // made-up chats below the three, for a long account

    bool historyAsked(const char *chatId) const {
        for (const fakes::FakeCall &call : backend.calls(kGetHistory))
            if (call.requestAs<tolvar::HistoryRequest>().chat_id() == chatId) return true;
        return false;
    }

    // A left click where a person would click, on whatever widget is on top at that point of
    // the window (a layer over the list takes it first).
    void clickAt(QPoint windowPos) {
        QWidget *target = provider->childAt(windowPos);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(provider, windowPos));
    }

    // Types `text` as the window gets it: each character at the focus widget of the moment (the
    // window when nothing has the focus).
    void type(const QString &text) {
        for (const QChar c : text) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == provider ? focus : provider, c.toLatin1());
        }
    }

    Composer *shownComposer() {
        Composer *composer = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            composer = provider->findChild<Composer *>();
            return composer && composer->isVisible();
        }));
        return composer;
    }

    bool composerHasFocus() {
        Composer *composer = provider->findChild<Composer *>();
        return composer && composer->field()->editor()->hasFocus();
    }

    QPoint rowCentre(const QString &chatId) {
        VirtualList *list = sidebar()->list();
        for (int r = 0; r < sidebar()->rows().rowCount(); ++r) {
            const SidebarItem &item = sidebar()->rows().items[r];
            if (item.kind == SidebarItem::Kind::chat && item.chat.id == chatId)
                return list->viewport()->mapTo(provider, list->rowRect(r).center().toPoint());
        }
        ADD_FAILURE() << "no row for " << chatId.toStdString();
        return {};
    }
};

TEST_F(SignedInWindowTest, AltArrowsStepThroughTheListAndLoadEachChat) {
    const struct {
        Qt::Key key;
        const char *opened;
    } steps[] = {{Qt::Key_Down, "c_a"}, {Qt::Key_Down, "c_b"}, {Qt::Key_Down, "c_c"},
                 {Qt::Key_Down, "c_c"}, {Qt::Key_Up, "c_b"},   {Qt::Key_Up, "c_a"}};
    for (const auto &step : steps) {
        press(step.key, Qt::AltModifier);
        EXPECT_EQ(state->active(), step.opened);
        EXPECT_TRUE(waitUntil([&] { return historyAsked(step.opened); })) << step.opened;
    }
}

TEST_F(SignedInWindowTest, TheComposeMenuOpensEachModalAndClosingItLeavesTheWindowUsable) {
    const auto composeItem = [this](int item) {
        QTest::mouseClick(sidebar()->composeButton(), Qt::LeftButton);
        QWidget *menu = sidebar()->composeMenu();
        ASSERT_TRUE(menu);
        const QRectF panel = menu->property("panel").toRectF();
        clickAt(menu->mapTo(
            provider, QPointF(panel.left() + 20, panel.top() + 6 + (item + 0.5) * sidebar_metrics::kComposeItemHeight)
                          .toPoint()));
        EXPECT_FALSE(sidebar()->composeMenu());
    };
    const char *const modals[] = {"compose", "group", "channel"};
    const QString targets[] = {"c_a", "c_b", "c_a"};  // never the last, so that Alt+Down moves
    state->openChatWith("c_c");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(modals[i]);
        composeItem(i);
        EXPECT_EQ(state->overlays.modal, std::optional<QString>(QString::fromLatin1(modals[i])));
        state->closeModal();
        QCoreApplication::processEvents();
        EXPECT_FALSE(state->overlays.modal);
        EXPECT_FALSE(state->overlays.drawerOpen);
        // A click on a row reaches it, and the keys still step the list.
        clickAt(rowCentre(targets[i]));
        EXPECT_EQ(state->active(), targets[i]);
        press(Qt::Key_Down, Qt::AltModifier);
        EXPECT_NE(state->active(), targets[i]);
        state->openChatWith(targets[i]);
    }
}

TEST_F(SignedInWindowTest, AFilePickedByTheAttachButtonGivesThePreviewTheKeysAndThenTheComposer) {
    state->openChatWith("c_b");
    Composer *composer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        composer = provider->findChild<Composer *>();
        return composer && composer->isVisible();
    }));
    MediaFile file;
    file.name = QStringLiteral("notes.txt");
    file.path = QStringLiteral("/tmp/notes.txt");
    file.size = 12;
    // The picker is a dialog of its own: it takes the focus while it runs.
    QWidget *search = sidebar()->findChild<QLineEdit *>();
    composer->pickFiles = [search, file](QWidget *) {
        if (search) search->setFocus();
        return QList<MediaFile>{file};
    };
    QTest::mouseClick(composer->findChild<QWidget *>("attachButton"), Qt::LeftButton);
    // The send preview holds the keys in its caption; once it is gone the composer takes them.
    MediaPreviewModal *preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        preview = static_cast<MediaPreviewModal *>(provider->findChild<QWidget *>("MediaPreviewModal"));
        return preview && preview->captionField()->editor()->hasFocus();
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
    EXPECT_EQ(state->mediaSend.previewCaption, "ok");
    EXPECT_EQ(state->openChat.draftText, "");
    state->cancelPreview();
    ASSERT_TRUE(waitUntil([&] { return composerHasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
    EXPECT_EQ(state->openChat.draftText, "ok");
    // And the next chat's composer takes the keys too.
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(state->active(), "c_b");
    ASSERT_TRUE(waitUntil([&] {
        composer = provider->findChild<Composer *>();
        return composer && composer->isVisible();
    }));
    composer->field()->editor()->setFocus();
    EXPECT_TRUE(waitUntil([&] { return composer->field()->editor()->hasFocus(); }));
}

TEST_F(SignedInWindowTest, EveryWindowWidthShowsTheTitleBarAndTheLayoutThatFits) {
    const QColor accent = state->tokens()->accent;
    for (const int width : {1400, 1100, 880, 875, 720, 600, 875, 1400}) {
        SCOPED_TRACE(width);
        provider->resize(width, 800);
        QCoreApplication::processEvents();
        auto *shell = static_cast<TolvarShell *>(provider->findChild<QWidget *>("TolvarShell"));
        ASSERT_TRUE(shell);
        // The desktop layout while the chat keeps 520 beside the list, the phone layout below.
        const bool wide = TolvarShell::isWide(width, 0, state->openChat.sidebarWidth);
        EXPECT_EQ(shell->showingWide(), wide);
        QWidget *bar = provider->findChild<QWidget *>("TitleBar");
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_EQ(bar->mapTo(provider, QPoint(0, 0)), QPoint(0, 0));
        EXPECT_EQ(bar->width(), width);
        // The caption is painted: its accent mark shows at the left.
        const QImage picture = provider->grab().toImage();
        EXPECT_EQ(picture.pixelColor(19, titlebar::kHeight / 2).rgb(), accent.rgb());
        // Its close button sits at the window's right edge.
        QWidget *close = nullptr;
        for (QWidget *child : bar->findChildren<QWidget *>())
            if (child->accessibleName() == l10n::tr("Закрыть")) close = child;
        ASSERT_TRUE(close);
        EXPECT_EQ(close->mapTo(provider, QPoint(close->width(), 0)).x(), width);
        if (!wide) continue;
        // The list and a chat pane with room to read, side by side within the window.
        QWidget *list = sidebar();
        QWidget *chat = provider->findChild<QWidget *>("ChatPanel");
        ASSERT_TRUE(list && chat && list->isVisible() && chat->isVisible());
        const QRect listBox(list->mapTo(provider, QPoint(0, 0)), list->size());
        const QRect chatBox(chat->mapTo(provider, QPoint(0, 0)), chat->size());
        EXPECT_GE(listBox.width(), 150);
        EXPECT_GE(chatBox.width(), 400);
        EXPECT_LT(listBox.right(), chatBox.left());
        EXPECT_LE(chatBox.right(), width);
    }
    EXPECT_EQ(state->openChat.sidebarWidth, 332) << "the chosen list width is kept";
}

// However a chat opens, what is typed right after goes into its composer, not to the view that
// had the keys before (the chat list, as after a click on a row).
TEST_F(SignedInWindowTest, OpeningAChatPutsTheKeysInItsComposer) {
    const struct {
        const char *how;
        std::function<void()> open;
        const char *opened;
    } ways[] = {
        {"a click on its row", [this] { clickAt(rowCentre("c_b")); }, "c_b"},
        {"Alt+Down", [this] { press(Qt::Key_Down, Qt::AltModifier); }, "c_c"},
        {"a profile's \"Написать\"",
         [this] {
             state->openProfile(QStringLiteral("u9"), QStringLiteral("Вера"));
             QWidget *write = nullptr;
             ASSERT_TRUE(waitUntil([&] {
                 write = provider->findChild<QWidget *>("actionMessage");
                 return write && write->isVisible();
             }));
             QTest::mouseClick(write, Qt::LeftButton);
         },
         "dm_u1_u9"},
    };
    // The profile's person has a direct chat with the account.
    Chat direct;
    direct.id = QStringLiteral("dm_u1_u9");
    direct.name = QStringLiteral("Вера");
    state->chats.append(direct);
    state->_bumpChats();
    state->openChatWith("c_a");
    ASSERT_TRUE(shownComposer());
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        sidebar()->list()->setFocus();
        ASSERT_TRUE(waitUntil([&] { return sidebar()->list()->hasFocus(); }));
        way.open();
        ASSERT_EQ(state->active(), way.opened);
        ASSERT_TRUE(waitUntil([&] { return composerHasFocus(); }))
            << state->imeLocked() << " " << provider->findChild<Composer *>()->isVisible() << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        state->setDraft(QString());  // what an earlier run left in the chat
        type("hi");
        EXPECT_EQ(state->openChat.draftText, "hi");
        state->setDraft(QString());
    }
}

// A modal takes the keys into its first field at once; what is typed lands there and Tab cycles
// inside it, nothing reaches the composer or the list under it, and closing it gives the keys
// back to the composer.
TEST_F(SignedInWindowTest, AModalTakesTheKeysIntoItsFirstFieldAndKeepsThem) {
    MediaFile photo;
    photo.name = QStringLiteral("photo.png");
    photo.kind = QStringLiteral("photo");
    photo.isImage = true;
    photo.bytes = QByteArray("png");
    const struct {
        const char *modal;
        const char *layer;
        std::function<void()> open;
        std::function<QWidget *(QWidget *layer)> firstField;
        std::function<void()> close;
    } modals[] = {
        {"the file preview", "MediaPreviewModal", [&] { state->openMediaPreview({photo}, false); },
         [](QWidget *layer) { return static_cast<MediaPreviewModal *>(layer)->captionField()->editor(); },
         [this] { state->cancelPreview(); }},
        {"the new poll", "NewPollModalReveal", [this] { state->openNewPoll(); },
         [](QWidget *layer) { return layer->findChild<NewPollModal *>()->questionField()->editor(); },
         [this] { state->closeNewPoll(); }},
        {"the new group", "GroupChannelModalReveal", [this] { state->openNewGroup(); },
         [](QWidget *layer) {
             auto *modal = static_cast<compose::GroupChannelModal *>(layer->findChild<QWidget *>("GroupChannelModal"));
             return modal->nameFrame()->field()->input()->editor();
         },
         [this] { state->closeModal(); }},
    };
    state->openChatWith("c_a");
    ASSERT_TRUE(shownComposer());
    for (const auto &m : modals) {
        SCOPED_TRACE(m.modal);
        ASSERT_TRUE(waitUntil([&] { return composerHasFocus(); }));
        m.open();
        QWidget *layer = provider->findChild<QWidget *>(m.layer);
        ASSERT_TRUE(layer);
        QWidget *field = m.firstField(layer);
        ASSERT_TRUE(field);
        // At once, while the dialog is still on its way in.
        EXPECT_TRUE(field->hasFocus());
        type("abc");
        EXPECT_TRUE(layer->isAncestorOf(modal_focus::top(provider)) || layer == modal_focus::top(provider));
        for (int i = 0; i < 8; ++i) {
            press(Qt::Key_Tab, {});
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && layer->isAncestorOf(focus))
                << "Tab " << i << " left the modal for " << (focus ? focus->metaObject()->className() : "nothing")
                << " " << (focus ? focus->objectName().toStdString() : "")
                << (focus && focus->parentWidget() ? focus->parentWidget()->metaObject()->className() : "");
        }
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(QApplication::focusWidget() && layer->isAncestorOf(QApplication::focusWidget()));
        const QString text = qobject_cast<QPlainTextEdit *>(field)
                                 ? qobject_cast<QPlainTextEdit *>(field)->toPlainText()
                             : qobject_cast<QLineEdit *>(field) ? qobject_cast<QLineEdit *>(field)->text()
                                                                : QString();
        EXPECT_EQ(text, "abc");
        EXPECT_EQ(state->openChat.draftText, "");
        EXPECT_EQ(sidebar()->searchField()->text(), "");
        m.close();
        EXPECT_TRUE(waitUntil([&] { return composerHasFocus(); }));
    }
}

// Enter on the forward picker's only match picks it; after the options sheet the composer has the
// keys again, so that Enter sends.
TEST_F(SignedInWindowTest, EnterPicksTheForwardPickersOnlyMatchAndTheOptionsGiveTheComposerBack) {
    state->openChatWith("c_a");
    ASSERT_TRUE(shownComposer());
    Message m;
    m.id = QStringLiteral("m1");
    m.text = QStringLiteral("hello");
    state->beginForward({m}, QStringLiteral("c_a"));
    auto *picker = provider->findChild<ForwardPicker *>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return picker->searchField()->editor()->hasFocus(); }));
    type("c_b");
    ASSERT_EQ(picker->rowIds(), QStringList{"c_b"});
    press(Qt::Key_Return, {});
    ASSERT_TRUE(waitUntil([&] { return !state->viewer.forwardPickerOpen; }));
    EXPECT_EQ(state->active(), "c_b");
    EXPECT_TRUE(waitUntil([&] { return composerHasFocus(); }));

    state->openForwardOptions();
    ASSERT_TRUE(state->viewer.forwardOptionsOpen);
    ASSERT_FALSE(composerHasFocus()) << "the sheet holds the keys";
    state->closeForwardOptions();
    EXPECT_TRUE(waitUntil([&] { return composerHasFocus(); }));

    // With several matches Enter picks nothing.
    state->beginForward({m}, QStringLiteral("c_b"));
    picker = provider->findChild<ForwardPicker *>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return picker->searchField()->editor()->hasFocus(); }));
    type("c_");
    press(Qt::Key_Return, {});
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(state->viewer.forwardPickerOpen);
}

}  // namespace

namespace {

constexpr auto kSendMessage = "/tolvar.ChatService/SendMessage";

// The real engine, counting the audio-only players alive at once (sounds and voice notes).
class CountingEngine : public platform::MediaEngine {
public:
    void initialize() override { mpv.initialize(); }
    platform::Player *createPlayer(platform::PlayerConfig config) override {
        platform::Player *player = mpv.createPlayer(config);
        if (!config.video) {
            mostAudio = std::max(mostAudio, ++*alive);
            // A player may be deleted after the engine: the count it lowers is shared.
            QObject::connect(player, &QObject::destroyed, [count = alive] { --*count; });
        }
        return player;
    }
    platform::VideoSurface *createVideoSurface(platform::Player &player) override {
        return mpv.createVideoSurface(player);
    }

    platform::MpvMediaEngine mpv{{.assetRoot = Assets::dataDir()}};
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    int audio() const { return *alive; }
    int mostAudio = 0;
};

// The window of a real program on a machine without a sound device: the sounds play on the real
// engine through the platform's outputs (which end in the silent one), and its state keeps its
// stores in the test's folder. The account holds 20,000 chats.
class BurstWindowTest : public SignedInWindowTest {
protected:
    void SetUp() override {
        stateEnv.preferences = &prefs;
        stateEnv.secureStore = &secure;
        stateEnv.supportDir = dir.filePath("support");
        stateEnv.mediaEngine = &engine;
        stateEnv.sfxPool = &*sounds;
        extraChats = 20'000;
        SignedInWindowTest::SetUp();
    }

    // Three texts the server does not take yet: they wait in the outbox.
    void queueUnsentTexts() {
        backend.fail(kSendMessage, grpc::StatusCode::UNAVAILABLE, "down");
        for (const char *text : {"one", "two", "three"}) {
            state->openChat.draftText = QString::fromLatin1(text);
            state->send();
        }
    }

    // The window's close as the program does it: the window goes, then the calls and the
    // background work left are finished, all within 2 s, and the unsent texts stay stored.
    void closeWithinTwoSecondsKeepingTheOutbox() {
        QElapsedTimer clock;
        clock.start();
        provider->close();
        delete std::exchange(provider, nullptr);
        sounds.reset();  // the window's pool goes with it
        const bool calls = rpc::finishCallsInFlight(2s);
        const bool work = host::finishLeftoverWork(2s);
        const qint64 closeMs = clock.elapsed();
        RecordProperty("close_ms", static_cast<int>(closeMs));
        EXPECT_TRUE(calls && work);
        EXPECT_LT(closeMs, 2000) << "the close took " << closeMs << " ms";
        EXPECT_EQ(OutboxStore(prefs).load("u1").size(), 3) << "the unsent texts are kept";
        EXPECT_TRUE(waitUntil([] { return platform::MpvMediaEngine::liveHandles() == 0; }));
    }

    CountingEngine engine;
    std::optional<SfxPool> sounds{std::in_place};
};

tolvar::Envelope burstMessage(int i) {
    tolvar::Envelope e;
    // Most go to the open chat, the others to the chats beside it.
    e.set_chat_id(i % 10 == 3 ? "c_b" : "c_a");
    tolvar::Message *m = e.mutable_message();
    m->set_id("b" + std::to_string(i));
    m->set_seq(1000 + i);
    m->set_sender_id("u2");
    m->set_sender("Ann");
    m->set_time_unix(1'000'000 + i);
    if (i % 50 == 7) {
        m->mutable_voice()->set_url("/media/voice" + std::to_string(i) + ".ogg");
        m->mutable_voice()->set_dur("0:03");
    } else if (i % 50 == 21) {
        tolvar::MediaItem *clip = m->add_media();
        clip->set_url("/media/clip" + std::to_string(i) + ".mp4");
        clip->set_kind("video");
        clip->set_mime("video/mp4");
        clip->set_w(320);
        clip->set_h(180);
        clip->set_dur("0:05");
    } else {
        m->set_text("burst " + std::to_string(i));
    }
    return e;
}

TEST_F(BurstWindowTest, FiveThousandMessagesPlayOneSoundAtATimeAndTheCloseEndsAtOnceWithTheOutboxKept) {
    constexpr int kBurst = 5000;
    // Sounds, the voice player, a few inline videos, the viewer: far fewer than the messages.
    constexpr int kHandleBound = 8;
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(state->active(), "c_a");
    std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
    ASSERT_TRUE(stream);

    queueUnsentTexts();
    // The send sound has played out: from here on every audio player is an incoming sound's.
    ASSERT_TRUE(waitUntil([&] { return !sounds->playing(SfxPool::Sound::send); }));
    sounds->letGoIdle();
    // Disposed players go with the deferred deletes, which a test's waits do not deliver alone.
    const auto deleted = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    waitUntil([&] { return deleted(), engine.audio() == 0; });
    engine.mostAudio = engine.audio();

    int mostHandles = 0;
    int soundsPlayed = 0;
    bool wasPlaying = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        deleted();
        mostHandles = std::max(mostHandles, platform::MpvMediaEngine::liveHandles());
        const bool playing = sounds->playing(SfxPool::Sound::incoming);
        if (playing && !wasPlaying) ++soundsPlayed;
        wasPlaying = playing;
    });
    probe.start();
    // In ten waves, so that sounds end and start again within the burst.
    constexpr int kWave = kBurst / 10;
    for (int wave = 0; wave < kBurst / kWave; ++wave) {
        for (int i = wave * kWave; i < (wave + 1) * kWave; ++i) stream->push(burstMessage(i));
        const QString last = QStringLiteral("b%1").arg((wave + 1) * kWave - 1);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<Message> &shown = state->msgs.value("c_a");
                return std::any_of(shown.crbegin(), shown.crend(), [&](const Message &m) { return m.id == last; });
            },
            60s))
            << state->msgs.value("c_a").size();
        QTest::qWait(300);
    }
    // The sounds of the last messages play out (and the engine's outputs fall through to the
    // silent one) before the window closes.
    waitUntil([&] { return !sounds->playing(SfxPool::Sound::incoming); });
    probe.stop();
    EXPECT_GE(soundsPlayed, 1) << "the real engine played the incoming sound";
    EXPECT_EQ(engine.mostAudio, 1) << "one incoming sound player at a time";
    EXPECT_LE(mostHandles, kHandleBound);

    closeWithinTwoSecondsKeepingTheOutbox();
}

TEST_F(BurstWindowTest, AClosePartWayThroughTheBurstEndsAtOnceWithTheOutboxKept) {
    press(Qt::Key_Down, Qt::AltModifier);
    std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
    ASSERT_TRUE(stream);
    queueUnsentTexts();
    for (int i = 0; i < 5000; ++i) stream->push(burstMessage(i));
    ASSERT_TRUE(waitUntil([&] { return state->msgs.value("c_a").size() > 500; }, 60s));
    closeWithinTwoSecondsKeepingTheOutbox();
}

}  // namespace

}  // namespace bootstrap_test
