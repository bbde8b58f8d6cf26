// What a window's AppState writes into its sealed offline snapshots and when, and what sign-out
// forgets: the files, timers and state of the old account.

#include "app_state_startup_fixture.h"

#include "services/outbox_store.h"
#include "state/story_state.h"
#include "support/task_outcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace app_state_snapshots_test {

using namespace startup_testing;
using namespace std::chrono_literals;

namespace {

// Counts the chat-list writes that the debounce lets through.
class CountingState : public AppState {
public:
    using AppState::AppState;
    int chatListWrites = 0;

private:
    void _persistChatListSnapshot() override { ++chatListWrites; }
};

bool settle(const std::function<bool()> &done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

/// Lets the event loop run for `ms`: for checks that something does not happen.
void idle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QList<Message> messages(int count) {
    QList<Message> list;
    for (int i = 1; i <= count; ++i) list.append(serverMessage(i));
    return list;
}

using SnapshotTest = StartupTest;

TEST_F(SnapshotTest, ABurstOfChatListChangesWritesOnceAfterTheLast) {
    CountingState counting(AppStateEnv{
        .preferences = prefs.get(), .secureStore = &secure, .supportDir = dir.path(), .chatsSnapshotDelay = 40ms});
    for (int i = 0; i < 10; ++i) run(counting.persistChatsSnapshot());
    EXPECT_EQ(counting.findChildren<QTimer *>(QStringLiteral("chatsSnapshot")).size(), 1);
    EXPECT_EQ(counting.chatListWrites, 0);
    ASSERT_TRUE(settle([&counting] { return counting.chatListWrites > 0; }));
    idle(100);
    EXPECT_EQ(counting.chatListWrites, 1);
}

// Changes that keep coming, each within the delay of the one before, hold the write back until
// the delay has passed after the last of them, however long the run lasts.
TEST_F(SnapshotTest, EachChangeOfARunMovesTheChatListWriteOn) {
    CountingState counting(AppStateEnv{
        .preferences = prefs.get(), .secureStore = &secure, .supportDir = dir.path(), .chatsSnapshotDelay = 150ms});
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    counting._deferChatsSnapshot();
    for (int i = 0; i < 3; ++i) {
        idle(60);
        counting._deferChatsSnapshot();
    }
    ASSERT_GT(sinceFirst.elapsed(), 150);
    EXPECT_EQ(counting.chatListWrites, 0);
    QElapsedTimer sinceLast;
    sinceLast.start();
    ASSERT_TRUE(settle([&counting] { return counting.chatListWrites > 0; }));
    EXPECT_GE(sinceLast.elapsed(), 130);  // a coarse timer may come a little early
    idle(200);
    EXPECT_EQ(counting.chatListWrites, 1);
}

// The store keeps the first rows of the list: a list of 20,000 is written as its first rows stand
// at each write, the later write last, and a write still waiting for its delay at disposal is
// written then.
TEST_F(SnapshotTest, TheChatListSnapshotHoldsTheFirstRowsOfTheLatestList) {
    state->offlineStore().use("u1");
    QList<Chat> rows;
    for (int i = 0; i < 20'000; ++i) {
        Chat c;
        c.id = QStringLiteral("c%1").arg(i);
        c.name = QStringLiteral("Chat %1").arg(i);
        c.timeUnix = 1'700'000'000 - i;
        rows.append(c);
    }
    state->chats = rows;
    QCoro::Task<> first = state->persistChatsSnapshot(true);
    state->chats[0].name = QStringLiteral("Renamed");
    QCoro::Task<> second = state->persistChatsSnapshot(true);
    run(std::move(second));
    run(std::move(first));
    auto stored = storedChats("u1");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), OfflineStore::kMaxChats);
    EXPECT_EQ(stored->front().value("name").toString(), QStringLiteral("Renamed")) << "the later write stays";
    EXPECT_EQ(stored->back().value("id").toString(), QStringLiteral("c199"));

    state->chats[1].name = QStringLiteral("Renamed too");
    run(state->persistChatsSnapshot());  // waits for its delay
    state->dispose();
    state.reset();
    stored = storedChats("u1");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), OfflineStore::kMaxChats);
    EXPECT_EQ(stored->at(1).value("name").toString(), QStringLiteral("Renamed too"));
}

TEST_F(SnapshotTest, HistorySnapshotHoldsTheDoneMessagesAmongTheLastSixty) {
    state->offlineStore().use("u1");
    QList<Message> list = messages(75);
    list[73].status = QStringLiteral("uploading");
    list[74].status = QStringLiteral("uploading");
    state->msgs.insert("c1", list);
    state->persistHistorySnapshot("c1");
    const auto stored = storedHistory("u1", "c1");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 58);
    EXPECT_EQ(stored->front().value("id").toString(), QStringLiteral("m16"));
    EXPECT_EQ(stored->back().value("id").toString(), QStringLiteral("m73"));

    // An emptied timeline leaves the file as it was.
    state->msgs.insert("c1", {});
    state->persistHistorySnapshot("c1");
    EXPECT_EQ(storedHistory("u1", "c1")->size(), 58);
}

TEST_F(SnapshotTest, HistoryTimersAreKeptPerChatAndDisposalWritesThePendingOnes) {
    state->offlineStore().use("u1");
    for (const char *chat : {"a", "b", "c"}) {
        state->msgs.insert(chat, messages(3));
        state->_scheduleHistorySnapshot(chat);
        state->_scheduleHistorySnapshot(chat);
    }
    EXPECT_EQ(state->sync._historySnapshotTimers.size(), 3);
    EXPECT_EQ(state->sync._historySnapshotTimers.value("a")->interval(), 3000);
    EXPECT_EQ(state->findChildren<QTimer *>().size() >= 3, true);
    state->dispose();
    state.reset();  // the writes own the store; they finish after the state is gone
    for (const char *chat : {"a", "b", "c"}) {
        const auto stored = storedHistory("u1", chat);
        ASSERT_TRUE(stored) << chat;
        EXPECT_EQ(stored->size(), 3) << chat;
    }
}

TEST_F(SnapshotTest, SigningOutForgetsTheAccountAndNothingOfItReachesTheNext) {
    makeState(AppStateEnv{.chatsSnapshotDelay = 30ms, .historySnapshotDelay = 30ms});
    auto first = wireChat("first-chat", 1000);
    serveChats({first});
    signInAndLoad("u1");
    ASSERT_EQ(chatIds(), QStringList({"first-chat"}));
    run(state->persistChatsSnapshot(true));
    state->msgs.insert("first-chat", messages(3));
    state->persistHistorySnapshot("first-chat");
    ASSERT_TRUE(storedHistory("u1", "first-chat"));
    ASSERT_FALSE(snapshotFiles().isEmpty());

    // Armed at the moment of sign-out: a history and a chat-list snapshot, the sync, a draft,
    // a queued send, an open chat with a reply, and settings open.
    state->msgs["first-chat"].append(serverMessage(4));
    state->_scheduleHistorySnapshot("first-chat");
    run(state->persistChatsSnapshot());
    state->openChat.activeChatId = "first-chat";
    state->openChat.drafts.insert("first-chat", "draft of u1");
    state->openChat.replyQuotes.insert("first-chat", ReplyQuote{});
    state->outboxState.outbox = {
        OutboxEntry{.clientMsgId = "k1", .chatId = "first-chat", .text = "hi", .queuedAtMs = 1}};
    OutboxStore(*prefs).save("u1", state->outboxState.outbox);
    state->screens.settingsOpen = true;
    state->screens.settingsSection = "privacy";
    ASSERT_TRUE(state->sync._autoSyncTimer->isActive());
    // The stories: the viewer open on a slide with its clock, the viewers list, the archive, the
    // creator on a later step, the close friends, the quota and a live reload waiting.
    StoryState &stories = state->stories();
    StoryAuthor storyAuthor;
    storyAuthor.id = "u9";
    storyAuthor.slides = {StorySlide{.id = "s9"}};
    stories.storyAuthors = {storyAuthor};
    state->openStory("u9");
    stories.storyViewersOpen = true;
    stories.storyViewers = QList<StoryViewerInfo>{};
    stories.storyReactions.insert("s9", "x");
    stories.archiveAuthor = storyAuthor;
    state->storyView.storyArchiveOpen = true;
    state->storyView.storyCreateOpen = true;
    stories.storyStep = "share";
    stories.closeFriends = QStringList{"u3"};
    stories.storyQuota.publishChannelIds = {"ch"};
    state->onStoryEvent("published", "u9", "s10");
    ASSERT_TRUE(stories.storyTimer()->isActive());
    ASSERT_FALSE(stories.seenSlides.isEmpty());

    run(state->auth().logout());

    {
        AppState fresh;
        const StoryState &clean = fresh.stories();
        EXPECT_EQ(state->storyView.storyAuthorId, fresh.storyView.storyAuthorId);
        EXPECT_EQ(state->storyView.storyCreateOpen, fresh.storyView.storyCreateOpen);
        EXPECT_EQ(state->storyView.storyArchiveOpen, fresh.storyView.storyArchiveOpen);
        EXPECT_EQ(stories.storyAuthors, clean.storyAuthors);
        EXPECT_EQ(stories.storySubset, clean.storySubset);
        EXPECT_EQ(stories.seenSlides, clean.seenSlides);
        EXPECT_EQ(stories.storyQuota, clean.storyQuota);
        EXPECT_EQ(stories.storyIndex, clean.storyIndex);
        EXPECT_EQ(stories.storyPaused, clean.storyPaused);
        EXPECT_EQ(stories.storyAwaitingMedia, clean.storyAwaitingMedia);
        EXPECT_EQ(stories.storyReactions, clean.storyReactions);
        EXPECT_EQ(stories.storyViewersOpen, clean.storyViewersOpen);
        EXPECT_EQ(stories.storyViewers, clean.storyViewers);
        EXPECT_EQ(stories.archiveAuthor, clean.archiveAuthor);
        EXPECT_EQ(stories.closeFriends, clean.closeFriends);
        EXPECT_EQ(stories.storyStep, clean.storyStep);
        EXPECT_EQ(stories._storiesReload, clean._storiesReload);
        EXPECT_FALSE(stories.storyTimer()->isActive());
        EXPECT_FALSE(stories.storyEventTimer());
        fresh.dispose();
    }

    EXPECT_TRUE(snapshotFiles().filter(QRegularExpression("chats|h2_")).isEmpty())
        << snapshotFiles().join(", ").toStdString();
    EXPECT_TRUE(state->chats.isEmpty());
    EXPECT_TRUE(state->msgs.isEmpty());
    EXPECT_TRUE(state->openChat.drafts.isEmpty());
    EXPECT_TRUE(state->openChat.replyQuotes.isEmpty());
    EXPECT_TRUE(state->active().isEmpty());
    EXPECT_TRUE(state->outboxState.outbox.isEmpty());
    EXPECT_TRUE(OutboxStore(*prefs).load("u1").isEmpty());
    EXPECT_FALSE(state->screens.settingsOpen);
    EXPECT_EQ(state->screens.settingsSection, QStringLiteral("account"));
    EXPECT_FALSE(state->sync.chatsLoaded);
    EXPECT_TRUE(state->openChat.savedChatId.isEmpty());
    EXPECT_EQ(state->overlays.own, OwnUser::initial());
    EXPECT_FALSE(state->sync._autoSyncTimer);
    EXPECT_TRUE(state->sync._historySnapshotTimers.isEmpty());
    EXPECT_FALSE(state->sync._chatsSnapshotTimer);

    // The second account signs in on the same window; the first one's timers would have fired by now.
    serveChats({wireChat("second-chat", 2000)});
    const size_t fetchesBefore = chatFetches();
    signInAndLoad("u2");
    idle(150);
    EXPECT_EQ(chatIds(), QStringList({"second-chat"}));
    EXPECT_EQ(chatFetches(), fetchesBefore + 1);
    EXPECT_FALSE(storedHistory("u1", "first-chat"));
    EXPECT_FALSE(storedChats("u1"));
    EXPECT_FALSE(storedHistory("u2", "first-chat"));
    const auto second = storedChats("u2");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1);
    EXPECT_EQ(second->front().value("id").toString(), QStringLiteral("second-chat"));
    EXPECT_EQ(state->overlays.own.user, QStringLiteral("@u2"));
}

}  // namespace

}  // namespace app_state_snapshots_test
