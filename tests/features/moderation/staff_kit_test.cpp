// The staff kit: the plates of every action code and case kind, the case plate, the top bar's
// chevron and title in both variants, and the text area's limit.

#include "features/moderation/staff_icons.h"
#include "features/moderation/staff_kit.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace staff_kit_test {

// Pins down the small parts the staff screens are built from. The plate tests compare an icon and
// colour pair for each code with the tables below, using these colours as the expected values. The
// bar and text area tests build real widgets, then read back their geometry, text and reaction to
// clicks, pasting and typing.
const QColor kRed(0xFF, 0x45, 0x3A), kOrange(0xFF, 0x9F, 0x0A), kAmber(0xFF, 0xB8, 0x00), kPurple(0xBF, 0x5A, 0xF2),
    kGrey(0x8E, 0x8E, 0x93), kGreen(0x30, 0xD1, 0x58), kTeal(0x40, 0xC8, 0xE0), kIndigo(0x5E, 0x5C, 0xE6),
    kPink(0xFF, 0x37, 0x5F), kBlue(0x0A, 0x84, 0xFF);

struct PlateCase {
    const char *code;
    const char *icon;
    QColor colour;
};

TEST(StaffKit, ActionPlatesCoverTheirTableAndFallBackToHistory) {
    const PlateCase cases[] = {
        {"ban", staff_icons::kNoEntry, kRed},     {"restrict", staff_icons::kDoNotDisturb, kOrange},
        {"warn", staff_icons::kWarning, kAmber},  {"hide", staff_icons::kEyeOff, kPurple},
        {"unlist", staff_icons::kLinkOff, kGrey}, {"close_chat", staff_icons::kLockClosed, kOrange},
        {"delete_chat", staff_icons::kBin, kRed}, {"dismiss", staff_icons::kTickCircle, kGreen},
        {"lift", staff_icons::kLockOpen, kGreen}, {"appeal_reply", staff_icons::kReply, kTeal},
        {"xyz", staff_icons::kHistory, kGrey},    {"", staff_icons::kHistory, kGrey},
    };
    // Collects the distinct icons: ten known codes plus the history icon shared by "xyz" and the
    // blank code make 11 from twelve rows. Two codes given the same icon would lower the count, so
    // a new code needs its own icon and a higher number here.
    QSet<QString> icons;
    for (const PlateCase &c : cases) {
        EXPECT_EQ(staffActionPlate(c.code), (StaffPlate{c.icon, c.colour})) << c.code;
        icons.insert(c.icon);
    }
    EXPECT_EQ(icons.size(), 11) << "every code of the table has an icon of its own";
}

TEST(StaffKit, KindPlatesCoverTheirTableAndAnAppealIsAlwaysTheGavel) {
    const PlateCase cases[] = {
        {"message", staff_icons::kBubble, kOrange},     {"user", staff_icons::kPerson, kIndigo},
        {"chat", staff_icons::kGroup, kPurple},         {"story", staff_icons::kSparkles, kPink},
        {"support", staff_icons::kSupportAgent, kBlue}, {"xyz", staff_icons::kFlag, kGrey},
    };
    for (const PlateCase &c : cases) {
        EXPECT_EQ(staffKindPlate(c.code), (StaffPlate{c.icon, c.colour})) << c.code;
        // The appeal flag replaces both icon and colour, even for a kind the table does not know.
        EXPECT_EQ(staffKindPlate(c.code, true), (StaffPlate{staff_icons::kGavel, kTeal})) << c.code;
    }
}

TEST(StaffKit, CasePlateGivesSupportTicketsTheSupportPlateAndIllegalReportsRed) {
    struct Case {
        const char *kind;
        const char *category;
        bool appeal;
        StaffPlate plate;
    };
    // The icon and the colour are decided separately. The categories "bug" and "question" turn any
    // kind shown here into a support ticket. "illegal" changes only the colour, so a message keeps
    // its bubble, and on an appeal the red wins over the gavel's usual teal.
    const Case cases[] = {
        {"message", "spam", false, {staff_icons::kBubble, kOrange}},
        {"message", "bug", false, {staff_icons::kSupportAgent, kBlue}},
        {"user", "question", false, {staff_icons::kSupportAgent, kBlue}},
        {"support", "", false, {staff_icons::kSupportAgent, kBlue}},
        {"message", "illegal", false, {staff_icons::kBubble, kRed}},
        {"chat", "illegal", true, {staff_icons::kGavel, kRed}},
        {"user", "abuse", true, {staff_icons::kGavel, kTeal}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(staffCasePlate(c.kind, c.category, c.appeal), c.plate) << c.kind << " " << c.category;
}

TEST(StaffKit, OnlyACompactBarWithABackActionShowsTheChevron) {
    AppState state;
    const ThemeTokens &t = *state.tokens();
    struct Case {
        bool wide;
        bool withBack;
        bool chevron;
    };
    // All four combinations of width and back action. A wide bar must ignore the action it is
    // given, and a compact one without an action must not show a chevron that does nothing.
    for (const Case c :
         {Case{true, true, false}, Case{true, false, false}, Case{false, false, false}, Case{false, true, true}}) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << " back " << c.withBack);
        QWidget host;
        int backs = 0;
        QWidget *bar =
            staffNavBar(&host, t, "Мои жалобы", {},
                        c.withBack ? std::function<void()>([&] { ++backs; }) : std::function<void()>(), c.wide);
        bar->resize(600, 40);
        host.resize(600, 60);
        host.show();
        QWidget *back = nullptr;
        // Searches direct children only, so a widget named "back" deeper inside the bar would not
        // be mistaken for the chevron.
        for (QWidget *child : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->accessibleName() == QLatin1String("back")) back = child;
        EXPECT_EQ(back != nullptr, c.chevron);
        if (back) {
            QTest::mouseClick(back, Qt::LeftButton);
            EXPECT_EQ(backs, 1);
        }
    }
}

TEST(StaffKit, ALongCompactTitleStaysOneElidedLineInTheCentre) {
    AppState state;
    const ThemeTokens &t = *state.tokens();
    const QString title = QString("Очень длинный заголовок экрана модерации ").repeated(4);
    // The same geometry is expected for no, one and three actions, so the title must not shift or
    // shrink as buttons are added.
    for (const int actions : {0, 1, 3}) {
        SCOPED_TRACE(actions);
        QWidget host;
        QList<QWidget *> bar_actions;
        for (int i = 0; i < actions; ++i) bar_actions << staffBarAction(t, "Обновить", [] {});
        QWidget *bar = staffNavBar(
            &host, t, title, bar_actions, [] {}, false);
        host.resize(500, 60);
        bar->resize(500, 40);
        host.show();
        testing_support::pump();
        auto *label = bar->findChild<QLabel *>(QStringLiteral("StaffNavTitle"));
        ASSERT_TRUE(label);
        // Keeps 96 free on each side, which leaves 500 - 192 = 308 for the title. The equal
        // margins are what hold it in the centre of the bar, whatever stands on either side.
        EXPECT_EQ(label->geometry(), QRect(96, 0, 500 - 192, 40));
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_FALSE(label->wordWrap());
        // The label holds the shortened text itself, so the tooltip is where the full title can
        // still be read.
        EXPECT_EQ(label->toolTip(), title);
    }
}

TEST(StaffKit, TextAreaCutsAPasteAtItsLimit) {
    StaffTextArea area({.hint = "Что ещё важно", .limit = 500, .fill = Qt::gray, .text = Qt::white, .soft = Qt::gray});
    area.resize(400, 120);
    area.show();
    EXPECT_EQ(area.counterText(), "0/500");
    // 100 characters over the limit: the paste has to be cut to the first 500, not refused as a
    // whole.
    QApplication::clipboard()->setText(QString(600, QChar('a')));
    area.editor()->setFocus();
    area.editor()->paste();
    EXPECT_EQ(area.text().size(), 500);
    EXPECT_EQ(area.counterText(), "500/500");
    // Typing at the limit adds nothing.
    QTest::keyClicks(area.editor(), "bc");
    EXPECT_EQ(area.text(), QString(500, QChar('a')));
    // A limit that falls inside a surrogate pair keeps the whole character out.
    area.setText(QString(499, QChar('x')) + QStringLiteral("😀"));
    // The emoji takes two UTF-16 units, so the text is 501 long. A plain cut at 500 would leave
    // half of the pair behind; the result is one short of the limit instead.
    EXPECT_EQ(area.text(), QString(499, QChar('x')));
}

TEST(StaffKit, TextAreaGrowsFromItsMinimumToItsMaximumLines) {
    StaffTextArea area({.minLines = 2, .maxLines = 4, .fill = Qt::gray, .text = Qt::white, .soft = Qt::gray});
    // An empty area is already two lines high, which is why two lines of text do not change the
    // height below.
    const int empty = area.heightForWidth(300);
    area.setText("a\nb");
    EXPECT_EQ(area.heightForWidth(300), empty);
    area.setText("a\nb\nc");
    const int three = area.heightForWidth(300);
    EXPECT_GT(three, empty);
    area.setText("a\nb\nc\nd");
    const int four = area.heightForWidth(300);
    // Six lines pass the maximum of four, so the height must stay where four lines put it.
    area.setText("a\nb\nc\nd\ne\nf");
    EXPECT_GT(four, three);
    EXPECT_EQ(area.heightForWidth(300), four);
    // No limit was given to this area, so there is nothing to count against and the counter stays
    // blank.
    EXPECT_EQ(area.counterText(), "");
}

}  // namespace staff_kit_test
