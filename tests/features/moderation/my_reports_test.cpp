// The user's reports in both themes: the status pill of each status, the answer or the waiting
// hint, the support plate of a support request, the stamp line, and the empty screen.

#include "features/moderation/my_reports_screen.h"
#include "features/moderation/staff_icons.h"
#include "util/time_stamp.h"

#include "moderation_fixture.h"

#include <QLabel>

namespace my_reports_test {

using moderation_test::tap;
using testing_support::pump;

// The helpers find widgets by object name, so renaming one in the screen breaks these tests at run
// time, not at compile time.
class MyReportsTest : public moderation_test::ModerationTest {
protected:
    QList<QWidget *> cards(QWidget *screen) { return screen->findChildren<QWidget *>("MyReportCard"); }
    static QString text(QWidget *card, const char *name) {
        auto *label = card->findChild<QLabel *>(name);
        return label ? label->text().remove(QChar(0x2068)).remove(QChar(0x2069)) : QString("<none>");
    }
};

TEST_P(MyReportsTest, EachCardShowsItsStatusAnswerAndPlate) {
    const QColor orange(0xFF, 0x9F, 0x0A), green(0x30, 0xD1, 0x58), blue(0x0A, 0x84, 0xFF);
    // Read from the state's tokens because it follows the theme under test, while the colours
    // above are the same in both.
    const QColor accent = state->tokens()->accentText;
    struct Case {
        MyReport report;
        QString title, meta, pill;
        QColor colour;
        QString answer;
        bool waiting;
        QString plate;
    };
    // An open report shows the waiting hint only while it has no answer: c1 waits, c3 does not.
    // The unknown status of c4 is shown as it came, in green and without the hint. The unknown
    // kind and category of c6 are also shown raw, with the flag as the plate. A stamp of 0 leaves
    // the meta line ending after the dot, while 1 in c2 already prints a time.
    const Case cases[] = {
        {{"c1", "message", "spam", "open", "", 0},
         "Спам",
         "Сообщение · ",
         "Принято",
         accent,
         "<none>",
         true,
         staff_icons::kBubble},
        {{"c2", "chat", "abuse", "action", "", 1},
         "Оскорбления",
         "Чат · " + time_stamp::shortStamp(1),
         "Меры есть",
         orange,
         "<none>",
         false,
         staff_icons::kGroup},
        {{"c3", "user", "scam", "open", "Разбираемся", 0},
         "Мошенничество",
         "Человек · ",
         "Принято",
         accent,
         "Разбираемся",
         false,
         staff_icons::kPerson},
        {{"c4", "message", "spam", "weird", "", 0},
         "Спам",
         "Сообщение · ",
         "weird",
         green,
         "<none>",
         false,
         staff_icons::kBubble},
        {{"c5", "support", "bug", "clear", "Починили", 0},
         "Баг",
         "Обращение · ",
         "Нарушения нет",
         green,
         "Починили",
         false,
         staff_icons::kSupportAgent},
        {{"c6", "xyz", "<b>odd</b>", "clear", "", 0},
         "<b>odd</b>",
         "xyz · ",
         "Нарушения нет",
         green,
         "<none>",
         false,
         staff_icons::kFlag},
    };
    QList<MyReport> reports;
    for (const Case &c : cases) reports << c.report;
    // Set before the screen is built, so its first layout has the cards and no notify() is needed.
    state->auth().myReports = reports;
    auto *screen = show(new MyReportsScreen(*state), {1280, 1000});
    const QList<QWidget *> shown = cards(screen);
    // Must stop the test on a mismatch, since the loop indexes the cases by card and a later line
    // reads the fifth card.
    ASSERT_EQ(shown.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.report.caseId.toStdString());
        QWidget *card = shown[i];
        EXPECT_EQ(card->property("caseId").toString(), c.report.caseId);
        EXPECT_EQ(text(card, "ReportTitle"), c.title);
        EXPECT_EQ(text(card, "ReportMeta"), c.meta);
        QWidget *pill = card->findChild<QWidget *>("ReportStatus");
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->property("statusLabel").toString(), c.pill);
        EXPECT_EQ(pill->property("statusColour").value<QColor>(), c.colour);
        EXPECT_EQ(text(card, "AnswerText"), c.answer);
        // The hint is judged by whether the label exists, not by its visibility or wording.
        EXPECT_EQ(card->findChild<QLabel *>("ReportWaiting") != nullptr, c.waiting);
        QWidget *plate = card->findChild<QWidget *>("StaffPlate");
        ASSERT_TRUE(plate);
        EXPECT_EQ(plate->property("plateIcon").toString(), c.plate);
        // text() returns the raw string even when a label renders markup, so the title check above
        // cannot catch c6 being drawn in bold; the format has to be checked by itself.
        EXPECT_EQ(card->findChild<QLabel *>("ReportTitle")->textFormat(), Qt::PlainText);
    }
    // Index 4 is c5, the support request.
    EXPECT_EQ(shown[4]->findChild<QWidget *>("StaffPlate")->property("plateColour").value<QColor>(), blue);
    testing_support::savePicture(*screen, QString("my_reports_%1").arg(theme().c_str()));
}

TEST_P(MyReportsTest, TheEmptyScreenStillCloses) {
    // Raises the flag that closing has to clear; otherwise the check after the tap would hold
    // without any close.
    state->openMyReports();
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        SCOPED_TRACE(size.width());
        auto *screen = show(new MyReportsScreen(*state), size);
        auto *empty = screen->findChild<QLabel *>("ModerationEmpty");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->text(), "Жалоб пока нет");
        EXPECT_TRUE(empty->isVisible());
        QWidget *close = nullptr;
        // The close control carries a different accessible name by width: from 720 up it is
        // "Закрыть", below that "back", so 1280 and 600 cover one each. If none matches, `close`
        // stays null and tap() records the failure.
        for (QWidget *w : screen->findChildren<QWidget *>())
            if (w->accessibleName() == (size.width() >= 720 ? "Закрыть" : "back")) close = w;
        tap(close);
        pump();
        EXPECT_FALSE(state->screens.myReportsOpen);
        // Opens it again for the next size; the screen itself is replaced by the next show().
        state->openMyReports();
    }
}

TEST_P(MyReportsTest, AReloadReplacesTheCards) {
    state->auth().myReports = {{"c1", "message", "spam", "open", "", 0}};
    auto *screen = show(new MyReportsScreen(*state));
    ASSERT_EQ(cards(screen).size(), 1);
    // c1 moves from first to second and changes from open to action, so the checks below cover
    // both the new order and the new status.
    state->auth().myReports = {{"c2", "chat", "spam", "clear", "Нарушений не нашли", 0},
                               {"c1", "message", "spam", "action", "", 0}};
    state->notify();
    pump();
    // The cards are looked up afresh, as those from before the reload may be gone.
    const QList<QWidget *> shown = cards(screen);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->property("caseId").toString(), "c2");
    EXPECT_EQ(shown[1]->findChild<QWidget *>("ReportStatus")->property("statusLabel").toString(), "Меры есть");
}

// The generator's result ends each test's name, "dark" or "light"; GoogleTest wants these unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Themes, MyReportsTest, testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return std::string(moderation_test::themeName(info.param)); });

}  // namespace my_reports_test
