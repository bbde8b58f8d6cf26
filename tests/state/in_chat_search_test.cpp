// The in-chat search and its history lookup engine against the in-memory facade: which messages
// match, how pages are walked back, stepping through matches across batches, and live changes
// reaching a lookup while its page is in flight and after.

#include "fakes/fake_tolvar_families.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "state/topics_state.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

namespace in_chat_search_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::run;

namespace {

// Being a group's id, it has text queries sent to the facade as words. The direct chat dm_u1_u2
// used further down has an empty query sent instead.
const QString kChat = u"g1"_s;

// Time advances 60 s per seq, so ordering by seq and by time agree: seq 1 gives 1'700'000'060 and
// seq 9 gives 1'700'000'540.
Message msg(const QString &id, qint64 seq, const QString &text, bool out = false) {
    Message m;
    // An empty id leaves the optional unset rather than holding an empty string; unsent() relies
    // on this to build a message the server has not named.
    if (!id.isEmpty()) m.id = id;
    m.seq = seq;
    m.text = text;
    m.out = out;
    m.timeUnix = 1'700'000'000 + seq * 60;
    return m;
}

// Has no id and seq 0, so only clientKey tells it from other messages. The id helpers below print
// it as "-".
Message unsent(const QString &key, const QString &text) {
    Message m = msg(QString(), 0, text, true);
    m.clientKey = key;
    return m;
}

// Messages go in oldest first, while matches come out newest first, so a page of m8, m9 yields m9,
// m8. hasMore is the server's claim that older messages remain.
HistoryPage page(QList<Message> oldestFirst, bool hasMore) { return HistoryPage{std::move(oldestFirst), hasMore}; }

QStringList idsOf(const QList<Message> &list) {
    QStringList out;
    for (const Message &m : list) out << m.id.value_or(u"-"_s);
    return out;
}

// Several rounds, because handling one event can post another, as when an answered call resumes
// the code waiting for it. It does not wait for time to pass, so a running timer needs tick().
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

class InChatSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed present, 9 March 2024 16:00 UTC, later than the times msg() gives here, so
        // results do not depend on the day of the run.
        state.setClock([] { return QDateTime::fromSecsSinceEpoch(1'710'000'000); });
        state.service = &facade;
        openChat(kChat, {});
    }
    // Writes the timeline straight into the state, so opening a chat here sends no requests. With
    // an empty timeline every match has to come from a lookup page.
    void openChat(const QString &chatId, QList<Message> timeline) {
        state.openChat.activeChatId = chatId;
        state.msgs[chatId] = std::move(timeline);
    }
    // The 220 ms pause ends now.
    void tick() {
        // The timer is reached through a pointer that may still be null, so check it before use. A
        // failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(state.search._inChatTimer);
        // An idle timer means no search is waiting; firing it anyway would run a search the code
        // never scheduled.
        if (!state.search._inChatTimer->isActive()) return;
        // Stopped first so that the real timeout cannot fire a second time later in the test.
        state.search._inChatTimer->stop();
        // Invoked by name because QTimer::timeout is a private signal that outside code cannot
        // emit directly.
        QMetaObject::invokeMethod(state.search._inChatTimer.data(), "timeout");
        settle();
    }
    // Reads each match through inChatMatchAt, as it stands now: "-" is a message without an id,
    // "gone" a match whose message can no longer be found.
    QStringList matchIds() const {
        QStringList out;
        for (qsizetype i = 0; i < state.search.inChatMatches.size(); ++i) {
            const Message *m = state.inChatMatchAt(i);
            out << (m ? m->id.value_or(u"-"_s) : u"gone"_s);
        }
        return out;
    }
    // Runs one lookup step to its end and flattens the nested optional. No value means the step
    // gave no batch, because the lookup was stale or already loading; an empty list means a batch
    // with no matches, which is also what a failed request gives.
    std::optional<QList<Message>> nextPage(std::shared_ptr<HistoryLookup> lookup) {
        auto outcome = run(state._nextLookupPage(std::move(lookup)));
        EXPECT_FALSE(outcome.error);
        return outcome.value.value_or(std::nullopt);
    }
    // Installs a lookup without the query, timer or local matching of setInChatQuery, so a test
    // can drive _nextLookupPage itself. Calling it again replaces the current lookup and thereby
    // makes the earlier one stale.
    std::shared_ptr<HistoryLookup> openLookup(const QString &query) {
        state.search.inChatSearchOpen = true;
        state.search.inChatLookup = std::make_shared<HistoryLookup>(state.active(), query);
        return state.search.inChatLookup;
    }

    // Declared before state so that it is destroyed after it: state.service holds this object's
    // address.
    FakeTolvarService facade;
    AppState state;
};

}  // namespace

// With a facade, only messages the server cannot know are matched at once: "Hello" gives just the
// unsent one, although m1 and m3 match too. Without a facade the whole timeline is searched from
// its newest end, giving the unsent one, m3 and m1, with m2 left out for its text.
TEST_F(InChatSearchTest, SettingTheQueryMatchesWhatTheServerCannotReturnAtOnce) {
    struct Case {
        const char *name;
        bool withFacade;
        QString query;
        QStringList matches;  // at once, newest first
        bool lookup;
        int requests;  // after the pause
    };
    const Case cases[] = {
        {"blank query", true, u"   "_s, {}, false, 0},
        {"a local unsent match comes first", true, u"Hello"_s, {u"-"_s}, true, 1},
        {"without a facade every loaded message is matched", false, u"HELLO"_s, {u"-"_s, u"m3"_s, u"m1"_s}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Queued only where a request will use it up; a leftover reply would answer a request of a
        // later case.
        if (c.requests) facade.reply("lookupHistory", page({}, false));
        // The facade counts calls over the whole test, so each case compares against its own
        // starting count.
        const int before = facade.callCount("lookupHistory");
        state.service = c.withFacade ? &facade : nullptr;
        openChat(kChat, {msg(u"m1"_s, 1, u"hello one"_s), msg(u"m2"_s, 2, u"other"_s), msg(u"m3"_s, 3, u"Hello"_s),
                         unsent(u"k1"_s, u"hello unsent"_s)});
        state.openChatSearch();
        state.setInChatQuery(c.query);
        EXPECT_EQ(matchIds(), c.matches);
        EXPECT_EQ(state.search.inChatIndex, c.matches.isEmpty() ? -1 : 0);
        EXPECT_EQ(bool(state.search.inChatLookup), c.lookup);
        EXPECT_EQ(state.inChatLoading(), c.requests > 0) << "the pause counts as loading";
        // tick() asserts that the timer exists, and a blank query in the first case need not have
        // created one.
        if (state.search._inChatTimer) tick();
        EXPECT_EQ(facade.callCount("lookupHistory") - before, c.requests);
        // Drops the query and lookup so that the next case starts with a closed search.
        state.closeChatSearch();
    }
}

// The three texts arrive within one pause, so only the one standing when the timer fires is asked
// for. It is trimmed and lower-cased on the way: " ABC " is sent as "abc".
TEST_F(InChatSearchTest, TypingQuicklyAsksOnceForTheLastText) {
    facade.reply("lookupHistory", page({msg(u"m1"_s, 1, u"abc"_s)}, false));
    state.openChatSearch();
    for (const QString &text : {u"a"_s, u"ab"_s, u" ABC "_s}) state.setInChatQuery(text);
    tick();
    ASSERT_EQ(facade.callCount("lookupHistory"), 1);
    // The second argument is the cursor, 0 before any page has been seen; the last is the media
    // kind, empty for the in-chat search.
    EXPECT_EQ(facade.calls("lookupHistory")[0], (QVariantList{kChat, qint64(0), 50, u"abc"_s, QString()}));
    EXPECT_EQ(matchIds(), QStringList{u"m1"_s});
    EXPECT_EQ(state.search.inChatIndex, 0) << "the first batch selects its first match";
}

// The cursor follows the oldest seq seen, whether or not that message matches. In the last case it
// goes 90, 40, 5 over three requests, and walking stops there because that page has matches, with
// more still true.
TEST_F(InChatSearchTest, NextLookupPageWalksBackAndStops) {
    struct Case {
        const char *name;
        QString chat;
        QString query;
        QString kind;
        QList<HistoryPage> pages;  // answered in turn
        QString sentQuery;
        int requests;
        QStringList kept;
        bool more;
        qint64 cursor;
    };
    // Has no text, and its name does not contain the query, so only its date can match "2024-03".
    // Noon on the 9th is well away from either end of the month.
    Message photoFile = msg(u"p1"_s, 40, QString());
    photoFile.media = {MediaFile{.name = u"doc.pdf"_s}};
    photoFile.timeUnix = QDateTime(QDate(2024, 3, 9), QTime(12, 0)).toSecsSinceEpoch();
    const Case cases[] = {
        {"a direct chat sends an empty query",
         u"dm_u1_u2"_s,
         u"hi"_s,
         {},
         {page({msg(u"a"_s, 10, u"hi"_s), msg(u"b"_s, 11, u"no"_s)}, true)},
         {},
         1,
         {u"a"_s},
         true,
         10},
        {"a date in the media browser sends an empty query",
         kChat,
         u"2024-03"_s,
         u"files"_s,
         {page({photoFile}, false)},
         {},
         1,
         {u"p1"_s},
         false,
         40},
        {"a page that does not move back ends the lookup",
         kChat,
         u"x"_s,
         {},
         {page({msg(u"a"_s, 60, u"no"_s)}, true), page({msg(u"b"_s, 60, u"no"_s)}, true)},
         u"x"_s,
         2,
         {},
         false,
         60},
        {"pages without a match are walked until one matches",
         kChat,
         u"x"_s,
         {},
         {page({msg(u"c"_s, 90, u"no"_s)}, true), page({msg(u"b"_s, 40, u"no"_s)}, true),
          page({msg(u"a"_s, 5, u"x marks"_s), msg(u"a2"_s, 6, u"and x"_s)}, true)},
         u"x"_s,
         3,
         {u"a2"_s, u"a"_s},
         true,
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replies are consumed in the order queued, one per request, so the number of pages in a
        // case equals the requests it expects.
        for (const HistoryPage &p : c.pages) facade.reply("lookupHistory", p);
        const qsizetype before = facade.callCount("lookupHistory");
        openChat(c.chat, {});
        std::shared_ptr<HistoryLookup> lookup;
        // A lookup must be the one the state currently holds, or its page is discarded as stale.
        // The in-chat search keeps its lookup in inChatLookup, the media browser in
        // materialsLookup with the profile overlay open.
        if (c.kind.isEmpty()) {
            lookup = openLookup(c.query);
        } else {
            state.overlays.modal = u"profile"_s;
            state.search.materialsLookup = lookup = std::make_shared<HistoryLookup>(c.chat, c.query, c.kind);
        }
        const auto kept = nextPage(lookup);
        // A batch must arrive even when nothing matched. The page that does not move back gives an
        // empty list, not a missing one.
        ASSERT_TRUE(kept);
        EXPECT_EQ(idsOf(*kept), c.kept);
        // Skips the calls of earlier cases. The size is asserted next because the following lines
        // index the first call.
        const QList<QVariantList> calls = facade.calls("lookupHistory").mid(before);
        ASSERT_EQ(calls.size(), c.requests);
        EXPECT_EQ(calls[0][3].toString(), c.sentQuery);
        EXPECT_EQ(calls[0][4].toString(), c.kind);
        // In the case that does not move back both pages start at seq 60, so the cursor cannot
        // advance and more turns false although the server said true; otherwise the same page
        // would be requested forever.
        EXPECT_EQ(lookup->more, c.more);
        EXPECT_EQ(lookup->cursor, c.cursor);
        EXPECT_FALSE(lookup->loading);
        // Cleared so that a following in-chat case does not run with the profile overlay and its
        // lookup still in place.
        state.overlays.modal.reset();
        state.search.materialsLookup.reset();
    }
}

TEST_F(InChatSearchTest, NextLookupPageFailureAndStaleness) {
    // A failure keeps the cursor and the matches, and the next call asks for the same page.
    auto lookup = openLookup(u"x"_s);
    // Any value but 0 would do: a failure that reset the cursor to the start would then be
    // noticed.
    lookup->cursor = 70;
    facade.fail("lookupHistory", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    const auto failed = nextPage(lookup);
    // A failure is told apart from staleness here: it gives an empty batch with failed set,
    // whereas a stale lookup gives no batch.
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isEmpty());
    EXPECT_TRUE(lookup->failed);
    EXPECT_EQ(lookup->cursor, 70);
    EXPECT_TRUE(lookup->more);
    facade.reply("lookupHistory", page({}, false));
    nextPage(lookup);
    EXPECT_EQ(facade.calls("lookupHistory").last()[1].toLongLong(), 70);
    EXPECT_FALSE(lookup->failed);

    // A lookup replaced while its page is in flight, or a facade swapped meanwhile, gives none.
    FakeTolvarService other;
    for (const bool swapFacade : {false, true}) {
        SCOPED_TRACE(swapFacade ? "facade swapped" : "lookup replaced");
        state.service = &facade;
        auto inFlight = openLookup(u"x"_s);
        // Keeps the answer back until release, which leaves a gap to change the state while the
        // request is under way.
        facade.hold("lookupHistory");
        facade.reply("lookupHistory", page({msg(u"m1"_s, 1, u"x"_s)}, false));
        // The task starts running as soon as it is created, so the request is out and loading is
        // set before anything waits for it.
        auto task = state._nextLookupPage(inFlight);
        EXPECT_TRUE(inFlight->loading);
        EXPECT_FALSE(nextPage(inFlight)) << "one page in flight at a time";
        if (swapFacade) state.service = &other;
        else openLookup(u"x"_s);
        facade.release("lookupHistory");
        const auto outcome = run(std::move(task));
        // The outer optional says the task finished, the inner one that it gave no batch. Loading
        // must be cleared even then, or the lookup would stay busy.
        ASSERT_TRUE(outcome.value);
        EXPECT_FALSE(*outcome.value);
        EXPECT_FALSE(inFlight->loading);
    }
}

// Calls the matching rule directly, without pages. The message must pass the hidden, thread and
// topic checks held in the state as well as the lookup's own kind and query; an empty query
// accepts everything of the kind.
TEST_F(InChatSearchTest, MatchingRules) {
    const auto file = [](const QString &name, const QString &kind, std::optional<QString> mime = std::nullopt) {
        MediaFile f;
        f.name = name;
        f.kind = kind;
        f.mime = std::move(mime);
        return f;
    };
    // Its kind is "file" and it has no mime type, so only the .mp3 name can make it music. The
    // next one is the reverse: a name without an extension and an audio mime type.
    Message song = msg(u"s"_s, 1, QString());
    song.media = {file(u"track.mp3"_s, u"file"_s)};
    Message audioByType = msg(u"s2"_s, 2, QString());
    audioByType.media = {file(u"clip"_s, u"file"_s, u"audio/ogg"_s)};
    Message doc = msg(u"d"_s, 3, QString());
    doc.media = {file(u"Report.PDF"_s, u"file"_s)};
    // Half an hour before April in local time. At UTC-5 it is already 1 April 04:30 in UTC, so a
    // month taken from UTC would match 2024-04 instead of 2024-03.
    doc.timeUnix = QDateTime(QDate(2024, 3, 31), QTime(23, 30)).toSecsSinceEpoch();  // local time
    Message photo = msg(u"p"_s, 4, u"sea"_s);
    photo.media = {file(u"img.jpg"_s, u"photo"_s)};
    Message voice = msg(u"v"_s, 5, QString());
    // Left empty on purpose: having a voice note at all is what counts, not its contents.
    voice.voice = VoiceData{};
    Message circle = msg(u"c"_s, 6, QString());
    circle.circle = CircleVideo{};
    // The general topic of the open forum, with its topic page when one is given.
    const auto enterGeneral = [&](std::optional<TopicsPage> page) {
        Chat forum;
        forum.id = kChat;
        forum.group = true;
        forum.topicsEnabled = true;
        state.chats = {forum};
        // Marks the open chat as showing its general topic. The topic page then tells which thread
        // roots are topics: with topic1 listed, a message rooted there belongs to that topic and
        // not to the general one.
        state.topics().generalChatId = kChat;
        if (page) state.topics().pages.insert(kChat, *page);
    };
    Message inTopic = msg(u"t"_s, 7, u"hello"_s);
    inTopic.threadRootId = u"topic1"_s;
    Message inThread = msg(u"r"_s, 8, u"hello"_s);
    // Same text as the other thread messages, so in those cases only the place of the message
    // decides. The root itself has no threadRootId and is recognised by its own id.
    inThread.threadRootId = u"root"_s;
    const Message root = msg(u"root"_s, 9, u"hello"_s);
    const Message hidden = msg(u"h"_s, 10, u"hello"_s);
    // Stays set for all cases but affects only the message "h", since the key is made of the chat
    // and message ids.
    state.chatList.hiddenMsgKeys.insert(AppState::_hiddenMsgKey(kChat, u"h"_s));

    struct Case {
        const char *name;
        QString query;
        QString kind;
        Message m;
        bool matches;
        std::function<void()> setup = [] {};
    };
    const Case cases[] = {
        {"hidden for the user", u"hello"_s, {}, hidden, false},
        {"case-blind text", u"hello"_s, {}, msg(u"x"_s, 1, u"Say HELLO"_s), true},
        {"thread: a message outside it", u"hello"_s, {}, inTopic, false, [&] { state.admin.threadRootId = u"root"_s; }},
        {"thread: a reply in it", u"hello"_s, {}, inThread, true, [&] { state.admin.threadRootId = u"root"_s; }},
        {"thread: its root", u"hello"_s, {}, root, true, [&] { state.admin.threadRootId = u"root"_s; }},
        {"general topic: a topic's message",
         u"hello"_s,
         {},
         inTopic,
         false,
         [&] { enterGeneral(TopicsPage{.topics = {TopicInfo{.id = u"topic1"_s}}}); }},
        {"general topic: a general message", u"hello"_s, {}, root, true, [&] { enterGeneral(std::nullopt); }},
        {"an audio file is music", u"track"_s, u"music"_s, song, true},
        {"an audio file is not a file", u"track"_s, u"files"_s, song, false},
        {"audio by its type", {}, u"music"_s, audioByType, true},
        {"a file by its name", u"report"_s, u"files"_s, doc, true},
        {"a file by its local month", u"2024-03"_s, u"files"_s, doc, true},
        {"a file of another month", u"2024-04"_s, u"files"_s, doc, false},
        {"a photo is media", u"sea"_s, u"media"_s, photo, true},
        {"a photo is not a file", {}, u"files"_s, photo, false},
        {"voice", {}, u"voice"_s, voice, true},
        {"voice needs a voice note", {}, u"voice"_s, circle, false},
        {"circles", {}, u"circles"_s, circle, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before setup runs, so no thread or topic of the previous case narrows this one.
        state.admin.threadRootId.clear();
        state.topics().clear();
        state.chats.clear();
        c.setup();
        EXPECT_EQ(state._matchesLookup(HistoryLookup(kChat, c.query, c.kind), c.m), c.matches);
    }
}

// Only m9 is in the timeline, so m8 is known from the lookup alone. That is the difference between
// a match that can be scrolled to and one that is only highlighted and offered as a remote match.
TEST_F(InChatSearchTest, SteppingLoadsAtTheEndAndWraps) {
    openChat(kChat, {msg(u"m9"_s, 9, u"x nine"_s)});
    facade.reply("lookupHistory", page({msg(u"m8"_s, 8, u"x eight"_s), msg(u"m9"_s, 9, u"x nine"_s)}, true));
    state.openChatSearch();
    state.setInChatQuery(u"x"_s);
    tick();
    ASSERT_EQ(matchIds(), (QStringList{u"m9"_s, u"m8"_s}));
    EXPECT_EQ(state.search.jumpTarget, u"m9"_s) << "a loaded match is scrolled to";
    state.nextMatch();
    EXPECT_EQ(state.search.inChatIndex, 1);
    EXPECT_EQ(state.search.highlightId, u"m8"_s);
    EXPECT_FALSE(state.search.jumpTarget) << "a match beyond the loaded history is not scrolled to";
    ASSERT_TRUE(state.selectedRemoteMatch());

    // "Next" at the last match loads and selects the first new one.
    facade.reply("lookupHistory", page({msg(u"m6"_s, 6, u"x six"_s), msg(u"m7"_s, 7, u"x seven"_s)}, true));
    // Index 1 is the last of two matches and more is true, so this loads instead of wrapping. The
    // new batch is appended as m7, m6, and the selection moves to index 2, the newer of them.
    state.nextMatch();
    settle();
    EXPECT_EQ(matchIds(), (QStringList{u"m9"_s, u"m8"_s, u"m7"_s, u"m6"_s}));
    EXPECT_EQ(state.search.inChatIndex, 2);
    EXPECT_EQ(facade.calls("lookupHistory").last()[1].toLongLong(), 8) << "paged before the oldest seen";

    // An empty batch keeps the selection; the next "next" wraps to the newest.
    state.search.inChatIndex = 3;
    facade.reply("lookupHistory", page({msg(u"m1"_s, 1, u"none"_s)}, false));
    state.nextMatch();
    settle();
    EXPECT_EQ(state.search.inChatIndex, 3);
    EXPECT_FALSE(state.search.inChatLookup->more);
    // Taken after the last page. The wrap from 3 to 0 and the step back to 3 must both leave it
    // unchanged: the first because more is false, the second because stepping back does not load.
    const int requests = facade.callCount("lookupHistory");
    state.nextMatch();
    EXPECT_EQ(state.search.inChatIndex, 0);
    // "Previous" from the newest wraps to the oldest loaded without loading.
    state.prevMatch();
    EXPECT_EQ(state.search.inChatIndex, 3);
    EXPECT_EQ(facade.callCount("lookupHistory"), requests);
}

// A removal is passed as no text, a moderator's hide adds the first flag, and an edit carries the
// new text with the second flag. What arrives before the page is kept in removedIds and
// pendingEdits and applied when the page lands.
TEST_F(InChatSearchTest, LiveChangesReachTheLookup) {
    const auto start = [&](QList<Message> serverPage) {
        // No timeline, so the matches come from the served page alone. The pause is left running,
        // which lets the caller hold the facade before the request goes out.
        openChat(kChat, {});
        facade.reply("lookupHistory", page(std::move(serverPage), false));
        state.openChatSearch();
        state.setInChatQuery(u"x"_s);
    };

    {
        SCOPED_TRACE("changes while the page is in flight");
        start({msg(u"m1"_s, 1, u"x one"_s), msg(u"m2"_s, 2, u"x two"_s, true), msg(u"m3"_s, 3, u"x three"_s),
               msg(u"m4"_s, 4, u"x four"_s)});
        facade.hold("lookupHistory");
        tick();
        ASSERT_TRUE(state.inChatLoading());
        state._updateLookupMessage(kChat, u"m4"_s, std::nullopt);        // deleted
        state._updateLookupMessage(kChat, u"m3"_s, std::nullopt, true);  // hidden by a moderator
        // Whose message it is becomes known only with the page, where m2 is marked outgoing; the
        // hide then leaves it in place.
        state._updateLookupMessage(kChat, u"m2"_s, std::nullopt, true);  // hidden, but the user's own
        state._updateLookupMessage(kChat, u"m1"_s, u"no longer"_s, false, true);
        facade.release("lookupHistory");
        settle();
        EXPECT_EQ(matchIds(), QStringList{u"m2"_s}) << "the page arrives without the deleted, hidden and edited";
        // Both lists must be empty once applied, or the same changes would hit later pages again.
        EXPECT_TRUE(state.search.inChatLookup->removedIds.isEmpty());
        EXPECT_TRUE(state.search.inChatLookup->pendingEdits.isEmpty());
    }
    {
        SCOPED_TRACE("changes to loaded matches");
        start({msg(u"m1"_s, 1, u"x one"_s), msg(u"m2"_s, 2, u"x two"_s, true), msg(u"m3"_s, 3, u"x three"_s)});
        tick();
        ASSERT_EQ(matchIds(), (QStringList{u"m3"_s, u"m2"_s, u"m1"_s}));
        state.search.inChatIndex = 1;
        const QList<InChatMatch> before = state.search.inChatMatches;
        // The new text would match the query, but m9 is not among the matches and an edit does not
        // add one.
        state._updateLookupMessage(kChat, u"m9"_s, u"x"_s, false, true);
        EXPECT_EQ(state.search.inChatMatches, before) << "an edit outside the matches changes nothing";
        state._updateLookupMessage(kChat, u"m2"_s, std::nullopt, true);
        EXPECT_EQ(matchIds(), (QStringList{u"m3"_s, u"m2"_s, u"m1"_s})) << "a moderator hide of an own message stays";
        state._updateLookupMessage(kChat, u"m3"_s, u"still x"_s, false, true);
        EXPECT_EQ(state.inChatMatchAt(0)->text, u"still x"_s);
        // The new text has no "x", so m3 leaves the list. It stood above the selected m2, so the
        // index drops from 1 to 0 to stay on the same message.
        state._updateLookupMessage(kChat, u"m3"_s, u"gone"_s, false, true);
        EXPECT_EQ(matchIds(), (QStringList{u"m2"_s, u"m1"_s})) << "an edit that drops the query removes the match";
        EXPECT_EQ(state.search.inChatIndex, 0) << "the selection stays on m2";
        // Here the selected match itself goes: the index stays 0, which is now m1, and the
        // highlight moves with it.
        state._updateLookupMessage(kChat, u"m2"_s, std::nullopt);
        EXPECT_EQ(matchIds(), QStringList{u"m1"_s});
        EXPECT_EQ(state.search.inChatIndex, 0) << "a deleted selected match gives way to its neighbour";
        EXPECT_EQ(state.search.highlightId, u"m1"_s);
    }
}

TEST_F(InChatSearchTest, LocalMatchesFollowTheirMessagesAsRowsMove) {
    // Local matches name their messages: an older page merged above and a removal below leave
    // each match on its own message, one without an id included.
    state.service = nullptr;
    openChat(kChat, {msg(u"m5"_s, 5, u"x five"_s), unsent(u"k1"_s, u"x local"_s), msg(u"m6"_s, 6, u"other"_s)});
    state.openChatSearch();
    state.setInChatQuery(u"x"_s);
    ASSERT_EQ(matchIds(), (QStringList{u"-"_s, u"m5"_s}));
    // Without an id the highlight falls back to the row number, here row 1 of the timeline.
    EXPECT_EQ(state.search.highlightId, u"idx:1"_s);

    QList<Message> moved = state.msgs[kChat];
    moved.removeLast();
    // The rows become m1, m2, m5 and the unsent message, which moves from row 1 to row 3. m1
    // contains "x" too but is not picked up, since a moved timeline does not search again.
    moved = QList<Message>{msg(u"m1"_s, 1, u"x one"_s), msg(u"m2"_s, 2, u"two"_s)} + moved;
    state.msgs[kChat] = moved;
    EXPECT_EQ(matchIds(), (QStringList{u"-"_s, u"m5"_s}));
    EXPECT_EQ(state.inChatMatchAt(0)->text, u"x local"_s);
    // The stored highlight is still "idx:1", which is now m2's row, so it has to be worked out
    // again from the match.
    state._applyInChatHighlight();
    EXPECT_EQ(state.search.highlightId, u"idx:3"_s) << "the unsent message's new place";
    state.nextMatch();
    EXPECT_EQ(state.search.highlightId, u"m5"_s);
    EXPECT_EQ(state.search.jumpTarget, u"m5"_s);
    EXPECT_FALSE(state.selectedRemoteMatch()) << "a loaded match is never previewed";

    // Its message gone, a local match shows nothing.
    moved.removeLast();
    // The match stays in the list, so the count and the other match's position hold; only its
    // message lookup comes back null.
    state.msgs[kChat] = moved;
    EXPECT_EQ(matchIds(), (QStringList{u"gone"_s, u"m5"_s}));
}

TEST_F(InChatSearchTest, ClosingAndSignOutDropTheLookup) {
    state.openChatSearchWith(u"#news"_s);
    EXPECT_TRUE(state.search.inChatSearchOpen);
    EXPECT_EQ(state.search.inChatQuery, u"#news"_s);
    // The lookup exists before the pause ends, so it can be dropped without a request having been
    // made.
    ASSERT_TRUE(state.search.inChatLookup);
    // Set by hand because the empty timeline gives no match to highlight.
    state.search.highlightId = u"m1"_s;
    state._cancelHistoryLookups();
    EXPECT_FALSE(state.search.inChatSearchOpen);
    EXPECT_FALSE(state.search.inChatLookup);
    // A timer left running would start a search after sign-out.
    EXPECT_FALSE(state.search._inChatTimer->isActive());
    EXPECT_EQ(state.search.highlightId, u"m1"_s) << "sign-out leaves the highlight";
    state.openChatSearchWith(u"x"_s);
    state.closeChatSearch();
    EXPECT_FALSE(state.search.highlightId);
    EXPECT_FALSE(state.inChatLoading());
    // Escape closes the bar through the overlay chain, lookup and query with it.
    state.openChatSearchWith(u"x"_s);
    EXPECT_TRUE(state.closeTopOverlay());
    EXPECT_FALSE(state.search.inChatSearchOpen);
    EXPECT_FALSE(state.search.inChatLookup);
    EXPECT_TRUE(state.search.inChatQuery.isEmpty());
}

}  // namespace in_chat_search_test
