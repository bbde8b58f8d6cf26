// The phone tab bar: the unread pair, badges, the lens spring, the search mode swap, the bottom
// inset rules, and what a lens frame repaints.

#include "features/mobile/mobile_tab_bar.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/spring.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace mobile_tab_bar_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

Chat row(const char *id, qint64 unread, bool mute = false, bool archived = false, const char *guild = "") {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.unread = unread;
    c.mute = mute;
    c.archived = archived;
    c.guildId = QString::fromLatin1(guild);
    return c;
}

TEST(MobileTabBarTest, UnreadPairCountsOnlyUnmutedUnarchivedChatsOutsideGuilds) {
    AppState state;
    state.chats = {row("a", 3), row("muted", 5, true), row("archived", 7, false, true),
                   row("channel", 11, false, false, "g"), row("b", 2)};
    EXPECT_EQ(mobileUnreadPair(state), (MobileUnreadPair{.chats = 5, .servers = 0}));
}

TEST(MobileTabBarTest, BadgeTexts) {
    struct Case {
        qint64 count;
        const char *text;
    } const cases[] = {{0, ""}, {5, "5"}, {99, "99"}, {100, "99+"}, {4000, "99+"}};
    for (const Case &c : cases) EXPECT_EQ(tabBadgeText(c.count), QString::fromLatin1(c.text)) << c.count;
}

TEST(MobileTabBarTest, TheLensCarriesItsVelocityIntoANewSpringAndStretchesAtMostEighteenPercent) {
    SpringLens lens(-1);
    EXPECT_EQ(lens.stretch(), 0) << "a resting lens is unscaled";
    lens.setTarget(1);
    lens.spring().stepTo(60);
    const double midPosition = lens.position(), midVelocity = lens.velocity();
    ASSERT_GT(midVelocity, 1);
    EXPECT_LE(lens.stretch(), 0.18);
    EXPECT_DOUBLE_EQ(lens.stretch(), std::min(std::abs(midVelocity) * 0.06, 0.18));
    // Mid-flight, a new target starts from where the lens is with its last velocity.
    lens.setTarget(0);
    EXPECT_DOUBLE_EQ(lens.position(), midPosition) << "no jump";
    EXPECT_DOUBLE_EQ(lens.velocity(), midVelocity);
    double most = 0;
    for (int ms = 0; ms < 1500; ms += 4) {
        lens.spring().stepTo(ms);
        most = std::max(most, lens.stretch());
    }
    EXPECT_LE(most, 0.18);
    EXPECT_DOUBLE_EQ(lens.position(), 0);
    EXPECT_EQ(lens.stretch(), 0);
}

TEST(MobileTabBarTest, BottomInsetRules) {
    struct Case {
        const char *name;
        ViewInsets insets;
        double available;
        double tallestBefore;
        double inset;
    } const cases[] = {
        {"no keyboard: the safe area", {.keyboard = 0, .viewHeight = 800, .paddingBottom = 20}, 800, 0, 20},
        {"a keyboard over a view that is not resized",
         {.keyboard = 300, .viewHeight = 800, .mediaHeight = 800},
         800,
         800,
         308},
        {"the safe area when larger",
         {.keyboard = 4, .viewHeight = 800, .mediaHeight = 800, .paddingBottom = 20},
         800,
         800,
         20},
        {"a layout shorter than half the keyboard",
         {.keyboard = 300, .viewHeight = 800, .mediaHeight = 800},
         640,
         800,
         0},
        {"a view shrunk by more than 45 %", {.keyboard = 300, .viewHeight = 660, .mediaHeight = 660}, 660, 800, 0},
    };
    for (const Case &c : cases) {
        double tallest = c.tallestBefore;
        EXPECT_EQ(mobileBarBottomInsetFor(c.insets, c.available, tallest), c.inset) << c.name;
    }
    double tallest = 500;
    mobileBarBottomInsetFor({.keyboard = 0, .viewHeight = 900}, 900, tallest);
    EXPECT_EQ(tallest, 900) << "the tallest height without a keyboard is remembered";
}

class TabBarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar = std::make_unique<MobileTabBar>(
            state, MobileTab::chats, false,
            MobileTabBar::Args{.onTab = [this](MobileTab t) { tabs << t; },
                               .onSearchQuery = [this](const QString &q) { queries << q; },
                               .onOpenSearch = [this] { ++opens; },
                               .onCloseSearch = [this] { ++closes; }});
        bar->resize(400, bar->barHeight());
        bar->show();
        pump();
    }
    AppState state;
    std::unique_ptr<MobileTabBar> bar;
    QList<MobileTab> tabs;
    QStringList queries;
    int opens = 0, closes = 0;
};

TEST_F(TabBarViewTest, SearchModeSwapsAtOnceAndTheFieldTakesFocusAfterTheFrame) {
    QTest::mouseClick(bar->roundButton(), Qt::LeftButton);
    EXPECT_EQ(opens, 1);
    QApplication::setActiveWindow(bar.get());
    bar->setSearching(true);
    ASSERT_TRUE(bar->searchField()) << "the field replaces the tabs at once";
    EXPECT_EQ(bar->capsule()->height(), 58);
    EXPECT_FALSE(bar->searchField()->hasFocus());
    pump();
    EXPECT_TRUE(bar->searchField()->hasFocus());
    QTest::keyClicks(bar->searchField()->focusWidget() ? bar->searchField()->focusWidget() : bar->searchField(), "ab");
    EXPECT_EQ(queries.last(), "ab");
    QTest::mouseClick(bar->roundButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    bar->setSearching(false);
    EXPECT_FALSE(bar->searchField());
    EXPECT_EQ(bar->capsule()->height(), 60);
}

TEST_F(TabBarViewTest, ALensFrameRepaintsOnlyTheCapsule) {
    // Counts paints of the round button beside the capsule while the lens springs.
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } button, capsule;
    bar->roundButton()->installEventFilter(&button);
    bar->capsule()->installEventFilter(&capsule);
    bar->setTab(MobileTab::profile);
    for (int ms = 16; ms < 200; ms += 16) {
        bar->lens().spring().stepTo(ms);
        QApplication::processEvents();
    }
    EXPECT_GT(capsule.paints, 3);
    EXPECT_EQ(button.paints, 0);
}

}  // namespace

}  // namespace mobile_tab_bar_test
