// The call kit: duration and count texts, the palette and its brand from the accent, the pill's
// children, and the spinner and speaking bars that move only while shown and allowed to.

#include "features/calls/kit/call_kit.h"
#include "state/app_state.h"
#include "theme/call_palette.h"
#include "tests/support/ui_test.h"

#include <QTest>

#include <gtest/gtest.h>

namespace call_kit_test {

namespace {

using testing_support::waitUntil;

// The brand is static and shared by the whole process. TearDown runs even after a failed
// assertion, so a brand set in one test does not reach the next.
class PaletteReset : public ::testing::Test {
protected:
    void TearDown() override { CallPalette::setBrand(CallPalette::kDefaultBrand); }
};

TEST(CallKitTexts, DurationsAndCounts) {
    // The hour appears at 3600 and has no leading zero; below that, minutes and seconds always
    // have two digits. 3725 is 1 hour, 2 minutes and 5 seconds.
    const std::pair<qint64, const char *> durations[] = {{0, "00:00"},    {59, "00:59"},     {65, "01:05"},
                                                         {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(fmtCallDuration(seconds), QString::fromUtf8(text)) << seconds;

    // Russian number forms: a last digit of 1 takes the singular and 2 to 4 the second form, but
    // 11 to 14 take the third. That exception goes by the last two digits, so 111 and 112 follow
    // it while 101 does not.
    const std::pair<std::initializer_list<int>, const char *> words[] = {
        {{1, 21, 101}, "участник"},
        {{2, 3, 4, 22}, "участника"},
        {{0, 5, 11, 12, 13, 14, 111, 112}, "участников"},
    };
    for (const auto &[counts, word] : words)
        for (int count : counts)
            EXPECT_EQ(participantsLabel(count), QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(word))
                << count;
}

TEST_F(PaletteReset, DerivedColoursFollowTheBrand) {
    // Holds only while each test that sets the brand puts the default back, which is what this
    // fixture is for.
    EXPECT_EQ(CallPalette::brand(), QColor(0x7C, 0x5C, 0xFF)) << "the brand before anything sets it";
    // Each channel goes 28 % of its way to 255: red 124 + 0.28 x 131 = 160.7, rounded to 161,
    // which is 0xA1.
    EXPECT_EQ(CallPalette::accent(), QColor(0xA1, 0x8A, 0xFF)) << "28 % towards white";
    const QColor soft = CallPalette::accentSoft();
    EXPECT_EQ(soft.rgb(), QColor(0x7C, 0x5C, 0xFF).rgb());
    // The tolerance leaves room for alpha kept in eight bits: 0.16 x 255 = 40.8 becomes 41, which
    // reads back as 0.1608.
    EXPECT_NEAR(soft.alphaF(), 0.16, 0.005);
    EXPECT_NEAR(CallPalette::dangerSoftBg().alphaF(), 0.16, 0.005);
    EXPECT_EQ(CallPalette::onBrand(), CallPalette::kWhite) << "a dark brand keeps white ink";

    CallPalette::setBrand(QColor(0xFF, 0xF1, 0x9C));  // pale yellow
    EXPECT_EQ(CallPalette::onBrand(), CallPalette::kOnDark);
    // Going back to a darker brand has to bring white ink back, so the ink follows the current
    // brand and does not stick.
    CallPalette::setBrand(QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(CallPalette::onBrand(), CallPalette::kWhite);
}

// An AppState writes into the static palette, so this test needs the fixture's reset although it
// sets no brand directly.
TEST_F(PaletteReset, TheStateSetsTheBrandFromTheAccent) {
    AppState state;
    const QColor yellow(0xFF, 0xE0, 0x66);
    state.setAccent(yellow);
    EXPECT_EQ(CallPalette::brand(), yellow);
    EXPECT_EQ(CallPalette::onBrand(), CallPalette::kOnDark);
    state.setAccent(std::nullopt);
    EXPECT_EQ(CallPalette::brand(), CallPalette::kDefaultBrand) << "no accent: the default brand";
}

// The pill's children from left to right: "|" for a divider, else the button's kind.
QStringList rowOf(const CallControlsPill &pill) {
    // Direct children alone are wanted, because a button may have children of its own that are not
    // entries of the pill.
    QList<QWidget *> items = pill.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren() gives children in the order they were added, which need not be their order on
    // screen, so they are sorted by x.
    std::sort(items.begin(), items.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QStringList row;
    for (QWidget *w : items)
        row << (w->objectName() == QLatin1String("CallPillDivider") ? QStringLiteral("|")
                                                                    : w->property("kind").toString());
    return row;
}

TEST(CallControlsPill, EmptyEntriesAreDividersWhereverTheyStand) {
    QWidget host;
    int taps = 0;
    // Dividers stand first, doubled and between buttons, to show that none is dropped or merged.
    // One button counts its taps and the other has an empty handler.
    CallControlsPill pill({std::nullopt, CallBtnDef{QStringLiteral("M2 2h20"), [&] { ++taps; }}, std::nullopt,
                           std::nullopt, CallBtnDef{QStringLiteral("M2 2h20"), {}, CallBtnKind::danger, 135}},
                          &host);
    EXPECT_EQ(rowOf(pill), (QStringList{"|", "CallBtnKind.normal", "|", "|", "CallBtnKind.danger"}));
    const auto buttons = pill.findChildren<QWidget *>(QStringLiteral("CallPillButton"));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->size(), QSize(40, 40));
    // The wider button enters the width checked below: 12 of padding, 21 for three dividers, 28
    // for four gaps and 40 + 56 for the buttons make 157.
    EXPECT_EQ(buttons[1]->size(), QSize(56, 40));
    // Divider 7 wide, then a gap of 7 between every two entries, 6 of padding at each end.
    EXPECT_EQ(pill.width(), 6 + 7 + 7 + 40 + 7 + 7 + 7 + 7 + 7 + 56 + 6);
    host.show();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    pill.setButtons({CallBtnDef{QStringLiteral("M2 2h20"), {}, CallBtnKind::on}, std::nullopt});
    // No events run between the two calls, and rowOf() sees every direct child, so setButtons()
    // must have detached the old entries by the time it returns.
    EXPECT_EQ(rowOf(pill), (QStringList{"CallBtnKind.on", "|"}));
}

// A window whose state can ask for reduced motion.
struct MotionHost {
    // The window owns the state. The animated widgets are handed just the window, and still follow
    // this state's settings.
    MotionHost() { state = new AppState(&window); }
    QWidget window;
    AppState *state;
    void reduce(bool on) {
        state->settings.reduceMotion = on;
        // settings is a plain field, so writing to it tells nobody; notify() makes the widgets
        // read it again.
        state->notify();
    }
};

TEST(CallKitMotion, TheEqualizerRestsUnderReducedMotionAndMovesAgainWhenItIsLifted) {
    MotionHost host;
    host.reduce(true);
    auto *eq = new Equalizer(CallPalette::accent(), true, 11, &host.window);
    host.window.show();
    EXPECT_FALSE(eq->isMoving());
    // At rest all three bars have the same height, half of the 11 given to the constructor.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(eq->barHeight(i), 5.5) << i;

    host.reduce(false);
    EXPECT_TRUE(eq->isMoving()) << "active and motion allowed again";
    // The bars leave the common rest height over time, so the test waits for two of them to
    // differ.
    EXPECT_TRUE(waitUntil([&] { return eq->barHeight(0) != eq->barHeight(2); }));

    eq->setActive(false);
    EXPECT_FALSE(eq->isMoving());
    // Checked without waiting: switching off has to put the bars back to rest at once, not let
    // them run out.
    EXPECT_DOUBLE_EQ(eq->barHeight(1), 5.5);
}

TEST(CallKitMotion, SpinnerAndEqualizerTurnOnlyWhileShown) {
    MotionHost host;
    auto *spinner = new CallSpinner(CallPalette::accent(), 2.5, &host.window);
    auto *eq = new Equalizer(CallPalette::accent(), true, 11, &host.window);
    // Both are built active but inside a window that is not shown yet, so neither may run.
    EXPECT_FALSE(spinner->isTurning());
    EXPECT_FALSE(eq->isMoving());
    host.window.show();
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_TRUE(eq->isMoving());
    // No events are pumped after show() or hide(), so both widgets have to react within the call
    // itself.
    host.window.hide();
    EXPECT_FALSE(spinner->isTurning());
    EXPECT_FALSE(eq->isMoving());
}

}  // namespace

}  // namespace call_kit_test
