// The periodic sync, the chat-list merge and paging, the history catch-up and the reconnect
// resync of a window's AppState, against the fake backend over TLS.

#include "app_state_startup_fixture.h"

#include "support/task_outcome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace app_state_sync_test {

using namespace startup_testing;

namespace {

// Each test starts signed in as u1 but without a server load, so the chat list holds just what the
// test puts there. The static helpers build model rows and timelines that match the fixture's wire
// rows, which lets a test state a difference by changing a single field.
class SyncTest : public StartupTest {
protected:
    void SetUp() override { signIn(); }

    /// Pumps events until `done` holds; bounded so that a broken case fails instead of hanging.
    static bool settle(const std::function<bool()> &done) {
        // Answers resume their coroutines through the event loop, so it has to be pumped while
        // waiting.
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more after the loop, so a condition met by the last batch of events still
        // counts.
        return done();
    }

    static Chat row(const QString &id, qint64 timeUnix, qint64 unread = 0) {
        // The same name and preview as wireChat gives; a refresh that pairs the two finds no
        // change.
        Chat chat;
        chat.id = id;
        chat.name = "Chat " + id;
        chat.prev = QStringLiteral("server preview");
        chat.timeUnix = timeUnix;
        chat.unread = unread;
        return chat;
    }

    static QList<Message> timeline(qint64 from, qint64 to) {
        QList<Message> list;
        for (qint64 seq = from; seq <= to; ++seq) list.append(serverMessage(seq));
        return list;
    }

    static QList<qint64> seqs(const QList<Message> &messages) {
        QList<qint64> out;
        for (const Message &m : messages) out.append(m.seq);
        return out;
    }
};

// The time of the last message decides most cases. Both rows start at 1000, which means the same
// last message, so local knowledge such as a decrypted preview or a finished read wins. A server
// time of 2000 means a newer message, and the server's values are taken.
TEST_F(SyncTest, MergeKeepsWhatOnlyThisClientKnows) {
    struct Case {
        const char *label;
        std::function<void(Chat &local, tolvar::Chat &server, AppState &state)> setUp;
        std::function<void(const Chat &merged)> check;
    };
    const Case cases[] = {
        {"decrypted preview kept while the last message is the same",
         [](Chat &local, tolvar::Chat &, AppState &) { local.prev = "decrypted text"; },
         [](const Chat &c) { EXPECT_EQ(c.prev, QStringLiteral("decrypted text")); }},
        {"a newer message replaces the local preview",
         [](Chat &local, tolvar::Chat &server, AppState &) {
             local.prev = "decrypted text";
             server.set_time_unix(2000);
         },
         [](const Chat &c) { EXPECT_EQ(c.prev, QStringLiteral("server preview")); }},
        {"counts the server row lacks are kept",
         [](Chat &local, tolvar::Chat &server, AppState &) {
             // A server count of 0 is treated as missing, not as an empty chat, and the wire row
             // here carries no online count at all.
             local.memberCount = 5;
             local.onlineCount = 2;
             server.set_member_count(0);
         },
         [](const Chat &c) {
             EXPECT_EQ(c.memberCount, 5);
             EXPECT_EQ(c.onlineCount, 2);
         }},
        {"a read done here wins over a lagging server count",
         [](Chat &local, tolvar::Chat &server, AppState &) {
             // Equal times: the server's 3 merely lags behind the read done here, so 0 stays.
             local.unread = 0;
             server.set_unread(3);
         },
         [](const Chat &c) { EXPECT_EQ(c.unread, 0); }},
        {"a newer message brings the server count",
         [](Chat &local, tolvar::Chat &server, AppState &) {
             local.unread = 0;
             server.set_unread(3);
             // Here the newer time makes the 3 a fresh count, so it replaces the local 0.
             server.set_time_unix(2000);
         },
         [](const Chat &c) { EXPECT_EQ(c.unread, 3); }},
        {"the open chat in the foreground shows nothing unread",
         [](Chat &local, tolvar::Chat &server, AppState &state) {
             local.unread = 1;
             server.set_unread(4);
             server.set_time_unix(2000);
             // Being open in the foreground outranks even a newer message: 4 from the server
             // becomes 0.
             state.openChat.activeChatId = "c1";
         },
         [](const Chat &c) { EXPECT_EQ(c.unread, 0); }},
        {"the open chat in the background keeps the server count",
         [](Chat &local, tolvar::Chat &server, AppState &state) {
             local.unread = 1;
             server.set_unread(4);
             server.set_time_unix(2000);
             state.openChat.activeChatId = "c1";
             // The one difference from the case before; an open chat nobody is looking at keeps
             // its 4 unread messages.
             state.sync.appForeground = false;
         },
         [](const Chat &c) { EXPECT_EQ(c.unread, 4); }},
        {"a higher local mention count stays while messages are unread",
         [](Chat &local, tolvar::Chat &server, AppState &) {
             local.unread = 2;
             // Two mentions known here stay against the server's 0, because two messages are still
             // unread.
             local.mentionCount = 2;
             server.set_unread(2);
             server.set_mention_count(0);
         },
         [](const Chat &c) { EXPECT_EQ(c.mentionCount, 2); }},
    };
    for (const Case &c : cases) {
        Chat local = row("c1", 1000);
        tolvar::Chat server = wireChat("c1", 1000);
        // Earlier cases open the chat and send the app to the background, so both are put back
        // before each setUp.
        state->openChat.activeChatId.clear();
        state->sync.appForeground = true;
        c.setUp(local, server, *state);
        state->chats = {local};
        serveChats({server});
        run(state->refreshChats());
        ASSERT_EQ(state->chats.size(), 1) << c.label;
        // Names the case in failures reported from inside the check function.
        SCOPED_TRACE(c.label);
        c.check(state->chats.front());
    }
}

// Three rows are fewer than a page of 50, so the answer counts as the whole list and "gone" is
// dropped. The answer names b before a, yet a stays in front, as it is the newer one. All of this
// is a single change, hence one step of the version.
TEST_F(SyncTest, NewChatsComeFirstAndRowsWithoutATwinGoOnAShortAnswer) {
    state->chats = {row("a", 900), row("gone", 800), row("b", 700)};
    serveChats({wireChat("new", 1000), wireChat("b", 700), wireChat("a", 900)});
    const qint64 version = state->chatsVersion;
    run(state->refreshChats());
    EXPECT_EQ(chatIds(), QStringList({"new", "a", "b"}));
    EXPECT_EQ(state->chatsVersion, version + 1);
}

// A full page says nothing about chats older than its last row. The page runs from 2000 down to
// 1951, so the rows at 1500 and 1400 are kept, while a local row at 1990 should have been in the
// page and is dropped. That leaves 50 + 2 rows.
TEST_F(SyncTest, AFullPageKeepsTheOlderRowsThatWerePagedIn) {
    QList<tolvar::Chat> page;
    QList<Chat> local;
    for (int i = 0; i < 50; ++i) {
        // Both lists get the same ids and times, so the three extra local rows are the sole
        // difference.
        page.append(wireChat(QStringLiteral("p%1").arg(i), 2000 - i));
        local.append(row(QStringLiteral("p%1").arg(i), 2000 - i));
    }
    local.insert(10, row("left-in-range", 1990));  // within the page's time range, absent: goes
    local.append(row("older1", 1500));
    local.append(row("older2", 1400));
    state->chats = local;
    serveChats(page);
    run(state->refreshChats());
    ASSERT_EQ(state->chats.size(), 52);
    EXPECT_FALSE(chatIds().contains("left-in-range"));
    EXPECT_EQ(chatIds().mid(50), QStringList({"older1", "older2"}));

    // A shorter answer is the whole list.
    serveChats({wireChat("p0", 2000)});
    run(state->refreshChats());
    EXPECT_EQ(chatIds(), QStringList({"p0"}));
}

// The first empty answer to a filled list only raises the streak to 1 and leaves both rows. The
// second one in a row clears the list and sets the streak back to 0.
TEST_F(SyncTest, OneEmptyAnswerIsIgnoredTheSecondIsBelieved) {
    state->chats = {row("a", 900), row("b", 800)};
    serveChats({});
    run(state->refreshChats());
    EXPECT_EQ(state->chats.size(), 2);
    EXPECT_EQ(state->sync._emptyChatListStreak, 1);
    run(state->refreshChats());
    EXPECT_TRUE(state->chats.isEmpty());
    EXPECT_EQ(state->sync._emptyChatListStreak, 0);
}

TEST_F(SyncTest, AnUnchangedListNeitherNotifiesNorBumps) {
    serveChats({wireChat("a", 900), wireChat("b", 800)});
    run(state->refreshChats());
    // Taken after the first refresh, which installs the rows and so does bump and notify.
    const qint64 version = state->chatsVersion;
    const int before = notifications;
    run(state->refreshChats());
    EXPECT_EQ(state->chatsVersion, version);
    EXPECT_EQ(notifications, before);
}

// The last message time stays at 900 throughout, so these changes have to be noticed by comparing
// the fields themselves and not by a newer time.
TEST_F(SyncTest, AChangeOfAnyShownValueIsTaken) {
    struct Case {
        const char *name;
        std::function<void(tolvar::Chat &)> change;
    };
    const Case cases[] = {
        {"name", [](tolvar::Chat &c) { c.set_name("Renamed"); }},
        {"username", [](tolvar::Chat &c) { c.set_username("handle"); }},
        {"mute", [](tolvar::Chat &c) { c.set_mute(!c.mute()); }},
        {"pin", [](tolvar::Chat &c) { c.set_pin(!c.pin()); }},
        {"members", [](tolvar::Chat &c) { c.set_member_count(c.member_count() + 3); }},
        {"verified", [](tolvar::Chat &c) { c.set_verified(!c.verified()); }},
        {"linked group", [](tolvar::Chat &c) { c.set_linked_chat_id("g_talk"); }},
        {"description", [](tolvar::Chat &c) { c.set_description("About"); }},
        {"signatures", [](tolvar::Chat &c) { c.set_sign_messages(!c.sign_messages()); }},
        {"calls", [](tolvar::Chat &c) { c.set_calls_disabled(!c.calls_disabled()); }},
    };
    // One row is changed over and over, so the cases add up; toggles and the added 3 members make
    // sure each step differs from what the state already holds.
    tolvar::Chat chat = wireChat("a", 900);
    serveChats({chat, wireChat("b", 800)});
    run(state->refreshChats());
    for (const Case &c : cases) {
        c.change(chat);
        serveChats({chat, wireChat("b", 800)});
        const qint64 version = state->chatsVersion;
        run(state->refreshChats());
        EXPECT_GT(state->chatsVersion, version) << c.name;
    }
    // Still set after the later cases, which change other fields.
    EXPECT_EQ(state->chats.first().linkedChatId, QStringLiteral("g_talk"));
}

// A list of thousands of rows is read a slice at a time with the event loop running in between
// (here a slice is used up after every check): it merges as a short one does, and the next
// unchanged answer changes nothing.
TEST_F(SyncTest, ALongListIsReadInSlicesAndMergesAsAShortOne) {
    // A new state brings its own account controller, so the sign-in from SetUp has to be repeated.
    makeState(AppStateEnv{.chatRefreshSlice = std::chrono::milliseconds(0)});
    signIn();
    QList<tolvar::Chat> answer{wireChat("new", 100'000)};
    QList<Chat> local;
    for (int i = 0; i < 3'000; ++i) {
        // The rows run from 90000 down to 87001. "gone", at 89990, falls inside that span and
        // "older", at 1000, behind it, which is why one goes and the other stays.
        answer.append(wireChat(QStringLiteral("c%1").arg(i), 90'000 - i));
        local.append(row(QStringLiteral("c%1").arg(i), 90'000 - i));
        if (i == 10) local.append(row("gone", 90'000 - i));  // within the answer's range: goes
    }
    // Row 7 sits before the place where "gone" is added, so this is c7; after the merge it is
    // found at index 8, behind "new".
    local[7].prev = QStringLiteral("decrypted text");
    local.append(row("older", 1'000));  // paged in earlier, behind the answer's oldest row
    state->chats = local;
    serveChats(answer);
    const qint64 slices = state->sync._chatRefreshSlices;
    run(state->refreshChats());
    // Proves that the reading was really split up: the counter must have moved by more than 40 for
    // this one refresh.
    EXPECT_GT(state->sync._chatRefreshSlices, slices + 40);
    const QStringList ids = chatIds();
    // 3000 shared rows, "new" in front and "older" at the end.
    ASSERT_EQ(ids.size(), 3'002);
    EXPECT_EQ(ids.first(), QStringLiteral("new"));
    EXPECT_EQ(ids.mid(1, 3), QStringList({"c0", "c1", "c2"}));
    EXPECT_FALSE(ids.contains("gone"));
    EXPECT_EQ(ids.last(), QStringLiteral("older"));
    EXPECT_EQ(state->chats[8].prev, QStringLiteral("decrypted text"));

    // The state now holds "older", which the answer lacks; keeping it must not count as a change.
    const qint64 version = state->chatsVersion;
    const int before = notifications;
    run(state->refreshChats());
    EXPECT_EQ(state->chatsVersion, version);
    EXPECT_EQ(notifications, before);
}

// An answer that differs from a long list in a few rows, found while the list is read in
// slices, changes those rows where they stand and tells them alone; one with a new chat is
// taken as a new list.
TEST_F(SyncTest, ALongAnswerChangingOneRowTellsThatRowAlone) {
    makeState(AppStateEnv{.chatRefreshSlice = std::chrono::milliseconds(0)});
    signIn();
    QList<tolvar::Chat> answer;
    for (int i = 0; i < 3'000; ++i) answer.append(wireChat(QStringLiteral("c%1").arg(i), 90'000 - i, 1));
    serveChats(answer);
    run(state->refreshChats());
    ASSERT_EQ(state->chats.size(), 3'000);
    // Both reads happen before the rebuild counter is noted, so a rebuild seen later would come
    // from the refresh.
    state->visibleChats();
    ASSERT_TRUE(state->_chatListRow(QStringLiteral("c0")));  // the index reads the list once

    // The row moves from 88500 to 95000 and so passes c0 at 90000.
    answer[1'500].set_time_unix(95'000);  // a new message far down
    answer[1'500].set_prev("newest");
    answer[1'500].set_unread(2);
    answer[2'900].set_unread(5);  // and a counter further down
    serveChats(answer);
    qint64 version = state->chatsVersion;
    const qint64 rebuilds = state->chatIndex().rebuilds();
    run(state->refreshChats());
    const auto told = state->chatsChangedSince(version);
    ASSERT_TRUE(told);
    // Both rows changed, but only c1500 got a new time; a counter alone does not move a row, so
    // c2900 is not among the reordered ones.
    EXPECT_EQ(told->ids, QSet<QString>({"c1500", "c2900"}));
    EXPECT_EQ(told->reordered, QSet<QString>({"c1500"}));
    // In the stored list the row keeps its index; its new rank appears in visibleChats() below.
    EXPECT_EQ(state->chats[1'500].prev, QStringLiteral("newest"));
    EXPECT_EQ(state->chats[1'500].unread, 2);
    EXPECT_EQ(state->chats[2'900].unread, 5);
    EXPECT_EQ(state->visibleChats().first().id, QStringLiteral("c1500"));
    // The changed rows were put right in the existing index, without reading the whole list anew.
    EXPECT_EQ(state->chatIndex().rebuilds(), rebuilds);

    answer.prepend(wireChat("new", 99'000));
    serveChats(answer);
    version = state->chatsVersion;
    run(state->refreshChats());
    // No list of single rows is offered across a newly installed list, so whoever asks has to read
    // all of it.
    EXPECT_FALSE(state->chatsChangedSince(version));
    EXPECT_EQ(state->chats.first().id, QStringLiteral("new"));
}

// A row that changes while a long list is being read is read again, so the change is merged as
// if it had come before the answer: a read here still wins over the server's lagging count.
TEST_F(SyncTest, ARowChangedWhileALongListIsReadIsNotLost) {
    makeState(AppStateEnv{.chatRefreshSlice = std::chrono::milliseconds(0)});
    signIn();
    QList<tolvar::Chat> answer;
    QList<Chat> local;
    for (int i = 0; i < 3'000; ++i) {
        // Both sides start with 3 unread and equal times, so a local 0 is the only thing that can
        // make c5 differ from c6 at the end.
        answer.append(wireChat(QStringLiteral("c%1").arg(i), 90'000 - i, 3));
        local.append(row(QStringLiteral("c%1").arg(i), 90'000 - i, 3));
    }
    answer[5].set_name("Renamed");  // the answer differs, so the merged list is taken
    state->chats = local;
    serveChats(answer);
    const qint64 slices = state->sync._chatRefreshSlices;
    // Kept as a task and not awaited, so that the test can change a row between two slices.
    QCoro::Task<> refresh = state->refreshChats();
    // A few slices in, the row has been read.
    ASSERT_TRUE(settle([&] { return state->sync._chatRefreshSlices > slices + 3; }));
    state->chats[5].unread = 0;  // read here meanwhile
    // The line above writes straight into the list; this call reports the change, and without it
    // the refresh could not know that its copy of c5 is out of date.
    state->_touchChat(QStringLiteral("c5"));
    run(std::move(refresh));
    EXPECT_EQ(state->chats[5].name, QStringLiteral("Renamed"));
    // Server time equals local time, so the read made halfway wins over the answer's 3, while the
    // new name is still taken.
    EXPECT_EQ(state->chats[5].unread, 0);
    EXPECT_EQ(state->chats[6].unread, 3);
}

// An override is a decision made here that the server has not confirmed. For "agree" the server
// says the same, so the override is dropped and the row stays archived. For "disagree" it does
// not, so the override stays and decides. "plain" has no override, and the server's answer removes
// it from the archive.
TEST_F(SyncTest, PendingArchiveDecisionsCountUntilTheServerAgrees) {
    auto agreeing = wireChat("agree", 900);
    agreeing.set_archived(true);
    serveChats({agreeing, wireChat("disagree", 800), wireChat("plain", 700)});
    state->chatList._archiveOverrides = {{"agree", true}, {"disagree", true}};
    state->chatList.archivedIds = {"plain"};
    run(state->refreshChats());
    EXPECT_EQ(state->chatList.archivedIds, QSet<QString>({"agree", "disagree"}));
    EXPECT_EQ(state->chatList._archiveOverrides.keys(), QList<QString>({"disagree"}));
}

// A direct chat's canonical id is made of the own and the peer's id, here dm_u1_u2. Among rows of
// one peer it survives and takes the place of the first: "legacy" stood second, so the result is
// x, dm_u1_u2. Rows with an empty id go, and of a repeated id the first is kept.
TEST_F(SyncTest, DedupeKeepsOneRowPerIdAndTheCanonicalDirectChat) {
    auto dm = [](const QString &id, const QString &peer) {
        Chat c = row(id, 1);
        c.peerId = peer;
        return c;
    };
    Chat group = dm("g1", "u2");
    // Has the same peer id as the direct chats, so the group flag alone keeps it from being
    // dropped.
    group.group = true;
    struct Case {
        const char *label;
        QList<Chat> rows;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing to drop", {row("a", 1), row("b", 1)}, {"a", "b"}},
        {"empty and repeated ids", {row("a", 1), row("", 1), row("a", 2), row("b", 1)}, {"a", "b"}},
        {"canonical row takes the place of the first",
         {row("x", 1), dm("legacy", "u2"), dm("dm_u1_u2", "u2")},
         {"x", "dm_u1_u2"}},
        {"a later non-canonical row of a peer goes", {dm("dm_u1_u2", "u2"), dm("legacy", "u2")}, {"dm_u1_u2"}},
        {"groups are not direct chats", {dm("dm_u1_u2", "u2"), group}, {"dm_u1_u2", "g1"}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const Chat &chat : state->_dedupeChats(c.rows)) ids << chat.id;
        EXPECT_EQ(ids, c.expected) << c.label;
    }
}

// The gap shows when the server's last sequence number is above the newest local one. Locally
// there are messages 1 to 100. A page of 101 to 120 joins on, giving 120. A page of 150 to 160
// leaves 101 to 149 unknown, so the old part is dropped and the 11 new messages stand alone, as a
// timeline must not hide a hole.
TEST_F(SyncTest, AGapInTheOpenChatIsCaughtUpAndOtherChatsTurnStale) {
    struct Case {
        const char *label;
        qint64 pageFrom;
        QList<qint64> expectedFront;  // the first sequence numbers after the catch-up
        qsizetype expectedSize;
    };
    const Case cases[] = {
        {"a page that joins keeps the older messages", 101, {1, 2}, 120},
        {"a page past a hole restarts the timeline", 150, {150, 151}, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state->msgs.insert("c1", timeline(1, 100));
        state->sync.historyLoaded = {"c1"};
        // The gap noted for the chat in the earlier case is cleared, so that each case begins with
        // an unknown one.
        state->sync._historyGapSeq.clear();
        state->openChat.activeChatId = "c1";
        auto server = wireChat("c1", 1000);
        server.set_last_seq(c.pageFrom == 101 ? 120 : 160);
        serveChats({server});
        backend.reply(chatPath("GetHistory"), wirePage(c.pageFrom, c.pageFrom == 101 ? 120 : 160));
        run(state->refreshChats());
        // The catch-up is a task of its own that may outlast the refresh, so its fetching mark is
        // awaited before the messages are read.
        ASSERT_TRUE(settle([this] { return !state->paging.historyFetching.contains("c1"); }));
        const QList<Message> &after = state->msgs.value("c1");
        ASSERT_EQ(after.size(), c.expectedSize);
        EXPECT_EQ(seqs(after).mid(0, 2), c.expectedFront);
        EXPECT_EQ(backend.calls(chatPath("GetHistory")).back().requestAs<tolvar::HistoryRequest>().limit(), 60);
    }

    // Not open: no fetch, the timeline is only marked stale.
    const size_t fetches = backend.calls(chatPath("GetHistory")).size();
    // With no chat open the same gap, 100 against 120, costs no request; the mark makes the
    // timeline count as out of date.
    state->openChat.activeChatId.clear();
    state->msgs.insert("c2", timeline(1, 100));
    state->sync.historyLoaded.insert("c2");
    auto other = wireChat("c2", 1000);
    other.set_last_seq(120);
    serveChats({other});
    run(state->refreshChats());
    EXPECT_TRUE(state->sync.staleHistory.contains("c2"));
    EXPECT_EQ(backend.calls(chatPath("GetHistory")).size(), fetches);
}

// The gap is noted while it is being fetched. When the fetch is refused the note has to go, or the
// chat would look as if it were already being caught up; the 100 local messages stay as they were.
TEST_F(SyncTest, AFailedCatchUpForgetsTheGap) {
    state->msgs.insert("c1", timeline(1, 100));
    state->sync.historyLoaded = {"c1"};
    state->openChat.activeChatId = "c1";
    auto server = wireChat("c1", 1000);
    server.set_last_seq(120);
    serveChats({server});
    backend.fail(chatPath("GetHistory"), grpc::StatusCode::PERMISSION_DENIED, "no");
    run(state->refreshChats());
    ASSERT_TRUE(settle([this] { return !state->paging.historyFetching.contains("c1"); }));
    EXPECT_FALSE(state->sync._historyGapSeq.contains("c1"));
    EXPECT_EQ(state->msgs.value("c1").size(), 100);
}

// Messages may have been missed while offline. A closed chat whose messages all come from the
// server can be fetched again, so its timeline is dropped along with its loaded and paging marks.
// One with an unsent message is kept and marked stale, and the open chat is reloaded at once.
TEST_F(SyncTest, ReconnectDropsServerOnlyTimelinesAndReloadsTheOpenChat) {
    Message unsent;
    // Has a client key but no server id: it exists only here, and dropping the timeline would lose
    // it.
    unsent.clientKey = QStringLiteral("k1");
    unsent.status = QStringLiteral("uploading");
    state->msgs.insert("serverOnly", timeline(1, 5));
    state->msgs.insert("withLocal", timeline(1, 5) + QList<Message>{unsent});
    state->msgs.insert("open", timeline(1, 5));
    state->sync.historyLoaded = {"serverOnly", "withLocal", "open"};
    state->paging.hasMore.insert("serverOnly", true);
    state->openChat.activeChatId = "open";
    serveChats({wireChat("open", 1000)});
    // Overlaps the local 1 to 5 on purpose. The result is 4 to 8 and not 1 to 8, so the page
    // replaces the open timeline; has_more then tells that older messages can be paged in again.
    auto page = wirePage(4, 8);
    page.set_has_more(true);
    backend.reply(chatPath("GetHistory"), page);
    state->outboxState.outbox = {
        OutboxEntry{.clientMsgId = "k9", .chatId = "open", .text = "queued", .queuedAtMs = state->_nowMs()}};

    run(state->resyncAfterReconnect());

    EXPECT_FALSE(state->msgs.contains("serverOnly"));
    EXPECT_FALSE(state->sync.historyLoaded.contains("serverOnly"));
    EXPECT_FALSE(state->paging.hasMore.contains("serverOnly"));
    EXPECT_TRUE(state->msgs.contains("withLocal"));
    EXPECT_TRUE(state->sync.staleHistory.contains("withLocal"));
    EXPECT_EQ(seqs(state->msgs.value("open")), QList<qint64>({4, 5, 6, 7, 8}));
    EXPECT_TRUE(state->paging.hasMore.value("open"));
    EXPECT_EQ(backend.calls(chatPath("SendMessage")).size(), 1u) << "the outbox is flushed";
}

TEST_F(SyncTest, LoadMoreChatsAppendsOlderPagesOneAtATime) {
    state->chats = {row("a", 900), row("b", 800)};
    serveChats({});
    EXPECT_FALSE(value(state->loadMoreChats()));
    auto request = backend.calls(chatPath("GetChats")).back().requestAs<tolvar::GetChatsRequest>();
    // The page is asked for from the time of the last row, b at 800.
    EXPECT_EQ(request.before_time(), 800);
    EXPECT_EQ(request.limit(), 50);

    // The answer repeats b, the row at the boundary; it is recognised by its id and only c and d
    // are appended.
    serveChats({wireChat("b", 800), wireChat("c", 700), wireChat("d", 600)});
    EXPECT_TRUE(value(state->loadMoreChats()));
    EXPECT_EQ(chatIds(), QStringList({"a", "b", "c", "d"}));
    EXPECT_TRUE(state->sync._chatsSnapshotTimer && state->sync._chatsSnapshotTimer->isActive());
    EXPECT_FALSE(state->sync.loadingMoreChats);

    // Set by hand to act as a load already under way; the next call must return false without a
    // request.
    state->sync.loadingMoreChats = true;
    const size_t fetches = chatFetches();
    EXPECT_FALSE(value(state->loadMoreChats()));
    EXPECT_EQ(chatFetches(), fetches);
}

// Three conditions have to hold together: a main window, a signed-in user and the foreground. Each
// of the last three cases breaks one, and the first shows that nothing else is needed.
TEST_F(SyncTest, TheSyncRunsOnlyInTheSignedInMainWindowInTheForeground) {
    struct Case {
        const char *label;
        std::function<void(AppState &)> setUp;
        bool arms;
    };
    const Case cases[] = {
        {"main window, signed in, in front", [](AppState &) {}, true},
        {"sub-window", [](AppState &s) { s.subWindow = true; }, false},
        {"signed out", [](AppState &s) { s.auth().user.reset(); }, false},
        {"in the background", [](AppState &s) { s.sync.appForeground = false; }, false},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, since the former one may have a running timer or changed
        // flags.
        makeState();
        signIn();
        c.setUp(*state);
        state->startAutoSync();
        // The timer may not exist at all when the sync was refused, so the pointer is tested
        // first.
        const bool armed = state->sync._autoSyncTimer && state->sync._autoSyncTimer->isActive();
        EXPECT_EQ(armed, c.arms) << c.label;
        if (armed) {
            EXPECT_EQ(state->sync._autoSyncTimer->interval(), 10000) << c.label;
        }
    }
}

TEST_F(SyncTest, ATickThatFindsOneRunningSendsNoSecondRequest) {
    std::atomic<bool> released{false};
    backend.on(chatPath("GetChats"), [&released](const fakes::FakeCall &) {
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tolvar::ChatList list;
        *list.add_chats() = wireChat("a", 900);
        return fakes::FakeReply::of(list);
    });
    // Runs as far as its request and stays there, with the running flag set, because the backend
    // holds the answer back.
    auto first = testing_support::capture(testing_support::failsVoid(state->_autoSyncTick()));
    EXPECT_TRUE(state->sync._autoSyncRunning);
    // Ends while the first tick is still waiting: it sees the flag and leaves without a request.
    run(state->_autoSyncTick());
    ASSERT_TRUE(settle([this] { return chatFetches() == 1; }));
    released = true;
    QCoro::waitFor(std::move(first));
    // Counted again after the first tick has ended, so a request that was merely put off would
    // show as well.
    EXPECT_EQ(chatFetches(), 1u);
    EXPECT_FALSE(state->sync._autoSyncRunning);
    EXPECT_EQ(chatIds(), QStringList({"a"}));

    // A failing refresh still frees the next tick.
    backend.fail(chatPath("GetChats"), grpc::StatusCode::UNAVAILABLE, "down");
    // The failure stays inside the tick, as run() would fail the test if it threw; the flag must
    // be cleared on this path too, or no later tick would run.
    run(state->_autoSyncTick());
    EXPECT_FALSE(state->sync._autoSyncRunning);
}

// Two signatures are compared as plain text, so each value needs a fixed place. Fields are split
// by tabs and a row ends with a line break. Unset texts are written as empty fields instead of
// being left out, which keeps the later ones, such as the 9 and the last "true", in position.
TEST_F(SyncTest, PollSignaturesWriteEveryShownValueInOrder) {
    Chat c = row("c1", 1000, 3);
    c.name = "N";
    c.prev = "P";
    c.mentionCount = 1;
    c.mute = true;
    c.memberCount = 7;
    c.peerReadSeq = 9;
    c.verified = true;
    EXPECT_EQ(AppState::_chatPollSig({c}),
              QStringLiteral("c1\tN\tP\t1000\t3\t1\ttrue\tfalse\tfalse\t7\t0\t\tfalse\t\t9\t\t\t\ttrue\n"));

    StoryAuthor author;
    author.id = "a1";
    author.when = "12:00";
    StorySlide slide;
    slide.id = "s1";
    slide.views = 4;
    slide.likes = 2;
    slide.seen = true;
    // The slide count, 2, comes before the slides, and each slide is one field joined by colons,
    // so s1 with 4 views and 2 likes begins "s1:4:2" and ends with its seen flag.
    author.slides = {slide, slide};
    EXPECT_EQ(AppState::_storiesPollSig({author}),
              QStringLiteral("a1\t12:00\t2\ts1:4:2:false:true\ts1:4:2:false:true\n"));
}

}  // namespace

}  // namespace app_state_sync_test
