// Forum topics and channel discussions against the in-memory facade: pages and their live
// events, the views of the open forum, the topic operations and their toasts, the thread merge,
// the lookups of the list, and opening, counting and closing the comments of channel posts.

#include "fakes/fake_tolvar_families.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/discussion_state.h"
#include "state/receipt_state.h"
#include "state/topics_state.h"
#include "support/toast_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <random>
#include <stdexcept>

namespace topics_state_test {

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;

namespace {

// Lets queued work finish. One pass may resume a task that posts more work, hence several passes.
// It does not wait for time to pass, so a chain longer than six steps or a timer would not be
// covered.
void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

const QString kForum = u"g_forum"_s;
const QString kMe = u"u_demo"_s;

// The text repeats the id, so a test can see whether a message kept its own contents. Without a
// time it gets 1000 + seq, so seq 12 gives 1012 and both orders agree. A time of 0 cannot be
// passed in; a test that needs it sets the field afterwards.
Message msg(const QString &id, qint64 seq, const QString &root = {}, qint64 time = 0) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.threadRootId = root;
    m.timeUnix = time ? time : 1'000 + seq;
    m.text = id;
    return m;
}

TopicInfo topic(const QString &id, qint64 unread = 0, qint64 peerRead = 0) {
    return TopicInfo{.id = id, .title = u"Topic "_s + id, .unread = unread, .peerReadSeq = peerRead};
}

TopicsPage page(QList<TopicInfo> topics) {
    TopicsPage p;
    p.topics = std::move(topics);
    return p;
}

// The group flag follows from the kind, so a channel row has it off. Tests that need another
// combination set the flag by hand.
Chat row(const QString &id, const QString &kind = u"group"_s) {
    Chat c;
    c.id = id;
    c.name = u"Chat "_s + id;
    c.kind = kind;
    c.group = kind != u"channel"_s;
    return c;
}

std::exception_ptr refusal() { return std::make_exception_ptr(std::runtime_error("refused")); }

// Starts each test signed in as kMe, with one forum that has topics switched on and is the open
// chat. The state talks to the in-memory facade, which the tests script with reply, fail, hold and
// release and then ask for its recorded calls.
class TopicsStateTest : public ::testing::Test {
protected:
    TopicsStateTest() {
        state = std::make_unique<AppState>();
        facade = std::make_unique<FakeTolvarService>();
        facade->fakeUserId = kMe;
        // The state only borrows the facade; the fixture owns it.
        state->service = facade.get();
        AuthUser me;
        me.id = kMe;
        state->auth().user = me;
        Chat forum = row(kForum);
        forum.topicsEnabled = true;
        state->chats = {forum};
        state->openChat.activeChatId = kForum;
        toasts.watch(*state);
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++notified; });
    }
    // Members are destroyed in reverse order, so the facade goes before the state. Disposing here,
    // while all members still exist, ends the state's work before its service disappears.
    ~TopicsStateTest() override { state->dispose(); }

    TopicsState &topics() { return state->topics(); }
    DiscussionState &discussion() { return state->discussion(); }
    // Looking up a chat that has no timeline yet creates an empty one, so even a read through this
    // helper leaves an entry behind.
    QList<Message> &timeline(const QString &chat = kForum) { return state->msgs[chat]; }
    QStringList ids(const QString &chat = kForum) {
        QStringList out;
        for (const Message &m : timeline(chat)) out << m.id.value_or(u"(local)"_s);
        return out;
    }
    // Runs a task to its end and then settles, because an operation may start follow-up work that
    // it does not await, such as reporting a read position.
    template <class T>
    T run(QCoro::Task<T> task) {
        T value = QCoro::waitFor(std::move(task));
        settle();
        return value;
    }
    // Separate from the template above because a task without a result has no value to hold across
    // the settling.
    void run(QCoro::Task<> task) {
        QCoro::waitFor(std::move(task));
        settle();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<FakeTolvarService> facade;
    testing_support::ToastLog toasts;
    // Counts the state's change notifications. Tests compare it with an earlier reading, since
    // setup steps may already have raised it.
    int notified = 0;
};

// ---- Pages and live events ------------------------------------------------------------------

TEST_F(TopicsStateTest, TwoTopicsEventsInQuickSuccessionSendOneRequestAndRefreshTheListTwice) {
    topics().pages.insert(kForum, page({topic(u"t1"_s)}));
    // Keeps the first request unanswered, so the second event arrives while the page is still
    // loading.
    facade->hold(u"listTopics"_s);
    topics().onEnvelope(kForum);
    topics().onEnvelope(kForum);
    EXPECT_TRUE(topics().loading.contains(kForum));
    facade->release(u"listTopics"_s);
    settle();
    // The second event finds the loading mark and sends no topics request of its own. The chat
    // list is refreshed for each event all the same, which makes two.
    EXPECT_EQ(facade->callCount(u"listTopics"_s), 1);
    EXPECT_EQ(facade->callCount(u"fetchChats"_s), 2);
    EXPECT_FALSE(topics().loading.contains(kForum));

    // A chat with no page that is not open only refreshes the list.
    topics().onEnvelope(u"g_other"_s);
    settle();
    EXPECT_EQ(facade->callCount(u"listTopics"_s), 1);
    EXPECT_EQ(facade->callCount(u"fetchChats"_s), 3);
}

TEST_F(TopicsStateTest, AReloadPrunesTheMessagesOfDeletedTopicsAndKeepsAVanishedOpenTopic) {
    topics().pages.insert(kForum, page({topic(u"t1"_s), topic(u"t2"_s)}));
    // One general message, two of t1 and one of t2. When t1 vanishes from the page, b and d have
    // to go; a has no topic root and must not be mistaken for a message of a deleted topic.
    timeline() = {msg(u"a"_s, 1), msg(u"b"_s, 2, u"t1"_s), msg(u"c"_s, 3, u"t2"_s), msg(u"d"_s, 4, u"t1"_s)};
    TopicInfo open = topic(u"t1"_s);
    topics().activeTopic = open;
    topics().activeTopicChatId = kForum;
    QList<TimelineChange> changes;
    QObject::connect(state.get(), &AppState::timelineChanged, state.get(),
                     [&](const TimelineChange &c) { changes << c; });
    const qint64 version = state->msgsVersion;

    // The new page drops t1, which is the open topic, and gives t2 an unread count of 4 that later
    // checks use to recognise this page.
    facade->reply(u"listTopics"_s, std::optional<TopicsPage>(page({topic(u"t2"_s, 4)})));
    run(topics().load(kForum));
    EXPECT_EQ(ids(), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_GT(state->msgsVersion, version);
    // Both removed messages are announced in one change, in timeline order, so listeners update
    // once.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].messageIds, (QStringList{u"b"_s, u"d"_s}));
    EXPECT_EQ(topics().activeTopic, open) << "the page no longer lists it: the old record stays";

    // A failed request keeps the page; the loading mark goes in every case.
    facade->fail(u"listTopics"_s, refusal());
    run(topics().load(kForum));
    EXPECT_EQ(topics().pages[kForum].topics.size(), 1);
    EXPECT_EQ(topics().pages[kForum].topics[0].unread, 4);
    EXPECT_FALSE(topics().loading.contains(kForum));

    // An answer that arrives for another account is dropped.
    facade->hold(u"listTopics"_s);
    // An empty page, so applying it by mistake would show at once: the count would drop from 1 to
    // 0.
    facade->reply(u"listTopics"_s, std::optional<TopicsPage>(page({})));
    auto late = topics().load(kForum);
    // Raising the generation between the request and its answer plays the part of an account
    // switch. The load must compare it after the wait, or one account's topics would land in
    // another's state.
    ++facade->fakeGeneration;
    facade->release(u"listTopics"_s);
    run(std::move(late));
    EXPECT_EQ(topics().pages[kForum].topics.size(), 1);
}

TEST_F(TopicsStateTest, TopicReadMarksFollowTheReader) {
    struct Case {
        const char *name;
        QString topicId;
        QString reader;
        qint64 seq;
        // Written as unread/peer read for t1, t2 and then, after g, the general topic. "5/30 2/50
        // g3/20" is the untouched page.
        QString expected;  // unread and peer read of t1, t2 and the general topic
        bool receipt;
    };
    // The user's own read clears the unread count of that topic and leaves the peer marks alone.
    // Anyone else's read moves the peer mark, and only forward: 40 against t2's 50 stays 50. The
    // receipts are notified even then. An empty topic id means the general topic, and an empty
    // reader counts as another member.
    const Case cases[] = {
        {"the user reads t1", u"t1"_s, kMe, 40, u"0/30 2/50 g3/20"_s, false},
        {"the user reads the general topic", u""_s, kMe, 40, u"5/30 2/50 g0/20"_s, false},
        {"a member reads t1 further", u"t1"_s, u"u2"_s, 40, u"5/40 2/50 g3/20"_s, true},
        {"a member's older read of t2", u"t2"_s, u"u2"_s, 40, u"5/30 2/50 g3/20"_s, true},
        {"a member reads the general topic", u""_s, u"u2"_s, 40, u"5/30 2/50 g3/40"_s, true},
        {"no reader id is someone else", u"t1"_s, u""_s, 35, u"5/35 2/50 g3/20"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TopicsPage p = page({topic(u"t1"_s, 5, 30), topic(u"t2"_s, 2, 50)});
        p.generalUnread = 3;
        p.generalPeerReadSeq = 20;
        topics().pages.insert(kForum, p);
        int receipts = 0;
        // Lives for one case only. It is declared after the counter and destroyed before it, so
        // the connection ends before the captured counter does.
        QObject ctx;
        QObject::connect(&state->receipts(), &KeyedNotifier::changed, &ctx, [&] { ++receipts; });
        const int before = notified;
        topics().onRead(kForum, c.topicId, c.reader, c.seq);
        const TopicsPage &after = topics().pages[kForum];
        // Each arg call fills the lowest placeholder still left, so the order of the calls has to
        // follow the numbering.
        const QString shown = u"%1/%2 %3/%4 g%5/%6"_s.arg(after.topics[0].unread)
                                  .arg(after.topics[0].peerReadSeq)
                                  .arg(after.topics[1].unread)
                                  .arg(after.topics[1].peerReadSeq)
                                  .arg(after.generalUnread)
                                  .arg(after.generalPeerReadSeq);
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(receipts, c.receipt ? 1 : 0);
        EXPECT_EQ(notified, before + 1);
    }
    // A chat without a page changes nothing.
    const int before = notified;
    // Without a page there are no counters to move, so there is nothing to notify about either.
    topics().onRead(u"g_other"_s, u"t1"_s, kMe, 5);
    EXPECT_EQ(notified, before);
}

TEST_F(TopicsStateTest, IncomingMessagesAreMarkedReadOnScreenAndCountedElsewhere) {
    struct Case {
        const char *name;
        std::function<void(TopicsState &)> view;
        Message m;
        QString chat;
        QString unread;     // t1 and general afterwards
        int readsReported;  // markTopicRead calls
    };
    // A service message inside t1. It has a seq and a topic root, so only its system field can
    // keep it from being counted.
    Message system = msg(u"s"_s, 9, u"t1"_s);
    system.system = SystemEvent{};
    const auto inT1 = [](TopicsState &t) {
        t.activeTopic = topic(u"t1"_s);
        t.activeTopicChatId = kForum;
    };
    // Leaves both the active topic and the general chat unset, which is the state in which the
    // topic list shows.
    const auto list = [](TopicsState &) {};
    const auto general = [](TopicsState &t) { t.generalChatId = kForum; };
    // t1 starts with one unread message and the general topic with none. A message on screen
    // leaves the counters alone and is reported as read instead, unless its seq is 0: an
    // unconfirmed message has no position to report. Elsewhere it adds one to its topic. A root
    // that the page does not list counts for the general topic, so "gone" gives "1 1".
    const Case cases[] = {
        {"in the open topic", inT1, msg(u"m"_s, 9, u"t1"_s), kForum, u"1 0"_s, 1},
        {"in the open topic, not confirmed", inT1, msg(u"m"_s, 0, u"t1"_s), kForum, u"1 0"_s, 0},
        {"while the list shows", list, msg(u"m"_s, 9, u"t1"_s), kForum, u"2 0"_s, 0},
        {"a general message in the open topic", inT1, msg(u"m"_s, 9), kForum, u"1 1"_s, 0},
        {"in the open general topic", general, msg(u"m"_s, 9), kForum, u"1 0"_s, 1},
        {"the general topic takes unlisted roots", list, msg(u"m"_s, 9, u"gone"_s), kForum, u"1 1"_s, 0},
        {"a system message", list, system, kForum, u"1 0"_s, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the view and the page of the previous case, which would otherwise decide whether
        // the next message is on screen.
        topics().clear();
        topics().pages.insert(kForum, page({topic(u"t1"_s, 1)}));
        c.view(topics());
        // The facade's count runs on through all cases, so only the difference belongs to this
        // one.
        const int reads = facade->callCount(u"markTopicRead"_s);
        topics().onIncoming(c.chat, c.m);
        settle();
        const TopicsPage &after = topics().pages[kForum];
        EXPECT_EQ(u"%1 %2"_s.arg(after.topics[0].unread).arg(after.generalUnread), c.unread);
        EXPECT_EQ(facade->callCount(u"markTopicRead"_s) - reads, c.readsReported);
    }
}

TEST_F(TopicsStateTest, TheViewsOfTheOpenForum) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        bool showList, inTopic, inGeneral, closedForMe;
    };
    // Shared by two cases that differ only in the page, to show that the right to manage comes
    // from there.
    const auto closedTopic = [](AppState &s) {
        TopicInfo t = topic(u"t1"_s);
        t.closed = true;
        s.topics().activeTopic = t;
        s.topics().activeTopicChatId = kForum;
    };
    // A topic counts as open only if it belongs to the active chat; one of another chat leaves the
    // list showing. A closed topic is closed for the user unless a page says that they can manage
    // it, so a missing page means no such right. The comments of a post hide the list without
    // being a topic or the general one. With topics switched off none of the views applies.
    const Case cases[] = {
        {"nothing open", [](AppState &) {}, true, false, false, false},
        {"a topic open",
         [](AppState &s) {
             s.topics().activeTopic = topic(u"t1"_s);
             s.topics().activeTopicChatId = kForum;
         },
         false, true, false, false},
        {"a closed topic without a page", closedTopic, false, true, false, true},
        {"a closed topic for a manager",
         [&](AppState &s) {
             closedTopic(s);
             TopicsPage p = page({});
             p.canManage = true;
             s.topics().pages.insert(kForum, p);
         },
         false, true, false, false},
        {"the closed general topic",
         [](AppState &s) {
             s.topics().generalChatId = kForum;
             TopicsPage p = page({});
             p.generalClosed = true;
             s.topics().pages.insert(kForum, p);
         },
         false, false, true, true},
        {"the general topic without a page", [](AppState &s) { s.topics().generalChatId = kForum; }, false, false, true,
         false},
        {"a topic of another chat",
         [](AppState &s) {
             s.topics().activeTopic = topic(u"t1"_s);
             s.topics().activeTopicChatId = u"g_other"_s;
         },
         true, false, false, false},
        {"the comments of a post in the forum",
         [](AppState &s) {
             s.discussion().active = DiscussionInfo{.groupId = kForum, .rootMessageId = u"r"_s};
             s.admin.threadRootId = u"r"_s;
         },
         false, false, false, false},
        {"topics switched off", [](AppState &s) { s.chats[0].topicsEnabled = false; }, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        topics().clear();
        discussion().clear();
        // The last case switches this off. Restoring it here keeps the cases independent of their
        // order.
        state->chats[0].topicsEnabled = true;
        c.arrange(*state);
        EXPECT_EQ(topics().showList(), c.showList);
        EXPECT_EQ(topics().inTopic(), c.inTopic);
        EXPECT_EQ(topics().inGeneral(), c.inGeneral);
        EXPECT_EQ(topics().closedForMe(), c.closedForMe);
    }

    // Switching chats forgets what was open in the others.
    topics().clear();
    topics().generalChatId = kForum;
    // The general topic was open in the forum, not in the chat being entered, so it must not be
    // found open on the way back.
    topics().onChatChanged(u"g_other"_s);
    EXPECT_FALSE(topics().generalChatId);
}

TEST_F(TopicsStateTest, CloseLeavesATopicForTheListAndCommentsForTheChannel) {
    // In a topic: back to the list, which reloads; no chat opens.
    topics().pages.insert(kForum, page({topic(u"t1"_s)}));
    run(topics().openTopic(kForum, topic(u"t1"_s)));
    EXPECT_EQ(state->admin.threadRootId, u"t1"_s);
    // Taken after the opening, so the comparison below counts only the reload that leaving causes.
    const int loads = facade->callCount(u"listTopics"_s);
    // One close serves both topics and comments. It decides by what is open, and for a topic it
    // stays in the same chat.
    discussion().close();
    settle();
    EXPECT_FALSE(topics().inTopic());
    EXPECT_TRUE(topics().showList());
    EXPECT_TRUE(state->admin.threadRootId.isEmpty());
    EXPECT_EQ(facade->callCount(u"listTopics"_s), loads + 1);
    EXPECT_EQ(state->active(), kForum);

    // In the comments of a post: the channel opens again.
    state->chats << row(u"ch"_s, u"channel"_s);
    discussion().active = DiscussionInfo{.groupId = kForum, .rootMessageId = u"r"_s};
    // Remembers where the comments were opened from. Closing goes back to this chat; without it
    // there would be no way from the group to the channel.
    discussion().originChatId = u"ch"_s;
    state->admin.threadRootId = u"r"_s;
    discussion().close();
    EXPECT_EQ(state->active(), u"ch"_s);
    EXPECT_FALSE(discussion().active);
    EXPECT_TRUE(state->admin.threadRootId.isEmpty());

    // Dropping the comments stays in the group.
    state->openChat.activeChatId = kForum;
    discussion().active = DiscussionInfo{.groupId = kForum, .rootMessageId = u"r"_s};
    discussion().originChatId = u"ch"_s;
    state->admin.threadRootId = u"r"_s;
    // Forgets the comments as close does, origin and thread root included, but does not navigate.
    // The active chat therefore stays the group.
    discussion().drop();
    EXPECT_EQ(state->active(), kForum);
    EXPECT_FALSE(discussion().originChatId);
    EXPECT_TRUE(state->admin.threadRootId.isEmpty());
}

// ---- Topic operations -------------------------------------------------------------------------

TEST_F(TopicsStateTest, CreatingOpensTheNewTopicOrToastsTheRefusal) {
    facade->reply(u"createTopic"_s, TopicInfo{.id = u"t9"_s, .title = u"New"_s});
    // The page gives t9 another title than the creation answer did. That makes it visible which of
    // the two records is opened: after the reload it is the listed one.
    facade->reply(u"listTopics"_s, std::optional<TopicsPage>(page({topic(u"t9"_s, 2)})));
    EXPECT_TRUE(run(topics().create(kForum, u"  New  "_s, u"📌"_s)));
    // The title is trimmed before it is sent.
    EXPECT_EQ(facade->calls(u"createTopic"_s)[0], (QVariantList{kForum, u"New"_s, u"📌"_s}));
    ASSERT_TRUE(topics().activeTopic);
    EXPECT_EQ(topics().activeTopic->title, u"Topic t9"_s) << "the listed record";
    EXPECT_EQ(state->admin.threadRootId, u"t9"_s);

    facade->fail(u"createTopic"_s, refusal());
    // A refusal is reported twice: to the caller as false, and to the user as a toast.
    EXPECT_FALSE(run(topics().create(kForum, u"x"_s, u""_s)));
    EXPECT_EQ(toasts.texts(), QStringList{u"Не удалось создать тему"_s});
}

TEST_F(TopicsStateTest, UpdatingSendsAllThreeFieldsAndToastsOnlyTheClosedSwitch) {
    struct Case {
        const char *name;
        bool wasClosed;
        std::optional<QString> title;
        std::optional<bool> closed;
        bool fails;
        // The full argument list the server must receive: chat, topic, title, icon and closed
        // flag. Fields the caller left out are filled from the topic record, because the request
        // replaces all three.
        QVariantList sent;
        QStringList toasts;
    };
    // A toast for success appears only when the closed flag was given. A rename is silent, but a
    // refusal is reported whatever was being changed.
    const Case cases[] = {
        {"close",
         false,
         std::nullopt,
         true,
         false,
         {kForum, u"t1"_s, u"Topic t1"_s, u"🎮"_s, true},
         {u"Тема закрыта"_s}},
        {"open",
         true,
         std::nullopt,
         false,
         false,
         {kForum, u"t1"_s, u"Topic t1"_s, u"🎮"_s, false},
         {u"Тема открыта"_s}},
        {"rename", false, u"Other"_s, std::nullopt, false, {kForum, u"t1"_s, u"Other"_s, u"🎮"_s, false}, {}},
        // A rename must not reopen a closed topic to every member.
        {"rename a closed one", true, u"Other"_s, std::nullopt, false, {kForum, u"t1"_s, u"Other"_s, u"🎮"_s, true}, {}},
        {"refused",
         false,
         u"Other"_s,
         std::nullopt,
         true,
         {kForum, u"t1"_s, u"Other"_s, u"🎮"_s, false},
         {u"Не удалось изменить тему"_s}},
    };
    TopicInfo t = topic(u"t1"_s);
    // No case changes the icon. Setting one shows that it is sent along and would not be wiped by
    // a rename.
    t.icon = u"🎮"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        if (c.fails) facade->fail(u"updateTopic"_s, refusal());
        t.closed = c.wasClosed;
        run(topics().update(kForum, t, c.title, std::nullopt, c.closed));
        // The calls of earlier cases stay in the log, so the last one is the one made here.
        EXPECT_EQ(facade->calls(u"updateTopic"_s).constLast(), c.sent);
        EXPECT_EQ(toasts.texts(), c.toasts);
    }
}

TEST_F(TopicsStateTest, DeletingTheOpenTopicReturnsToTheListBeforeTheReload) {
    topics().pages.insert(kForum, page({topic(u"t1"_s)}));
    topics().activeTopic = topic(u"t1"_s);
    topics().activeTopicChatId = kForum;
    state->admin.threadRootId = u"t1"_s;
    // Freezes the operation between the deletion and the reload, which is the moment the test
    // wants to look at.
    facade->hold(u"listTopics"_s);
    // Not awaited yet. The task runs on as far as the held request, and the checks below see the
    // state at that point.
    auto deleting = topics().deleteTopic(kForum, topic(u"t1"_s));
    settle();
    // Waiting for the reload would leave the user inside a topic that no longer exists, so the
    // view and the thread root are given up first.
    EXPECT_FALSE(topics().activeTopic) << "left while the reload is still out";
    EXPECT_TRUE(state->admin.threadRootId.isEmpty());
    facade->release(u"listTopics"_s);
    run(std::move(deleting));
    EXPECT_EQ(toasts.texts(), QStringList{u"Тема удалена"_s});

    toasts.clear();
    facade->fail(u"deleteTopic"_s, refusal());
    run(topics().deleteTopic(kForum, topic(u"t2"_s)));
    EXPECT_EQ(toasts.texts(), QStringList{u"Не удалось удалить тему"_s});
}

TEST_F(TopicsStateTest, SwitchingTopicsOnOrOffToastsTheOutcome) {
    run(topics().setEnabled(kForum, true, false));
    EXPECT_EQ(facade->calls(u"setTopicsEnabled"_s)[0], (QVariantList{kForum, true, false}));
    // Switching topics on loads them at once. Switching them off has nothing to load, so the count
    // is still 1 after the next call.
    EXPECT_EQ(facade->callCount(u"listTopics"_s), 1);
    run(topics().setEnabled(kForum, false, false));
    EXPECT_EQ(facade->callCount(u"listTopics"_s), 1);
    facade->fail(u"setTopicsEnabled"_s, refusal());
    run(topics().setEnabled(kForum, true, true));
    EXPECT_EQ(toasts.texts(), (QStringList{u"Темы включены"_s, u"Темы выключены"_s, u"Не удалось изменить темы"_s}));
}

// ---- The thread merge -------------------------------------------------------------------------

TEST_F(TopicsStateTest, OpeningATopicMergesItsThreadAndKeepsPendingMessagesNewest) {
    topics().pages.insert(kForum, page({topic(u"t1"_s, 3)}));
    // A message still being sent: no id, no seq, and a time far beyond the 1010 to 1012 of the
    // confirmed ones.
    Message pending = msg(u"x"_s, 0, u"t1"_s, 5'000);
    pending.id.reset();
    timeline() = {msg(u"a"_s, 10, u"t1"_s), pending};
    // The page repeats a known message and holds one twice.
    HistoryPage thread{
        {msg(u"c"_s, 12, u"t1"_s), msg(u"a"_s, 10, u"t1"_s), msg(u"b"_s, 11, u"t1"_s), msg(u"b"_s, 11, u"t1"_s)},
        false};
    facade->reply(u"getThread"_s, thread);
    const qint64 version = state->msgsVersion;
    const int before = notified;
    // Kept as a task so that the notification can be checked before the thread has been fetched.
    auto opening = topics().openTopic(kForum, topic(u"t1"_s, 3));
    EXPECT_GT(notified, before) << "the panel switches before the fetch";
    run(std::move(opening));
    EXPECT_EQ(facade->calls(u"getThread"_s)[0], (QVariantList{kForum, u"t1"_s, qint64(0), 50}));
    // The page brings c, a, b and b again. a is already loaded and the second b is dropped, so two
    // messages are added; sorting then gives a, b, c, with the pending message still last.
    EXPECT_EQ(ids(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"(local)"_s}));
    EXPECT_GT(state->msgsVersion, version);
    EXPECT_EQ(topics().pages[kForum].topics[0].unread, 0);
    // The position reported is 12, the highest seq loaded in the topic after the merge. Reporting
    // before the merge would have sent 10, and the pending message has no seq to contribute.
    EXPECT_EQ(facade->calls(u"markTopicRead"_s).constLast(), (QVariantList{kForum, u"t1"_s, qint64(12)}));

    // Everything already loaded: nothing appended, no new version, still a notification.
    facade->reply(u"getThread"_s, thread);
    const qint64 settled = state->msgsVersion;
    const int quiet = notified;
    run(topics()._mergeThreadPage(kForum, u"t1"_s));
    // A raised version tells readers that the timeline has changed, so a merge that adds nothing
    // must leave it alone. The notification is still due, since the fetch has ended.
    EXPECT_EQ(state->msgsVersion, settled);
    EXPECT_GT(notified, quiet);

    // A failed fetch changes nothing and notifies too.
    facade->fail(u"getThread"_s, refusal());
    const int failed = notified;
    run(topics()._mergeThreadPage(kForum, u"t1"_s));
    EXPECT_GT(notified, failed);
    // Still a, b, c and the pending one.
    EXPECT_EQ(timeline().size(), 4);
}

// The merge orders through an array of keys; the result must be the stable sort of the messages
// themselves, with ties, equal seqs and messages without a seq (still being sent) mixed in.
TEST(TimelineSort, OrdersExactlyAsAStableSortOfTheMessages) {
    // A fixed seed, used with plain remainders instead of a library distribution, gives the same
    // timelines in every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Covers the empty and the single list, the smallest that can be out of order, and one of 300.
    // With at most 40 seqs and 30 times, the longest is bound to contain ties.
    for (const int size : {0, 1, 2, 17, 300}) {
        QList<Message> timeline;
        for (int i = 0; i < size; ++i) {
            // Every fourth message or so gets no seq. Together with the few that draw 0 from the
            // remainder they stand for messages still being sent.
            const qint64 seq = random() % 4 == 0 ? 0 : qint64(random() % 40);
            // The id is the original position. Two messages that compare equal can be told apart
            // by it, so a sort that swaps them is noticed.
            timeline << msg(QString::number(i), seq, {}, 1'000 + qint64(random() % 30));
        }
        QList<Message> expected = timeline;
        std::stable_sort(expected.begin(), expected.end(), timelineOrderLess);
        QStringList want;
        for (const Message &m : expected) want << *m.id;
        // A timeline shared with another holder is copied into order; one held alone is moved.
        for (const bool shared : {true, false}) {
            // The copy shares its storage with timeline, which is the shared case as it stands.
            QList<Message> sorted = timeline;
            // Forces a storage of its own, so the list is the only holder and its messages may be
            // moved out.
            if (!shared) sorted.detach();
            stableSortTimeline(sorted);
            QStringList got;
            // Id and text are compared together. A message left empty by a move, or put together
            // from two others, would fail even if the order of ids were right.
            for (const Message &m : sorted) got << *m.id + u':' + m.text.value_or(QString());
            QStringList wantWithTexts;
            // msg sets the text to the id, so message 7 must come out as "7:7".
            for (const QString &id : want) wantWithTexts << id + u':' + id;
            EXPECT_EQ(got, wantWithTexts) << "size " << size << (shared ? " shared" : " alone");
        }
    }
}

TEST_F(TopicsStateTest, MarkingReadWithNothingLoadedZeroesTheCounterAndSendsNothing) {
    TopicsPage p = page({topic(u"t1"_s, 4)});
    p.generalUnread = 2;
    topics().pages.insert(kForum, p);
    // The only loaded message belongs to the general topic. t1 therefore has a counter to clear
    // but no seq that could be reported.
    timeline() = {msg(u"g"_s, 3)};
    // The counter is cleared locally even so. Nothing is sent, because a read position has to come
    // from a loaded message.
    topics()._markRead(kForum, u"t1"_s);
    EXPECT_EQ(topics().pages[kForum].topics[0].unread, 0);
    EXPECT_EQ(facade->callCount(u"markTopicRead"_s), 0);
    // An empty id stands for the general topic, whose last loaded seq is 3. The comparison below
    // takes the whole call log, so it also proves that the call for t1 sent nothing.
    topics()._markRead(kForum, QString());
    settle();
    EXPECT_EQ(topics().pages[kForum].generalUnread, 0);
    EXPECT_EQ(facade->calls(u"markTopicRead"_s), (QList<QVariantList>{{kForum, QString(), qint64(3)}}));
}

// ---- Lookups ----------------------------------------------------------------------------------

TEST_F(TopicsStateTest, LastOfTakesTheNewerOfTheServersAndTheLoadedOne) {
    struct Case {
        const char *name;
        std::optional<Message> server;
        QList<Message> loaded;
        QString expected;  // id, "(local)" or "none"
    };
    Message pending = msg(u"p"_s, 0, u"t1"_s);
    pending.id.reset();
    // Set afterwards because msg would turn a time of 0 into 1000. The message has no time yet,
    // and it must still count as the newest.
    pending.timeUnix = 0;
    // With seq 99 and time 9000 it would beat the server's message if system messages were not
    // skipped. The message of t2 next to it, at 9999, does the same for the topic filter.
    Message system = msg(u"s"_s, 99, u"t1"_s, 9'000);
    system.system = SystemEvent{};
    const Case cases[] = {
        {"nothing", std::nullopt, {}, u"none"_s},
        {"only the server's", msg(u"srv"_s, 5, u"t1"_s), {}, u"srv"_s},
        {"only a loaded one", std::nullopt, {msg(u"a"_s, 3, u"t1"_s)}, u"a"_s},
        {"the loaded one is newer", msg(u"srv"_s, 5, u"t1"_s, 1'005), {msg(u"a"_s, 6, u"t1"_s, 1'006)}, u"a"_s},
        {"the server's is newer", msg(u"srv"_s, 8, u"t1"_s, 1'008), {msg(u"a"_s, 6, u"t1"_s, 1'006)}, u"srv"_s},
        {"a pending one without a time wins", msg(u"srv"_s, 8, u"t1"_s, 1'008), {pending}, u"(local)"_s},
        {"system messages and other topics are skipped",
         msg(u"srv"_s, 5, u"t1"_s, 1'005),
         {msg(u"o"_s, 50, u"t2"_s, 9'999), system},
         u"srv"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TopicInfo t1 = topic(u"t1"_s);
        t1.lastMessage = c.server;
        // Replaces the page of the previous case. t2 is listed too, so the foreign message belongs
        // to a real topic.
        topics().pages.insert(kForum, page({t1, topic(u"t2"_s)}));
        timeline() = c.loaded;
        const std::optional<Message> last = topics().lastOf(kForum, u"t1"_s);
        EXPECT_EQ(last ? last->id.value_or(u"(local)"_s) : u"none"_s, c.expected);
    }
    EXPECT_FALSE(topics().lastOf(u"g_other"_s, u"t1"_s)) << "no page, no last message";
}

TEST_F(TopicsStateTest, PeerReadPositionsAndGeneralDefaults) {
    TopicsPage p = page({topic(u"t1"_s, 0, 7)});
    p.generalPeerReadSeq = 3;
    topics().pages.insert(kForum, p);
    EXPECT_EQ(topics().peerReadSeqFor(kForum, msg(u"a"_s, 1, u"t1"_s)), 7);
    // The root is not one of the listed topics, so the message counts as general and takes the
    // general position, like a message without a root.
    EXPECT_EQ(topics().peerReadSeqFor(kForum, msg(u"a"_s, 1, u"elsewhere"_s)), 3) << "outside listed topics";
    EXPECT_EQ(topics().peerReadSeqFor(kForum, msg(u"a"_s, 1)), 3);
    state->chats[0].topicsEnabled = false;
    EXPECT_FALSE(topics().peerReadSeqFor(kForum, msg(u"a"_s, 1, u"t1"_s))) << "topics switched off";

    // The page carries neither title nor icon yet, so the defaults are shown.
    EXPECT_EQ(topics().generalTitle(kForum), u"Общая"_s);
    EXPECT_EQ(topics().generalIcon(kForum), u"#"_s);
    p.generalTitle = u"Холл"_s;
    p.generalIcon = u"🏠"_s;
    // The stored page is a copy of p as it was then. The new title and icon take effect only once
    // it is inserted again.
    topics().pages.insert(kForum, p);
    EXPECT_EQ(topics().generalTitle(kForum), u"Холл"_s);
    EXPECT_EQ(topics().generalIcon(kForum), u"🏠"_s);
}

TEST_F(TopicsStateTest, SignOutKeepsNothing) {
    topics().pages.insert(kForum, page({topic(u"t1"_s)}));
    topics().generalChatId = kForum;
    discussion().active = DiscussionInfo{.groupId = kForum, .rootMessageId = u"r"_s};
    discussion().originChatId = u"ch"_s;
    // Counts are keyed by channel and post id, joined with a bar.
    discussion().counts.insert(u"ch|p"_s, 2);
    // Goes through the session's own clearing rather than the clear of each part, so it also shows
    // that both parts are reached from there. Anything left over would be seen by the next
    // account.
    run(state->clearSession());
    EXPECT_TRUE(topics().pages.isEmpty());
    EXPECT_FALSE(topics().generalChatId);
    EXPECT_FALSE(discussion().active);
    EXPECT_FALSE(discussion().originChatId);
    EXPECT_TRUE(discussion().counts.isEmpty());
}

// ---- Discussions ------------------------------------------------------------------------------

class DiscussionStateTest : public TopicsStateTest {
protected:
    // The base constructor has already set up a forum; this replaces it with a channel. Its linked
    // group g_talk is deliberately not in the list, as the user is no member of it.
    DiscussionStateTest() {
        Chat channel = row(u"ch"_s, u"channel"_s);
        channel.name = u"Новости"_s;
        channel.linkedChatId = u"g_talk"_s;
        state->chats = {channel};
        state->openChat.activeChatId = u"ch"_s;
        Message post = msg(u"p1"_s, 4);
        // The sources of a count differ in the tests: 1 from the post, 5 from the discussion and 9
        // from a live update. The number shown tells which one was used.
        post.commentCount = 1;
        timeline(u"ch"_s) = {post};
    }
    // The answer for the comments of one post. It carries a copy of the root message, because the
    // root is shown above the comments and need not be in the loaded timeline or the thread page.
    DiscussionInfo info(const QString &root = u"r1"_s, qint64 rootSeq = 20) {
        Message copy = msg(root, rootSeq);
        return DiscussionInfo{.groupId = u"g_talk"_s,
                              .rootMessageId = root,
                              .commentCount = 5,
                              .canComment = true,
                              .recentAvatars = {u"A"_s},
                              .rootMessage = copy};
    }
};

TEST_F(DiscussionStateTest, CommentsAreOfferedOnlyForPostsOfLinkedChannels) {
    Chat linked = state->chats[0];
    Chat unlinked = linked;
    unlinked.linkedChatId.clear();
    Chat group = row(u"g"_s);
    // The linked id is set on purpose, so that only the kind of chat can rule this one out.
    group.linkedChatId = u"x"_s;
    Message system = msg(u"s"_s, 1);
    system.system = SystemEvent{};
    Message local = msg(u"l"_s, 0);
    local.id.reset();
    struct Case {
        const char *name;
        Chat chat;
        Message m;
        bool offered;
    } const cases[] = {
        {"a post of a linked channel", linked, msg(u"p"_s, 1), true},
        {"no linked group", unlinked, msg(u"p"_s, 1), false},
        {"a group", group, msg(u"p"_s, 1), false},
        {"a system message", linked, system, false},
        {"no id", linked, local, false},
    };
    for (const Case &c : cases) EXPECT_EQ(discussion().commentsAvailable(c.chat, c.m), c.offered) << c.name;
    // The variant by ids looks up the chat and the post itself and must come to the same answer.
    EXPECT_TRUE(discussion().commentsAvailable(u"ch"_s, u"p1"_s));
    EXPECT_EQ(discussion().countFor(u"ch"_s, u"p1"_s), 1) << "the post's own count until one is stored";
}

TEST_F(DiscussionStateTest, OpeningTheCommentsCachesTheDiscussionUntilACountArrives) {
    facade->reply(u"getDiscussion"_s, std::optional<DiscussionInfo>(info()));
    // The page holds only the comments. The root r1 comes from the discussion's own copy, and with
    // seq 20 it sorts before 21 and 22.
    facade->reply(u"getThread"_s, HistoryPage{{msg(u"c1"_s, 21, u"r1"_s), msg(u"c2"_s, 22, u"r1"_s)}, false});
    run(discussion().openFor(u"ch"_s, u"p1"_s));
    EXPECT_EQ(state->active(), u"g_talk"_s);
    EXPECT_EQ(state->admin.threadRootId, u"r1"_s);
    EXPECT_TRUE(topics().inComments());
    EXPECT_EQ(discussion().countFor(u"ch"_s, u"p1"_s), 5);
    EXPECT_EQ(discussion().recentAvatarsFor(u"ch"_s, u"p1"_s), QStringList{u"A"_s});
    EXPECT_EQ(ids(u"g_talk"_s), (QStringList{u"r1"_s, u"c1"_s, u"c2"_s}));
    // The user is not in the group: it opens as a placeholder named after the channel.
    ASSERT_TRUE(state->openChat.previewChat);
    EXPECT_EQ(state->openChat.previewChat->id, u"g_talk"_s);
    EXPECT_EQ(state->openChat.previewChat->name, u"Новости"_s);
    EXPECT_FALSE(state->isPreviewingChat()) << "one may comment";

    discussion().close();
    run(discussion().openFor(u"ch"_s, u"p1"_s));
    EXPECT_EQ(facade->callCount(u"getDiscussion"_s), 1) << "cached";

    discussion().close();
    // Stores the new count, also on the loaded post, and discards the cached discussion, whose
    // count of 5 is now out of date.
    discussion().applyCountEnvelope(u"ch"_s, u"p1"_s, 9);
    EXPECT_EQ(timeline(u"ch"_s)[0].commentCount, 9);
    EXPECT_EQ(discussion().countFor(u"ch"_s, u"p1"_s), 9);
    facade->reply(u"getDiscussion"_s, std::optional<DiscussionInfo>(info()));
    run(discussion().openFor(u"ch"_s, u"p1"_s));
    EXPECT_EQ(facade->callCount(u"getDiscussion"_s), 2) << "fetched again after the count changed";

    // No discussion: a toast and nothing opened.
    discussion().close();
    // No discussion was scripted for p2. The failure has to be noticed before navigating, so the
    // channel stays open.
    run(discussion().openFor(u"ch"_s, u"p2"_s));
    EXPECT_EQ(toasts.texts().constLast(), u"Не удалось открыть комментарии"_s);
    EXPECT_EQ(state->active(), u"ch"_s);
}

TEST_F(DiscussionStateTest, TheRootSitsAtItsSeqAndOnlyItsCommentsArriveLive) {
    // The group already has messages on both sides of the root's seq 20. Appending or prepending
    // the root would break the order that the timeline relies on.
    timeline(u"g_talk"_s) = {msg(u"old"_s, 10), msg(u"new"_s, 30)};
    facade->reply(u"getDiscussion"_s, std::optional<DiscussionInfo>(info(u"r1"_s, 20)));
    facade->reply(u"getThread"_s, HistoryPage{});
    run(discussion().openFor(u"ch"_s, u"p1"_s));
    EXPECT_EQ(ids(u"g_talk"_s), (QStringList{u"old"_s, u"r1"_s, u"new"_s}));

    // A comment on another post of the same group. Only messages whose root is the open r1 belong
    // in this view; the next one does.
    discussion().onLiveComment(u"g_talk"_s, msg(u"other"_s, 40, u"r9"_s));
    discussion().onLiveComment(u"g_talk"_s, msg(u"mine"_s, 41, u"r1"_s));
    settle();
    EXPECT_FALSE(ids(u"g_talk"_s).contains(u"other"_s));
    EXPECT_TRUE(ids(u"g_talk"_s).contains(u"mine"_s));
}

TEST_F(DiscussionStateTest, OnlyTheLatestOfTwoQuickOpensActs) {
    // Holds back both answers, so the second open starts before the first one has learned
    // anything.
    facade->hold(u"getDiscussion"_s);
    facade->reply(u"getDiscussion"_s, std::optional<DiscussionInfo>(info(u"r1"_s)));
    facade->reply(u"getDiscussion"_s, std::optional<DiscussionInfo>(info(u"r2"_s)));
    auto first = discussion().openFor(u"ch"_s, u"p1"_s);
    auto second = discussion().openFor(u"ch"_s, u"p2"_s);
    facade->release(u"getDiscussion"_s);
    // The first task resumes with r1 in hand but has been superseded. It has to check this after
    // the wait, or it would take the user to the wrong comments.
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(state->admin.threadRootId, u"r2"_s);
    ASSERT_TRUE(discussion().active);
    EXPECT_EQ(discussion().active->rootMessageId, u"r2"_s);
    EXPECT_FALSE(discussion().infos.contains(u"ch|p1"_s)) << "the superseded open stored nothing";
}

TEST_F(DiscussionStateTest, LinkingAGroupDropsTheChannelsCachedDiscussions) {
    discussion().infos.insert(u"ch|p1"_s, info());
    // The id of this channel begins with the other one's. Dropping entries by "ch" alone would
    // take this one too, so the match has to include the separator.
    discussion().infos.insert(u"ch2|p1"_s, info());
    run(discussion().setGroup(u"ch"_s, u"g_mine"_s));
    EXPECT_EQ(facade->calls(u"setDiscussionGroup"_s)[0], (QVariantList{u"ch"_s, u"g_mine"_s}));
    EXPECT_EQ(discussion().infos.keys(), QStringList{u"ch2|p1"_s});
    // An empty group id unlinks the group. It goes through the same request but has a toast of its
    // own.
    run(discussion().setGroup(u"ch"_s, QString()));
    facade->fail(u"setDiscussionGroup"_s, refusal());
    run(discussion().setGroup(u"ch"_s, u"g_mine"_s));
    EXPECT_EQ(toasts.texts(), (QStringList{u"Группа обсуждений подключена"_s, u"Обсуждение отключено"_s,
                                           u"Не удалось изменить обсуждение"_s}));
}

TEST_F(DiscussionStateTest, LinkableGroupsAreTheUsersOwnGroups) {
    Chat own = row(u"g_own"_s);
    own.ownerId = kMe;
    Chat foreign = row(u"g_foreign"_s);
    foreign.ownerId = u"u2"_s;
    Chat ownChannel = row(u"c_own"_s, u"channel"_s);
    ownChannel.ownerId = kMe;
    // row leaves this flag off for a channel. Switching it on, together with the right owner,
    // leaves the kind as the only reason to reject the chat.
    ownChannel.group = true;
    state->chats = {foreign, own, ownChannel};
    QStringList found;
    for (const Chat &c : discussion().linkableGroups()) found << c.id;
    EXPECT_EQ(found, QStringList{u"g_own"_s});
    // Without a user there is no id to compare owners with, so the answer is empty rather than
    // each chat that has no owner.
    state->auth().user.reset();
    EXPECT_TRUE(discussion().linkableGroups().isEmpty()) << "no signed-in user";
}

}  // namespace

}  // namespace topics_state_test
