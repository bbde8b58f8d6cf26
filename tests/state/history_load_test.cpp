// The first history load of a chat and older pages against the fake server: single flight, the
// retry schedule of empty pages and failures, the time limits, older pages' cursor and repeats,
// the saved chat, the mention jump and answers that arrive for another account.

#include "open_chat_fixture.h"

#include "services/offline_store.h"

namespace history_load_test {

using namespace open_chat_testing;

namespace {

// Most tests script one GetHistory answer, start a load, and then read the state's own maps, sets
// and retry timers. The first load of a chat keeps its retry timer under the key "init:" plus the
// chat id, so that key tells whether another attempt is waiting.
class HistoryLoadTest : public OpenChatTest {
protected:
    /// A snapshot the disk restore would have shown: two messages, marked stale.
    void showSnapshot(const QString &chatId) {
        // The chat is left out of historyLoaded, so it has messages to show but still counts as
        // not loaded. The stale mark goes once a load is accepted.
        state->msgs.insert(chatId, {incoming("s1", 1, "snap 1"), incoming("s2", 2, "snap 2")});
        state->sync.staleHistory.insert(chatId);
    }
    // Looks only at the set of fetches under way, so it is also true before a first load and while
    // a retry timer waits. A test that needs a successful load must check historyLoaded as well.
    bool idle(const QString &chatId) const { return !state->paging.historyFetching.contains(chatId); }
};

TEST_F(HistoryLoadTest, OpeningTwiceFetchesOnePage) {
    state->chats = {row("c1", "One")};
    // The 100 ms delay keeps the first fetch under way while the second open runs, so the second
    // has to join it or be dropped.
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1)}), std::chrono::milliseconds(100));
    state->openChatWith("c1");
    state->openChatWith("c1");
    ASSERT_TRUE(settle([this] { return state->sync.historyLoaded.contains("c1") && idle("c1"); }));
    EXPECT_EQ(historyCalls(), 1u);
    EXPECT_EQ(backend.calls(chatPath("GetHistory")).front().requestAs<tolvar::HistoryRequest>().limit(), 60);
    EXPECT_EQ(ids("c1"), QStringList({"m1"}));
}

// The delay starts at 500 ms, doubles after each empty answer and stops growing at 8000 ms. One
// direct request plus six fired timers make the seven calls counted at the end.
TEST_F(HistoryLoadTest, EmptyPagesOverASnapshotAreRetriedOnTheDoublingScheduleThenAccepted) {
    showSnapshot("c1");
    openQuietly("c1");
    backend.reply(chatPath("GetHistory"), wireList({}));
    run(state->_ensureHistory("c1"));
    for (const int expected : {500, 1000, 2000, 4000, 8000, 8000}) {
        SCOPED_TRACE(expected);
        // The timer is looked up again in each round and its interval read before it fires,
        // because the next empty answer sets a new delay under the same key.
        QTimer *timer = retryTimer("init:c1");
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->interval(), expected);
        EXPECT_FALSE(state->sync.historyLoaded.contains("c1"));
        fire(timer);
        ASSERT_TRUE(settle([this] { return idle("c1"); }));
    }
    // The seventh empty answer settles it: the snapshot stays, nothing more is asked.
    EXPECT_EQ(historyCalls(), 7u);
    EXPECT_TRUE(state->sync.historyLoaded.contains("c1"));
    EXPECT_FALSE(state->sync.staleHistory.contains("c1"));
    EXPECT_FALSE(retryTimer("init:c1"));
    EXPECT_EQ(texts("c1"), QStringList({"snap 1", "snap 2"}));
}

TEST_F(HistoryLoadTest, AnEmptyPageOverNoSnapshotLoadsAtOnce) {
    openQuietly("c1");
    // The page is empty but says that more exists. The load is accepted at the first answer, and
    // the flag is still kept for paging further back.
    backend.reply(chatPath("GetHistory"), wireList({}, true));
    run(state->_ensureHistory("c1"));
    EXPECT_TRUE(state->sync.historyLoaded.contains("c1"));
    EXPECT_TRUE(state->hasMoreHistory("c1"));
    EXPECT_TRUE(state->msgs.value("c1").isEmpty());
    EXPECT_FALSE(retryTimer("init:c1"));
}

// Unlike empty pages, failures are never accepted as the answer. The seven rounds here go one past
// the point where empty pages would have settled, and a timer is still waiting afterwards.
TEST_F(HistoryLoadTest, FailuresRetryEveryEightSecondsWhileOpenAndOnceMoreAfterLeaving) {
    openQuietly("c1");
    backend.fail(chatPath("GetHistory"), grpc::StatusCode::PERMISSION_DENIED, "down");
    run(state->_ensureHistory("c1"));
    for (const int expected : {500, 1000, 2000, 4000, 8000, 8000, 8000}) {
        QTimer *timer = retryTimer("init:c1");
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->interval(), expected);
        fire(timer);
        ASSERT_TRUE(settle([this] { return idle("c1"); }));
    }
    EXPECT_FALSE(state->sync.historyLoaded.contains("c1"));

    // Opening c2 means c1 is no longer the open chat, yet its waiting timer stays. Firing it sends
    // one more request, and that failure sets no new timer.
    openQuietly("c2");
    const size_t before = historyCalls();
    QTimer *last = retryTimer("init:c1");
    ASSERT_TRUE(last);
    fire(last);
    ASSERT_TRUE(settle([this] { return idle("c1"); }));
    EXPECT_EQ(historyCalls(), before + 1);
    EXPECT_FALSE(retryTimer("init:c1"));

    // A success clears the count: the next failure starts again at 500 ms.
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1)}));
    openQuietly("c1");
    run(state->_ensureHistory("c1"));
    EXPECT_FALSE(state->paging._historyRetryCounts.contains("init:c1"));
}

TEST_F(HistoryLoadTest, ARestoreOrPagePastItsLimitDoesNotHoldTheLoad) {
    seedHistorySnapshot("u1", "c1", {incoming("s1", 1, "snap")});
    // The store holds back its answers until open() is called, so the restore of the seeded
    // snapshot stays pending and only the 20 ms limit can let the load go on.
    startup_testing::GatedSecureStore gated(secure);
    // The page's limit leaves a loaded machine time for a page that answers at once, and the slow
    // page below is far past it.
    makeState(AppStateEnv{.secureStore = &gated,
                          .historyRestoreLimit = std::chrono::milliseconds(20),
                          .historyPageLimit = std::chrono::milliseconds(2000)});
    signIn();
    state->offlineStore().use("u1");
    openQuietly("c1");

    // The snapshot never answers: the page is asked for after the limit and loads.
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1)}));
    run(state->_ensureHistory("c1"));
    EXPECT_TRUE(state->sync.historyLoaded.contains("c1"));
    EXPECT_EQ(ids("c1"), QStringList({"m1"}));

    // A page slower than its limit counts as a failure: the load ends and a retry waits.
    state->sync.staleHistory.insert("c1");
    // c1 already counts as loaded, so the stale mark is what makes the second call fetch again.
    // The answer needs 10 seconds against a limit of 2, and m1 must survive the failure.
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m2", 2)}), std::chrono::milliseconds(10'000));
    run(state->_ensureHistory("c1"));
    EXPECT_TRUE(idle("c1"));
    EXPECT_TRUE(retryTimer("init:c1"));
    EXPECT_EQ(ids("c1"), QStringList({"m1"}));
    // The gate opens first so that held reads can finish. The state must then go before this body
    // ends, because it points to the local store, which is destroyed before the fixture's members.
    gated.open();
    state->dispose();
    state.reset();
}

// The cursor is the lowest number above 0: the unsent message is passed over, and 5 wins over 7.
// Of the four messages fetched, two are repeats and two go in front of the existing list.
TEST_F(HistoryLoadTest, OlderPagesUseTheOldestNumberedMessageAndDropRepeats) {
    Message local = flow_testing::localSend("k1", "unsent");
    Message post = incoming("p-copy", 7, "post copy");
    post.postChatId = QStringLiteral("ch");
    post.postId = QStringLiteral("p1");
    state->msgs.insert("c1", {local, incoming("m5", 5, "five"), post});
    state->paging.hasMore.insert("c1", true);
    // Its id and number differ from those of the copy already held, so only the pair of post chat
    // and post id can show that it is the same post.
    auto repeatPost = wireMessage("p-other", 3, "same post");
    repeatPost.set_post_chat_id("ch");
    repeatPost.set_post_id("p1");
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m3", 3, "three"), repeatPost,
                                                    wireMessage("m4", 4, "four"), wireMessage("m5", 5, "five again")},
                                                   false));
    run(state->loadOlderMessages("c1"));

    const auto calls = backend.calls(chatPath("GetHistory"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].requestAs<tolvar::HistoryRequest>().before_seq(), 5);
    EXPECT_EQ(calls[0].requestAs<tolvar::HistoryRequest>().limit(), 60);
    // The held m5 keeps its text "five" instead of taking "five again", and the unsent message
    // keeps its place before it.
    EXPECT_EQ(texts("c1"), QStringList({"three", "four", "unsent", "five", "post copy"}));
    EXPECT_FALSE(state->hasMoreHistory("c1"));
    EXPECT_FALSE(state->paging._loadingOlder.contains("c1"));

    // With no message numbered above 0 there is nowhere to page from.
    state->msgs.insert("c2", {local});
    // With more history promised, only the missing cursor can stop the request. The count stays at
    // the one call made for c1.
    state->paging.hasMore.insert("c2", true);
    run(state->loadOlderMessages("c2"));
    EXPECT_EQ(historyCalls(), 1u);
}

TEST_F(HistoryLoadTest, APageTellsWhichTimelineItChanged) {
    // The ordered chat lists then place that one row again instead of ordering every chat anew.
    state->chats = {row("c1", "One"), row("c2", "Two")};
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m5", 5)}));
    const qint64 beforeFirst = state->msgsVersion;
    state->openChatWith("c1");
    ASSERT_TRUE(settle([this] { return state->sync.historyLoaded.contains("c1") && idle("c1"); }));
    // c2 is in the list so that an answer naming every chat would fail here.
    EXPECT_EQ(state->timelinesTouchedSince(beforeFirst), std::optional(QSet<QString>{"c1"}));

    state->paging.hasMore.insert("c1", true);
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m3", 3)}, false));
    // Read again after the first load, so that the change checked below can only come from the
    // older page.
    const qint64 beforeOlder = state->msgsVersion;
    run(state->loadOlderMessages("c1"));
    ASSERT_EQ(ids("c1"), QStringList({"m3", "m5"}));
    EXPECT_EQ(state->timelinesTouchedSince(beforeOlder), std::optional(QSet<QString>{"c1"}));
}

TEST_F(HistoryLoadTest, TheSavedChatShowsEveryFetchedMessageAsOutgoing) {
    state->openChat.savedChatId = QStringLiteral("dm_u1_u1");
    openQuietly("dm_u1_u1");
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1), wireMessage("m2", 2)}, true));
    run(state->_ensureHistory("dm_u1_u1"));
    const QList<Message> loaded = state->msgs.value("dm_u1_u1");
    // The size must be checked first, since all_of is true for an empty list.
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(std::all_of(loaded.begin(), loaded.end(), [](const Message &m) { return m.out; }));
}

TEST_F(HistoryLoadTest, APendingMentionJumpIsTakenOrDroppedWithTheLoadedPage) {
    struct Case {
        const char *label;
        bool mentionOnPage;
        std::optional<QString> jump;
    };
    const Case cases[] = {{"a mention on the page", true, QStringLiteral("m2")}, {"no mention", false, std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases share one state, so the loaded mark, messages and jump target of the first
        // must be cleared or they would decide the second.
        state->sync.historyLoaded.clear();
        state->msgs.clear();
        state->search.jumpTarget.reset();
        state->search.pendingMentionJump = QStringLiteral("c1");
        openQuietly("c1");
        auto mention = wireMessage("m2", 2);
        if (c.mentionOnPage) mention.add_mentions("u1");
        backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1), mention, wireMessage("m3", 3)}));
        run(state->_ensureHistory("c1"));
        // The pending jump is used up in both cases, so it cannot fire on a later page. With a
        // mention, the target is m2, although m3 is newer.
        EXPECT_FALSE(state->search.pendingMentionJump);
        EXPECT_EQ(state->search.jumpTarget, c.jump);
    }
}

TEST_F(HistoryLoadTest, AnAnswerAfterSignOutMarksNothingAndTheChatLoadsAfterSigningInAgain) {
    openQuietly("c1");
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1)}), std::chrono::milliseconds(200));
    // The load is kept and awaited only after the sign-out, so its answer, 200 ms away, finds the
    // session already cleared.
    auto load = state->_ensureHistory("c1");
    run(state->clearSession());
    run(std::move(load));
    EXPECT_FALSE(state->sync.historyLoaded.contains("c1"));
    // Checks for the entry itself, since even an empty list left under c1 would be a trace of the
    // old account's load.
    EXPECT_FALSE(state->msgs.contains("c1"));

    signIn();
    openQuietly("c1");
    backend.reply(chatPath("GetHistory"), wireList({wireMessage("m1", 1)}));
    run(state->_ensureHistory("c1"));
    // Shows that the dropped load left no fetch mark behind that would block the same chat after
    // signing in again.
    EXPECT_TRUE(state->sync.historyLoaded.contains("c1"));
    EXPECT_EQ(ids("c1"), QStringList({"m1"}));
}

}  // namespace

}  // namespace history_load_test
