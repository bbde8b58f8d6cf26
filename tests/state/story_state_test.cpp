// The window's stories against the in-memory facade: opening and the slide clock (on the state's
// clock, the timer fired by hand), stepping through slides and authors, the feed reload and the
// live events, and the actions on a story with their toasts and roll-backs.

#include "fakes/fake_tolvar_families.h"
#include "models/chat.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"
#include "support/toast_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace story_state_test {
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using fakes::FakeTolvarService;

// Plays stories in an AppState against a fake service that logs its calls and can be told to
// answer, fail or hold them. Time has two independent parts: the clock the state reads, which pass
// moves, and the slide timer, whose interval is checked and which is fired by hand. Opening or
// stepping to a slide arms that timer, and actions on the slide change the lists at once and roll
// back if the service refuses. Tasks a test can await go through run; calls that start work in the
// background need settle before their results can be checked.
const QString kMe = u"u_me"_s;
// The fixture lists this channel among those the user may publish to, and that is what makes its
// stories count as the user's own.
const QString kChannel = u"ch_mine"_s;
// A gradient is neither playable nor a photo, so such a slide starts its clock at once and no test
// has to report media as ready.
const QString kGradient = u"linear-gradient(160deg, #112233, #445566)"_s;
// The second code point is part of the value. Strings are compared unit by unit, so a heart
// without it would count as a different reaction.
const QString kHeart = u"\u2764\uFE0F"_s;

// One pass may not be enough, since a resumed coroutine can post further events. Six passes cover
// the short chains in these tests, and none of them waits for a timer to come due.
void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

StorySlide slide(const QString &id, const QString &bg = kGradient, bool seen = false) {
    StorySlide s;
    s.id = id;
    s.bg = bg;
    s.seen = seen;
    return s;
}

StoryAuthor author(const QString &id, QList<StorySlide> slides, const QString &name = {}) {
    StoryAuthor a;
    a.id = id;
    a.name = name;
    a.slides = std::move(slides);
    return a;
}

class StoryStateTest : public ::testing::Test {
protected:
    StoryStateTest() {
        state = std::make_unique<AppState>();
        facade = std::make_unique<FakeTolvarService>();
        facade->fakeUserId = kMe;
        facade->fakeStoryQuota.publishChannelIds = {kChannel};
        // The state gets a plain pointer, and the fixture keeps ownership of the service.
        state->service = facade.get();
        AuthUser me;
        me.id = kMe;
        state->auth().user = me;
        // The state calls this lambda whenever it needs the time, so a later change of now takes
        // effect at once.
        state->setClock([this] { return now; });
        toasts.watch(*state);
        // The quota arrives with a feed; one empty load puts it in place.
        run(stories().loadStories());
    }
    // The body runs before any member is destroyed, so the state shuts down while the service it
    // points to still exists.
    ~StoryStateTest() override { state->dispose(); }

    StoryState &stories() { return state->stories(); }
    QTimer &clock() { return *stories().storyTimer(); }
    // Moves just the time the state reads. The timer does not notice, so a test that wants the
    // slide to end must also fire it.
    void pass(std::chrono::milliseconds d) { now = now.addMSecs(d.count()); }
    // The empty string stands for no slide at all, so a comparison fails cleanly instead of
    // following a null pointer.
    QString shownSlide() {
        const StorySlide *s = stories()._curSlide();
        return s ? s->id : QString();
    }
    template <class T>
    T run(QCoro::Task<T> task) {
        // waitFor runs the event loop until the task ends, so a task that depends on a held call
        // must not be passed here: it would never return. The settling afterwards lets work
        // started by the task finish too.
        T value = QCoro::waitFor(std::move(task));
        settle();
        return value;
    }
    void run(QCoro::Task<> task) {
        QCoro::waitFor(std::move(task));
        settle();
    }

    // A fixed start keeps the played times independent of the real clock.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    std::unique_ptr<AppState> state;
    std::unique_ptr<FakeTolvarService> facade;
    testing_support::ToastLog toasts;
};

// ---- Opening and the clock ------------------------------------------------------------------

TEST_F(StoryStateTest, OpeningStartsAtTheFirstUnseenSlideAndReportsOnlyOthersStoriesAsViewed) {
    // The first slide is seen by its own flag and the second, below, by the local set. Skipping
    // both leads to index 2, so the test needs each of the two sources to be honoured.
    stories().storyAuthors = {author(u"u_mira"_s, {slide(u"s1"_s, kGradient, true), slide(u"s2"_s), slide(u"s3"_s)}),
                              author(kMe, {slide(u"own"_s)}), author(kChannel, {slide(u"post"_s)})};
    stories().seenSlides = {u"s2"_s};
    state->openStory(u"u_mira"_s);
    EXPECT_EQ(stories().storyIndex, 2);
    // The logged arguments are the author and the slide, in that order.
    EXPECT_EQ(facade->calls(u"viewStory"_s), (QList<QVariantList>{{u"u_mira"_s, u"s3"_s}}));
    EXPECT_TRUE(stories().seenSlides.contains(u"s3"_s));

    for (const QString &mine : {kMe, kChannel}) {
        state->openStory(mine);
        EXPECT_TRUE(stories().curStoryIsMine()) << mine.toStdString();
    }
    EXPECT_EQ(facade->callCount(u"viewStory"_s), 1) << "own and channel slides are never reported";
}

TEST_F(StoryStateTest, APlainSlideRunsFiveSecondsAndAPauseKeepsWhatItPlayed) {
    stories().storyAuthors = {author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s)})};
    state->openStory(u"a"_s);
    EXPECT_FALSE(stories().storyPaused);
    EXPECT_TRUE(clock().isActive());
    EXPECT_EQ(clock().interval(), 5000);

    struct Case {
        std::chrono::milliseconds pausedAt;
        int remaining;
    };
    // 2000 of 5000 ms played leaves 3000. 4900 would leave 100, but the rest is raised to 250, so
    // a resumed slide does not vanish at once.
    for (const Case &c : {Case{2000ms, 3000}, Case{4900ms, 250}}) {
        // Opening again starts the slide afresh, so the second case does not inherit the time
        // played in the first.
        state->openStory(u"a"_s);
        pass(c.pausedAt);
        state->pauseStory();
        EXPECT_FALSE(clock().isActive());
        // The played time is kept as it is; the lower bound applies to the interval on resuming.
        EXPECT_EQ(stories()._storyPlayed, c.pausedAt);
        state->resumeStory();
        EXPECT_EQ(clock().interval(), c.remaining) << c.pausedAt.count();
    }
    stories().fireStoryTimer();
    EXPECT_EQ(shownSlide(), u"a2"_s);
}

TEST_F(StoryStateTest, AVideoRunsItsClampedLengthOnceReady) {
    // The capital extension and the query are deliberate: both must still be recognised as a
    // video.
    const QString video = u"https://cdn.example/v.MP4?x=1"_s;
    stories().storyAuthors = {author(u"a"_s, {slide(u"v"_s, video)})};
    struct Case {
        std::chrono::milliseconds reported;
        int runs;
    };
    // Lengths under 800 ms are not believed and give the default of 5000. From 800 on the length
    // counts but is raised to at least 1000, 30 s passes unchanged, and two minutes are cut to
    // 90000.
    for (const Case &c : {Case{500ms, 5000}, Case{799ms, 5000}, Case{800ms, 1000}, Case{999ms, 1000}, Case{30s, 30000},
                          Case{2min, 90000}}) {
        state->openStory(u"a"_s);
        EXPECT_TRUE(stories().storyAwaitingMedia);
        EXPECT_TRUE(stories().storyPaused);
        EXPECT_EQ(clock().interval(), 20000) << "the video watchdog";
        // Being paused for media is not the same as being paused by the user: resuming must not
        // start the clock here, only the media report does.
        state->resumeStory();
        EXPECT_TRUE(stories().storyPaused) << "no resume while the media is not ready";
        state->storyMediaReady(c.reported);
        EXPECT_FALSE(stories().storyAwaitingMedia);
        EXPECT_FALSE(stories().storyPaused);
        EXPECT_EQ(clock().interval(), c.runs) << c.reported.count();
    }
}

TEST_F(StoryStateTest, WhichBackgroundsWaitForMedia) {
    struct Case {
        QString bg;
        bool playable;
        bool photo;
    };
    // The two answers are not opposites: an mp4 or opus under a media or https address is both,
    // while the bare name a.webm is playable and no photo. The extension is taken from the path,
    // so .mp4.jpg stays a picture even with .mp4 in its query. Leading spaces before a data
    // address are ignored.
    for (const Case &c : {Case{u"/media/clip.MP4?x"_s, true, true}, Case{u"a.webm#t=2"_s, true, false},
                          Case{u"https://x/song.opus"_s, true, true}, Case{u"https://x/p.jpg"_s, false, true},
                          Case{u"https://x/a.mp4.jpg?v=.mp4"_s, false, true},
                          Case{u"  data:image/png;base64,x"_s, false, true}, Case{kGradient, false, false}}) {
        EXPECT_EQ(StoryState::_storyBgIsPlayable(c.bg), c.playable) << c.bg.toStdString();
        EXPECT_EQ(StoryState::_storyBgIsPhoto(c.bg), c.photo) << c.bg.toStdString();
    }
}

TEST_F(StoryStateTest, WatchdogsRunAPictureForFiveSecondsAndAVideoForFifteen) {
    StorySlide flaggedVideo = slide(u"fv"_s, u"https://x/stream"_s);
    // The address has no extension to go by, so the flag alone makes this slide a video.
    flaggedVideo.isVideo = true;
    stories().storyAuthors = {author(u"p"_s, {slide(u"pic"_s, u"https://x/p.jpg"_s)}), author(u"v"_s, {flaggedVideo})};
    struct Case {
        QString author;
        int watchdog;
        int runs;
    };
    for (const Case &c : {Case{u"p"_s, 15000, 5000}, Case{u"v"_s, 20000, 15000}}) {
        state->openStory(c.author);
        EXPECT_EQ(clock().interval(), c.watchdog);
        // The same timer serves two purposes. While media is awaited, firing it ends the wait and
        // arms it again for the slide itself: 15000 then 5000 for the picture, 20000 then 15000
        // for the video.
        stories().fireStoryTimer();
        EXPECT_FALSE(stories().storyAwaitingMedia);
        EXPECT_EQ(clock().interval(), c.runs);
        EXPECT_EQ(stories().storySlideDuration.count(), c.runs);
    }
}

TEST_F(StoryStateTest, AClockOfAnEarlierGenerationDoesNothing) {
    stories().storyAuthors = {author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s)})};
    state->openStory(u"a"_s);
    ++stories().storyGeneration;  // as any re-arm does
    // The armed timer remembers an older generation, so its firing is ignored. Otherwise a late
    // shot from a previous slide would skip the present one.
    stories().fireStoryTimer();
    EXPECT_EQ(shownSlide(), u"a1"_s);
    EXPECT_TRUE(state->storyView.storyAuthorId);
}

// ---- Stepping -------------------------------------------------------------------------------

TEST_F(StoryStateTest, SteppingWalksSlidesThenAuthorsAndClosesPastTheLast) {
    stories().storyAuthors = {author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s)}),
                              author(u"b"_s, {slide(u"b1"_s, kGradient, true), slide(u"b2"_s)})};
    state->openStory(u"a"_s);

    // The very first slide: nothing moves and the clock runs on.
    const qint64 generation = stories().storyGeneration;
    // An unchanged generation shows that the clock was not armed again, so stepping back at the
    // start does not give the slide extra time.
    state->prevStory();
    EXPECT_EQ(shownSlide(), u"a1"_s);
    EXPECT_EQ(stories().storyGeneration, generation);
    EXPECT_TRUE(clock().isActive());

    stories().fireStoryTimer();
    EXPECT_EQ(shownSlide(), u"a2"_s);
    stories().fireStoryTimer();
    EXPECT_EQ(*state->storyView.storyAuthorId, u"b"_s);
    EXPECT_EQ(shownSlide(), u"b1"_s) << "the next author from its first slide, seen or not";
    state->prevStory();
    EXPECT_EQ(shownSlide(), u"a2"_s) << "back to the previous author's last slide";

    // The viewer is on a2, so the two steps lead to b1 and b2. The firing below then goes past the
    // last slide of the last author.
    state->advanceStory();
    state->advanceStory();
    // Counted before the close, because the reload is started by closing and runs in the
    // background.
    const int loads = facade->callCount(u"getStories"_s);
    stories().fireStoryTimer();
    EXPECT_FALSE(state->storyView.storyAuthorId);
    EXPECT_FALSE(clock().isActive());
    settle();
    EXPECT_EQ(facade->callCount(u"getStories"_s), loads + 1) << "closing reloads the feed";
}

// ---- The feed and live events ---------------------------------------------------------------

TEST_F(StoryStateTest, ViewedEventsWhileOpenLeaveTheListAndTheNextLoadReplacesIt) {
    StoryAuthor a = author(u"a"_s, {slide(u"a1"_s)});
    stories().storyAuthors = {a};
    state->openStory(u"a"_s);
    StoryAuthor changed = a;
    // The caption is changed so that the two lists are unequal and the checks below can tell which
    // one is in place.
    changed.slides[0].caption = u"not in the signature"_s;
    facade->reply(u"getStories"_s, QList<StoryAuthor>{changed});
    // One answer for each of the two loads: the one made while the viewer is open and the one that
    // closing starts.
    facade->reply(u"getStories"_s, QList<StoryAuthor>{changed});

    state->onStoryEvent(u"viewed"_s, u"a"_s, u"a1"_s);
    EXPECT_FALSE(stories().storyEventTimer()) << "no reload is started for a view";
    run(state->loadStories());
    EXPECT_EQ(stories().storyAuthors, QList<StoryAuthor>{a}) << "the open viewer keeps its list";

    state->closeStory();
    settle();
    EXPECT_EQ(stories().storyAuthors, QList<StoryAuthor>{changed});
    // The open had marked a1 as seen locally. The load after closing takes over and clears the
    // local marks.
    EXPECT_TRUE(stories().seenSlides.isEmpty());
    EXPECT_FALSE(stories()._storiesReload);
}

TEST_F(StoryStateTest, ADeletedEventStepsOnlyOffTheShownSlide) {
    stories().storyAuthors = {author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s)})};
    state->openStory(u"a"_s);
    // This slide is not on the screen, so nothing moves and no toast appears; just the delayed
    // reload is started. The list stays as it is until then, which is why the step below can still
    // land on a2.
    state->onStoryEvent(u"deleted"_s, u"a"_s, u"a2"_s);
    EXPECT_EQ(shownSlide(), u"a1"_s);
    EXPECT_TRUE(toasts.texts().isEmpty());
    ASSERT_TRUE(stories().storyEventTimer());
    EXPECT_TRUE(stories().storyEventTimer()->isActive());

    state->onStoryEvent(u"deleted"_s, u"a"_s, u"a1"_s);
    EXPECT_EQ(shownSlide(), u"a2"_s);
    EXPECT_EQ(toasts.texts(), QStringList{u"История больше недоступна"_s});
}

TEST_F(StoryStateTest, EventsWithinTheDebounceCauseOneReload) {
    const int before = facade->callCount(u"getStories"_s);
    for (int i = 0; i < 3; ++i) state->onStoryEvent(u"published"_s, u"a"_s, QString::number(i));
    ASSERT_TRUE(stories().storyEventTimer());
    EXPECT_EQ(stories().storyEventTimer()->interval(), 700);
    QElapsedTimer waited;
    waited.start();
    // The timer pointer becomes null once it has fired, so this loop ends soon after 700 ms. The
    // 3000 is just a bound that keeps a broken timer from hanging the test.
    while (stories().storyEventTimer() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    // Three events but one further load: each event joins the reload that is already waiting.
    EXPECT_EQ(facade->callCount(u"getStories"_s), before + 1);
}

// ---- Reactions and replies ------------------------------------------------------------------

TEST_F(StoryStateTest, LikingSendsTheHeartUnlikingSendsNothingAndAFailureRestores) {
    StorySlide s = slide(u"s1"_s);
    // Starting from 4 makes each step visible: the like gives 5, and the refused unlike must come
    // back to 5 rather than stay at 4.
    s.likes = 4;
    stories().storyAuthors = {author(u"a"_s, {s})};
    state->openStory(u"a"_s);

    facade->reply(u"reactStory"_s, true);
    state->toggleStoryLike();
    settle();
    EXPECT_EQ(stories().curStoryReaction(), kHeart);
    EXPECT_EQ(stories().curStoryLikes(), 5);
    state->reactToStory(kHeart);
    settle();
    EXPECT_EQ(facade->callCount(u"reactStory"_s), 1) << "the same reaction sends nothing";

    facade->reply(u"reactStory"_s, false);
    state->toggleStoryLike();
    settle();
    // Taking a reaction back is still a call; it carries an empty string in place of the emoji.
    EXPECT_EQ(facade->calls(u"reactStory"_s).last(), (QVariantList{u"s1"_s, QString()}));
    EXPECT_EQ(stories().curStoryReaction(), kHeart) << "restored";
    EXPECT_EQ(stories().curStoryLikes(), 5);
    EXPECT_EQ(toasts.texts(), QStringList{u"Не удалось отправить реакцию"_s});
}

TEST_F(StoryStateTest, AFailedEarlierReactionLeavesALaterOneThatSucceeded) {
    stories().storyAuthors = {author(u"a"_s, {slide(u"s1"_s)})};
    state->openStory(u"a"_s);
    // Holding applies to the first call only, because it is switched off before the second. That
    // lets the later reaction finish before the earlier one.
    facade->hold(u"reactStory"_s);
    state->reactToStory(u"🔥"_s);  // A, held
    facade->stopHolding(u"reactStory"_s);
    facade->reply(u"reactStory"_s, true);
    state->reactToStory(u"😂"_s);  // B, through
    settle();
    // The refusal is scripted after the second reaction went through, so it reaches the held call
    // when that is released.
    facade->reply(u"reactStory"_s, false);
    facade->release(u"reactStory"_s);  // A fails
    settle();
    // A plain roll-back of the first call would restore the state before it, with no reaction. It
    // has to notice that a newer reaction has replaced its own.
    EXPECT_EQ(stories().curStoryReaction(), u"😂"_s);
}

TEST_F(StoryStateTest, AReplyQuotesTheStoryAndTakesTheServersIdOrGoesOnFailure) {
    StorySlide captioned = slide(u"s1"_s);
    captioned.caption = u"Утро"_s;
    stories().storyAuthors = {author(u"u_mira"_s, {captioned, slide(u"s2"_s)}, u"Мира"_s)};
    Chat dm;
    dm.id = u"dm_me_mira"_s;
    // The peer ties the chat to the story's author.
    dm.peerId = u"u_mira"_s;
    Message server;
    server.id = u"m9"_s;
    server.seq = 7;
    server.timeUnix = 1'700'000'100;

    state->openStory(u"u_mira"_s);
    facade->reply(u"createChat"_s, dm);
    facade->reply(u"sendText"_s, std::optional<Message>(server));
    facade->hold(u"sendText"_s);
    bool answered = false;
    std::optional<bool> sent;
    // The task is connected and not awaited, because run would block on the held send. The two
    // variables tell an answer of false from no answer yet.
    QCoro::connect(state->replyToStory(u"  привет  "_s), state.get(), [&](bool ok) {
        answered = true;
        sent = ok;
    });
    settle();
    // The bubble is already there while the send is held, with the trimmed text and a quote built
    // from the author's name and the caption.
    ASSERT_EQ(state->msgs.value(dm.id).size(), 1);
    const Message local = state->msgs.value(dm.id).front();
    EXPECT_FALSE(local.id) << "held: the bubble waits for the server";
    EXPECT_EQ(local.text, u"привет"_s);
    EXPECT_EQ(local.reply->name, u"Мира"_s);
    EXPECT_EQ(local.reply->text, u"История: Утро"_s);
    EXPECT_EQ(state->chats.front().id, dm.id);
    EXPECT_FALSE(answered);
    facade->release(u"sendText"_s);
    settle();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(*sent);
    // The local bubble takes over the server's id and sequence number.
    EXPECT_EQ(state->msgs.value(dm.id).front().id, u"m9"_s);
    EXPECT_EQ(state->msgs.value(dm.id).front().seq, 7);
    EXPECT_EQ(facade->calls(u"sendText"_s).size(), 1);

    // Without a caption the quote is "История"; a failed send takes the bubble away again.
    state->advanceStory();
    facade->reply(u"createChat"_s, dm);
    facade->reply(u"sendText"_s, std::optional<Message>());
    EXPECT_FALSE(run(state->replyToStory(u"ещё"_s)));
    // The count stays at one: the earlier message m9 is kept and the failed bubble is gone.
    EXPECT_EQ(state->msgs.value(dm.id).size(), 1);
    // The options are the third logged argument of the send, hence index 2.
    const SendTextOptions options = facade->calls(u"sendText"_s).last().at(2).value<SendTextOptions>();
    EXPECT_EQ(options.reply->text, u"История"_s);
}

TEST_F(StoryStateTest, NoReplyToAnOwnOrChannelStory) {
    stories().storyAuthors = {author(kMe, {slide(u"own"_s)}), author(kChannel, {slide(u"post"_s)})};
    for (const QString &id : {kMe, kChannel}) {
        state->openStory(id);
        EXPECT_FALSE(run(state->replyToStory(u"hi"_s))) << id.toStdString();
    }
    // The refusal comes before any chat is created, so the service sees nothing of the attempt.
    EXPECT_EQ(facade->callCount(u"createChat"_s), 0);
}

// ---- Own stories ----------------------------------------------------------------------------

TEST_F(StoryStateTest, DeletingKeepsTheIndexOrClosesAfterTheLastSlideAndAFailureResumes) {
    stories().storyAuthors = {author(kMe, {slide(u"o1"_s), slide(u"o2"_s), slide(u"o3"_s)})};
    // Two steps follow the opening, so the last of the three slides, index 2, is shown when the
    // deletion starts.
    state->openStory(kMe);
    state->advanceStory();
    state->advanceStory();

    facade->reply(u"deleteStory"_s, false);
    run(stories().deleteCurrentStory());
    EXPECT_EQ(toasts.texts(), QStringList{u"Не удалось удалить историю"_s});
    EXPECT_FALSE(stories().storyPaused) << "resumed";
    EXPECT_EQ(shownSlide(), u"o3"_s);

    facade->reply(u"deleteStory"_s, true);
    const qint64 generation = stories().storyGeneration;
    run(stories().deleteCurrentStory());
    // Index 2 no longer exists among two slides, so it becomes 1 and the previous slide is shown.
    // The higher generation shows that the clock was armed again for it.
    EXPECT_EQ(stories().storyIndex, 1) << "clamped into the two left";
    EXPECT_EQ(shownSlide(), u"o2"_s);
    EXPECT_GT(stories().storyGeneration, generation);
    EXPECT_TRUE(clock().isActive());
    EXPECT_EQ(stories().storyAuthors.front().slides.size(), 2);

    // With no slide left, the viewer closes and the author leaves the list as well, so no entry
    // without slides remains.
    stories().storyAuthors = {author(kMe, {slide(u"only"_s)})};
    state->openStory(kMe);
    facade->reply(u"deleteStory"_s, true);
    run(stories().deleteCurrentStory());
    EXPECT_FALSE(state->storyView.storyAuthorId);
    EXPECT_TRUE(stories().storyAuthors.isEmpty());
}

TEST_F(StoryStateTest, APinIsReplacedInTheListTheSubsetAndTheArchive) {
    StoryAuthor mine = author(kMe, {slide(u"o1"_s)});
    mine.avatar = u"/media/me.jpg"_s;
    // The author is copied by value into the feed, the archive and the opened subset. A change to
    // one does not reach the others, so the pin has to be written to each of them.
    stories().storyAuthors = {mine};
    stories().archiveAuthor = mine;
    stories()._openStoryIn(kMe, {mine});
    facade->reply(u"setStoryPinned"_s, true);
    run(stories().toggleCurrentStoryPinned());
    EXPECT_TRUE(stories().storyAuthors.front().slides.front().pinned);
    EXPECT_TRUE(stories().storySubset->front().slides.front().pinned);
    EXPECT_TRUE(stories().archiveAuthor->slides.front().pinned);
    // The avatar shows that the replacement touches the slide and leaves the rest of the author as
    // it was.
    EXPECT_EQ(stories().storySubset->front().avatar, mine.avatar);
    EXPECT_EQ(toasts.texts(), QStringList{u"Закреплено в профиле"_s});
}

TEST_F(StoryStateTest, ALateViewersAnswerIsDroppedAndAFailedArchiveIsTheUsersEmptyOne) {
    stories().storyAuthors = {author(kMe, {slide(u"o1"_s)})};
    state->openStory(kMe);
    facade->hold(u"getStoryViewers"_s);
    facade->reply(u"getStoryViewers"_s, std::optional<QList<StoryViewerInfo>>(QList<StoryViewerInfo>{{.id = u"v"_s}}));
    state->openStoryViewers();
    EXPECT_TRUE(stories().storyViewersLoading);
    EXPECT_TRUE(stories().storyPaused);
    // Closing while the request is in flight also resumes the story. The answer released next must
    // not reopen the sheet or fill its list.
    state->closeStoryViewers();
    facade->release(u"getStoryViewers"_s);
    settle();
    EXPECT_FALSE(stories().storyViewersOpen);
    EXPECT_FALSE(stories().storyViewers);
    EXPECT_FALSE(stories().storyPaused);

    // An empty optional stands for a failed request. The page still gets an author with the user's
    // id and no slides, not a missing one.
    facade->reply(u"getStoryArchive"_s, std::optional<StoryAuthor>());
    run(stories().openStoryArchive());
    ASSERT_TRUE(stories().archiveAuthor);
    EXPECT_EQ(stories().archiveAuthor->id, kMe);
    EXPECT_TRUE(stories().archiveAuthor->slides.isEmpty());
}

// ---- Publishing -----------------------------------------------------------------------------

TEST_F(StoryStateTest, PublishingAnswersTheServersMessageOrTheFallback) {
    const QString fallback = u"Не удалось опубликовать историю"_s;
    struct Case {
        const char *name;
        std::function<void(FakeTolvarService &)> script;
        QString expected;
    };
    // Just the invalid-argument error carries a text meant for the user, which is trimmed before
    // it is shown. Other errors and an answer without a slide give the general message.
    const std::vector<Case> cases = {
        {"invalid argument with a message",
         [](FakeTolvarService &f) {
             f.fail(u"publishStory"_s,
                    std::make_exception_ptr(RpcError(RpcCode::InvalidArgument, u"  Недопустимый срок истории "_s)));
         },
         u"Недопустимый срок истории"_s},
        {"unavailable",
         [](FakeTolvarService &f) {
             f.fail(u"publishStory"_s, std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
         },
         fallback},
        {"no slide", [](FakeTolvarService &f) { f.reply(u"publishStory"_s, std::optional<StorySlide>()); }, fallback},
    };
    for (const Case &c : cases) {
        c.script(*facade);
        // The result is the error text to show, so an empty optional, as in the check further
        // down, means success.
        EXPECT_EQ(run(state->publishStoryFull(StoryPublish{})), std::optional<QString>(c.expected)) << c.name;
    }

    // Opened here so that a successful publication has a dialog to close.
    run(state->openStoryCreate());
    ASSERT_TRUE(state->storyView.storyCreateOpen);
    facade->reply(u"publishStory"_s, std::optional<StorySlide>(slide(u"new"_s)));
    // Publishing reloads the feed, and this answer is what puts the new story in the list.
    facade->reply(u"getStories"_s, QList<StoryAuthor>{author(kMe, {slide(u"new"_s)})});
    EXPECT_EQ(run(state->publishStoryFull(StoryPublish{})), std::nullopt);
    EXPECT_FALSE(state->storyView.storyCreateOpen);
    EXPECT_EQ(stories().storyAuthors.size(), 1);
    EXPECT_EQ(toasts.texts().last(), u"История опубликована"_s);

    // Clearing the pointer plays a lost connection. The method has to answer with its own message
    // before it calls anything on the service.
    state->service = nullptr;
    EXPECT_EQ(run(state->publishStoryFull(StoryPublish{})), std::optional<QString>(u"Нет соединения с сервером"_s));
}

}  // namespace story_state_test
