// The settings row kit: where each row's hairline starts, what a value row shows at its right
// end, taps and press feedback, the title's phone rule, the field's lines, and the capped pull.

#include "fake_tokens.h"
#include "platform/haptics/haptics.h"
#include "util/selectable_editable_text.h"
#include "widgets/capped_bounce.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kIcon = QStringLiteral("M4 4h16v16H4z");

TEST(KitRows, DividerInsetsInAGroup) {
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        FakeTokens tokens(theme);
        KitTextController text;
        KitForm form(tokens, {new KitRow(tokens, {.icon = kIcon, .title = QStringLiteral("with icon")}),
                              new KitRow(tokens, {.title = QStringLiteral("plain")}),
                              new KitToggle(tokens, QStringLiteral("toggle"), true, [](bool) {}),
                              new KitFlushRow(QMarginsF(4, 4, 4, 4), new QLabel(QStringLiteral("flush"))),
                              new KitField(tokens, QStringLiteral("field"), text, 1),
                              new KitLinkRow(tokens, QStringLiteral("last"), [] {})});
        ASSERT_EQ(form.cards().size(), 1);
        EXPECT_EQ(form.cards().at(0)->dividerInsets(), (QList<double>{60, 16, 60, 16, 16}));
        form.resize(420, form.sizeHint().height());
        form.grab();
    }
}

TEST(KitRows, ValueRowRightEnd) {
    FakeTokens tokens;
    using Mark = KitValueRow::Mark;
    struct Case {
        const char *name;
        bool hideChevron, checked;
        Mark mark;
    };
    const Case cases[] = {
        {"neither flag: the chevron", false, false, Mark::chevron},
        {"checked beats hideChevron", true, true, Mark::check},
        {"checked alone", false, true, Mark::check},
        {"hideChevron alone: empty", true, false, Mark::none},
    };
    for (const Case &c : cases) {
        KitValueRow row(
            tokens, {.title = QStringLiteral("t"), .value = {}, .hideChevron = c.hideChevron, .checked = c.checked});
        EXPECT_EQ(row.mark(), c.mark) << c.name;
        EXPECT_EQ(row.shownValue(), QString()) << c.name;
    }
    // A long value is cut at 170 px with an ellipsis and the title gets the rest.
    KitValueRow longValue(tokens, {.title = QStringLiteral("Язык"), .value = QString(80, u'ж')});
    longValue.resize(400, longValue.heightForWidth(400));
    EXPECT_TRUE(longValue.shownValue().endsWith(QChar(0x2026)));
    EXPECT_LE(longValue.valueWidth(), 170);
    EXPECT_GT(longValue.valueWidth(), 150);
    const QRectF title = longValue.titleRect();
    EXPECT_NEAR(title.right(), 400 - 14 - longValue.trailing()->sizeHint().width() - 10, 1);
}

TEST(KitRows, TitleLinesAndColours) {
    FakeTokens tokens;
    KitRow empty(tokens, {.title = QStringLiteral("one"), .subtitle = QString()});
    KitRow two(tokens, {.title = QStringLiteral("one"), .subtitle = QStringLiteral("two")});
    empty.resize(300, empty.heightForWidth(300));
    two.resize(300, two.heightForWidth(300));
    EXPECT_EQ(empty.textLineCount(), 1);
    EXPECT_TRUE(empty.subtitleRect().isNull());
    EXPECT_EQ(two.textLineCount(), 2);
    EXPECT_DOUBLE_EQ(two.subtitleRect().top() - two.titleRect().bottom(), 2);
    EXPECT_GE(empty.height(), 52);

    KitLinkRow destructive(
        tokens, QStringLiteral("Выйти"), [] {}, {}, std::nullopt, true);
    KitLinkRow plain(tokens, QStringLiteral("Открыть"), [] {});
    EXPECT_EQ(destructive.args().titleColor, std::optional<QColor>(QColor(0xFF, 0x45, 0x3A)));
    EXPECT_FALSE(destructive.hasChevron());
    EXPECT_EQ(plain.args().titleColor, std::nullopt);
    EXPECT_TRUE(plain.hasChevron());
}

TEST(KitRows, ToggleTapAnywhereFlipsOnceAfterOneClick) {
    FakeTokens tokens;
    platform::RecordingHaptics haptics;
    setKitSelectionClick([] { platform::Haptics::instance().selectionClick(); });
    QList<bool> changes;
    KitToggle toggle(
        tokens, QStringLiteral("Звук"), true, [&](bool v) { changes.append(v); }, kIcon);
    toggle.resize(360, toggle.heightForWidth(360));
    toggle.show();
    // On the switch drawing itself, and on the title.
    const QPoint onSwitch = toggle.switchView()->mapTo(&toggle, toggle.switchView()->rect().center());
    QWidget *hit = toggle.childAt(onSwitch);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&toggle, onSwitch));
    EXPECT_EQ(changes, QList<bool>{false});
    EXPECT_EQ(haptics.calls, QStringList{QStringLiteral("selectionClick")});
    QWidget *onTitle = toggle.childAt(toggle.titleRect().center().toPoint());
    ASSERT_NE(onTitle, nullptr);
    QTest::mouseClick(onTitle, Qt::LeftButton, {}, onTitle->mapFrom(&toggle, toggle.titleRect().center().toPoint()));
    EXPECT_EQ(changes, (QList<bool>{false, false}));  // the row holds no state of its own
    EXPECT_EQ(haptics.calls.size(), 2);
    setKitSelectionClick({});
}

TEST(KitRows, OnlyATappableRowPresses) {
    FakeTokens tokens;
    int taps = 0;
    KitRow inert(tokens, {.title = QStringLiteral("inert")});
    KitRow tappable(tokens, {.title = QStringLiteral("tap"), .onTap = [&] { ++taps; }});
    for (KitRow *row : {&inert, &tappable}) {
        row->resize(300, 52);
        row->show();
    }
    EXPECT_EQ(inert.pressable(), nullptr);
    EXPECT_NE(inert.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&inert, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_NE(tappable.pressable(), nullptr);
    EXPECT_EQ(tappable.pressable()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(tappable.pressable(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_DOUBLE_EQ(tappable.pressable()->fillLevel(), 1);  // the fill shows at once
    QTest::mouseRelease(tappable.pressable(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}

TEST(KitTitle, DrawsOnlyInAWindowOfAtLeast1000) {
    FakeTokens tokens;
    QWidget window;
    auto *title = new KitTitle(tokens, QStringLiteral("Приватность"), &window);
    window.resize(999, 400);
    window.show();
    EXPECT_FALSE(title->isDrawn());
    EXPECT_EQ(title->heightForWidth(500), 0);
    window.resize(1000, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(title->isDrawn());
    EXPECT_GT(title->heightForWidth(500), 28);
    // The title itself may be narrow: the window decides.
    title->resize(300, 60);
    EXPECT_TRUE(title->isDrawn());
}

TEST(KitField, LinesFollowMaxLinesAndTheTextLivesInTheController) {
    FakeTokens tokens;
    KitTextController one(QStringLiteral("Ада")), bio;
    {
        KitField single(tokens, QStringLiteral("Имя"), one, 1);
        EXPECT_EQ(single.input()->inputType(), FieldInputType::plainText);
        EXPECT_EQ(single.input()->text(), QStringLiteral("Ада"));
        single.input()->setFocus();
        single.show();
        QTest::keyClicks(single.input()->editor(), QStringLiteral("!"));
        EXPECT_EQ(one.text(), QStringLiteral("Ада!"));
    }
    EXPECT_EQ(one.text(), QStringLiteral("Ада!"));  // the field went, its text stays
    KitField multi(tokens, QStringLiteral("О себе"), bio, 4);
    multi.resize(320, multi.heightForWidth(320));
    multi.show();
    EXPECT_EQ(multi.input()->inputType(), FieldInputType::multiline);
    const int oneLine = multi.heightForWidth(320);
    bio.setValue({QStringLiteral("a\nb\nc\nd\ne\nf"), TextSelection::collapsed(0)});
    QCoreApplication::processEvents();
    EXPECT_EQ(multi.input()->text(), bio.text());
    EXPECT_EQ(multi.input()->lineCount(), 6);
    const int four = multi.heightForWidth(320);
    EXPECT_NEAR(four - oneLine, 3 * multi.input()->lineBox().linePx(), 2);  // grows to four lines, no more
}

TEST(CappedBounce, PullRule) {
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(0), 1);
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(80), 0.5);
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(160), 0);
    EXPECT_DOUBLE_EQ(bounce::cappedPullFactor(400), 0);
    const double free = bounce::cappedBounceUserOffset(0, 10);
    EXPECT_DOUBLE_EQ(bounce::cappedBounceUserOffset(80, 10), free / 2);
    EXPECT_DOUBLE_EQ(bounce::cappedBounceUserOffset(160, 10), 0);
    EXPECT_DOUBLE_EQ(bounce::cappedBounceUserOffset(80, -10), -10);  // back towards the content
    // Pulling on and on never passes the cap.
    double pulled = 0;
    for (int i = 0; i < 1000; ++i) pulled += bounce::cappedBounceUserOffset(pulled, 20);
    EXPECT_LE(pulled, 160);
    EXPECT_GT(pulled, 150);
}

}  // namespace
