// The saved-messages chat and its tags: opening and creating it (once per press), the tag list
// of a message, what is stored, the filter and the unsent-message toast.

#include "open_chat_fixture.h"
#include "state/recent_search_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace saved_messages_test {

using namespace open_chat_testing;

namespace {

class SavedMessagesTest : public OpenChatTest {
protected:
    size_t createChats() { return requests("CreateChat").size(); }
    // Reads the tags back from the preferences, not from the state, so a test sees what was really
    // written. No stored value becomes an empty map, which keeps contains and value usable after
    // the last tag is gone.
    QHash<QString, QStringList> stored() const {
        return SavedTagStore::load(*prefs).value_or(QHash<QString, QStringList>());
    }
    // The server's name for the chat differs from the title the tests expect, which shows that the
    // client sets its own. A delay keeps the request open long enough for a second press.
    void serveSavedChat(std::chrono::milliseconds delay = {}) {
        tolvar::CreateChatResponse created;
        created.mutable_chat()->set_id("dm_u1_u1");
        created.mutable_chat()->set_name("Demo User");
        backend.reply(chatPath("CreateChat"), created, delay);
    }
};

TEST_F(SavedMessagesTest, AListedSavedChatIsOpenedWithoutAsking) {
    state->openChat.savedChatId = QStringLiteral("dm_u1_u1");
    state->chats = {row("c1", "One"), state->_asSaved(row("dm_u1_u1", "Demo User"))};
    state->overlays.drawerOpen = true;
    run(state->openSavedMessages());
    EXPECT_EQ(state->active(), "dm_u1_u1");
    EXPECT_FALSE(state->overlays.drawerOpen);
    EXPECT_EQ(createChats(), 0u);
}

TEST_F(SavedMessagesTest, WithoutAFacadeALocalSavedChatGoesOnTop) {
    state->chats = {row("c1", "One")};
    // Without a service there is nobody to ask for an id, so the chat gets the fixed local one and
    // still opens.
    state->service = nullptr;
    run(state->openSavedMessages());
    ASSERT_EQ(state->chats.size(), 2);
    const Chat &top = state->chats.front();
    EXPECT_EQ(top.id, "saved_local");
    EXPECT_EQ(top.name, "Избранное");
    EXPECT_TRUE(top.saved);
    EXPECT_EQ(state->active(), "saved_local");
}

TEST_F(SavedMessagesTest, TwoPressesWhileTheServerCreatesTheChatSendOneRequest) {
    state->openChat.savedChatId = QStringLiteral("dm_u1_u1");
    state->chats = {row("c1", "One")};
    serveSavedChat(std::chrono::milliseconds(150));
    // Both presses start before either is run to its end, so the second one meets a creation that
    // is still waiting for its answer.
    auto first = state->openSavedMessages();
    auto second = state->openSavedMessages();
    // The second press is finished first on purpose. If it returned at once on seeing a pending
    // creation, the chat would not be active yet at the next check.
    run(std::move(second));
    EXPECT_EQ(state->active(), "dm_u1_u1");  // the second press ended with the first
    run(std::move(first));
    EXPECT_EQ(createChats(), 1u);
    ASSERT_EQ(state->chats.size(), 2);
    EXPECT_EQ(state->chats.front().id, "dm_u1_u1");
    EXPECT_EQ(state->chats.front().name, "Избранное");
    EXPECT_TRUE(state->chats.front().saved);
    const auto request = backend.calls(chatPath("CreateChat")).front().requestAs<tolvar::CreateChatRequest>();
    EXPECT_EQ(request.user_id(), "u1");
}

TEST_F(SavedMessagesTest, TagsAreStoredOnceAndTheirEntryGoesWithTheLastTag) {
    // Three adds raise the version by two: the repeated star changes nothing.
    const qint64 before = state->tagsVersion;
    state->addSavedTag("m1", "⭐");
    state->addSavedTag("m1", "⭐");
    state->addSavedTag("m1", "🔥");
    EXPECT_EQ(state->tagsFor(QStringLiteral("m1")), QStringList({"⭐", "🔥"}));
    EXPECT_EQ(state->tagsVersion, before + 2);
    EXPECT_EQ(stored().value("m1").size(), 2);

    state->removeSavedTag("m1", "⭐");
    state->removeSavedTag("m1", "🔥");
    // The entry itself must disappear, in memory and in the preferences; an empty list left under
    // m1 would fail here.
    EXPECT_FALSE(state->openChat.savedTags.contains("m1"));
    EXPECT_FALSE(stored().contains("m1"));
    EXPECT_TRUE(state->tagsFor(std::nullopt).isEmpty());
}

TEST_F(SavedMessagesTest, TheFilterKeepsTheTaggedMessagesInTimelineOrder) {
    QList<Message> timeline;
    // Message m0 gets index 0 and m9 index 9, so the expected ids and indexes below can be
    // compared directly.
    for (int i = 0; i < 10; ++i)
        timeline << incoming(QStringLiteral("m%1").arg(i), i + 1, QStringLiteral("t%1").arg(i));
    state->msgs.insert("dm_u1_u1", timeline);
    openQuietly("dm_u1_u1");
    // Tagged in the order 7, 2, 5, so a filter that followed the order of tagging would not give
    // 2, 5, 7.
    state->addSavedTag("m7", "⭐");
    state->addSavedTag("m2", "🔥");
    state->addSavedTag("m2", "⭐");
    state->addSavedTag("m5", "⭐");

    // Without a filter the index list is empty although all ten messages are shown, so empty here
    // does not mean that nothing is visible.
    EXPECT_TRUE(state->savedVisibleIndexes().isEmpty());
    EXPECT_EQ(state->savedFilteredMsgs().size(), 10);
    // The star was added first, yet the flame leads: m2 is the earliest tagged message and holds
    // the flame before the star.
    EXPECT_EQ(state->usedSavedTags(), QStringList({"🔥", "⭐"}));

    state->setSavedTagFilter(QStringLiteral("⭐"));
    QStringList shown;
    for (const Message &m : state->savedFilteredMsgs()) shown << *m.id;
    EXPECT_EQ(shown, QStringList({"m2", "m5", "m7"}));
    EXPECT_EQ(state->savedVisibleIndexes(), QList<qint64>({2, 5, 7}));

    // A tag change reaches the cached list.
    state->removeSavedTag("m5", "⭐");
    EXPECT_EQ(state->savedFilteredMsgs().size(), 2);
}

TEST_F(SavedMessagesTest, TaggingAnUnsentMessageShowsTheToastAndStoresNothing) {
    state->msgs.insert("dm_u1_u1", {flow_testing::localSend("k1", "unsent"), incoming("m1", 1, "sent")});
    openQuietly("dm_u1_u1");
    // An open menu shows the difference between the outcomes: a refused tag leaves it open, an
    // accepted one closes it.
    state->composer.ctxMenu = CtxMenu{};
    state->addSavedTagByIdx(0, "⭐");
    EXPECT_EQ(state->composer.toast, QStringLiteral("Тег станет доступен после отправки"));
    EXPECT_TRUE(state->openChat.savedTags.isEmpty());
    EXPECT_TRUE(state->composer.ctxMenu);

    state->addSavedTagByIdx(1, "⭐");
    EXPECT_EQ(state->tagsFor(QStringLiteral("m1")), QStringList({"⭐"}));
    EXPECT_FALSE(state->composer.ctxMenu);
    state->addSavedTagByIdx(5, "⭐");  // outside the timeline: nothing
    EXPECT_EQ(state->openChat.savedTags.size(), 1);
}

}  // namespace

}  // namespace saved_messages_test
