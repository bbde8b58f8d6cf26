// Drafts of the window state against the fake backend over TLS: the push debounce and the chat
// switch, the per-chat push chains, and the server's drafts coming back live or with the list.

#include "app_state_drafts_fixture.h"

#include "state/value_notifier.h"
#include "support/state_log.h"
#include "support/ui_test.h"

#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace app_state_drafts_test {

using namespace drafts_testing;

namespace {

using testing_support::StateLog;

constexpr qint64 kHourMs = 60 * 60 * 1000;

class DraftTest : public DraftsTest {
protected:
    void SetUp() override { loadWith({wireChat("c1", 1000), wireChat("c2", 900), wireChat("c3", 800)}); }
};

TEST_F(DraftTest, WordTypedThenAChatSwitchWithinTheDebounceIsPushedOnceAtTheSwitch) {
    state->active("c1");
    state->setDraft("h");
    state->setDraft("hi");
    ASSERT_TRUE(state->openChat._draftTimer);
    EXPECT_EQ(state->openChat._draftTimer->interval(), 700);
    EXPECT_EQ(state->draftNotifier().value(), QStringLiteral("hi"));

    state->active("c2");

    // The debounce is gone with the switch, so nothing else can push the word later.
    EXPECT_FALSE(state->openChat._draftTimer);
    ASSERT_TRUE(pushesDone());
    EXPECT_EQ(pushes(), QStringList({"c1=hi"}));
    EXPECT_EQ(state->openChat.drafts.value("c1"), QStringLiteral("hi"));
    EXPECT_TRUE(state->openChat.draftText.isEmpty());

    state->active("c1");
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("hi"));
    EXPECT_EQ(state->draftNotifier().value(), QStringLiteral("hi"));
}

TEST_F(DraftTest, TypingIsPushedOnceAfterTheDebounceAndABlankTextAsEmpty) {
    state->active("c2");
    const int before = notifications;
    state->setDraft("draft");
    state->setDraft("draft!");
    // Only the first letter into a blank composer notifies and moves the chat up.
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(chatIds().front(), QStringLiteral("c2"));
    state->setDraft("   ");
    EXPECT_EQ(notifications, before + 2);
    EXPECT_FALSE(state->openChat.drafts.contains("c2"));

    ASSERT_TRUE(settle([this] { return !backend.calls(chatPath("SetDraft")).empty(); }));
    ASSERT_TRUE(pushesDone());
    EXPECT_EQ(pushes(), QStringList({"c2="}));
    EXPECT_FALSE(state->openChat._draftTimer);
}

TEST_F(DraftTest, EditingChangesOnlyTheComposerText) {
    state->active("c1");
    state->openChat.editing = Editing{};
    state->setDraft("edited message");
    EXPECT_FALSE(state->openChat._draftTimer);
    EXPECT_FALSE(state->openChat.drafts.contains("c1"));
    // Nor is the edit stored as the chat's draft when the user leaves the chat.
    state->active("c2");
    EXPECT_FALSE(state->openChat.drafts.contains("c1"));
    ASSERT_TRUE(pushesDone());
    EXPECT_TRUE(pushes().isEmpty());
}

TEST_F(DraftTest, ServerDraftThatBeginsTheLastSendIsItsLeftoverForSixHours) {
    struct Case {
        const char *label;
        bool live;  // a live event, else a chat-list refresh
        qint64 ageMs;
        bool discarded;
    };
    const Case cases[] = {
        {"live, 1 h", true, 1 * kHourMs, true},   {"live, exactly 6 h", true, 6 * kHourMs, false},
        {"live, 7 h", true, 7 * kHourMs, false},  {"list, 1 h", false, 1 * kHourMs, true},
        {"list, 7 h", false, 7 * kHourMs, false},
    };
    const qint64 sentAt = nowMs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        backend.clearCalls();
        state->openChat.drafts.remove("c2");
        state->openChat._serverDrafts.remove("c2");
        state->openChat._sentTexts.insert("c2", {QStringLiteral("hello world"), sentAt});
        nowMs = sentAt + c.ageMs;
        if (c.live) {
            state->onRemoteDraft("c2", " hello ");
        } else {
            for (Chat &row : state->chats)
                if (row.id == "c2") row.draft = QStringLiteral("hello");
            state->_seedDraftsFromChats(false);
        }
        ASSERT_TRUE(pushesDone());
        if (c.discarded) {
            EXPECT_FALSE(state->openChat.drafts.contains("c2"));
            EXPECT_EQ(pushes(), QStringList({"c2="}));
        } else {
            EXPECT_EQ(state->openChat.drafts.value("c2").trimmed(), QStringLiteral("hello"));
            EXPECT_TRUE(pushes().isEmpty());
        }
    }
}

TEST_F(DraftTest, LiveDraftForTheOpenChatWaitsForTheUserToPauseTyping) {
    struct Case {
        qint64 afterKeystrokeMs;
        const char *shown;
    };
    for (const Case &c : {Case{2'000, "mine"}, Case{4'000, "theirs"}}) {
        SCOPED_TRACE(c.afterKeystrokeMs);
        state->active("c3");
        state->active("c1");
        state->setDraft("mine");
        nowMs += c.afterKeystrokeMs;
        state->onRemoteDraft("c1", "theirs");
        EXPECT_EQ(state->openChat.draftText, QString::fromLatin1(c.shown));
        EXPECT_EQ(state->draftNotifier().value(), QString::fromLatin1(c.shown));
        EXPECT_EQ(state->openChat.drafts.value("c1"), QString::fromLatin1(c.shown));
    }
}

TEST_F(DraftTest, StaleEchoOfTheLastSendIsLoggedAndIgnoredForTwelveSeconds) {
    state->active("c1");
    state->openChat._lastDraftEditMs = nowMs - 60'000;
    // The last send went to another chat, so the open chat has no sent text of its own.
    state->openChat._lastSentText = QStringLiteral("see you at noon");
    state->openChat._lastSentAtMs = nowMs;
    state->openChat._sentTexts.insert("c2", {QStringLiteral("see you at noon"), nowMs});

    StateLog log;
    nowMs += 5'000;
    state->onRemoteDraft("c1", "see you");
    EXPECT_TRUE(state->openChat.draftText.isEmpty());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("[AppState] Ignoring stale draft echo for c1")))
        << log.lines().join("\n").toStdString();

    nowMs += 8'000;
    state->onRemoteDraft("c1", "see you");
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("see you"));
}

TEST_F(DraftTest, LiveDraftOfAnotherChatMovesItsRowToTheTop) {
    state->active("c1");
    state->setDraft("typing here");
    const int before = notifications;

    state->onRemoteDraft("c3", "from the phone");
    EXPECT_EQ(chatIds(), QStringList({"c3", "c1", "c2"}));
    EXPECT_EQ(state->openChat.drafts.value("c3"), QStringLiteral("from the phone"));
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("typing here"));
    EXPECT_EQ(notifications, before + 1);

    state->onRemoteDraft("c3", "");
    EXPECT_FALSE(state->openChat.drafts.contains("c3"));
    EXPECT_EQ(chatIds(), QStringList({"c3", "c1", "c2"}));
}

TEST_F(DraftTest, EmptyServerDraftRemovesOnlyALocalDraftThatIsStillTheServersOne) {
    for (Chat &row : state->chats) row.draft = "server " + row.id;
    state->_seedDraftsFromChats(false);
    ASSERT_EQ(state->openChat.drafts.value("c2"), QStringLiteral("server c2"));
    state->openChat.drafts.insert("c2", QStringLiteral("server c2, edited here"));

    for (Chat &row : state->chats) row.draft.clear();
    state->_seedDraftsFromChats(false);

    EXPECT_FALSE(state->openChat.drafts.contains("c1"));
    EXPECT_EQ(state->openChat.drafts.value("c2"), QStringLiteral("server c2, edited here"));
    EXPECT_TRUE(state->openChat._serverDrafts.isEmpty());
}

TEST_F(DraftTest, AdoptActiveFillsOnlyAnEmptyComposer) {
    struct Case {
        const char *label;
        const char *composer;
        bool editing;
        const char *shown;
    };
    const Case cases[] = {
        {"empty composer", "", false, "from the server"},
        {"text in the composer", "typed", false, "typed"},
        {"editing a message", "", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state->active("c1");
        state->openChat.drafts.insert("c1", QStringLiteral("from the server"));
        state->draft(QString::fromLatin1(c.composer));
        if (c.editing) state->openChat.editing = Editing{};
        else state->openChat.editing.reset();
        const int before = notifications;
        state->_seedDraftsFromChats(true);
        EXPECT_EQ(state->openChat.draftText, QString::fromLatin1(c.shown));
        EXPECT_EQ(notifications, before + (QString::fromLatin1(c.shown) != QString::fromLatin1(c.composer) ? 1 : 0));
        state->openChat.editing.reset();
        state->active("c3");
    }
}

TEST_F(DraftTest, MiniDraftFollowsOnlyAnOpenMiniChat) {
    state->miniDraft("lost");
    EXPECT_TRUE(state->composer.miniDrafts.isEmpty());
    EXPECT_TRUE(state->miniDraft().isEmpty());

    state->composer.miniChatId = QStringLiteral("c2");
    state->miniDraft("kept");
    EXPECT_EQ(state->miniDraft(), QStringLiteral("kept"));
    state->miniDraft("");
    EXPECT_TRUE(state->composer.miniDrafts.isEmpty());
}

TEST_F(DraftTest, ReplyQuoteBelongsToTheOpenChat) {
    state->replyTo(ReplyQuote{.name = "Ann", .text = "quoted", .msgId = "m1"});
    EXPECT_FALSE(state->replyTo());  // no chat is open
    state->active("c1");
    state->replyTo(ReplyQuote{.name = "Ann", .text = "quoted", .msgId = "m1"});
    state->active("c2");
    EXPECT_FALSE(state->replyTo());
    state->active("c1");
    ASSERT_TRUE(state->replyTo());
    EXPECT_EQ(state->replyTo()->msgId, QStringLiteral("m1"));
    state->replyTo(std::nullopt);
    EXPECT_FALSE(state->openChat.replyQuotes.contains("c1"));
}

class DirectDraftTest : public DraftsTest {};

TEST_F(DirectDraftTest, DirectChatDraftsStayOnThisDeviceSavedMessagesTravel) {
    loadWith({direct("dm_u1_u2", "u2", "secret"), direct("dm_u1_u1", "u1", "note"),
              withDraft(wireChat("g1", 400), "group")});

    EXPECT_FALSE(state->openChat.drafts.contains("dm_u1_u2"));
    EXPECT_EQ(state->openChat.drafts.value("dm_u1_u1"), QStringLiteral("note"));
    EXPECT_EQ(state->openChat.drafts.value("g1"), QStringLiteral("group"));

    // Not even the saved-messages chat is taken while it is unknown which chat that is.
    state->openChat.drafts.clear();
    state->openChat._serverDrafts.clear();
    state->openChat.savedChatId.clear();
    state->_seedDraftsFromChats(false);
    EXPECT_FALSE(state->openChat.drafts.contains("dm_u1_u1"));

    // A push of a protected direct chat's text never leaves the device.
    state->_pushDraft("dm_u1_u2", "secret");
    state->_pushDraft("dm_u1_u1", "note");
    ASSERT_TRUE(pushesDone());
    EXPECT_EQ(pushes(), QStringList({"dm_u1_u1=note"}));
}

TEST_F(DirectDraftTest, DraftsSurviveARestartAndOneClearedElsewhereMeanwhileGoes) {
    loadWith({direct("dm_u1_u2", "u2", ""), withDraft(wireChat("g1", 400), "agenda"), wireChat("g2", 300)});
    ASSERT_EQ(state->openChat.drafts.value("g1"), QStringLiteral("agenda"));
    state->active("dm_u1_u2");
    state->setDraft("только здесь");  // a direct chat's draft: the server never has it
    state->active("g2");
    state->setDraft("typed last");  // the open chat's, still in the composer at the close

    // The next start, with the same folder and key store; meanwhile another device cleared g1.
    makeState();
    serveChats({direct("dm_u1_u2", "u2", ""), wireChat("g1", 400), wireChat("g2", 300)});
    signInAndLoad();
    EXPECT_EQ(state->openChat.drafts.value("dm_u1_u2"), QStringLiteral("только здесь"));
    EXPECT_EQ(state->openChat.drafts.value("g2"), QStringLiteral("typed last"));
    EXPECT_FALSE(state->openChat.drafts.contains("g1")) << "the server's own draft went on the server";
    EXPECT_EQ(state->draftPreviewOf("dm_u1_u2"), QStringLiteral("только здесь"));
    state->active("g2");
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("typed last"));

    // Nothing of it lies on disk in the clear.
    ASSERT_FALSE(snapshotFiles().isEmpty());
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(QStringLiteral("только здесь").toUtf8())) << file.fileName().toStdString();
    }
}

TEST_F(DirectDraftTest, UnderANewKeyTheServersCopyBringsTheDraftsBackAfterSignIn) {
    // The server keeps each chat's last pushed draft and lists it with the chat, as the service does.
    std::mutex mutex;
    std::map<std::string, std::string> kept;
    backend.on(chatPath("SetDraft"), [&mutex, &kept](const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::SetDraftRequest>();
        std::lock_guard lock(mutex);
        if (request.draft().empty()) kept.erase(request.chat_id());
        else kept[request.chat_id()] = request.draft();
        return fakes::FakeReply::of(tolvar::Empty());
    });
    backend.on(chatPath("GetChats"), [&mutex, &kept](const fakes::FakeCall &) {
        std::lock_guard lock(mutex);
        tolvar::ChatList list;
        for (tolvar::Chat row : {wireChat("g1", 400), wireChat("g2", 300), direct("dm_u1_u2", "u2", "")}) {
            if (const auto draft = kept.find(row.id()); draft != kept.end()) row.set_draft(draft->second);
            *list.add_chats() = row;
        }
        return fakes::FakeReply::of(list);
    });
    signInAndLoad();
    state->active("g1");
    state->setDraft("повестка");
    state->active("dm_u1_u2");
    state->setDraft("только здесь");
    state->active("g2");
    state->setDraft("typed just before the close");  // its push still waits for the debounce
    ASSERT_TRUE(pushesDone());

    // The window closes at once; the next start finds a key store that forgot its key, so the
    // local snapshot does not open.
    platform::MemorySecureStore forgetful;
    makeState(AppStateEnv{.secureStore = &forgetful});
    // The closing window's push is on its way; the restart signs in once the server holds it, as
    // a program that ends only after its calls in flight does.
    ASSERT_TRUE(testing_support::waitUntil([&mutex, &kept] {
        std::lock_guard lock(mutex);
        return kept.count("g2") > 0;
    }));
    signInAndLoad();
    EXPECT_EQ(state->openChat.drafts.value("g1"), QStringLiteral("повестка"));
    EXPECT_EQ(state->openChat.drafts.value("g2"), QStringLiteral("typed just before the close"));
    EXPECT_EQ(state->draftPreviewOf("g2"), QStringLiteral("typed just before the close"));
    EXPECT_FALSE(state->openChat.drafts.contains("dm_u1_u2"))
        << "a direct chat's draft never leaves the device: only the snapshot had it";
    state->active("g1");
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("повестка"));
    makeState();  // the state lets go of the test's key store before it goes
}

TEST_F(DirectDraftTest, PushesOfOneChatArriveInOrderWithoutHoldingBackAnotherChat) {
    std::atomic<bool> released{false};
    backend.on(chatPath("SetDraft"), [&released](const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::SetDraftRequest>();
        if (request.draft() != "one") return fakes::FakeReply::of(tolvar::Empty());
        // Bounded only so that a broken case fails instead of hanging.
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fakes::FakeReply::of(tolvar::Empty(), std::chrono::milliseconds(300));
    });
    loadWith({wireChat("c1", 1000), wireChat("c2", 900)});

    state->_pushDraft("c1", "one");
    state->_pushDraft("c1", "two");
    state->_pushDraft("c1", "three");
    state->_pushDraft("c2", "other");

    // The other chat's push is answered while the first chat's first push is still held. The two
    // were started together and can reach the server in either order: wait for both.
    ASSERT_TRUE(settle([this] {
        return !state->openChat._draftPushes.contains("c2") && pushes().contains(QStringLiteral("c1=one"));
    }));
    const QStringList early = pushes();
    EXPECT_EQ(QSet<QString>(early.begin(), early.end()), QSet<QString>({"c1=one", "c2=other"}));
    EXPECT_TRUE(state->openChat._draftPushes.contains("c1"));

    released = true;
    ASSERT_TRUE(pushesDone());
    EXPECT_EQ(pushes().filter("c1="), QStringList({"c1=one", "c1=two", "c1=three"}));
    EXPECT_EQ(pushes().size(), 4);
}

TEST_F(DirectDraftTest, PushWaitingBehindAnotherIsDroppedWhenTheAccountSignsOut) {
    std::atomic<bool> released{false};
    backend.on(chatPath("SetDraft"), [&released](const fakes::FakeCall &) {
        for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fakes::FakeReply::of(tolvar::Empty());
    });
    loadWith({wireChat("c1", 1000)});
    state->_pushDraft("c1", "one");
    state->_pushDraft("c1", "private words");
    ASSERT_TRUE(settle([this] { return !pushes().isEmpty(); }));

    run(state->auth().logout());
    released = true;

    ASSERT_TRUE(pushesDone());
    EXPECT_EQ(pushes(), QStringList({"c1=one"}));
}

}  // namespace

}  // namespace app_state_drafts_test
