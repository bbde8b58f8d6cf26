// The gifts screen offscreen: Escape, the mouse's back button and a focused text field against
// its page stack, the screen as the root's layer that a notification tap closes, and a second
// opening that starts from the last home.

#include "shop_fixture.h"

#include "app/view_table.h"
#include "features/gifts/auction_page.h"
#include "features/gifts/gifts_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace gifts_screen_test {

using namespace Qt::Literals::StringLiterals;
using shop_fixture::collection;
using shop_fixture::home;
using testing_support::waitUntil;

namespace {

/// The auction page inside `screen` (its views have no meta-object of their own to look for).
AuctionPage *auctionOf(QWidget *screen) {
    return dynamic_cast<AuctionPage *>(screen->findChild<QWidget *>(u"AuctionPage"_s));
}

class GiftsScreenTest : public shop_fixture::ShopTest {
protected:
    GiftsScreenTest() {
        state->screens.giftsAvailable = true;
        state->openGifts();
    }
    GiftsScreen *openScreen() {
        facade.reply("getGiftsHome", home({collection(u"a"_s, GiftCollectionStatus::OnSale)}));
        auto *screen = new GiftsScreen(*state, &host);
        screen->setGeometry(host.rect());
        screen->show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        EXPECT_TRUE(waitUntil([screen] {
            QWidget *focus = QApplication::focusWidget();
            return focus && screen->isAncestorOf(focus);
        }));
        return screen;
    }
    void key(int key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        settle();
    }
};

}  // namespace

TEST_F(GiftsScreenTest, EscapeStepsBackThroughThePagesThenCloses) {
    GiftsScreen *screen = openScreen();
    GiftPageStack *stack = screen->stack();
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->pageAt(0)->objectName(), u"AuctionPage"_s);
    stack->push(new QWidget);
    stack->push(new QWidget);
    key(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(stack->depth(), 3) << "Escape with Ctrl does nothing here";
    key(Qt::Key_Escape);
    EXPECT_EQ(stack->depth(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_TRUE(state->screens.giftsOpen);
    key(Qt::Key_Escape);
    EXPECT_FALSE(state->screens.giftsOpen);
}

TEST_F(GiftsScreenTest, EscapeInATextFieldOnlyLeavesItAndTheBackButtonStepsBack) {
    GiftsScreen *screen = openScreen();
    GiftPageStack *stack = screen->stack();
    auto *page = new QWidget;
    auto *field = new QLineEdit(page);
    field->setGeometry(10, 10, 200, 30);
    stack->push(page);
    settle();
    field->setFocus();
    ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));
    key(Qt::Key_Escape);
    EXPECT_EQ(stack->depth(), 2) << "the page stays";
    EXPECT_FALSE(field->hasFocus());
    key(Qt::Key_Escape);
    EXPECT_EQ(stack->depth(), 1);

    // The mouse's back button is a back request: it pops, then closes; the shell never sees it.
    stack->push(new QWidget);
    settle();
    QTest::mousePress(stack->top(), Qt::BackButton);
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_TRUE(state->screens.giftsOpen);
    QTest::mousePress(stack->top(), Qt::BackButton);
    EXPECT_FALSE(state->screens.giftsOpen);
}

TEST_F(GiftsScreenTest, TheRootLayerGoesOnANotificationTapAndComesBackOnTheLastHome) {
    state->closeGifts();
    LayerStack layers(*state, views::Host::root, &host);
    layers.setGeometry(host.rect());
    layers.show();
    facade.reply("getGiftsHome", home({collection(u"a"_s, GiftCollectionStatus::OnSale)}, 1500));
    state->openGifts();
    layers.refresh();  // as the root view does on every change of its slice
    settle();
    QPointer<QWidget> screen = layers.layer("GiftsScreen");
    ASSERT_NE(screen, nullptr);
    auto *page = auctionOf(screen);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([page] { return page->home().has_value(); }));
    EXPECT_EQ(page->home()->balance, 1500);

    state->notifications.pendingNotification = u"route:elsewhere"_s;
    state->flushPendingNotification();
    EXPECT_FALSE(state->screens.giftsOpen);
    layers.refresh();
    ASSERT_TRUE(waitUntil([&] { return !screen; })) << "closing drops the screen with its pages";

    // A second opening starts on a new auction page that shows the last home at once.
    facade.hold("getGiftsHome");
    const int loads = facade.callCount("getGiftsHome");
    state->openGifts();
    layers.refresh();
    settle();
    screen = layers.layer("GiftsScreen");
    ASSERT_NE(screen, nullptr);
    page = auctionOf(screen);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->home().has_value());
    EXPECT_EQ(page->home()->balance, 1500);
    EXPECT_FALSE(page->spinnerShown());
    EXPECT_EQ(facade.callCount("getGiftsHome"), loads + 1) << "and loads again";
    facade.release("getGiftsHome");
    settle();
}

}  // namespace gifts_screen_test
