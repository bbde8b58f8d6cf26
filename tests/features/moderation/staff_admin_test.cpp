// The administration overlay in both themes, wide and compact: the empty-address text, the frame
// for an address, and both ways out ("Закрыть" when wide, the chevron when compact).

#include "features/moderation/staff_admin_screen.h"

#include "moderation_fixture.h"

#include <QLabel>

namespace staff_admin_test {

using moderation_test::tap;
using testing_support::pump;

// Takes one screen through its whole life in each theme, first at 1280 and then at 600 pixels
// wide. The test drives it through the shared state: an address without text shows the message and
// no frame, a real one followed by notify and pump swaps the message for the frame, and the tap on
// the way out has to clear that same state field.
class StaffAdminTest : public moderation_test::ModerationTest {
protected:
    static StaffAdminFrame *frameOf(QWidget *screen) {
        return dynamic_cast<StaffAdminFrame *>(screen->findChild<QWidget *>("StaffAdminFrame"));
    }
};

TEST_P(StaffAdminTest, AnEmptyAddressSaysSoAndBothWaysOutClose) {
    for (const QSize size : {QSize(1280, 800), QSize(600, 900)}) {
        SCOPED_TRACE(size.width());
        state->screens.staffAdminUrl = QString();
        auto *screen = show(new StaffAdminScreen(*state), size);
        auto *empty = screen->findChild<QLabel *>("ModerationEmpty");
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->text(), "Не удалось открыть админ-панель");
        EXPECT_FALSE(frameOf(screen));

        state->screens.staffAdminUrl = QString("https://chat.example/admin/panel");
        state->notify();
        pump();
        StaffAdminFrame *frame = frameOf(screen);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->address(), "https://chat.example/admin/panel");
        EXPECT_FALSE(empty->isVisible());

        QWidget *close = nullptr;
        // At 1280 the width reaches 720 and the name looked for is "Закрыть"; 600 falls below it,
        // so the chevron's "back" is taken.
        for (QWidget *w : screen->findChildren<QWidget *>())
            if (w->accessibleName() == (size.width() >= 720 ? "Закрыть" : "back")) close = w;
        tap(close);
        pump();
        // Closed means the field holds no value, unlike the address without text set above, which
        // still shows the screen.
        EXPECT_FALSE(state->screens.staffAdminUrl);
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, StaffAdminTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return std::string(moderation_test::themeName(info.param)); });

}  // namespace staff_admin_test
