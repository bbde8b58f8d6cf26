// The history merge, hidden messages and deleted chats over the state's preferences file.

#include "message_flow_fixture.h"

#include "platform/preferences/preferences_store.h"
#include "state/message_echo.h"
#include "support/chat_ids.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace timeline_merge_test {

using namespace flow_testing;

namespace {

using testing_support::kChat;
// Text that the merge treats as still sealed. When a page brings it for a message the timeline
// already holds in readable form, the readable text is kept.
const QString kEnvelope = QStringLiteral("\x01TLVE1:e30=");

// Without an id the number names the message: at(5, 1'005) is m5 with text t5. The text follows
// seq even when an id is given, so unnumbered messages share the text t0 and need ids of their own
// to be told apart.
Message at(qint64 seq, qint64 timeUnix, const QString &id = QString()) {
    return incoming(id.isEmpty() ? QStringLiteral("m%1").arg(seq) : id, seq, QStringLiteral("t%1").arg(seq), timeUnix);
}

QList<Message> seqs(std::initializer_list<qint64> list) {
    QList<Message> out;
    for (qint64 s : list) out << at(s, 1'000 + s);
    return out;
}

Message post(const QString &id, qint64 seq, const QString &postId) {
    Message m = at(seq, 1'000 + seq, id);
    m.postChatId = QStringLiteral("chan");
    m.postId = postId;
    return m;
}

// Copies differ in id and seq but share time and text. The two trailing spaces show that the
// length is taken after trimming: 39 letters make 41 characters, yet both copies are kept, while
// 40 letters collapse to one message.
Message sameText(const QString &id, qint64 seq, qsizetype length) {
    Message m = at(seq, 5'000, id);
    m.text = QString(length, QLatin1Char('x')) + QStringLiteral("  ");
    return m;
}

}  // namespace

class MergeTest : public MessageFlowTest {
protected:
    // Puts the given timeline in place before the merge, so each call starts from the same input
    // and two calls can be compared. A message without an id appears as "-".
    QStringList mergedIds(const QList<Message> &timeline, const QList<Message> &page) {
        state->msgs[kChat] = timeline;
        QStringList out;
        for (const Message &m : state->_mergeHistoryPage(kChat, page)) out << m.id.value_or(QStringLiteral("-"));
        return out;
    }
};

TEST_F(MergeTest, PageAgainstTimeline) {
    struct Case {
        const char *name;
        QList<Message> timeline;
        QList<Message> page;
        QStringList ids;
    };
    // Seq 0 means that the message has no number, so its absence from a page proves nothing and it
    // stays. At time 2000 it sorts behind m12, whose time is 1012.
    Message unnumbered = at(0, 2'000, QStringLiteral("x0"));
    // What a page does not list survives only with seq 0 or a seq above the page's highest.
    // Duplicates are dropped after sorting: p-b comes first in the page with seq 3, but p-a with
    // seq 2 is the copy that stays. An empty timeline skips the sorting, so 9, 7, 8 comes back as
    // it was.
    const std::vector<Case> cases = {
        {"seq 5 missing from a page of 3 to 9 goes; 12 and an unnumbered one stay",
         {at(5, 1'005), at(12, 1'012), unnumbered},
         seqs({3, 4, 6, 7, 8, 9}),
         {"m3", "m4", "m6", "m7", "m8", "m9", "m12", "x0"}},
        {"older than the page: dropped until older paging brings it back", seqs({1, 2, 3}), seqs({3, 4}), {"m3", "m4"}},
        {"empty timeline: the page in the server's order", {}, seqs({9, 7, 8}), {"m9", "m7", "m8"}},
        {"two copies of one post: the first in sort order",
         {at(9, 1'009)},
         {post("p-b", 3, "p1"), post("p-a", 2, "p1"), post("p-c", 4, "p2")},
         {"p-a", "p-c", "m9"}},
        {"40-character text posted twice at one time: once",
         {at(9, 1'009)},
         {sameText("r1", 2, 40), sameText("r2", 3, 40)},
         {"r1", "m9"}},
        {"equal under the order: page, then the timeline's own",
         {at(0, 50, QStringLiteral("q"))},
         {at(0, 50, QStringLiteral("p"))},
         {"p", "q"}},
        {"39-character text posted twice: both",
         {at(9, 1'009)},
         {sameText("r1", 2, 39), sameText("r2", 3, 39)},
         {"r1", "r2", "m9"}},
        // seq 1 at t 300, seq 0 at t 200, seq 2 at t 100 compare in a circle: the stable sort
        // keeps the order the merge built (page, then the timeline's own).
        {"cyclic triple",
         {at(0, 200, QStringLiteral("b"))},
         {at(1, 300, QStringLiteral("a")), at(2, 100, QStringLiteral("c"))},
         {"a", "c", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergedIds(c.timeline, c.page), c.ids);
        EXPECT_EQ(mergedIds(c.timeline, c.page), c.ids) << "the same input gives the same timeline";
    }
}

TEST_F(MergeTest, CyclicOrderIsSafeAndRepeatable) {
    // seq 1 at t 300, seq 0 at t 200, seq 2 at t 100: each compares before the next, in a circle.
    const QList<Message> timeline = {at(0, 200, QStringLiteral("b"))};
    const QList<Message> page = {at(1, 300, QStringLiteral("a")), at(2, 100, QStringLiteral("c"))};
    const QStringList first = mergedIds(timeline, page);
    QStringList sorted = first;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(mergedIds(timeline, page), first);

    // A longer mix of numbered and unnumbered messages stays a permutation of its input.
    QList<Message> mixed;
    QList<Message> fetched;
    // The multipliers scatter the times over 0 to 299 without following the numbers: i = 1 gives
    // 119 for the unnumbered message and 29 for the numbered one. Number and time then disagree
    // often, which yields many circles.
    for (int i = 0; i < 200; ++i) {
        mixed << at(0, (i * 7919) % 300, QStringLiteral("l%1").arg(i));
        fetched << at(i + 1, (i * 104729) % 300);
    }
    const QStringList once = mergedIds(mixed, fetched);
    EXPECT_EQ(once.size(), 400);
    EXPECT_EQ(QSet<QString>(once.begin(), once.end()).size(), 400);
    EXPECT_EQ(mergedIds(mixed, fetched), once);
}

// The merge written out step by step, without indexes or shortcuts: the merge must give exactly
// this for any page and timeline.
QList<Message> referenceMerge(const AppState &state, const QString &chatId, const QList<Message> &fetched, qint64 now) {
    // Expired ids are collected from the unfiltered lists, since the filters below may remove
    // those messages while quotes of them remain. An expiry of 0 means none, and one equal to now
    // has passed.
    QSet<QString> expired;
    const QList<Message> current = state.msgs.value(chatId);
    for (const QList<Message> *list : {&fetched, &current})
        for (const Message &m : *list)
            if (m.id && m.expiresUnix >= 1 && m.expiresUnix <= now) expired.insert(*m.id);
    const auto redacted = [&expired](QList<Message> list) {
        for (Message &m : list)
            if (m.reply && expired.contains(m.reply->msgId))
                m.reply = ReplyQuote{.name = m.reply->name, .text = "Сообщение удалено", .msgId = m.reply->msgId};
        return list;
    };
    const QList<Message> page = state._withoutHidden(chatId, fetched);
    const QList<Message> timeline = state._withoutHidden(chatId, current);
    // With nothing to merge into, the page is returned as the server ordered it: not sorted, and
    // without the removal of repeated posts and replays.
    if (timeline.isEmpty()) return redacted(page);

    QList<QString> order;
    QHash<QString, Message> byId;
    QList<Message> locals;
    for (const Message &m : timeline) {
        if (!m.id || m.id->isEmpty()) {
            locals << m;
            continue;
        }
        // A repeated id keeps the place of its first copy and the content of its last: m1, m2, m1
        // gives the order m1, m2 with the third message's content under m1.
        if (!byId.contains(*m.id)) order << *m.id;
        byId.insert(*m.id, m);
    }
    QList<Message> pool;
    QSet<QString> seen;
    qint64 highest = 0;
    for (const Message &m : page) {
        highest = std::max(highest, m.seq);
        if (!m.id || m.id->isEmpty()) {
            pool << m;
            continue;
        }
        seen.insert(*m.id);
        const auto found = byId.constFind(*m.id);
        // The timeline's copy is handed over so that what only this device knows can be carried
        // into the server's message; null means the message is new here. byId is not changed in
        // this loop, so the pointer into it stays valid.
        pool << AppState::_mergeHistoryMessage(found == byId.constEnd() ? nullptr : &*found, m);
    }
    for (const Message &m : withoutEchoedLocals(locals, page))
        if (state._outboxKeeps(m)) pool << m;
    for (const QString &id : order) {
        const Message &m = byId[id];
        if (!seen.contains(id) && (m.seq == 0 || m.seq > highest)) pool << m;
    }
    // Numbers decide only when both messages have one and they differ; otherwise time does. This
    // can run in a circle, so the order in which the pool was filled matters for the result: page,
    // then locals, then the rest of the timeline. Ties keep that order.
    std::stable_sort(pool.begin(), pool.end(), [](const Message &a, const Message &b) {
        if (a.seq > 0 && b.seq > 0 && a.seq != b.seq) return a.seq < b.seq;
        return a.timeUnix < b.timeUnix;
    });
    QList<Message> kept;
    QSet<QString> posts;
    // Runs after the sort so that the earliest copy is the one kept. The post key is recorded
    // before the replay check, so a post dropped as a replay still blocks its later copies.
    for (const Message &m : pool) {
        if (!m.postId.isEmpty()) {
            const QString key = m.postChatId + "|" + m.postId;
            if (posts.contains(key)) continue;
            posts.insert(key);
        }
        if (!AppState::_replayedPost(kept, m)) kept << m;
    }
    return redacted(kept);
}

TEST_F(MergeTest, AnyPageAndTimelineMergeAsTheStepsSay) {
    quint32 seed = 20261217;
    // A failure prints its seed; setting the variable to that number repeats the same run. Without
    // it the built-in seed gives the same messages each time.
    if (const char *env = std::getenv("HADREL_TEST_SEED")) seed = quint32(std::strtoul(env, nullptr, 10));
    QRandomGenerator random(seed);
    const auto pick = [&random](const QStringList &list) { return list[int(random.bounded(int(list.size())))]; };
    const QString longText = QString(40, QLatin1Char('w'));
    const QStringList texts = {"hi", " hi ", longText, " " + longText + "\n", longText + "!", kEnvelope, ""};
    const QStringList keys = {"k1", "k2", "k3", "k4"};
    // A message of either list: ids from a small set so that copies meet, and every field the
    // merge reads drawn from a few values so that ties, echoes, posts and replays occur.
    const auto message = [&](bool local) {
        Message m;
        if (local) {
            m.clientKey = pick(keys);
            m.out = true;
        } else {
            m.id = QStringLiteral("m%1").arg(random.bounded(30));
            m.out = random.bounded(4) == 0;
        }
        m.seq = random.bounded(3) == 0 ? 0 : random.bounded(1, 40);
        // The times fall into eight seconds, nowSecs - 60 to nowSecs - 53, so ties are frequent
        // and echoes lie close to their local messages. About a fifth have no time and carry date
        // and clock texts instead.
        m.timeUnix = random.bounded(5) == 0 ? 0 : nowSecs - 60 + random.bounded(8);
        if (m.timeUnix == 0) {
            m.date = pick({"", "2026-12-16"});
            m.time = pick({"12:00", "12:01"});
        }
        m.text = pick(texts);
        m.senderId = pick({"a", "b"});
        m.status = pick({"done", "done", "done", "uploading", "failed"});
        if (random.bounded(8) == 0) {
            m.postChatId = "chan";
            m.postId = pick({"p1", "p2"});
        }
        if (random.bounded(10) == 0) m.expiresUnix = nowSecs - 1;
        if (random.bounded(10) == 0)
            m.reply = ReplyQuote{.name = "Bob", .text = "q", .msgId = QStringLiteral("m%1").arg(random.bounded(30))};
        if (random.bounded(6) == 0)
            m.reacts = {Reaction{.e = pick({"❤️", "❤", "👍"}), .n = 1, .me = true, .who = {}}};
        if (random.bounded(6) == 0) {
            m.translation = QStringLiteral("перевод");
            m.translationShown = true;
        }
        return m;
    };
    for (int round = 0; round < 400; ++round) {
        QList<Message> timeline;
        QList<Message> page;
        // The count is drawn once, as the loop starts: 0 to 39 messages, about a fifth of them
        // local. A draw of 0 reaches the path for an empty timeline. The page below gets no local
        // messages.
        for (int i = int(random.bounded(40)); i > 0; --i) timeline << message(random.bounded(5) == 0);
        for (int i = int(random.bounded(25)); i > 0; --i) page << message(false);
        state->chatList.hiddenMsgKeys = {AppState::_hiddenMsgKey(kChat, QStringLiteral("m%1").arg(random.bounded(30)))};
        state->outboxState.outbox = {OutboxEntry{.clientMsgId = pick(keys), .chatId = kChat, .text = "hi"}};
        state->msgs[kChat] = timeline;
        const QList<Message> want = referenceMerge(*state, kChat, page, nowSecs);
        const QList<Message> got = state->_mergeHistoryPage(kChat, page);
        ASSERT_EQ(got.size(), want.size()) << "seed " << seed << " round " << round;
        for (qsizetype i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "seed " << seed << " round " << round << " at " << i << " id "
                                       << got[i].id.value_or("-").toStdString();
    }
}

TEST_F(MergeTest, MessageMergeKeepsWhatOnlyThisDeviceKnows) {
    Message uploading = at(3, 1'003);
    uploading.status = QStringLiteral("uploading");
    uploading.text = QStringLiteral("local copy");
    Message decrypted = at(4, 1'004);
    decrypted.text = QStringLiteral("plain words");
    decrypted.translation = QStringLiteral("translated");
    decrypted.translationShown = true;
    decrypted.transcriptState = TranscriptState::done;
    Message reacted = at(5, 1'005);
    // The user's own heart has n 0 here and is missing from the page. The merge adds it back with
    // n 1 and without U+FE0F, keeping who; the 👍 is not the user's, so the server's list decides
    // and it goes.
    reacted.reacts = {Reaction{.e = QStringLiteral("❤️"), .n = 0, .me = true, .who = {"Вы"}},
                      Reaction{.e = QStringLiteral("👍"), .n = 2, .me = false, .who = {}}};
    Message alreadyCounted = at(6, 1'006);
    alreadyCounted.reacts = {Reaction{.e = QStringLiteral("❤️"), .n = 1, .me = true, .who = {}}};
    state->msgs[kChat] = {uploading, decrypted, reacted, alreadyCounted};

    QList<Message> page = seqs({3, 4, 5, 6});
    page[1].text = kEnvelope;
    page[3].reacts = {Reaction{.e = QStringLiteral("❤"), .n = 4, .me = true, .who = {}}};
    const QList<Message> merged = state->_mergeHistoryPage(kChat, page);
    ASSERT_EQ(merged.size(), 4);

    EXPECT_EQ(merged[0].text, QStringLiteral("local copy"));
    EXPECT_EQ(merged[0].status, "uploading");
    EXPECT_EQ(merged[1].text, QStringLiteral("plain words"));
    EXPECT_EQ(merged[1].translation, QStringLiteral("translated"));
    EXPECT_TRUE(merged[1].translationShown);
    EXPECT_EQ(merged[1].transcriptState, TranscriptState::done);
    ASSERT_EQ(merged[2].reacts.size(), 1);  // only the user's own, not the server-less 👍
    EXPECT_EQ(merged[2].reacts[0], (Reaction{.e = QStringLiteral("❤"), .n = 1, .me = true, .who = {"Вы"}}));
    ASSERT_EQ(merged[3].reacts.size(), 1);  // the server lists it without U+FE0F: not added twice
    EXPECT_EQ(merged[3].reacts[0].n, 4);
}

TEST_F(MergeTest, LocalMessagesStayWhileTheOutboxHoldsThem) {
    // k2 gets no outbox entry below, so the merge drops it; k1 is held there and stays behind the
    // page's m1.
    state->msgs[kChat] = {at(1, 1'001), localSend("k1", "queued", nowSecs), localSend("k2", "given up", nowSecs)};
    state->outboxState.outbox = {OutboxEntry{.clientMsgId = "k1", .chatId = kChat, .text = "queued"}};
    auto texts = [](const QList<Message> &list) {
        QStringList out;
        for (const Message &m : list) out << m.text.value_or(QString());
        return out;
    };
    EXPECT_EQ(texts(state->_mergeHistoryPage(kChat, seqs({1}))), (QStringList{"t1", "queued"}));

    Message echo = incoming("s1", 2, "queued", nowSecs + 1);
    echo.out = true;
    EXPECT_EQ(texts(state->_mergeHistoryPage(kChat, {at(1, 1'001), echo})), (QStringList{"t1", "queued"}));
    // The texts would look the same with the local message still there, so the id s1 is what
    // proves that the echo took its place.
    EXPECT_EQ(state->_mergeHistoryPage(kChat, {at(1, 1'001), echo})[1].id, QStringLiteral("s1"));
}

TEST_F(MergeTest, ExpiredAndHiddenMessagesLeaveEveryMerge) {
    Message expiring = at(2, 1'002);
    expiring.expiresUnix = nowSecs;
    Message quoting = at(3, 1'003);
    quoting.reply = ReplyQuote{.name = "Bob", .text = "t2", .msgId = "m2"};
    state->chatList.hiddenMsgKeys.insert(AppState::_hiddenMsgKey(kChat, "m4"));

    const QList<Message> page = {at(1, 1'001), expiring, quoting, at(4, 1'004)};
    // Both paths are run because a merge into an empty timeline skips most steps and still has to
    // filter and redact. Of the four page messages m1 and m3 stay: m2 expires this very second and
    // m4 is hidden.
    for (const bool emptyTimeline : {true, false}) {
        SCOPED_TRACE(emptyTimeline ? "empty timeline" : "with a timeline");
        state->msgs[kChat] = emptyTimeline ? QList<Message>{} : QList<Message>{at(1, 1'001)};
        const QList<Message> merged = state->_mergeHistoryPage(kChat, page);
        ASSERT_EQ(merged.size(), 2);
        EXPECT_EQ(merged[0].id, QStringLiteral("m1"));
        ASSERT_TRUE(merged[1].reply);
        EXPECT_EQ(merged[1].reply->text, "Сообщение удалено");
        EXPECT_EQ(merged[1].reply->name, "Bob");
        EXPECT_EQ(merged[1].reply->msgId, "m2");
    }
    EXPECT_TRUE(state->_isHiddenMsg(kChat, "m4"));
    EXPECT_FALSE(state->_isHiddenMsg(kChat, ""));
    EXPECT_FALSE(state->_isHiddenMsg(QStringLiteral("c2"), "m4"));
}

TEST_F(MergeTest, HiddenAndDeletedSurviveANewStateOverTheSameFile) {
    state->msgs[kChat] = {at(1, 1'001), at(2, 1'002)};
    state->msgs[kChat][1].reply = ReplyQuote{.name = "Bob", .text = "t1", .msgId = "m1"};
    state->_hideMsgLocally(kChat, "m1");
    // Hiding also rewrites quotes already in the timeline, not only those that come with later
    // pages.
    EXPECT_EQ(state->msgs[kChat][1].reply->text, "Сообщение удалено");
    const auto stored = prefs->getStringList(QStringLiteral("hidden.messages"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringList{AppState::_hiddenMsgKey(kChat, "m1")});

    // Hiding it again writes nothing: a write would bring back the removed key.
    prefs->remove(QStringLiteral("hidden.messages"));
    state->_hideMsgLocally(kChat, "m1");
    EXPECT_FALSE(prefs->contains(QStringLiteral("hidden.messages")));
    state->_persistHiddenMsgs();

    state->chatList.deletedChatIds = {"dm_u1_u2"};
    state->_persistDeletedChats();

    // State and service are torn down before the store is replaced, so what the new state knows
    // has to come from the file.
    state->dispose();
    state.reset();
    service.reset();
    prefs = std::make_unique<platform::PreferencesStore>(dir.filePath("prefs.json"));
    remakeState();
    EXPECT_EQ(state->chatList.hiddenMsgKeys, QSet<QString>{AppState::_hiddenMsgKey(kChat, "m1")});
    EXPECT_EQ(state->chatList.deletedChatIds, QSet<QString>{"dm_u1_u2"});
    EXPECT_GT(state->chatsVersion, 0);
    state->ingestRemote(kChat, at(1, 1'001));  // hidden: ignored
    EXPECT_TRUE(state->msgs.value(kChat).isEmpty());
}

TEST_F(MergeTest, NewMessageBringsDeletedAndArchivedChatsBack) {
    const QString dm = QStringLiteral("dm_u1_u2");
    const QString archived = QStringLiteral("c-arch");
    const QString rowless = QStringLiteral("c-gone");
    Chat archivedRow = row(archived, "Archived");
    // SetChatPrefs carries the flags together, so leaving the archive must repeat mute and pin as
    // they are; both are set here to show that they are not reset to false.
    archivedRow.mute = true;
    archivedRow.pin = true;
    state->chats = {row(dm, "Bob"), archivedRow};
    state->chatList.deletedChatIds = {dm};
    state->chatList.archivedIds = {archived, rowless};
    // Stored first, so that the empty list read back later shows that restoring the chat rewrote
    // the preference.
    state->_persistDeletedChats();

    state->ingestRemote(dm, incoming("m1", 1, "hi again"));
    EXPECT_FALSE(state->chatList.deletedChatIds.contains(dm));
    EXPECT_EQ(prefs->getStringList(QStringLiteral("deleted.chats")), QStringList());
    EXPECT_TRUE(requests("SetChatPrefs").empty());

    state->ingestRemote(archived, incoming("m2", 1, "wake up"));
    state->ingestRemote(rowless, incoming("m3", 1, "no row"));
    EXPECT_TRUE(state->chatList.archivedIds.isEmpty());
    const auto sent = requests("SetChatPrefs", 1);
    ASSERT_EQ(sent.size(), 1u);  // a chat without a row has no flags to send
    const auto request = sent[0].requestAs<tolvar::SetChatPrefsRequest>();
    EXPECT_EQ(request.chat_id(), archived.toStdString());
    EXPECT_FALSE(request.archived());
    EXPECT_TRUE(request.mute());
    EXPECT_TRUE(request.pin());
}

}  // namespace timeline_merge_test
