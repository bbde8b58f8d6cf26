// The phone app bar's menu button: its size, its centred icon and one action per tap.

#include "features/mobile/mobile_kit.h"

#include <QTest>
#include <gtest/gtest.h>

namespace app_bar_button_test {

namespace {

TEST(AppBarButton, IsThirtyEightSquareAndRunsOncePerTap) {
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const ThemeTokens tokens(QColor(0x7C, 0x5C, 0xFF), theme, 1, QString(), 1.0);
        int taps = 0;
        mobileappbar::IconBtn button(tokens, QString::fromLatin1(mobileappbar::kMenuGlyph), [&] { ++taps; });
        button.show();
        EXPECT_EQ(button.size(), QSize(38, 38));
        const QWidget *icon = button.findChild<QWidget *>();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->geometry(), QRect(9, 9, 20, 20));
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(19, 19));
        EXPECT_TRUE(button.isPressed());
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(19, 19));
        EXPECT_FALSE(button.isPressed());
        EXPECT_EQ(taps, 1);
        // A press that leaves the button before its release is no tap.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(19, 19));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 60));
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(MobileTokens(tokens).mHover.alpha(), theme == AppTheme::dark ? 20 : 13);
    }
}

}  // namespace

}  // namespace app_bar_button_test
