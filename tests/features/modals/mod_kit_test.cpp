// The administration form kit: the role chip's texts, the duration ends on a fixed clock, the text
// field's growth, one-line rule and hint, the stateless toggle row, the duration choice and the
// header and primary bar taps.

#include "features/modals/modals.h"
#include "l10n/l10n.h"
#include "support/ui_test.h"
#include "tests/widgets/fake_tokens.h"
#include "util/selectable_editable_text.h"
#include "widgets/kit_rows.h"

#include <QTest>

#include <gtest/gtest.h>

namespace mod_kit_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::pump;

namespace {

// The assertion leaves this helper and not the calling test: with a null widget the click is
// skipped and the test goes on, marked as failed.
void tap(QWidget *w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Checks each role twice, through the text function and through the finished chip, so the two
// cannot drift apart.
TEST(ModKit, RoleChipTexts) {
    // A text of nullopt means the role gets no chip.
    struct Case {
        const char *role;
        QString title;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"owner", u"Главный"_s, l10n::tr("Владелец")},  // the owner's title is ignored
        {"admin", QString(), l10n::tr("Админ")},
        {"admin", u"Модератор"_s, u"Модератор"_s},
        {"member", u"x"_s, std::nullopt},
        {"banned", QString(), std::nullopt},
    };
    FakeTokens tokens;
    for (const Case &c : cases) {
        const QString role = QString::fromLatin1(c.role);
        EXPECT_EQ(roleChipText(role, c.title), c.text) << c.role;
        // The chip has no parent, so the smart pointer frees it. A role without a text still
        // yields a widget, one whose size hint is empty.
        std::unique_ptr<QWidget> chip(roleChip(tokens, role, c.title));
        EXPECT_EQ(chip->sizeHint().isEmpty(), !c.text) << c.role;
    }
}

TEST(ModKit, DurationEndsOnTheGivenClock) {
    // The clock does not end in round thousands, so an end that was rounded on the way would
    // differ from the exact sum.
    constexpr qint64 now = 1'750'000'000'123;
    // The offset for index 2 is larger than a 32-bit int can hold, so the sum has to be made in 64
    // bits. Index 3 is a real cell of the segment and gives 0, the same as the indexes outside it,
    // -1 and 4.
    const std::pair<int, qint64> cases[] = {
        {0, now + 86'400'000}, {1, now + 604'800'000}, {2, now + 2'592'000'000LL}, {3, 0}, {-1, 0}, {4, 0}};
    for (const auto &[index, until] : cases) EXPECT_EQ(durationUntilForIndex(index, now), until) << index;
}

TEST(ModTextField, GrowsFromItsLinesToSixAndOneLineNeverWraps) {
    FakeTokens tokens;
    // The field keeps using the controller, so the controller is declared first and destroyed
    // last.
    KitTextController multi;
    ModTextField field(tokens, multi, u"Описание"_s, 3);
    field.resize(300, field.heightForWidth(300));
    const int start = field.heightForWidth(300);
    // The field starts three lines tall, so a third of the input's height is one line. The
    // division drops up to 2/3 px, which over three lines makes 2 px, the tolerance used below.
    const int line = field.input()->sizeHint().height() / 3;
    multi.setValue({u"a\nb"_s, {}});
    EXPECT_EQ(field.heightForWidth(300), start);  // still three lines tall
    multi.setValue({u"1\n2\n3\n4\n5"_s, {}});
    const int five = field.heightForWidth(300);
    // Five lines are two more than the three it starts with.
    EXPECT_NEAR(five - start, 2 * line, 2);
    multi.setValue({u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10"_s, {}});
    // Ten lines would add seven; the limit of six lets it add three.
    EXPECT_NEAR(field.heightForWidth(300) - start, 3 * line, 2);  // capped at six

    KitTextController single;
    ModTextField one(tokens, single, u"Название"_s, 1);
    one.resize(200, one.heightForWidth(200));
    one.show();
    const int oneLine = one.heightForWidth(200);
    // 200 letters without a space cannot fit into 200 px, so a field that wrapped would grow here.
    single.setValue({QString(200, u'ж'), {}});
    pump();
    EXPECT_EQ(one.heightForWidth(200), oneLine);
    EXPECT_EQ(one.input()->lineCount(), 1);
}

TEST(ModTextField, HintComesAndGoesAndTheControllerOutlivesTheField) {
    FakeTokens tokens;
    QWidget window;
    // Declared after the window, the controller is destroyed before it. A field still in the
    // window at the end would outlive its controller, so the delete below must stay.
    KitTextController controller;
    auto *field = new ModTextField(tokens, controller, u"Поиск"_s, 1, u"@"_s, &window);
    field->setGeometry(0, 0, 300, field->heightForWidth(300));
    window.show();
    pump();
    EXPECT_TRUE(field->isHintShown());
    // The text is typed through the editor, so this covers the way from the field to the
    // controller, and the last part of the test the way back.
    field->input()->ensureFocus();
    QTest::keyClicks(field->input()->editor(), u"x"_s);
    pump();
    EXPECT_EQ(controller.value().text, u"x"_s);
    EXPECT_FALSE(field->isHintShown());
    QTest::keyClick(field->input()->editor(), Qt::Key_Backspace);
    pump();
    EXPECT_TRUE(field->isHintShown());
    delete field;
    controller.setValue({u"kept"_s, {}});  // no listener of the dead field is called
    EXPECT_EQ(controller.value().text, u"kept"_s);
    // The field's destructor has to clear this callback; left in place, the call above would have
    // run into a deleted field.
    EXPECT_FALSE(controller.onChanged);
}

// The row reports the negation of the value it was built with: built with false, it reports true
// on the first tap and again on the second, until the caller builds it anew.
TEST(ModToggleRow, ReportsTheOppositeAndKeepsShowingItsValue) {
    FakeTokens tokens;
    QList<bool> reported;
    ModToggleRow row(tokens, u"Подпись"_s, false, [&](bool v) { reported << v; });
    row.resize(300, 52);
    row.show();
    tap(&row);
    tap(&row);
    EXPECT_EQ(reported, (QList<bool>{true, true}));  // the caller did not rebuild it
    EXPECT_FALSE(row.switchView()->value());
}

// A title longer than its line wraps and the row grows, rather than ending in an ellipsis; a
// short one keeps the row's height.
TEST(ModToggleRow, ALongTitleWrapsAndTheRowGrows) {
    FakeTokens tokens;
    ModToggleRow longRow(tokens, u"Анонимность (писать от имени группы)"_s, false, [](bool) {});
    ModToggleRow shortRow(tokens, u"Подпись"_s, false, [](bool) {});
    EXPECT_TRUE(longRow.hasHeightForWidth());
    EXPECT_EQ(shortRow.heightForWidth(300), 52);
    // The same title fits on one line at 1000 px, so the growth at 300 px comes from the width.
    EXPECT_EQ(longRow.heightForWidth(1000), 52);
    EXPECT_GT(longRow.heightForWidth(300), 52);
}

TEST(ModKit, DurationSegmentHeaderAndPrimaryButtonTaps) {
    FakeTokens tokens;
    QList<int> chosen;
    DurationSegment segment(tokens, 2, [&](int i) { chosen << i; });
    segment.resize(360, segment.sizeHint().height());
    segment.show();
    EXPECT_EQ(segment.selected(), 2);
    // The cell's rectangle comes from the widget itself, so the click hits the fourth choice
    // whatever the cell widths are.
    QTest::mouseClick(&segment, Qt::LeftButton, {}, segment.cellRect(3).center().toPoint());
    EXPECT_EQ(chosen, QList<int>{3});

    int backs = 0, presses = 0;
    std::unique_ptr<QWidget> header(modBackHeader(tokens, u"Медиа"_s, [&] { ++backs; }));
    header->resize(360, header->sizeHint().height());
    header->show();
    // The button is found by its object name; a renamed one gives null, which the assertion in tap
    // reports.
    tap(header->findChild<QWidget *>(u"back"_s));
    EXPECT_EQ(backs, 1);
    std::unique_ptr<QWidget> primary(modPrimaryButton(tokens, u"Сохранить"_s, [&] { ++presses; }));
    primary->resize(360, primary->sizeHint().height());
    primary->show();
    QTest::mouseClick(primary.get(), Qt::LeftButton, {}, QPoint(4, 4));  // anywhere on the bar
    EXPECT_EQ(presses, 1);
}

}  // namespace

}  // namespace mod_kit_test
