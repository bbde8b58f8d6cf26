// The start-up load from disk and server, the own profile record and the history restore of a
// window's AppState, against the fake backend over TLS.

#include "app_state_startup_fixture.h"

#include "services/outbox_store.h"
#include "support/task_outcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <thread>

namespace app_state_startup_test {

using namespace startup_testing;

namespace {

using StartupLoadTest = StartupTest;

// The snapshot is written before the sign-in, so the load finds 30 rows on disk while GetChats
// fails. The failure must not end the load: the waiting notification, the sync timer, the own
// profile and the remaining requests all come after or beside the chat list and are checked one by
// one.
TEST_F(StartupLoadTest, ServerDownShowsTheDiskListAndStillFinishesTheLoad) {
    seedChatSnapshot("u1", 30);
    state->notifications.pendingNotification = QStringLiteral("disk3");
    backend.fail(chatPath("GetChats"), grpc::StatusCode::UNAVAILABLE, "down");

    signInAndLoad();

    EXPECT_EQ(state->chats.size(), 30);
    EXPECT_EQ(state->chats.front().id, QStringLiteral("disk0"));
    EXPECT_TRUE(state->sync.chatsLoaded);
    // The tap that waited for the list opens its chat.
    EXPECT_TRUE(state->notifications.pendingNotification.isEmpty());
    EXPECT_EQ(state->active(), QStringLiteral("disk3"));
    ASSERT_TRUE(state->sync._autoSyncTimer);
    EXPECT_TRUE(state->sync._autoSyncTimer->isActive());
    // The chat with oneself is a direct chat whose id carries the own id twice.
    EXPECT_EQ(state->openChat.savedChatId, QStringLiteral("dm_u1_u1"));
    EXPECT_EQ(state->overlays.own.name, QStringLiteral("Demo User"));
    // The fetch failed, so nothing new is scheduled for the disk.
    EXPECT_FALSE(state->sync._chatsSnapshotTimer && state->sync._chatsSnapshotTimer->isActive());
    // One call each shows that the load went on past the failed fetch and did not ask twice.
    EXPECT_EQ(backend.calls("/tolvar.StoriesService/GetStories").size(), 1u);
    EXPECT_EQ(backend.calls("/tolvar.ChatService/ListFavoriteGifs").size(), 1u);
    EXPECT_EQ(backend.calls("/tolvar.AuthService/GetSettings").size(), 1u);
    EXPECT_TRUE(state->outboxState.outboxLoaded && state->outboxState.outboxLoaded->isDone());
    EXPECT_EQ(backend.calls("/tolvar.AuthService/ListBlocked").size(), 1u);
}

// Disk rows disk0 to disk2 have ids the server does not know, so any of them left in the list
// would show that the two lists were mixed instead of replaced.
TEST_F(StartupLoadTest, ServerListReplacesTheDiskListAndIsWrittenAfterTheDebounce) {
    seedChatSnapshot("u1", 3);
    auto archived = wireChat("c2", 900);
    archived.set_archived(true);
    auto first = wireChat("c1", 1000);
    first.set_draft("later");
    first.set_pinned_message_id("m9");
    serveChats({first, archived, wireChat("dm_u1_u1", 800)});

    signInAndLoad();

    EXPECT_EQ(chatIds(), QStringList({"c1", "c2", "dm_u1_u1"}));
    // An archived row stays in the list; its id is noted in archivedIds beside it.
    EXPECT_TRUE(state->chatList.archivedIds.contains("c2"));
    // The server called this row "Chat dm_u1_u1"; the chat with oneself gets its own title and the
    // saved flag whatever name arrives.
    EXPECT_EQ(state->chats[2].name, QStringLiteral("Избранное"));
    EXPECT_TRUE(state->chats[2].saved);
    EXPECT_EQ(state->openChat.localPins.value("c1").msgId, QStringLiteral("m9")) << "each server row's pin is taken";
    EXPECT_EQ(state->openChat.drafts.value("c1"), QStringLiteral("later"));

    // The server list reaches the disk 2 s after it was shown, not before.
    ASSERT_TRUE(state->sync._chatsSnapshotTimer);
    EXPECT_TRUE(state->sync._chatsSnapshotTimer->isActive());
    EXPECT_EQ(state->sync._chatsSnapshotTimer->interval(), 2000);
    EXPECT_EQ(storedChats("u1")->size(), 3);
    // Writes now instead of waiting out the two seconds; the pending timer must be gone
    // afterwards, or the same list would be written again.
    run(state->persistChatsSnapshot(true));
    const auto stored = storedChats("u1");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3);
    // Both lists have three rows, so the first id is what tells the server's list from the seeded
    // one.
    EXPECT_EQ(stored->front().value("id").toString(), QStringLiteral("c1"));
    EXPECT_FALSE(state->sync._chatsSnapshotTimer);
}

TEST_F(StartupLoadTest, DiskListArrivingAfterTheServerListIsIgnored) {
    seedChatSnapshot("u1", 5);
    GatedSecureStore gated(secure);
    // The snapshot was written through `secure` itself, so only the state's own reads wait at the
    // gate.
    makeState(AppStateEnv{.secureStore = &gated});
    // The new state has not signed in, so the account whose files are read is chosen by hand.
    state->offlineStore().use("u1");

    // The restore runs up to the gate and stays there. The list set below therefore arrives while
    // the disk read is in flight, and the restore has to look at the list again after its read,
    // not just before it.
    auto restore = state->_restoreChatsFromDisk();
    Chat shown;
    shown.id = QStringLiteral("server1");
    state->chats = {shown};
    gated.open();
    run(std::move(restore));

    EXPECT_EQ(chatIds(), QStringList({"server1"}));
}

// A message that has only a client key may be shown from disk only if the outbox still holds it.
// The restore thus needs both the file and the loaded outbox: m1 has a server id and stays,
// k-queued is found in the outbox, k-lost is not and goes.
TEST_F(StartupLoadTest, DiskHistoryWithClientIdsWaitsForTheOutboxAndDropsWhatItLacks) {
    signIn();
    Message confirmed = serverMessage(1);
    Message lost;  // sent, then never confirmed and no longer queued
    lost.clientKey = QStringLiteral("k-lost");
    lost.text = QStringLiteral("lost");
    // Copied from the lost message, so both have the same text and only the client key can tell
    // them apart.
    Message queued = lost;
    queued.clientKey = QStringLiteral("k-queued");
    seedHistorySnapshot("u1", "c1", {confirmed, lost, queued});
    state->offlineStore().use("u1");

    // An unfinished Completion keeps the outbox in its loading stage until complete() is called
    // below; the state is its parent and so frees it.
    auto *loading = new Completion(false, state.get());
    state->outboxState.outboxLoaded = loading;
    auto restore = state->restoreHistoryFromDisk("c1");
    // A later job of the store ends after the restore's read: the restore now waits for the outbox.
    QCoro::waitFor(state->offlineStore().loadChats());
    EXPECT_FALSE(state->msgs.contains("c1"));

    // The outbox is filled before the Completion is finished, because the waiting restore reads it
    // as soon as it resumes.
    state->outboxState.outbox = {OutboxEntry{.clientMsgId = "k-queued", .chatId = "c1", .text = "lost"}};
    loading->complete();
    run(std::move(restore));

    QStringList kept;
    for (const Message &m : state->msgs.value("c1")) kept << m.id.value_or(m.clientKey.value_or(QString()));
    EXPECT_EQ(kept, QStringList({"m1", "k-queued"}));
    // A timeline taken from disk is marked stale, as the server has not confirmed it yet.
    EXPECT_TRUE(state->sync.staleHistory.contains("c1"));
}

// A timeline in memory outranks the file: message 7 stays alone, messages 1 and 2 are not merged
// in, and no stale mark is set since nothing came from disk.
TEST_F(StartupLoadTest, DiskHistoryNeverReplacesALoadedTimeline) {
    signIn();
    seedHistorySnapshot("u1", "c1", {serverMessage(1), serverMessage(2)});
    state->offlineStore().use("u1");
    state->msgs.insert("c1", {serverMessage(7)});
    run(state->restoreHistoryFromDisk("c1"));
    ASSERT_EQ(state->msgs.value("c1").size(), 1);
    EXPECT_EQ(state->msgs.value("c1").front().seq, 7);
    EXPECT_FALSE(state->sync.staleHistory.contains("c1"));
}

TEST_F(StartupLoadTest, ChatListAnsweredAfterASignOutInstallsNothing) {
    seedChatSnapshot("u1", 2);
    // Atomic because the backend's handler reads it on another thread while this one goes on with
    // the test.
    std::atomic<bool> released{false};
    backend.on(chatPath("GetChats"), [&released](const fakes::FakeCall &) {
        // Holds the answer until released, but for no more than 500 waits of 10 ms, about five
        // seconds.
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tolvar::ChatList list;
        *list.add_chats() = wireChat("late", 1000);
        return fakes::FakeReply::of(list);
    });
    signIn();
    // The load is started and its outcome kept for later, so that the sign-out can happen while
    // the request is out.
    auto load = testing_support::capture(testing_support::failsVoid(state->loadFromServer()));
    // Bounded only so that a broken load fails instead of hanging.
    QElapsedTimer asked;
    asked.start();
    while (backend.calls(chatPath("GetChats")).empty() && asked.elapsed() < 5000) QCoreApplication::processEvents();
    ASSERT_FALSE(backend.calls(chatPath("GetChats")).empty());

    // The request has reached the backend by now, so its answer is sure to belong to a session
    // that has ended.
    run(state->auth().logout());
    // Drops the calls made by the sign-out itself; what is logged from here on comes from the late
    // answer.
    state->standInCalls.clear();
    // Names the very chat in the late answer. If that list were installed, the waiting tap would
    // open the chat and this id would be cleared.
    state->notifications.pendingNotification = QStringLiteral("late");
    released = true;
    QCoro::waitFor(std::move(load));

    EXPECT_TRUE(state->chats.isEmpty());
    EXPECT_FALSE(state->sync.chatsLoaded);
    EXPECT_FALSE(state->sync._chatsSnapshotTimer);
    EXPECT_FALSE(state->sync._autoSyncTimer && state->sync._autoSyncTimer->isActive());
    EXPECT_EQ(state->notifications.pendingNotification, QStringLiteral("late"));
    EXPECT_TRUE(state->standInCalls.filter("NotifyService.cancel:").isEmpty());
    // Neither the two seeded rows nor the late answer may be left on disk for the account that
    // signed out.
    EXPECT_TRUE(snapshotFiles().filter("chats").isEmpty()) << snapshotFiles().join(", ").toStdString();
}

// Without a user name the handle is "@" and the first eight characters of the id: "abcdefghijkl"
// gives "@abcdefgh", while the shorter "abc" is used whole. A user name loses its leading "@"
// signs and gets one back, so "@@ann" gives "@ann". Initials come from the account, else from the
// words of the name, else they are "U".
TEST_F(StartupLoadTest, HydratesTheOwnProfileFromTheAccountUser) {
    struct Case {
        const char *label;
        AuthUser user;
        const char *handle;
        const char *initials;
        const char *banner;
        const char *bannerUrl;
    };
    const Case cases[] = {
        {"twelve-character id, no user name",
         {.id = "abcdefghijkl", .name = "Анна Петрова"},
         "@abcdefgh",
         "АП",
         "old-banner",
         "old-url"},
        {"three-character id", {.id = "abc", .name = ""}, "@abc", "U", "old-banner", "old-url"},
        {"user name and own values",
         {.id = "abcdefghijkl",
          .name = "Ann",
          .initials = "X",
          .username = "@@ann",
          .bannerUrl = "new-url",
          .banner = "new-banner"},
         "@ann",
         "X",
         "new-banner",
         "new-url"},
    };
    for (const Case &c : cases) {
        // Set again in each round, since a case with its own banner overwrites them; a case
        // without one must leave them as they are.
        state->overlays.own.banner = QStringLiteral("old-banner");
        state->overlays.own.bannerUrl = QStringLiteral("old-url");
        state->auth().user = c.user;
        state->hydrateOwnFromAuthUser();
        const OwnUser &own = state->overlays.own;
        EXPECT_EQ(own.user, QString::fromUtf8(c.handle)) << c.label;
        EXPECT_EQ(own.initials, QString::fromUtf8(c.initials)) << c.label;
        EXPECT_EQ(own.banner, QString::fromUtf8(c.banner)) << c.label;
        EXPECT_EQ(own.bannerUrl, QString::fromUtf8(c.bannerUrl)) << c.label;
    }

    // With no account user there is nothing to copy, and the profile must stay exactly as it was.
    state->auth().user.reset();
    const OwnUser before = state->overlays.own;
    state->hydrateOwnFromAuthUser();
    EXPECT_EQ(state->overlays.own, before);

    OwnUser badged = OwnUser::initial();
    badged.nameBadges = {"staff"};
    badged.usernames = {"a", "b"};
    // copy() carries the user names over but leaves the badges behind.
    const OwnUser copy = badged.copy();
    EXPECT_TRUE(copy.nameBadges.isEmpty());
    EXPECT_EQ(copy.usernames, badged.usernames);
    EXPECT_EQ(OwnUser::initial().av, QStringLiteral("linear-gradient(135deg,#5C8CFF,#7C5CFF)"));
}

TEST_F(StartupLoadTest, HistoryRecoveryRedrawsOnlyItsOwnSettingsPages) {
    signIn();
    struct Case {
        bool open;
        const char *section;
        const char *userId;
        bool notifies;
    };
    // A redraw needs three things at once: settings open, a section that shows recovery, and the
    // signed-in user's id. The last three rows each break one of them.
    const Case cases[] = {
        {true, "privacy", "u1", true},   {true, "historyRecovery", "u1", true}, {true, "account", "u1", false},
        {false, "privacy", "u1", false}, {true, "privacy", "someone", false},
    };
    for (const Case &c : cases) {
        state->screens.settingsOpen = c.open;
        state->screens.settingsSection = QString::fromUtf8(c.section);
        // The counter keeps growing over the cases, so each looks at its own difference.
        const int before = notifications;
        state->refreshHistoryRecovery(QString::fromUtf8(c.userId));
        EXPECT_EQ(notifications - before, c.notifies ? 1 : 0) << c.section << " " << c.userId;
    }
    const int before = notifications;
    state->refreshHistoryRecovery(std::nullopt);
    EXPECT_EQ(notifications, before);
    EXPECT_FALSE(value(state->resolvePendingWebRoute(true)));
}

}  // namespace

}  // namespace app_state_startup_test
