/*
 * Checks badges, name lists and wrapped text. The shine is the involved part: a clock timer starts
 * a run, and the end of that run schedules the next timer, unless reduced motion or hiding breaks
 * the cycle. A fake clock replaces real waiting, and pump() runs the event loop for changes that
 * take effect only after the current frame. The remaining tests compare labels, sizes and popups
 * directly.
 */
#include "fake_tokens.h"
#include "support/ui_test.h"
#include "widgets/badge_sheen.h"
#include "widgets/collectible_badge.h"
#include "widgets/name_badge_icons.h"
#include "widgets/text_block.h"
#include "widgets/username_list.h"
#include "widgets/verified_badge.h"

#include <QFontMetricsF>
#include <QMap>
#include <QTest>
#include <gtest/gtest.h>

// Reaches the completion of a run, as a superseded one would arrive.
struct BadgeSheenTestAccess {
    // Takes the generation as an argument, so a test can report the end of a run that has already
    // been replaced.
    static void finishRun(BadgeSheen &sheen, quint64 generation) { sheen._onRunFinished(generation); }
};

namespace badges_test {

using testing_support::pump;

namespace {

// Timers that fire only when the test says so.
class FakeClock : public SheenClock {
public:
    int schedule(int ms, std::function<void()> fire) override {
        // Handles start at 1, so 0 is never given out.
        const int handle = ++next;
        pending.insert(handle, {ms, std::move(fire)});
        delays.append(ms);
        return handle;
    }
    void cancel(int handle) override { pending.remove(handle); }
    void fireAll() {
        // Works on a copy and empties the list first, so timers scheduled by these callbacks wait
        // for the next call.
        const auto now = pending;
        pending.clear();
        for (const auto &timer : now) timer.second();
    }
    QMap<int, std::pair<int, std::function<void()>>> pending;
    QList<int> delays;
    int next = 0;
};

BadgeSheenArgs sheenArgs(FakeClock &clock) {
    return {.asset = QStringLiteral("assets/badges/owner.png"),
            .size = 16,
            .glow = QColor(0x22, 0xD3, 0xEE),
            .phase = 4321,
            .clock = &clock};
}

TEST(BadgeSheen, FirstShineWithinItsWindowThenAtItsOwnPeriod) {
    FakeClock clock;
    BadgeSheen sheen(sheenArgs(clock));
    sheen.show();
    // The first delay is the phase within 2200 ms: 4321 % 2200 = 2121.
    EXPECT_EQ(clock.delays, QList<int>{4321 % 2200});
    clock.fireAll();
    EXPECT_TRUE(sheen.isRunning());
    EXPECT_FALSE(sheen.timerPending());
    // Jumps the animation to its end, which completes the run without waiting for it.
    sheen.controller().setCurrentTime(BadgeSheen::kRunMs);  // the run ends
    EXPECT_FALSE(sheen.isRunning());
    EXPECT_DOUBLE_EQ(sheen.progress(), 0);
    // Later shines use a longer period: 4321 % 2500 = 1821, plus 7500 gives 9321 ms.
    EXPECT_EQ(clock.delays.last(), 4321 % 2500 + 7500);
    EXPECT_TRUE(sheen.timerPending());
}

TEST(BadgeSheen, ReducedMotionStopsAfterTheFrameAndResumesWithinTheFirstWindow) {
    FakeClock clock;
    BadgeSheen sheen(sheenArgs(clock));
    sheen.show();
    clock.fireAll();
    ASSERT_TRUE(sheen.isRunning());
    sheen.setMotionReduced(true);
    EXPECT_TRUE(sheen.isRunning());  // the current frame still draws the shine
    // The change is applied once the event loop has run; before that the shine is still running,
    // as checked above.
    pump();
    EXPECT_FALSE(sheen.isRunning());
    EXPECT_FALSE(sheen.timerPending());
    EXPECT_DOUBLE_EQ(sheen.progress(), 0);  // the plain image

    // Emptied so that the count below covers only what resuming schedules.
    clock.delays.clear();
    sheen.setMotionReduced(false);
    pump();
    ASSERT_EQ(clock.delays.size(), 1);
    // Resuming starts over with the short first delay, not with the 7500 ms or more that follow a
    // finished run.
    EXPECT_LT(clock.delays.first(), 2200);
}

TEST(BadgeSheen, StaysIdleWhileReducedOrHidden) {
    FakeClock clock;
    BadgeSheen sheen(sheenArgs(clock));
    sheen.setMotionReduced(true);
    pump();
    sheen.show();
    EXPECT_FALSE(sheen.timerPending());
    sheen.setMotionReduced(false);
    pump();
    EXPECT_TRUE(sheen.timerPending());
    sheen.hide();  // off screen: no timer, no ticker
    EXPECT_FALSE(sheen.timerPending());
    // Hiding must also cancel at the clock; otherwise a stale timer could start a run off screen.
    EXPECT_TRUE(clock.pending.isEmpty());
}

TEST(BadgeSheen, ASupersededRunDoesNotScheduleASecondTimer) {
    FakeClock clock;
    BadgeSheen sheen(sheenArgs(clock));
    sheen.show();
    clock.fireAll();
    // Remembers the first run, which is stopped and replaced before its end is reported.
    const quint64 first = sheen.generation();
    // Stop and play again (reduce motion on and off, then the first timer fires).
    sheen.setMotionReduced(true);
    pump();
    sheen.setMotionReduced(false);
    pump();
    clock.fireAll();
    ASSERT_TRUE(sheen.isRunning());
    // The old number no longer matches the current run. If it were accepted, the new run would be
    // ended early and a second timer would be set beside it.
    BadgeSheenTestAccess::finishRun(sheen, first);
    EXPECT_TRUE(clock.pending.isEmpty());
    EXPECT_TRUE(sheen.isRunning());
}

TEST(NameBadgeIcons, KnownIdsInOrderWithRepeats) {
    FakeTokens tokens;
    NameBadgeIcons none(tokens, {QStringLiteral("nobody"), QStringLiteral("x")}, 16, false);
    EXPECT_EQ(none.badgeCount(), 0);
    EXPECT_EQ(none.sizeHint(), QSize(0, 0));
    // The unknown id in the middle is dropped and the repeated one is kept, so two badges remain.
    NameBadgeIcons some(tokens, {QStringLiteral("owner"), QStringLiteral("x"), QStringLiteral("owner")}, 16, true);
    EXPECT_EQ(some.badgeCount(), 2);
    // Two badges of 16 make 32; the other 6 pixels are spacing.
    EXPECT_EQ(some.sizeHint(), QSize(38, 16));
    EXPECT_EQ(some.badges().at(0)->accessibleName(), QStringLiteral("Владелец"));
    EXPECT_EQ(nameBadgeCatalogue().size(), 6);
}

TEST(VerifiedBadge, OnePopupPerWindowAndATapOnTheDimClosesIt) {
    FakeTokens tokens;
    QWidget window;
    window.resize(500, 400);
    auto *user = new VerifiedBadge(tokens, 16, false, true, &window);
    auto *community = new VerifiedBadge(tokens, 16, true, true, &window);
    user->move(10, 10);
    community->move(40, 10);
    window.show();
    // 16 x 1.15 = 18.4, rounded up to 19.
    EXPECT_EQ(community->size(), QSize(19, 19));  // 1.15 x size

    QTest::mouseClick(user, Qt::LeftButton);
    QWidget *first = VerifiedBadge::openInfoIn(&window);
    ASSERT_TRUE(first);
    // The click is sent straight to the badge, so the popup already open over the window does not
    // catch it.
    QTest::mouseClick(community, Qt::LeftButton, {}, QPoint(3, 3));
    QWidget *second = VerifiedBadge::openInfoIn(&window);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Runs deletions that were put off, so that a replaced popup is not counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChildren<QWidget *>(QStringLiteral("verifiedInfoPopup")).size(), 1);
    EXPECT_TRUE(community->body().endsWith(QStringLiteral(" Hadrel Chat.")));

    // A point near the corner hits the dimmed area and not the card.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(VerifiedBadge::openInfoIn(&window), nullptr);
}

TEST(UsernameList, DropsRepeatsOfTheMainHandle) {
    const TextStyle style = ts(Qt::white);
    // Names are compared without case and without a leading "@", so both extras repeat "Alice".
    // The main handle keeps its own capitals.
    UsernameList repeats(QStringLiteral("Alice"), {QStringLiteral("@alice"), QStringLiteral("ALICE")}, style, style);
    EXPECT_EQ(repeats.mainText(), QStringLiteral("@Alice"));
    EXPECT_TRUE(repeats.extraText().isEmpty());

    UsernameList more(QStringLiteral("alice"), {QStringLiteral("bob"), QStringLiteral("@carol")}, style, style);
    EXPECT_EQ(more.extraText(), QStringLiteral("а также @bob, @carol"));

    UsernameList empty(QString(), {}, style, style);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

// The block keeps its wrapped lines per width: whatever changes the wrapping is measured anew.
TEST(TextBlock, MeasuresAnewWhenTheWrappingChanges) {
    TextBlock block;
    block.setStyle(ts(Qt::white, {.size = 14}));
    const QString word = QStringLiteral("слово ");
    block.setText(word.repeated(4));
    const int w = 120;
    // Wide enough for four words on one line, so this is the height of a single line at size 14.
    const int one = block.heightForWidth(2000);
    const int short4 = block.heightForWidth(w);
    ASSERT_GT(short4, one) << "four words wrap at " << w;
    EXPECT_EQ(block.heightForWidth(w), short4);
    // The results are ignored; these five widths only push the entry for w out of the kept ones.
    for (int width : {w + 1, w + 2, w + 3, w + 4, w + 5}) block.heightForWidth(width);
    EXPECT_EQ(block.heightForWidth(w), short4) << "after more widths than are kept";

    block.setText(word.repeated(12));
    EXPECT_GT(block.heightForWidth(w), short4) << "a longer text";
    block.setMaxLines(1);
    EXPECT_EQ(block.heightForWidth(w), one) << "a line limit";
    // Zero lifts the line limit again, so the larger font is measured on the full text.
    block.setMaxLines(0);
    block.setStyle(ts(Qt::white, {.size = 28}));
    EXPECT_GT(block.heightForWidth(2000), one) << "a larger font";
    // Twelve words at size 28 must be wider than two at size 14, which fails if the old natural
    // width is still in use.
    EXPECT_GT(block.sizeHint().width(), 2 * QFontMetricsF(ts(Qt::white, {.size = 14}).font()).horizontalAdvance(word));
    block.setText(word);
    EXPECT_LT(block.sizeHint().width(), 2 * QFontMetricsF(ts(Qt::white, {.size = 28}).font()).horizontalAdvance(word))
        << "the natural width follows the text";
}

TEST(CollectibleBadge, ShowsOnlyTheStarWithoutAHandle) {
    EXPECT_EQ(CollectibleBadge(QString()).label(), QStringLiteral("✦"));
    // A handle made only of "@" signs counts as empty once they are stripped.
    EXPECT_EQ(CollectibleBadge(QStringLiteral("@@")).label(), QStringLiteral("✦"));
    EXPECT_EQ(CollectibleBadge(QStringLiteral("@rare")).label(), QStringLiteral("✦ @rare"));
    // The width is already set by the constructor, so the badges can be compared without being
    // shown.
    EXPECT_LT(CollectibleBadge(QString()).width(), CollectibleBadge(QStringLiteral("rare")).width());
}

}  // namespace

}  // namespace badges_test
