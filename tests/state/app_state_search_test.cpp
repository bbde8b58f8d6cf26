// The chat-list search, the jumps to messages, message translation and the small shared
// operations, against the fake backend. Timers are fired by calling what they run.

#include "app_state_startup_fixture.h"

#include "chat.pb.h"
#include "support/ui_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <functional>

namespace app_state_search_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;

using testing_support::waitUntil;

// Runs the search, jump, translation and sharing operations of a signed-in AppState against
// scripted backend replies and looks at the state, the toasts and the requests made. Each fixture
// test starts with one chat, "c1", holding two known messages. Local matches appear as soon as the
// text is set, while the server part normally waits for a timer; the tests stop that timer and run
// the server part themselves, so that they decide the order of typing and answers. The request log
// grows through a test, so counts are either totals so far or differences from an earlier reading.
Message textMessage(const QString &id, const QString &text) {
    Message m;
    m.id = id;
    m.text = text;
    return m;
}

tolvar::SearchMessagesResponse serverHits(const char *chatId, const char *messageId) {
    tolvar::SearchMessagesResponse reply;
    auto *hit = reply.add_hits();
    hit->set_chat_id(chatId);
    hit->mutable_message()->set_id(messageId);
    hit->mutable_message()->set_text("server hit");
    return reply;
}

// The co_return after the throw is never reached, but it makes this a coroutine: the exception is
// kept in the task and comes out where the task is awaited, not where failing() is called.
QCoro::Task<> failing() {
    throw std::runtime_error("boom");
    co_return;
}
QCoro::Task<> succeeding() { co_return; }

class SearchTest : public StartupTest {
protected:
    // Sign-in comes first and the logs are cleared after it, so its own calls and toasts do not
    // count in a test. The chats and messages are then set over whatever it loaded.
    void SetUp() override {
        signIn();
        state->standInCalls.clear();
        toastLog.clear();
        Chat anna;
        anna.id = "c1";
        anna.name = "Anna";
        state->chats = {anna};
        state->msgs.insert("c1", {textMessage("m1", "about apples"), textMessage("m2", "bananas")});
    }
    int calls(const QString &prefix) const { return int(state->standInCalls.filter(prefix).size()); }
    /// Types `text`; the test runs the server part itself instead of the 150 ms timer.
    void type(const QString &text) {
        state->setChatSearch(text);
        ASSERT_TRUE(state->search._searchTimer);
        state->search._searchTimer->stop();
    }
};

// ---- Search ---------------------------------------------------------------------------------------

TEST_F(SearchTest, ShortTextsSearchLessAndTheServerIsAskedAfterThePause) {
    // "a" finds the chat Anna by name. Both messages contain an "a" too, yet none is listed, as
    // one character is too short for them.
    state->setChatSearch("a");
    EXPECT_EQ(state->search.chatMatches.size(), 1);
    EXPECT_TRUE(state->search.messageMatches.isEmpty()) << "one character matches no messages";
    EXPECT_EQ(backend.calls(chatPath("SearchGroups")).size(), 0u);
    ASSERT_TRUE(state->search._searchTimer);
    EXPECT_TRUE(state->search._searchTimer->isActive());
    EXPECT_EQ(state->search._searchTimer->interval(), 150);
    state->search._searchTimer->stop();

    // A leftover result is planted so that the empty list below shows that a text too short for
    // the user search also clears the old results.
    state->search.userResults = {UserResult{.id = "x"}};
    backend.reply(chatPath("SearchMessages"), tolvar::SearchMessagesResponse());
    run(state->_runServerSearch("a"));
    EXPECT_TRUE(state->search.userResults.isEmpty());
    EXPECT_EQ(backend.calls(chatPath("SearchUsers")).size(), 0u);
    EXPECT_EQ(backend.calls(chatPath("SearchMessages")).size(), 1u);

    // The tag search needs two characters after the at signs; the user search three code points.
    backend.reply(chatPath("SearchGroups"), tolvar::SearchGroupsResponse());
    backend.reply(chatPath("SearchUsers"), tolvar::SearchUsersResponse());
    // An emoji is one code point but two QString units. "😀😀" has four units and two code points:
    // enough for the tag search, too short for the user search. "@ab" passes both, since the user
    // search counts the at sign while the tag search sees only "ab".
    const struct {
        const char *text;
        bool groups;
        bool users;
    } cases[] = {{"@a", false, false}, {"@ab", true, true}, {"😀😀", true, false}, {"😀😀😀", true, true}};
    for (const auto &c : cases) {
        // Earlier rounds have left requests in the log, so each case compares with the count
        // before it.
        const size_t groups = backend.calls(chatPath("SearchGroups")).size();
        const size_t users = backend.calls(chatPath("SearchUsers")).size();
        const QString text = QString::fromUtf8(c.text);
        type(text);
        run(state->_runServerSearch(text));
        ASSERT_TRUE(waitUntil([&] { return !state->search.userSearchLoading; })) << c.text;
        // The tag search may still be on its way on a loaded machine: wait for it where it is due.
        if (c.groups) waitUntil([&] { return backend.calls(chatPath("SearchGroups")).size() > groups; });
        // Where no search is due there is nothing to wait for, so an unwanted one gets 50 ms to
        // show up.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(backend.calls(chatPath("SearchGroups")).size() > groups, c.groups) << c.text;
        EXPECT_EQ(backend.calls(chatPath("SearchUsers")).size() - users, c.users ? 1u : 0u) << c.text;
    }
    // Spaces and at signs are stripped in any mix before the tag, not just one leading at sign.
    EXPECT_EQ(AppState::publicTagQuery(" @ @ann "), "ann");
}

TEST_F(SearchTest, AServerAnswerForAnOlderTextIsDropped) {
    type("ap");
    backend.reply(chatPath("SearchMessages"), serverHits("c9", "s1"), 200ms);
    // The task starts at the call, so the request for "ap" is already out when the text changes;
    // run() below only waits for its end.
    auto slow = state->_runServerSearch("ap");
    type("app");  // typed on while the answer was on its way
    run(std::move(slow));
    // The one match is the local "about apples". Had the late answer been taken, s1 would stand
    // here as well.
    ASSERT_EQ(state->search.messageMatches.size(), 1);
    EXPECT_EQ(state->search.messageMatches[0].message.id, QString("m1"));

    backend.reply(chatPath("SearchMessages"), serverHits("c9", "s1"));
    run(state->_runServerSearch("app"));
    ASSERT_EQ(state->search.messageMatches.size(), 2);
    EXPECT_EQ(state->search.messageMatches[0].message.id, QString("s1")) << "server hits first";

    state->search.userResults = {UserResult{.id = "x"}};
    state->search.groupResults = {GroupResult{.id = "g"}};
    // type() had stopped the timer, so it is started again: only then does the check below prove
    // that clearing the text stops it.
    state->search._searchTimer->start();
    // Text of spaces only counts as empty and clears all four result lists.
    state->setChatSearch("  ");
    EXPECT_TRUE(state->search.chatMatches.isEmpty());
    EXPECT_TRUE(state->search.messageMatches.isEmpty());
    EXPECT_TRUE(state->search.userResults.isEmpty());
    EXPECT_TRUE(state->search.groupResults.isEmpty());
    EXPECT_FALSE(state->search._searchTimer->isActive());
}

TEST_F(SearchTest, OpeningAHitClearsTheSearchWithOrWithoutAJump) {
    type("ann");
    // An empty message id opens the chat without setting a jump target; the search is cleared just
    // the same.
    state->openChatAtMessage("c1", "");
    EXPECT_FALSE(state->search.jumpTarget);
    EXPECT_EQ(state->active(), "c1");
    EXPECT_EQ(state->openChat.chatSearch, "");
    EXPECT_TRUE(state->search.chatMatches.isEmpty());
    EXPECT_EQ(state->search.recentChatIds, QStringList({"c1"}));

    state->openChatAtMessage("c1", "m2");
    EXPECT_EQ(state->search.jumpTarget, QString("m2"));
    // A jump is consumed only by the message it aims at, so m1 coming into view must not cancel
    // the jump to m2.
    state->consumeJump("m1");
    EXPECT_EQ(state->search.jumpTarget, QString("m2"));
    state->consumeJump("m2");
    EXPECT_FALSE(state->search.jumpTarget);
}

// ---- Jumps ----------------------------------------------------------------------------------------

TEST_F(SearchTest, AJumpToAnUnloadedMessageLoadsTheHistoryOnce) {
    // Only the active id: opening the chat would start its own first history load.
    state->active("c1");
    // The delay keeps the first load running while the second jump is made, which then has to join
    // it instead of asking again.
    backend.reply(chatPath("GetHistory"), wirePage(1, 3), 200ms);
    state->jumpToReplyTarget("m3");
    state->jumpToReplyTarget("m3");
    EXPECT_EQ(state->search.highlightId, QString("m3"));
    ASSERT_TRUE(waitUntil([&] { return state->search._jumpLoading.isEmpty(); }));
    EXPECT_EQ(backend.calls(chatPath("GetHistory")).size(), 1u);
    EXPECT_TRUE(state->_messageInChat("c1", "m3"));
    EXPECT_EQ(state->search.jumpTarget, QString("m3"));

    state->_onJumpGiveUp("m3");
    EXPECT_EQ(state->search.highlightId, QString("m3")) << "a loaded target keeps its highlight";
    // The give-up timers are recognised by their interval of 12 seconds. The two jumps share one
    // history load, yet each arms its own timer.
    int giveUps = 0;
    for (QTimer *timer : state->findChildren<QTimer *>())
        if (timer->isActive() && timer->interval() == 12'000) ++giveUps;
    EXPECT_EQ(giveUps, 2) << "one give-up per jump";
}

TEST_F(SearchTest, AFailedJumpIsGivenUpOnlyForItsOwnTarget) {
    state->openChatWith("c1");
    backend.fail(chatPath("GetHistory"), grpc::StatusCode::NOT_FOUND, "gone");
    state->jumpToReplyTarget("m7");
    ASSERT_TRUE(waitUntil([&] { return state->search._jumpLoading.isEmpty(); }));
    state->jumpToReplyTarget("m8");
    // The late give-up of m7 finds m8 as the target and must leave it alone. m8 was never loaded
    // either, so its own give-up clears both the highlight and the jump.
    state->_onJumpGiveUp("m7");
    EXPECT_EQ(state->search.highlightId, QString("m8")) << "the highlight moved on";
    state->_onJumpGiveUp("m8");
    EXPECT_FALSE(state->search.highlightId);
    EXPECT_FALSE(state->search.jumpTarget);

    // The pinned quote points to m1, which is already loaded, so the jump needs no history.
    state->openChat.localPins.insert("c1", ReplyQuote{.name = "A", .text = "t", .msgId = "m1"});
    state->jumpToPinned();
    EXPECT_EQ(state->search.highlightId, QString("m1"));
}

// ---- Translation ----------------------------------------------------------------------------------

TEST_F(SearchTest, TranslationAsksOnlyWhereItMayAndRemembersWhatItGot) {
    // The target language comes from the default locale, here "en". That default holds for the
    // whole process, so the test puts the system locale back at its end.
    QLocale::setDefault(QLocale("en_GB"));
    state->msgs.insert("dm_u1_u2", {textMessage("d1", "привет")});
    run(state->toggleMessageTranslation("dm_u1_u2", 0));
    EXPECT_EQ(toastLog.texts(), QStringList({"Перевод недоступен в зашифрованном чате"}));
    EXPECT_TRUE(state->msgs["dm_u1_u2"][0].translationFailed);

    // The detected language equals the target, so no translation is kept and the second toggle
    // asks again: two calls. The refused encrypted chat added none to that count.
    tolvar::TranslateResponse same;
    same.set_translated_text("bananas");
    same.set_detected_source_lang("en");
    backend.reply(chatPath("Translate"), same);
    run(state->toggleMessageTranslation("c1", 1));
    run(state->toggleMessageTranslation("c1", 1));
    EXPECT_EQ(backend.calls(chatPath("Translate")).size(), 2u) << "nothing stored for a text in the user's language";
    EXPECT_FALSE(state->msgs["c1"][1].translation);

    tolvar::TranslateResponse ru;
    ru.set_translated_text("about apples, translated");
    ru.set_detected_source_lang("ru");
    backend.reply(chatPath("Translate"), ru);
    run(state->toggleMessageTranslation("c1", 0));
    const Message &m = state->msgs["c1"][0];
    EXPECT_EQ(m.translation, QString("about apples, translated"));
    EXPECT_TRUE(m.translationShown);
    EXPECT_EQ(state->language.translationAvailable, true);
    EXPECT_EQ(backend.calls(chatPath("Translate")).back().requestAs<tolvar::TranslateRequest>().target_lang(), "en");
    // Hides the translation and shows it again from the stored text, so the count stays at three.
    run(state->toggleMessageTranslation("c1", 0));
    run(state->toggleMessageTranslation("c1", 0));
    EXPECT_TRUE(state->msgs["c1"][0].translationShown);
    EXPECT_EQ(backend.calls(chatPath("Translate")).size(), 3u) << "a translated message toggles without calls";

    backend.fail(chatPath("Translate"), grpc::StatusCode::UNAVAILABLE, "down");
    // Message 1 is used because it has no stored translation; message 0 would toggle without
    // reaching the failing server.
    run(state->toggleMessageTranslation("c1", 1));
    EXPECT_EQ(state->language.translationAvailable, false);
    QLocale::setDefault(QLocale::system());
}

TEST_F(SearchTest, MutateSaysWhenAChangeWasNotSaved) {
    // Success gives true and stays silent. An exception from the task is turned into false and a
    // toast, so the caller does not have to catch it.
    EXPECT_TRUE(value(state->_mutate("pin", succeeding())));
    EXPECT_TRUE(state->standInCalls.isEmpty());
    EXPECT_FALSE(value(state->_mutate("pin", failing())));
    EXPECT_EQ(toastLog.texts(), QStringList({"Не удалось сохранить"}));
    AppState::_bg("unpin", failing());  // only logged
    // Having no task at all is accepted too.
    AppState::_bg("none", std::nullopt);
}

TEST(SmallOperations, TargetLanguageMentionHandleAndSelectionKey) {
    // Only the language part of the locale counts, and one that is not offered falls back to
    // English: nl_NL gives "en".
    for (const auto &[locale, lang] : {std::pair{"pt_BR", "pt"}, {"nl_NL", "en"}, {"ru_RU", "ru"}}) {
        QLocale::setDefault(QLocale(locale));
        EXPECT_EQ(AppState::_targetLang(), lang) << locale;
    }
    QLocale::setDefault(QLocale::system());

    // The username wins once spaces and at signs are stripped. If nothing is left, as with "@",
    // the first word of the name is taken, stripped the same way: " @ Bob" gives "Bob".
    const struct {
        const char *username;
        const char *name;
        const char *handle;
    } members[] = {
        {"", "Anna Smith", "Anna"}, {" @anna ", "Anna Smith", "anna"}, {"", " @ Bob", "Bob"}, {"@", "Eve", "Eve"}};
    for (const auto &c : members) {
        ChatMember member;
        member.username = c.username;
        member.name = c.name;
        EXPECT_EQ(AppState::mentionInsertHandle(member), c.handle) << c.name;
    }

    // Two unconfirmed messages are two items; a confirmed one without an id goes by its number.
    Message local, other;
    local.clientKey = QString("k1");
    other.clientKey = QString("k2");
    EXPECT_TRUE(AppState::profKey(local).startsWith("local:"));
    EXPECT_NE(AppState::profKey(local), AppState::profKey(other));
    EXPECT_EQ(AppState::profKey(local), AppState::profKey(local)) << "stable for one message";
    // The client key stays set from here on: the number outranks it, and the id set next outranks
    // the number.
    local.seq = 7;
    EXPECT_EQ(AppState::profKey(local), "seq:7");
    local.id = "m5";
    EXPECT_EQ(AppState::profKey(local), "m5");
}

TEST_F(SearchTest, ViewerMessageAndTheEqualiserShare) {
    EXPECT_FALSE(state->viewerMsg());
    QList<ViewerItem> items;
    for (const char *id : {"v1", "v2", "v3"}) items.append(ViewerItem{.message = textMessage(id, "x")});
    state->viewer.viewerItems = items;
    // An index past the end is held to the last item: 7 with three items gives v3.
    state->viewer.viewerIndex = 7;
    EXPECT_EQ(state->viewerMsg()->id, QString("v3"));

    MediaFile song;
    song.kind = "audio";
    song.url = QString("media/song.mp3");
    EXPECT_FALSE(state->trackTagsFor(song)) << "tags not read yet";
    // The cover replaces the three items above, so it is found at position 0, as a photo made
    // straight from the bytes.
    state->openCoverViewer(QByteArray("jpeg"), "cover.jpg");
    ASSERT_TRUE(state->viewerMsg());
    EXPECT_EQ(state->viewer.viewerItems->at(0).file.bytes, QByteArray("jpeg"));
    EXPECT_EQ(state->viewer.viewerItems->at(0).file.kind, "photo");
    EXPECT_TRUE(state->viewer.viewerItems->at(0).file.isImage);

    // Returns the count from before the call, so the first request gives 0 and the second 1.
    EXPECT_EQ(state->requestComposerFocus(), 0);
    EXPECT_EQ(state->requestComposerFocus(), 1);

    state->openChatWith("c1");
    // The refusal is set up before sharing. The message stands in the chat at once, and only when
    // the refusal arrives does its status turn to failed, still without an id.
    backend.fail(chatPath("SendMessage"), grpc::StatusCode::INVALID_ARGUMENT, "no");
    state->shareEqPreset();
    EXPECT_EQ(state->msgs["c1"].back().text, QString("tolvar://eq?on=false&g=0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0"));
    EXPECT_TRUE(toastLog.contains("Настройки эквалайзера отправлены"));
    ASSERT_TRUE(waitUntil([&] { return state->msgs["c1"].back().status == "failed"; }))
        << "a send that failed does not look sent";
    EXPECT_FALSE(state->msgs["c1"].back().id);
}

}  // namespace

}  // namespace app_state_search_test
