// Taps, replies and read actions of notifications against the window state and the fake backend
// over TLS: what waits for the sign-in and the lists, what each action opens, sends or refuses.

#include "app_state_drafts_fixture.h"

#include "l10n/l10n.h"
#include "state/call_engine.h"
#include "state/guild_state.h"

#include <QRegularExpression>

namespace app_state_notifications_test {

using namespace drafts_testing;

namespace {

// Feeds taps, quick replies and read actions of notifications into the app state, then checks the
// window state, the stacked notifications, the outbox and the requests the fake backend received.
// Input that comes too early is parked in state->notifications and must survive a flush until
// sign-in and the needed list are both there. Most tests get past that point with
// loadWith(rows()); the two about early input call signIn, serveChats and loadFromServer one by
// one, because the order is what they check. Failing SendMessage on purpose keeps queued replies
// in the outbox, where queued() can read them.
class NotificationTest : public DraftsTest {
protected:
    /// The outbox's entries as "chat|text", oldest first.
    QStringList queued() const {
        QStringList out;
        for (const OutboxEntry &e : state->outboxState.outbox) out << e.chatId + "|" + e.text;
        return out;
    }
    // The tests lean on these values: c1 comes first with 5 unread and 2 mentions, ch1 is a
    // channel and g1 a group, so each meets a different rule for writing. The second argument
    // falls from 1000 to 800 in list order.
    QList<tolvar::Chat> rows() const {
        auto c1 = wireChat("c1", 1000, 5);
        c1.set_mention_count(2);
        auto channel = wireChat("ch1", 900);
        channel.set_kind("channel");
        auto group = wireChat("g1", 800);
        group.set_group(true);
        group.set_kind("group");
        return {c1, wireChat("c2", 950), channel, group};
    }

    // The channel carries its guild's id itself, matching the snapshot it is put into.
    static Chat guildChannel(const QString &id, const QString &guildId) {
        Chat channel;
        channel.id = id;
        channel.kind = QStringLiteral("guild_text");
        channel.guildId = guildId;
        return channel;
    }
};

TEST_F(NotificationTest, TapBeforeSignInWaitsAndTheNewestOpensOnceTheListHasLoaded) {
    // Every chat the window turns to, in order.
    QStringList opened;
    // Records a chat only when it differs from the last one noted, so repeated signals for the
    // same chat add nothing. Had the older tap opened c1 on the way to c2, the list would read c1,
    // c2 even though the final active chat is the same.
    QObject::connect(state.get(), &AppState::changed, state.get(), [&] {
        const QString active = state->active();
        if (!active.isEmpty() && (opened.isEmpty() || opened.last() != active)) opened << active;
    });
    // Nobody is signed in yet, so neither chat can open. The second tap replaces the first instead
    // of queueing behind it, while the desktop notifications of both are removed at once.
    state->openChatFromPush("c1");
    state->openChatFromPush("c2");
    EXPECT_EQ(desktop.stackedChats(), QStringList({"c3"}));  // both taps forgot their chat's notification
    EXPECT_EQ(state->notifications.pendingNotification, QStringLiteral("c2"));

    // Signed in, but the chat list is not there yet.
    signIn();
    // A flush that comes too early must leave the tap in place; dropping it here would lose the
    // user's choice for good.
    state->flushPendingNotification();
    EXPECT_EQ(state->notifications.pendingNotification, QStringLiteral("c2"));
    EXPECT_TRUE(state->active().isEmpty());

    serveChats(rows());
    // No flush is called by hand after this: loading the list has to deliver the waiting tap
    // itself.
    run(state->loadFromServer());
    EXPECT_TRUE(state->notifications.pendingNotification.isEmpty());
    EXPECT_EQ(state->active(), QStringLiteral("c2"));
    EXPECT_EQ(opened, QStringList({"c2"})) << "the waiting tap opens its chat once, and the older one none";
}

TEST_F(NotificationTest, GuildChannelTapWaitsForTheGuildListThenOpensTheChannel) {
    // The chat list is loaded but the guild list is not, so an id missing from the chats may still
    // turn out to be a guild channel and has to wait.
    loadWith(rows());
    state->openChatFromPush("gch_7");
    EXPECT_EQ(state->notifications.pendingNotification, QStringLiteral("gch_7"));

    // gch_1 stands before the tapped gch_7, so a guild that entered its first channel by default
    // would show up in the remembered last channel.
    state->guilds().snapshots.insert(
        "g9",
        GuildSnapshot{.guild = {.id = "g9"}, .channels = {guildChannel("gch_1", "g9"), guildChannel("gch_7", "g9")}});
    // Nothing in this test fetches guilds from the server, so the snapshot and the loaded flag are
    // set by hand, both before the flush that reads them.
    state->guilds().loaded = true;
    state->flushPendingNotification();
    EXPECT_TRUE(state->notifications.pendingNotification.isEmpty());
    // The guild opens without entering its first channel, then the tapped channel opens.
    EXPECT_EQ(state->active(), "gch_7");
    EXPECT_EQ(state->guilds().activeGuildId, "g9");
    EXPECT_EQ(state->guilds().lastChannel.value("g9"), "gch_7");
    // Opening the guild and then its channel asks for the servers tab once, not once per step.
    EXPECT_EQ(state->paging.mobileServersTabRequests, 1);

    // Once the guild list is there, an id that no list holds opens as a chat of its own.
    state->openChatFromPush("dm_u1_u9");
    EXPECT_TRUE(state->notifications.pendingNotification.isEmpty());
    EXPECT_EQ(state->active(), QStringLiteral("dm_u1_u9"));
}

TEST_F(NotificationTest, RouteTapClosesTheOverlaysAndOpensItsScreen) {
    struct Case {
        const char *route;
        bool reports;
        bool queueAsked;
    };
    loadWith(rows());
    // One state serves all three routes, so each round resets what the previous one may have left.
    // The unknown route still has to close the overlays, although it opens no screen.
    for (const Case &c : {Case{"route:support", true, false}, Case{"route:staff-queue", false, true},
                          Case{"route:elsewhere", false, false}}) {
        SCOPED_TRACE(c.route);
        state->standInCalls.clear();
        toastLog.clear();
        state->screens.myReportsOpen = false;
        // Everything the tap should close is opened first; otherwise the checks below would hold
        // without the tap doing anything.
        state->screens.settingsOpen = true;
        state->overlays.settingsSubPage = QStringLiteral("folders");
        state->overlays.modal = QStringLiteral("profile");
        state->overlays.drawerOpen = true;
        const int before = notifications;

        state->openChatFromPush(c.route);

        EXPECT_TRUE(state->notifications.pendingNotification.isEmpty());
        EXPECT_FALSE(state->screens.settingsOpen);
        EXPECT_FALSE(state->overlays.settingsSubPage);
        EXPECT_FALSE(state->overlays.modal);
        EXPECT_FALSE(state->overlays.drawerOpen);
        EXPECT_EQ(state->screens.myReportsOpen, c.reports);
        // The demo user holds no staff rights: the queue checks them and stays closed.
        EXPECT_FALSE(state->screens.staffQueueOpen);
        // Several steps of the tap may notify, so only at least one signal is required.
        EXPECT_GT(notifications, before);
        // The route text must not be taken for a chat id and opened as a chat.
        EXPECT_TRUE(state->active().isEmpty());
    }
    // A route names no chat: no stacked notification is forgotten for it.
    EXPECT_EQ(desktop.stackedChats(), QStringList({"c1", "c2", "c3"}));
}

TEST_F(NotificationTest, TapOnTheChatOfARingingCallShowsTheCallAgain) {
    loadWith(rows());
    // Shown again as a notification while the window is behind.
    state->calls().incoming = IncomingRing{.callId = "call1", .chatId = "c1", .callerName = "Пётр"};
    state->sync.appForeground = false;
    const QString shown = QStringLiteral("NotifyService.show:Пётр|Входящий звонок");
    // c2 is the counter-check: a call is ringing, but in c1, so this tap must not bring it up.
    state->openChatFromPush("c2");
    EXPECT_FALSE(state->standInCalls.contains(shown));
    state->openChatFromPush("c1");
    // The tap does both things: it shows the call once more and still opens the chat.
    EXPECT_EQ(state->standInCalls.count(shown), 1);
    EXPECT_EQ(state->active(), QStringLiteral("c1"));
}

TEST_F(NotificationTest, RefusedReplyShowsOneToastAndSendsNothing) {
    struct Case {
        const char *label;
        const char *chatId;
        bool writeLocked;
        const char *toast;
    };
    // Each case meets a different rule: ch1 has no entry in adminStates, c2 is open to writing
    // apart from the account's own lock, and g1 has an entry that grants nothing.
    const Case cases[] = {
        {"channel without administration state", "ch1", false, "Только администраторы могут публиковать"},
        {"write-locked account", "c2", true, "Писать пока нельзя"},
        {"group that denies writing", "g1", false, "Вы не можете писать в этой группе"},
    };
    loadWith(rows());
    state->admin.adminStates.insert("g1", ChatAdminState{.kind = "group", .myRole = "member", .myEffectivePerms = 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state->standInCalls.clear();
        toastLog.clear();
        // The lock is a point in time in milliseconds, here one minute ahead of the test clock.
        // Setting 0 in the other rounds keeps the lock of the second case from also refusing the
        // third.
        state->auth().user->writeUntil = c.writeLocked ? nowMs + 60'000 : 0;
        state->replyFromNotification(c.chatId, "hello");
        // The whole list is compared, so a second toast fails the test as well as a missing one.
        EXPECT_EQ(toastLog.texts(), QStringList({l10n::tr(c.toast)}));
    }
    // A refused reply must not mark the chat as read, nor be parked for a later try.
    EXPECT_TRUE(backend.calls(chatPath("MarkRead")).empty());
    EXPECT_TRUE(state->notifications.pendingReplies.isEmpty());
}

TEST_F(NotificationTest, ReplyIsQueuedForSendingWithThePreviewAndOnlyLoadedTimelinesGrow) {
    loadWith(rows());
    Message earlier;
    earlier.id = QStringLiteral("m1");
    earlier.text = QStringLiteral("earlier");
    // Only c1 gets a loaded timeline; c2 stays without one, which separates the two outcomes
    // below.
    state->msgs.insert("c1", {earlier});

    // Sends fail for now, so the queue keeps what was queued.
    backend.fail(chatPath("SendMessage"), grpc::StatusCode::UNAVAILABLE, "down");
    state->replyFromNotification("c2", "  on my way  ");
    state->replyFromNotification("c1", "see you");

    // The text is trimmed before it is queued, and the replies keep the order they were given in.
    EXPECT_EQ(queued(), QStringList({"c2|on my way", "c1|see you"}));
    // The reply updates c2's preview but does not create a timeline holding just that one message.
    EXPECT_FALSE(state->msgs.contains("c2"));
    ASSERT_EQ(state->msgs.value("c1").size(), 2);
    const Message sent = state->msgs.value("c1").last();
    EXPECT_TRUE(sent.out);
    EXPECT_EQ(sent.text, QStringLiteral("see you"));
    // Message times are in seconds while the test clock runs in milliseconds, hence the division.
    EXPECT_EQ(sent.timeUnix, nowMs / 1000);
    EXPECT_FALSE(sent.hideChannelSignature);
    // The chat answered last stands first, which puts c2 at index 1 for the preview check.
    EXPECT_EQ(chatIds().mid(0, 2), QStringList({"c1", "c2"}));
    EXPECT_EQ(state->chats[1].prev, QStringLiteral("Ты: on my way")) << "the own line carries its prefix";
    // Answering a chat reads it.
    ASSERT_TRUE(settle([this] { return backend.calls(chatPath("MarkUnread")).size() == 2; }));
}

TEST_F(NotificationTest, RepliesQueuedBeforeSignInGoOutInOrderOnTheFirstFlushThatAllowsIt) {
    state->replyFromNotification("c2", "first");
    state->replyFromNotification("c1", "second");
    // Only spaces: nothing is left after trimming, so two replies are waiting, not three.
    state->replyFromNotification("c1", "   ");
    ASSERT_EQ(state->notifications.pendingReplies.size(), 2);

    signIn();
    // Signed in without a chat list is still too early, and both replies must stay parked.
    state->flushPendingNotification();
    EXPECT_EQ(state->notifications.pendingReplies.size(), 2);

    // Starts at -1 for not seen yet, then keeps the number of parked replies at the first change
    // signal that finds an entry in the outbox. The expected 0 means the parked list was emptied
    // before the first reply was queued, so a flush started from inside that signal finds nothing
    // to send twice.
    qsizetype queuedAtFirstSend = -1;
    QObject::connect(state.get(), &AppState::changed, state.get(), [this, &queuedAtFirstSend] {
        if (queuedAtFirstSend < 0 && !state->outboxState.outbox.isEmpty())
            queuedAtFirstSend = state->notifications.pendingReplies.size();
    });
    backend.fail(chatPath("SendMessage"), grpc::StatusCode::UNAVAILABLE, "down");
    serveChats(rows());
    run(state->loadFromServer());

    EXPECT_EQ(queued(), QStringList({"c2|first", "c1|second"}));
    EXPECT_EQ(queuedAtFirstSend, 0);
    EXPECT_TRUE(state->notifications.pendingReplies.isEmpty());
}

TEST_F(NotificationTest, ReadActionClearsBothCountersOnceAndTellsTheServer) {
    state->markReadFromNotification("c1");  // signed out: ignored
    loadWith(rows());
    ASSERT_EQ(state->chats.front().unread, 5);
    ASSERT_EQ(state->chats.front().mentionCount, 2);
    // Three loaded messages give the count of 3 expected in the MarkRead request.
    state->msgs.insert("c1", {serverMessage(1), serverMessage(2), serverMessage(3)});
    const qint64 version = state->chatsVersion;
    const int before = notifications;

    state->markReadFromNotification("c1");

    EXPECT_EQ(state->chats.front().unread, 0);
    EXPECT_EQ(state->chats.front().mentionCount, 0);
    // Both counters are cleared in one step: one new list version and one signal, not one for each
    // counter.
    EXPECT_EQ(state->chatsVersion, version + 1);
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(desktop.stackedChats(), QStringList({"c2", "c3"}));
    // MarkRead is looked up as soon as MarkUnread has arrived, so the test relies on MarkRead
    // having reached the backend by then.
    ASSERT_TRUE(settle([this] { return !backend.calls(chatPath("MarkUnread")).empty(); }));
    const auto read = backend.calls(chatPath("MarkRead"));
    ASSERT_EQ(read.size(), 1);
    const auto request = read.front().requestAs<tolvar::MarkReadRequest>();
    EXPECT_EQ(request.chat_id(), "c1");
    EXPECT_EQ(request.count(), 3);
    EXPECT_EQ(request.up_to_seq(), 0);
    const auto unread = backend.calls(chatPath("MarkUnread")).front().requestAs<tolvar::MarkUnreadRequest>();
    EXPECT_EQ(unread.chat_id(), "c1");
    EXPECT_FALSE(unread.unread());
}

}  // namespace

}  // namespace app_state_notifications_test
