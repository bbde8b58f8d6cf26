// A main window's and a sub-window's states on one preferences store: the outbox queue, the
// hidden messages and the hidden chats are written into the stored value by key, so neither
// window loses what the other stored; a sub-window's queue holds only what it queued.

#include "outbox_fixture.h"

#include "services/outbox_store.h"
#include "state/app_state_prefs.h"
#include "state/auth_controller.h"

namespace shared_prefs_test {

using namespace outbox_testing;

namespace {

class SharedPrefsTest : public OutboxTest {
protected:
    SharedPrefsTest() {
        signIn();
        AppStateEnv env;
        env.preferences = prefs.get();
        env.secureStore = &secure;
        env.supportDir = dir.path();
        sub = std::make_unique<AppState>(env);
        sub->subWindow = true;
        sub->setClock([this] { return QDateTime::fromSecsSinceEpoch(nowSecs); });
        sub->auth().user = AuthUser{QStringLiteral("u1"), QStringLiteral("Demo User")};
    }
    ~SharedPrefsTest() override { sub->dispose(); }

    QString queueIn(AppState &window, const QString &chatId, const QString &text) {
        QList<Message> &timeline = window.msgs[chatId];
        Message m;
        m.out = true;
        m.text = text;
        m.timeUnix = nowSecs;
        timeline.append(m);
        window.queueOutboxSend(timeline.last(), chatId, text);
        return *window.msgs[chatId].last().clientKey;
    }
    QSet<QString> storedKeys() {
        QSet<QString> keys;
        for (const OutboxEntry &e : OutboxStore(*prefs).load(QStringLiteral("u1"))) keys.insert(e.clientMsgId);
        return keys;
    }
    QSet<QString> storedSet(const char *key) {
        const auto list = prefs->getStringList(QLatin1String(key)).value_or(QStringList());
        return QSet<QString>(list.begin(), list.end());
    }

    std::unique_ptr<AppState> sub;
};

TEST_F(SharedPrefsTest, BothWindowsQueueingOfflineKeepEveryEntry) {
    serveSends([](const std::string &) { return grpc::StatusCode::UNAVAILABLE; });
    const QString before = queueIn(*state, "g1", "main, before the sub-window");
    startup_testing::run(sub->_loadOutbox());
    EXPECT_TRUE(sub->outboxState.outbox.isEmpty()) << "the sub-window neither loads nor sends the main queue";

    const QString a = queueIn(*state, "g1", "main one");
    const QString b = queueIn(*sub, "g2", "sub one");
    const QString c = queueIn(*state, "g1", "main two");
    const QString d = queueIn(*sub, "g2", "sub two");
    ASSERT_TRUE(spinUntil([this] { return !state->outboxState._outboxFlushing; }));
    EXPECT_EQ(storedKeys(), QSet<QString>({before, a, b, c, d}));
    EXPECT_EQ(sub->outboxState.outbox.size(), 2);

    // The main window's sends take only its own entries out of the store.
    serveSends();
    backend.clearCalls();
    startup_testing::run(state->flushOutbox());
    EXPECT_EQ(storedKeys(), QSet<QString>({b, d}));
    EXPECT_EQ(sentTexts(), QStringList({"main, before the sub-window", "main one", "main two"}));
}

TEST_F(SharedPrefsTest, TheSharedQueueKeepsItsNewestEntriesAtCapacity) {
    // The main window holds a full queue, as after a long time offline.
    QList<OutboxEntry> full;
    for (qsizetype i = 0; i < kOutboxCapacity; ++i) {
        OutboxEntry entry;
        entry.clientMsgId = QStringLiteral("main-%1").arg(i);
        entry.chatId = QStringLiteral("g1");
        entry.text = QStringLiteral("text %1").arg(i);
        entry.queuedAtMs = (nowSecs - kOutboxCapacity + i) * 1000;
        full.append(entry);
    }
    state->outboxState.outbox = full;
    state->_persistOutbox();
    ASSERT_EQ(storedKeys().size(), kOutboxCapacity);

    // One queue of 200 for the account: the sub-window's text pushes out the oldest, whichever
    // window queued it, and the main window's next write keeps it out.
    serveSends([](const std::string &) { return grpc::StatusCode::UNAVAILABLE; });
    const QString fromSub = queueIn(*sub, "g2", "sub one");
    QSet<QString> expected;
    for (qsizetype i = 1; i < kOutboxCapacity; ++i) expected.insert(QStringLiteral("main-%1").arg(i));
    expected.insert(fromSub);
    EXPECT_EQ(storedKeys(), expected);
    state->_persistOutbox();
    EXPECT_EQ(storedKeys(), expected);
}

TEST_F(SharedPrefsTest, HiddenMessagesAndChatsMergeByKey) {
    state->chatList.hiddenMsgKeys.insert("g1:m1");
    state->_persistHiddenMsgs();
    sub->chatList.hiddenMsgKeys.insert("g2:m9");
    sub->_persistHiddenMsgs();
    EXPECT_EQ(storedSet(appstate_keys::kHiddenMessages), QSet<QString>({"g1:m1", "g2:m9"}));
    // A key one window gives up goes; the other's stays.
    state->chatList.hiddenMsgKeys.remove("g1:m1");
    state->_persistHiddenMsgs();
    EXPECT_EQ(storedSet(appstate_keys::kHiddenMessages), QSet<QString>({"g2:m9"}));

    state->chatList.deletedChatIds.insert("dm_a");
    state->_persistDeletedChats();
    sub->chatList.deletedChatIds.insert("dm_b");
    sub->_persistDeletedChats();
    EXPECT_EQ(storedSet(appstate_keys::kDeletedChats), QSet<QString>({"dm_a", "dm_b"}));
}

}  // namespace

}  // namespace shared_prefs_test
