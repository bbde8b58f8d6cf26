// Keyed changes: the narrow notifiers, the keyed observer, the timeline change signal, and how
// a list follows them repainting only the rows whose keys changed; plus reduced motion.

#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "state/message_live_state.h"
#include "state/presence_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "support/ui_test.h"
#include "widgets/counting_rows.h"
#include "widgets/slice_builder.h"
#include "widgets/virtual_list.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace keyed_changes_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

TEST(KeyedChanges, EachNarrowNotifierNamesItsKeyAndFlagsUntilDisposed) {
    AppState state;
    KeyedNotifier *notifiers[] = {&state.messageLive(), &state.receipts(), &state.typing(), &state.presence()};
    for (KeyedNotifier *n : notifiers) {
        SCOPED_TRACE(n->metaObject()->className());
        QSignalSpy spy(n, &KeyedNotifier::changed);
        n->notifyKey({"c1", "m1"}, 0x3);
        n->notifyKey({"c1", "m1"}, 0);  // nothing changed: nothing to say
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy[0][0].value<ChangeKey>(), (ChangeKey{"c1", "m1"}));
        EXPECT_EQ(spy[0][1].toUInt(), 0x3u);
    }
    state.dispose();  // ends the sub-objects too
    for (KeyedNotifier *n : notifiers) {
        QSignalSpy spy(n, &KeyedNotifier::changed);
        n->notifyKey({"c1", "m1"}, MessageLiveState::Content);
        EXPECT_EQ(spy.size(), 0) << n->metaObject()->className();
    }
}

TEST(KeyedChanges, AKeyedObserverBuildsOnlyForItsOwnKey) {
    AppState state;
    QObject row;
    QList<quint32> built;
    auto *observer =
        observeKey(&row, &state.messageLive(), ChangeKey{"c1", "m1"}, [&](quint32 flags) { built.append(flags); });
    state.messageLive().notifyKey({"c1", "m2"}, MessageLiveState::Content);  // another message
    state.messageLive().notifyKey({"c2", "m1"}, MessageLiveState::Content);  // the same id in another chat
    EXPECT_TRUE(built.isEmpty());
    state.messageLive().notifyKey({"c1", "m1"}, MessageLiveState::Reactions | MessageLiveState::Status);
    EXPECT_EQ(built, QList<quint32>{MessageLiveState::Reactions | MessageLiveState::Status});

    observer->setKey({"c1", "m2"});  // the row now shows another message
    state.messageLive().notifyKey({"c1", "m1"}, MessageLiveState::Content);
    state.messageLive().notifyKey({"c1", "m2"}, MessageLiveState::Upload);
    EXPECT_EQ(observer->buildCount(), 2);
    EXPECT_EQ(built.last(), quint32(MessageLiveState::Upload));
}

TEST(KeyedChanges, TimelineChangesNameTheChatAndStopWithTheState) {
    AppState state;
    QSignalSpy spy(&state, &AppState::timelineChanged);
    int screenChanges = 0;
    QObject::connect(&state, &AppState::changed, &state, [&] { ++screenChanges; });

    state.notifyTimeline({"c1", {"m1", "m2"}, TimelineChange::Edited});
    state.notifyTimeline({"", {"m1"}, TimelineChange::Edited});  // no chat: nothing to repaint
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<TimelineChange>(), (TimelineChange{"c1", {"m1", "m2"}, TimelineChange::Edited}));
    EXPECT_EQ(screenChanges, 0);  // the screen-level signal is the operation's own call

    state.dispose();
    state.notifyTimeline({"c1", {"m1"}, TimelineChange::Inserted});
    EXPECT_EQ(spy.size(), 1);
}

TEST(KeyedChanges, ANotificationThatLeavesTheSliceAloneRebuildsNothing) {
    AppState state;
    QObject view;
    auto *slice = observeSlice(
        &view, &state, [](const AppState &s) { return s.openChat.activeChatId; }, [](const QString &) {});
    state.settings.storiesCollapsed = !state.settings.storiesCollapsed;  // something the view does not show
    state.notify();
    state.notify();
    EXPECT_EQ(slice->buildCount(), 1);  // the first build only
    state.openChat.activeChatId = "c1";
    state.notify();
    EXPECT_EQ(slice->buildCount(), 2);
}

// A message list of chat "c1" (rows keyed by message id) that follows the live notifier and the
// timeline signal the way the message pane does.
TEST(KeyedChanges, AChangeToOneMessageRepaintsOneRowAndAnotherChatsRepaintsNone) {
    AppState state;
    CountingRows rows(40);
    VirtualList list(rows, state, VirtualList::Mode::Bottom);
    const QString chat = "c1";
    QObject::connect(&state.messageLive(), &KeyedNotifier::changed, &list, [&](const ChangeKey &key, quint32) {
        if (key.chatId == chat) list.rowChanged(key.itemId);
    });
    QObject::connect(&state, &AppState::timelineChanged, &list, [&](const TimelineChange &change) {
        if (change.chatId != chat) return;
        if (change.what & (TimelineChange::Inserted | TimelineChange::Removed | TimelineChange::Reset)) {
            list.rowsChanged();
            return;
        }
        for (const QString &id : change.messageIds) list.rowChanged(id);
    });
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(waitUntil([&] { return rows.paints.value("r39") > 0; }));
    pump(std::chrono::milliseconds(50));

    // A change that repaints waits as long as a loaded machine needs for the frame; one that
    // must not repaint looks for a stray frame for a short while.
    auto paintsAfter = [&](const std::function<void()> &change, bool repaints = true) {
        rows.resetCounts();
        const int frames = list.paintCount();
        change();
        waitUntil([&] { return list.paintCount() > frames; },
                  repaints ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(300));
        pump(std::chrono::milliseconds(20));
        return rows.paints;
    };
    EXPECT_EQ(paintsAfter([&] {
                  state.messageLive().notifyKey({chat, "r38"}, MessageLiveState::Reactions);
              }),
              (QHash<QString, int>{{"r38", 1}}));
    EXPECT_EQ(paintsAfter(
                  [&] {
                      state.messageLive().notifyKey({"c2", "r38"}, MessageLiveState::Reactions);
                  },
                  false),
              (QHash<QString, int>{}));
    rows.rows[37].version = 2;  // edited: re-measured and repainted, alone
    EXPECT_EQ(paintsAfter([&] {
                  state.notifyTimeline({chat, {"r37"}, TimelineChange::Edited});
              }),
              (QHash<QString, int>{{"r37", 1}}));
    EXPECT_EQ(rows.layouts, (QHash<QString, int>{{"r37", 1}}));
    EXPECT_EQ(paintsAfter(
                  [&] {
                      state.notifyTimeline({"c2", {"r37"}, TimelineChange::Inserted});
                  },
                  false),
              (QHash<QString, int>{}));
}

TEST(KeyedChanges, MotionIsReducedBySettingOrByAdaptiveEffects) {
    struct Case {
        bool setting;
        bool effectsReduced;
        bool reduced;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case &c : cases) {
        AdaptiveQuality quality;
        quality.setEnabled(true);
        if (c.effectsReduced) quality._degradeEffects();
        AppState state(AppStateEnv{.adaptiveQuality = &quality});
        state.settings.reduceMotion = c.setting;
        EXPECT_EQ(state.motionReduced(), c.reduced) << c.setting << c.effectsReduced;
        const TokenSource &tokens = state;  // what every kit animation asks
        EXPECT_EQ(tokens.motionReduced(), c.reduced);
    }
}

}  // namespace

}  // namespace keyed_changes_test
