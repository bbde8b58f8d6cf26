/*
 * Exercises form grouping, the choice and slider controls, press feedback and the style rules.
 * Grouping is checked at two levels: as a plan computed from child kinds alone, and as real cards
 * whose heights and dividers are measured. Controls are driven by simulated mouse events or by
 * setValue and then asked for their state and geometry, not compared as pictures. The fake tokens
 * supply the theme, and their reduced flag decides whether a control jumps to its end state or
 * animates.
 */
#include "fake_tokens.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/kit_style.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace kit_test {

namespace {

using K = KitChildKind;
using Item = KitFormItem;

TEST(KitForm, GroupingTable) {
    struct Case {
        const char *name;
        QList<K> kinds;
        QList<Item> plan;
    };
    // The numbers in a plan are positions in kinds, and a spacer uses up a position without
    // becoming an item of its own. In the first case the spacer at 2 turns into the gap of 26, so
    // the next card holds row 3 and the footer is 4.
    const Case cases[] = {
        {"rows, spacer, row, footer",
         {K::row, K::row, K::spacer, K::row, K::footer},
         {Item::card({0, 1}), Item::spacing(26), Item::card({3}), Item::single(4)}},
        {"leading and doubled spacers add nothing",
         {K::spacer, K::row, K::spacer, K::spacer, K::row},
         {Item::card({1}), Item::spacing(26), Item::card({4})}},
        {"caption first has no gap; a caption after a group gets 26",
         {K::caption, K::row, K::caption, K::row},
         {Item::single(0), Item::card({1}), Item::spacing(26), Item::single(2), Item::card({3})}},
        {"a caption after a title gets 8",
         {K::title, K::caption, K::row, K::row},
         {Item::single(0), Item::spacing(8), Item::single(1), Item::card({2, 3})}},
        {"a footer sits under its group; the next group is 26 below",
         {K::row, K::footer, K::row},
         {Item::card({0}), Item::single(1), Item::spacing(26), Item::card({2})}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(kitFormPlan(c.kinds), c.plan) << c.name;
}

// A row with a fixed height of 44 and a chosen inset, so that the card heights and dividers below
// can be worked out exactly.
class Row : public KitRowBase {
public:
    explicit Row(double inset)
        : _inset(inset) {
        setFixedHeight(44);
    }
    double dividerInset() const override { return _inset; }

private:
    double _inset;
};

// Mixes kit rows with a plain label. The spacer splits the children into two cards, and the footer
// after the second card belongs to neither.
TEST(KitForm, BuildsCardsWithDividersAndPadsPlainRows) {
    FakeTokens tokens;
    auto *plain = new QLabel(QStringLiteral("plain"));
    plain->setFixedHeight(20);
    KitForm form(tokens, {new Row(56), plain, new Row(60), new KitSpacer, new Row(16),
                          new KitFooter(tokens, QStringLiteral("note"))});
    form.resize(400, form.sizeHint().height());
    form.show();
    const auto cards = form.cards();
    ASSERT_EQ(cards.size(), 2);
    // The inset of 60 is missing because that row is the last in its card and has no divider under
    // it.
    EXPECT_EQ(cards.at(0)->dividerInsets(), (QList<double>{56, 16}));  // a plain row's divider: 16
    // The label is 20 high and gets 14 above and below, so the card is 44 + 48 + 44 = 136.
    EXPECT_EQ(cards.at(0)->heightForWidth(400), 44 + (20 + 28) + 44);
    // The label starts at 44 + 14 = 58, below the first row and its own top padding, and loses 16
    // on each side: 400 - 32 = 368 wide.
    EXPECT_EQ(plain->geometry(), QRect(16, 44 + 14, 400 - 32, 20));
}

TEST(KitCaption, IsUpperCased) {
    FakeTokens tokens;
    KitCaption caption(tokens, QStringLiteral("Уведомления"));
    // The stored text itself is upper-cased, so text() does not return the string passed in.
    EXPECT_EQ(caption.text(), QStringLiteral("УВЕДОМЛЕНИЯ"));
}

TEST(KitSegmented, SelectionRules) {
    FakeTokens tokens;
    QList<QString> changes;
    KitSegmented<QString> one(tokens, {{QStringLiteral("a"), QStringLiteral("A")}}, QStringLiteral("a"),
                              [&](const QString &v) { changes.append(v); });
    one.resize(200, 36);
    // Alignment runs from -1 at the first option to 1 at the last; a single option has no ends and
    // sits at 0.
    EXPECT_EQ(one.thumbAlignment(), 0);
    EXPECT_EQ(one.thumbRect(), QRectF(2, 2, 196, 32));  // the whole track

    KitSegmented<QString> three(tokens,
                                {{QStringLiteral("a"), QStringLiteral("A")},
                                 {QStringLiteral("b"), QStringLiteral("B")},
                                 {QStringLiteral("c"), QStringLiteral("C")}},
                                QStringLiteral("zzz"), [&](const QString &v) { changes.append(v); });
    three.resize(302, 36);
    three.show();
    EXPECT_EQ(three.selected(), 0);  // a value not among the options selects the first
    EXPECT_EQ(three.thumbAlignment(), -1);
    QTest::mouseClick(&three, Qt::LeftButton, {}, three.cellRect(0).center().toPoint());
    // Clicking the option already selected reports nothing, even though the value passed in was
    // not among the options.
    EXPECT_TRUE(changes.isEmpty());
    QTest::mouseClick(&three, Qt::LeftButton, {}, three.cellRect(2).center().toPoint());
    EXPECT_EQ(changes, QList<QString>{QStringLiteral("c")});
    three.setValue(QStringLiteral("c"));
    EXPECT_EQ(three.thumbAlignment(), 1);
}

// Correcting an out-of-range value for display is not a user change, so the callback must stay
// silent until a real press.
TEST(KitSlider, ShowsAValueAboveMaxAtMaxWithoutReporting) {
    FakeTokens tokens;
    int reports = 0;
    KitSlider slider(
        tokens, 3.0, 0.0, 1.0, [&](double) { ++reports; }, QStringLiteral("M4 12h16"),
        QStringLiteral("M12 4v16M4 12h16"));
    slider.resize(300, 40);
    slider.grab();
    EXPECT_DOUBLE_EQ(slider.shownValue(), 1.0);
    EXPECT_DOUBLE_EQ(slider.thumbCenter().x(), slider.trackRect().right());
    EXPECT_EQ(reports, 0);
    slider.show();
    QTest::mousePress(&slider, Qt::LeftButton, {}, slider.trackRect().center().toPoint());
    // The press alone reports, before any move or release.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(slider.isPressed());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.trackRect().center().toPoint());
    // The middle of a track from 0 to 1 is 0.5; the tolerance covers rounding the point to whole
    // pixels. The callback never sets a value, so the slider keeps the new one itself.
    EXPECT_NEAR(slider.shownValue(), 0.5, 0.01);
}

TEST(KitThemeTile, MiniatureForMode) {
    EXPECT_EQ(KitThemeTile::miniatureFor(QStringLiteral("system")), KitThemeTile::Miniature::system);
    EXPECT_EQ(KitThemeTile::miniatureFor(QStringLiteral("dark")), KitThemeTile::Miniature::dark);
    EXPECT_EQ(KitThemeTile::miniatureFor(QStringLiteral("light")), KitThemeTile::Miniature::light);
    // Matching is case-sensitive, and a string that is not recognised falls back to the light
    // miniature.
    EXPECT_EQ(KitThemeTile::miniatureFor(QStringLiteral("Dark")), KitThemeTile::Miniature::light);
}

TEST(KitPressable, PressedFillShowsAtOnceAndFadesAfterRelease) {
    FakeTokens tokens;
    int taps = 0;
    KitPressable row(
        tokens, [&] { ++taps; }, new QLabel(QStringLiteral("row")));
    row.resize(200, 44);
    row.show();
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(row.isPressed());
    EXPECT_DOUBLE_EQ(row.fillLevel(), 1);
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(row.isPressed());
    EXPECT_EQ(taps, 1);
    // Read directly after the release, when the fade has only begun.
    EXPECT_GT(row.fillLevel(), 0.5);
}

TEST(KitMotion, EveryKitAnimationJumpsToItsEndWhileMotionIsReduced) {
    FakeTokens tokens;
    tokens.reduced = true;
    KitSwitch toggle(tokens, false);
    toggle.setValue(true);
    EXPECT_DOUBLE_EQ(toggle.thumbPosition(), 1);
    toggle.setValue(false);
    EXPECT_DOUBLE_EQ(toggle.thumbPosition(), 0);

    KitSegmented<int> choice(tokens, {{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, 1, {});
    choice.resize(200, 36);
    choice.setValue(2);
    EXPECT_EQ(choice.thumbRect(), choice.cellRect(1));  // already under the new option

    KitPressable row(
        tokens, [] {}, new QLabel(QStringLiteral("row")));
    row.resize(200, 44);
    row.show();
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(row.fillLevel(), 0);  // the fill is gone at release, no fade

    // The same controls move when motion is not reduced: the switch is still on its way.
    tokens.reduced = false;
    // This is the switch made while motion was reduced, so the flag has to be read at each change
    // and not once at construction.
    toggle.setValue(true);
    EXPECT_LT(toggle.thumbPosition(), 1);
}

TEST(KitStyle, RulesAndPhoneWidth) {
    // The limit is exclusive: 1000 is already a wide window, and anything below it, fractions
    // included, counts as a phone.
    EXPECT_FALSE(kitIsPhoneWidth(1000));
    EXPECT_TRUE(kitIsPhoneWidth(999.5));
    const ThemeTokens dark(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    const ThemeTokens light(QColor(0x7C, 0x5C, 0xFF), AppTheme::light, 1, QString(), 1.0);
    EXPECT_NEAR(kitSurface(dark).alphaF(), 0.07, 0.005);
    EXPECT_EQ(kitSurface(light), light.cardBg);
    EXPECT_EQ(kitHairline(light), light.border);
    EXPECT_EQ(kitSoftText(light), light.dim);

    // The input is fully saturated at lightness 0.5. The bottom colour must come out at saturation
    // 0.78 and lightness 0.44, with the top one lighter.
    const auto [top, bottom] = kitPlateFill(QColor::fromHslF(0.5f, 1.0f, 0.5f));
    EXPECT_NEAR(bottom.hslSaturationF(), 0.78, 0.01);
    EXPECT_NEAR(bottom.lightnessF(), 0.44, 0.01);
    EXPECT_GT(top.lightnessF(), bottom.lightnessF());
}

}  // namespace

}  // namespace kit_test
