// The window's AppState as an object: defaults, sub-objects, the change signal, disposal, two
// windows side by side and the media recovery hook.

#include "app/app_state_provider.h"
#include "services/media_cache.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/completion.h"
#include "state/message_live_state.h"
#include "state/playback_service.h"
#include "state/presence_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "state/value_notifier.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include <functional>
#include <memory>

namespace app_state_test {

namespace {

// Counts the snapshot writes that disposal asks for.
class RecordingState : public AppState {
public:
    using AppState::AppState;
    // Keeps each id twice when a sink is set. The list in the object dies with the state, so a
    // test that lets the state be deleted can only read the writes through the sink.
    void persistHistorySnapshot(const QString &chatId) override {
        historyWrites << chatId;
        if (sink) *sink << chatId;
    }
    QStringList historyWrites;
    QStringList *sink = nullptr;  // outlives the state
    int chatListWrites = 0;

private:
    // Overriding works although the function is private: the base class reaches it through virtual
    // dispatch, and the test reads the public counter.
    void _persistChatListSnapshot() override { ++chatListWrites; }
};

// The state is the parent, so the timer is deleted with it and findChildren can find it. The tests
// run no event loop of their own, so a started timer stays active until something stops it, which
// is what the disposal checks rely on.
QTimer *startTimer(AppState &state, int ms) {
    auto *timer = new QTimer(&state);
    timer->setSingleShot(true);
    timer->start(ms);
    return timer;
}

// The state is both sender and context object, so the connection ends with it. The counter is
// captured by reference and has to exist whenever the signal is emitted.
void countNotifications(AppState &state, int &counter) {
    QObject::connect(&state, &AppState::changed, &state, [&counter] { ++counter; });
}

}  // namespace

TEST(AppStateTest, FreshStateShowsTheDefaults) {
    AppState state;
    EXPECT_EQ(state.openChat.folderId, QStringLiteral("all"));
    EXPECT_EQ(state.openChat.sidebarWidth, 332.0);
    EXPECT_EQ(state.appearance.themeMode, QStringLiteral("dark"));
    EXPECT_EQ(state.appearance.theme, AppTheme::dark);
    EXPECT_EQ(state.language.locale, QStringLiteral("ru"));
    EXPECT_TRUE(state.openChat.activeChatId.isEmpty());
    EXPECT_TRUE(state.active().isEmpty());
    EXPECT_FALSE(state.subWindow);
    EXPECT_EQ(state.service, nullptr);
    EXPECT_EQ(state.settings.notifPrefs.size(), 5);
    // The fallback is the opposite of the expected value: a missing "channels" key would return
    // true and fail, so this proves that the entry is stored as false.
    EXPECT_FALSE(state.settings.notifPrefs.value(QStringLiteral("channels"), true));
    EXPECT_EQ(state.settings.privacyPrefs.size(), 8);
    EXPECT_EQ(state.settings.privacyPrefs.value(QStringLiteral("groups")), QStringLiteral("nobody"));
    EXPECT_EQ(state.settings.privacyPrefs.value(QStringLiteral("lastSeen")), QStringLiteral("all"));
    EXPECT_EQ(state.search.inChatIndex, -1);
    EXPECT_EQ(state.stories().storySlideDuration, std::chrono::seconds(5));
    // The tokens follow the appearance fields, with the default accent.
    EXPECT_EQ(state.tokens()->theme, AppTheme::dark);
    EXPECT_EQ(state.tokens()->accent, QColor(0x7C, 0x5C, 0xFF));
    // Two reads with no change in between have to give the same tokens object, not an equal one
    // built anew.
    EXPECT_EQ(state.tokens(), state.tokens());
    // The field is written directly, with no notification. The next read of the tokens must still
    // notice the new theme, so a cached object may not be handed out once the appearance differs.
    state.appearance.theme = AppTheme::light;
    EXPECT_EQ(state.tokens()->theme, AppTheme::light);
}

TEST(AppStateTest, BuildsItsSubObjectsOnceAndTheLazyOnesOnFirstUse) {
    AppState state;
    // The call engine is made by the listener registration of the constructor.
    EXPECT_TRUE(state.hasCalls());
    // This has to come before the first playback() call, because that call creates the service.
    // Asking hasPlayback() itself must not create it.
    EXPECT_FALSE(state.hasPlayback());
    // Comparing addresses shows that the second call returns the object made by the first.
    EXPECT_EQ(&state.playback(), &state.playback());
    EXPECT_TRUE(state.hasPlayback());
    EXPECT_EQ(&state.auth(), &state.auth());
    EXPECT_EQ(&state.guilds(), &state.guilds());
    EXPECT_EQ(&state.topics(), &state.topics());
    EXPECT_EQ(&state.discussion(), &state.discussion());
    EXPECT_EQ(state.draftNotifier().value(), QString());
    EXPECT_EQ(state.composerFocusRequests().value(), 0);
    // The completions that start done are done; the sticker restore has answered.
    EXPECT_TRUE(state.outboxState.outboxLoaded->isDone());
    EXPECT_TRUE(state.outboxState._outboxSaveChain->isDone());
    EXPECT_TRUE(state.folderState._folderSaveChain->isDone());
    EXPECT_TRUE(state._stickersLoaded().isDone());
}

TEST(AppStateTest, BumpsReturnTheValueBeforeAndPublishNothingByThemselves) {
    AppState state;
    int notified = 0;
    countNotifications(state, notified);
    // A bump works like a postfix increment: it returns 0 and leaves the field at 1. The two
    // message bumps below return 0 and 1 and leave 2.
    EXPECT_EQ(state._bumpChats(), 0);
    EXPECT_EQ(state.chatsVersion, 1);
    EXPECT_EQ(state._bumpMsgs(), 0);
    EXPECT_EQ(state._bumpMsgs(), 1);
    EXPECT_EQ(state.msgsVersion, 2);
    EXPECT_EQ(state._bumpTags(), 0);
    // Four bumps so far and no signal: a caller that wants listeners to redraw has to call
    // notify() after bumping.
    EXPECT_EQ(notified, 0);

    // A listener that reads the version on the signal sees the bumped value.
    qint64 seen = -1;
    QObject::connect(&state, &AppState::changed, &state, [&] { seen = state.chatsVersion; });
    // The chat version goes from 1 to 2 before the signal is sent. Bumping after notify() would
    // let the listener read the old 1.
    state._bumpChats();
    state.notify();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(notified, 1);

    // Unlike a bump, the toggle notifies by itself, taking the count from 1 to 2. One toggle
    // ending in false also shows that the stories start out collapsed.
    state.toggleStoriesCollapsed();
    EXPECT_FALSE(state.settings.storiesCollapsed);
    EXPECT_EQ(notified, 2);
}

// The change stamp moves with every notification but the opening of a message's menu when
// nothing else rides on it: a selection to re-point or a live change still waiting.
TEST(AppStateTest, OnlyAMenuOpeningWithNothingElsePendingKeepsTheChangeStamp) {
    const struct {
        const char *name;
        std::function<void(AppState &)> act;
        // True when the stamp must be the same before and after act; the loop compares the two for
        // each case.
        bool kept;
    } cases[] = {
        {"a menu opens", [](AppState &s) { s.openMessageCtx(0, QPointF(5, 5), false); }, true},
        {"another notification", [](AppState &s) { s.notify(); }, false},
        {"the menu closes",
         [](AppState &s) {
             // The menu is put in place by hand, so that closeCtx() has something to close and no
             // opening takes part in the measurement.
             s.composer.ctxMenu = CtxMenu{.kind = "msg"};
             s.closeCtx();
         },
         false},
        {"a menu opens over a selection",
         [](AppState &s) {
             s.enterSelect(0);
             // The loop's own comparison also spans enterSelect(), so it could not tell which of
             // the two calls moved the stamp. This inner reading isolates the menu opening.
             const quint64 before = s.changeStamp();
             s.openMessageCtx(0, QPointF(5, 5), false);
             EXPECT_NE(s.changeStamp(), before);
         },
         false},
        {"a menu opens while a live change waits",
         [](AppState &s) {
             // Leaves a live change waiting, which the notification of the menu opening then has
             // to carry. That is why the stamp may not be kept here.
             s._notifyLive();
             s.openMessageCtx(0, QPointF(5, 5), false);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        // The cases address a message by index 0, so the active chat needs a timeline with one
        // message in it. All of this is set up before the first stamp is read.
        state.chats = {Chat{.id = "c1"}};
        state.openChat.activeChatId = "c1";
        Message m;
        m.id = QStringLiteral("m1");
        state.msgs["c1"] = {m};
        const quint64 before = state.changeStamp();
        c.act(state);
        EXPECT_EQ(state.changeStamp() == before, c.kept);
        // The stamp moves again with the next notification, whatever the last one was.
        const quint64 after = state.changeStamp();
        // Guards against a kept stamp sticking: the exception made for a menu opening must cover
        // that one notification and not the one after it.
        state.notify();
        EXPECT_NE(state.changeStamp(), after);
    }
}

TEST(AppStateTest, NotifyAfterDisposeReachesNoListener) {
    AppState state;
    int notified = 0;
    countNotifications(state, notified);
    state.notify();
    state.dispose();
    EXPECT_TRUE(state.disposed);
    EXPECT_NO_THROW(state.notify());
    // A second disposal must be harmless. The count below stays at 1, from the notify() before the
    // first disposal, so neither disposal sends the signal itself.
    state.dispose();
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(state.draftNotifier().isDisposed());
}

TEST(AppStateTest, DisposalWritesPendingSnapshotsAndStopsEveryTimer) {
    RecordingState state;
    // Three chats with a running timer each stand for three snapshots that are due but not yet
    // written.
    for (const auto &chat : {QStringLiteral("dm_a"), QStringLiteral("g_b"), QStringLiteral("c_c")}) {
        state.sync._historySnapshotTimers.insert(chat, startTimer(state, 3000));
    }
    state.sync._chatsSnapshotTimer = startTimer(state, 2000);
    state.sync._autoSyncTimer = startTimer(state, 10000);
    state.composer._toastTimer = startTimer(state, 2400);
    state.folderState._folderSyncTimer = startTimer(state, 300);
    state.admin._mentionTimer = startTimer(state, 180);
    state.paging._historyRetryTimers.insert(QStringLiteral("k"), startTimer(state, 1000));
    // Touching the services first makes sure they exist, playback in particular being created on
    // first use, so that disposal has something to dispose of.
    state.playback();
    state.auth();
    state.guilds();

    state.dispose();

    // Sorting makes the check independent of the order in which disposal walks the timers. The
    // comparison still fails on a missing id or on one written twice.
    state.historyWrites.sort();
    EXPECT_EQ(state.historyWrites, (QStringList{"c_c", "dm_a", "g_b"}));
    EXPECT_TRUE(state.sync._historySnapshotTimers.isEmpty());
    EXPECT_EQ(state.chatListWrites, 1);
    // findChildren searches the whole tree below the state, so this also covers timers owned by
    // child objects and not only the ones started above.
    for (QTimer *timer : state.findChildren<QTimer *>()) EXPECT_FALSE(timer->isActive()) << timer;

    // The accessors still work after disposal: the sub-objects are marked as disposed but stay
    // allocated until the state itself is deleted.
    EXPECT_TRUE(state.calls().isDisposed());
    EXPECT_TRUE(state.typing().isDisposed());
    EXPECT_TRUE(state.activity().isDisposed());
    EXPECT_TRUE(state.presence().isDisposed());
    EXPECT_TRUE(state.messageLive().isDisposed());
    EXPECT_TRUE(state.receipts().isDisposed());
    EXPECT_TRUE(state.playback().isDisposed());
    EXPECT_TRUE(state.auth().isDisposed());
}

TEST(AppStateTest, DisposalWritesNoChatListSnapshotWhenNoneIsPending) {
    RecordingState state;
    // The timer exists but was never started. A pending write is recognised by a running timer, so
    // a non-null pointer alone must not cause one.
    state.sync._chatsSnapshotTimer = new QTimer(&state);
    state.dispose();
    EXPECT_EQ(state.chatListWrites, 0);
    EXPECT_TRUE(state.historyWrites.isEmpty());
}

TEST(AppStateTest, TwoWindowsKeepTheirOwnStateAndOneClosingLeavesTheOtherWorking) {
    // Held by pointer so that each window can be closed at a chosen moment, independently of the
    // other.
    auto main = std::make_unique<AppState>();
    auto full = std::make_unique<AppState>();
    full->subWindow = true;
    int mainNotified = 0;
    int fullNotified = 0;
    countNotifications(*main, mainNotified);
    countNotifications(*full, fullNotified);

    main->openChat.folderId = QStringLiteral("work");
    main->_bumpChats();
    main->notify();
    EXPECT_EQ(full->openChat.folderId, QStringLiteral("all"));
    EXPECT_EQ(full->chatsVersion, 0);
    EXPECT_EQ(fullNotified, 0);
    EXPECT_NE(&main->typing(), &full->typing());
    EXPECT_NE(&main->calls(), &full->calls());

    // Each window's state holds the hook of its own window's cache; one closing leaves the
    // other's in place.
    MediaCache mainCache;
    MediaCache fullCache;
    main->useMediaCache(mainCache);
    full->useMediaCache(fullCache);
    EXPECT_TRUE(fullCache.holdsOnForbidden(full.get()));
    EXPECT_TRUE(mainCache.holdsOnForbidden(main.get()));
    // Deletes the first state outright, whereas the second is only disposed further down. Both
    // ways of closing must take out the state's own hook.
    main.reset();
    EXPECT_TRUE(fullCache.holdsOnForbidden(full.get()));
    EXPECT_FALSE(mainCache.holdsOnForbidden(nullptr));
    full->notify();
    EXPECT_EQ(fullNotified, 1);
    EXPECT_FALSE(full->typing().isDisposed());

    // Disposal takes the hook out: the cache never calls into a closed window.
    AppState *closed = full.get();
    // Disposal does not free the object, so the pointer kept above is still valid for the query
    // that follows.
    full->dispose();
    EXPECT_FALSE(fullCache.holdsOnForbidden(closed));
    // Neither cache has a window left at this point, so asking for a recovery must simply do
    // nothing.
    EXPECT_NO_THROW(fullCache.recoverMedia());
    EXPECT_NO_THROW(mainCache.recoverMedia());
}

TEST(AppStateTest, MediaRecoveryRefreshesAtMostOncePer30Seconds) {
    AppState state;
    MediaCache cache;
    state.useMediaCache(cache);
    const QDateTime start(QDate(2025, 3, 7), QTime(12, 0, 0));
    // The clock reads this variable by reference, so assigning to it moves the state's time
    // without any waiting.
    QDateTime now = start;
    state.setClock([&now] { return now; });

    struct Step {
        int atSeconds;
        bool refreshes;
    };
    // The 30 seconds count from the last refresh, not from the last attempt. After the one at 31,
    // the attempt at 60 is 29 seconds later and is refused; 61 is exactly 30 later and passes, so
    // the limit itself is allowed. Had the refusal at 60 restarted the wait, 61 would fail.
    const Step steps[] = {{0, true}, {10, false}, {29, false}, {31, true}, {60, false}, {61, true}};
    for (const Step &step : steps) {
        now = start.addSecs(step.atSeconds);
        // A refresh shows only as a new value in this field, so it is read again before each step.
        // The steps all have different times, so two refreshes cannot leave the same value.
        const auto before = state.sync._lastMediaRecovery;
        cache.recoverMedia();
        const bool refreshed = state.sync._lastMediaRecovery != before;
        EXPECT_EQ(refreshed, step.refreshes) << "at " << step.atSeconds << " s";
    }
}

TEST(AppStateTest, TimeFunctionsPadDateAndTime) {
    struct Case {
        QDateTime at;
        const char *date;
        const char *time;
    };
    // The first case needs leading zeros in month, day, hour and minute. The second shows that
    // seconds are cut off, not rounded: 23:59:59 stays "23:59" on the same day. The third checks
    // midnight.
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 7), QTime(9, 5)), "2025-03-07", "09:05"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "2024-12-31", "23:59"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "2026-01-01", "00:00"},
    };
    for (const Case &c : cases) {
        const AppState::Clock clock = [at = c.at] { return at; };
        EXPECT_EQ(AppState::nowDate(clock), QString::fromLatin1(c.date));
        EXPECT_EQ(AppState::nowTime(clock), QString::fromLatin1(c.time));
        EXPECT_EQ(AppState::nowUnix(clock), c.at.toSecsSinceEpoch());
    }
    const qint64 unix = AppState::nowUnix();
    // The two clock reads may fall on either side of a second's boundary, so a difference of one
    // is accepted.
    EXPECT_LE(qAbs(unix - QDateTime::currentSecsSinceEpoch()), 1);
}

TEST(AppStateTest, DirectTextProtectionAndSettledHistory) {
    AppState state;
    // The saved-messages chat has a "dm_" id like any direct chat, so the prefix alone does not
    // decide: this one id is excepted.
    state.openChat.savedChatId = QStringLiteral("dm_me");
    EXPECT_TRUE(state.protectsDirectText(QStringLiteral("dm_42")));
    EXPECT_FALSE(state.protectsDirectText(QStringLiteral("dm_me")));
    EXPECT_FALSE(state.protectsDirectText(QStringLiteral("g_42")));
    EXPECT_FALSE(state.protectsDirectText(QString()));

    const QString chat = QStringLiteral("g_1");
    // Settled means loaded, with no fetch running and not marked stale. The steps below change one
    // condition at a time.
    EXPECT_FALSE(state.historySettled(chat));
    state.sync.historyLoaded.insert(chat);
    EXPECT_TRUE(state.historySettled(chat));
    state.paging.historyFetching.insert(chat);
    EXPECT_FALSE(state.historySettled(chat));
    // The fetch mark is removed first, so that the last false can only come from the stale mark.
    state.paging.historyFetching.remove(chat);
    state.sync.staleHistory.insert(chat);
    EXPECT_FALSE(state.historySettled(chat));
}

TEST(AppStateTest, ProviderMakesTheStateOnceAndDisposesItWhenItGoesAway) {
    int made = 0;
    QStringList writesAfterClose;
    RecordingState *state = nullptr;
    // The factory receives the owner to use as parent and hands out the raw pointer, so the test
    // can reach the state while the provider controls its lifetime.
    auto provider = std::make_unique<AppStateProvider>([&](QObject *owner) {
        ++made;
        state = new RecordingState(owner);
        state->sink = &writesAfterClose;
        return state;
    });
    auto *view = new QLabel;
    provider->setChild(view);
    EXPECT_EQ(provider->state(), provider->state());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(AppState::of(view), state);

    // QPointer turns null when the object is deleted, which lets the test check the deletion
    // without touching the freed state.
    QPointer<AppState> alive(state);
    state->sync._historySnapshotTimers.insert(QStringLiteral("dm_x"), startTimer(*state, 3000));
    // During the base class destructor virtual calls no longer reach the derived override. An id
    // arriving in the sink therefore proves that the provider disposed of the state before
    // deleting it.
    provider.reset();
    // Disposed while still whole (the write went through the override), then deleted.
    EXPECT_EQ(writesAfterClose, QStringList{QStringLiteral("dm_x")});
    EXPECT_TRUE(alive.isNull());
}

namespace {

Chat chatWithId(const QString &id, const QString &name = QString()) {
    Chat chat;
    chat.id = id;
    chat.name = name;
    return chat;
}

}  // namespace

TEST(AppStateTest, ChatByIdLooksEverywhereAndLookupChatOnlyInTheLists) {
    AppState state;
    state.chats = {chatWithId(QStringLiteral("g_1"), QStringLiteral("row")),
                   chatWithId(QStringLiteral("dm_2"), QStringLiteral("row dm"))};
    // The pending and the preview chat are held outside the chat list, so finding them shows that
    // chatById looks beyond the rows.
    state.openChat.pendingChat = chatWithId(QStringLiteral("dm_new"), QStringLiteral("pending"));
    state.openChat.previewChat = chatWithId(QStringLiteral("c_pub"), QStringLiteral("preview"));

    EXPECT_FALSE(state.chatById(QString()).has_value());
    EXPECT_EQ(state.chatById(QStringLiteral("g_1"))->name, QStringLiteral("row"));
    EXPECT_EQ(state.chatById(QStringLiteral("dm_new"))->name, QStringLiteral("pending"));
    EXPECT_EQ(state.chatById(QStringLiteral("c_pub"))->name, QStringLiteral("preview"));
    EXPECT_FALSE(state.chatById(QStringLiteral("g_unknown")).has_value());

    // A direct chat that no list holds gets a placeholder from chatById, nothing from _lookupChat.
    // It names a peer it can find; an id that names none gives nothing.
    UserResult peer;
    peer.id = QStringLiteral("u9");
    // Knowing the user is what makes the placeholder possible: the direct chat's id leads back to
    // this peer. No user is stored for "dm_99" below, so that id gives nothing.
    state.paging.users.insert(peer.id, peer);
    const QString dmId = state.dmIdFor(peer.id);
    const auto placeholder = state.chatById(dmId);
    ASSERT_TRUE(placeholder.has_value());
    EXPECT_EQ(placeholder->id, dmId);
    EXPECT_EQ(placeholder->peerId, peer.id);
    EXPECT_FALSE(state._lookupChat(dmId).has_value());
    EXPECT_FALSE(state.chatById(QStringLiteral("dm_99")).has_value());
    EXPECT_EQ(state._lookupChat(QStringLiteral("dm_2"))->name, QStringLiteral("row dm"));
    // The same id was found by chatById above: the pending chat is not among the lists that
    // _lookupChat searches.
    EXPECT_FALSE(state._lookupChat(QStringLiteral("dm_new")).has_value());
}

TEST(AppStateTest, MessageInChatNeedsAnIdAndALoadedTimeline) {
    AppState state;
    Message message;
    message.id = QStringLiteral("m1");
    state.msgs.insert(QStringLiteral("g_1"), {message});
    EXPECT_TRUE(state._messageInChat(QStringLiteral("g_1"), QStringLiteral("m1")));
    EXPECT_FALSE(state._messageInChat(QStringLiteral("g_1"), QStringLiteral("m2")));
    EXPECT_FALSE(state._messageInChat(QStringLiteral("g_1"), QString()));
    // The message exists, but in another chat. A chat without a timeline gives false and not a
    // match from elsewhere.
    EXPECT_FALSE(state._messageInChat(QStringLiteral("g_2"), QStringLiteral("m1")));
}

TEST(AppStateTest, FreshStateHasOnlyTheAllChatsFolderAndEmptyLists) {
    AppState state;
    ASSERT_EQ(state.folders.size(), 1);
    EXPECT_EQ(state.folders.first().id, QStringLiteral("all"));
    EXPECT_TRUE(state.folders.first().builtIn);
    EXPECT_TRUE(state.chats.isEmpty());
    EXPECT_TRUE(state.msgs.isEmpty());
    EXPECT_EQ(state.folderReplica.revision, 0);
    EXPECT_TRUE(AppState::_emptyChat().id.isEmpty());
    const auto link = AppState::_httpUrlRe().match(QStringLiteral("see HTTPS://a.b/c) now"));
    // The scheme matches in any letter case, and the match ends before the closing bracket, so a
    // link in parentheses does not swallow it.
    EXPECT_EQ(link.captured(), QStringLiteral("HTTPS://a.b/c"));
}

TEST(AppStateTest, CopyPollReopensAQuizWithoutItsVotes) {
    EXPECT_FALSE(AppState::_copyPoll(std::nullopt).has_value());

    PollData poll;
    poll.question = QStringLiteral("Q?");
    poll.quiz = true;
    poll.correctId = QStringLiteral("b");
    poll.showWhoVoted = true;
    poll.shuffle = true;
    // This field and the ones after it that must be reset start with non-default values, so the
    // checks below can tell a real reset from a default that was never touched. The total of 7
    // agrees with the 3 and 4 votes of the options.
    poll.allowAdd = true;
    poll.closed = true;
    poll.closesAt = 1'700'000'000'000;
    poll.totalVoters = 7;
    poll.iVoted = true;
    poll.options = {PollOption{QStringLiteral("a"), QStringLiteral("A"), 3, false, {QStringLiteral("x")}},
                    PollOption{QStringLiteral("b"), QStringLiteral("B"), 4, true, {QStringLiteral("y")}}};

    const auto copy = AppState::_copyPoll(poll);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->question, poll.question);
    EXPECT_TRUE(copy->quiz);
    EXPECT_EQ(copy->correctId, QStringLiteral("b"));
    EXPECT_TRUE(copy->showWhoVoted);
    EXPECT_TRUE(copy->shuffle);
    EXPECT_FALSE(copy->allowAdd);
    EXPECT_FALSE(copy->closed);
    EXPECT_EQ(copy->closesAt, 0);
    EXPECT_EQ(copy->totalVoters, 0);
    EXPECT_FALSE(copy->iVoted);
    // Stops the test on a wrong size, because the loop indexes both entries.
    ASSERT_EQ(copy->options.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Option ids have to survive the copy, since correctId refers to one of them: "b" must
        // still name the second option.
        EXPECT_EQ(copy->options[i].id, poll.options[i].id);
        EXPECT_EQ(copy->options[i].text, poll.options[i].text);
        EXPECT_EQ(copy->options[i].votes, 0);
        EXPECT_FALSE(copy->options[i].me);
        EXPECT_TRUE(copy->options[i].voterNames.isEmpty());
    }
}

}  // namespace app_state_test
