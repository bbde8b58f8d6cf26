/*
 * Drives the link confirmation card through a real window. confirmOpenLink puts an entry on the
 * window's RootOverlay, simulated clicks press its buttons, and a recording launcher shows which
 * address came out. Each test, and each row of the address table, builds its own CardFixture, so
 * entries and recorded addresses do not carry over from one to the next.
 */
#include "features/chat/richtext/link_confirm.h"

#include "platform/url_launcher/recording_url_launcher.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

namespace link_confirm_test {

namespace {

struct CardFixture {
    CardFixture() {
        window.resize(480, 640);
        place = new QWidget(&window);
        window.show();
    }
    // Gives the topmost overlay entry, or null when there is none, which is how the tests see that
    // a card has closed. press() looks for its button inside this entry, so a card must be open
    // before it is called.
    QWidget *card() {
        const auto entries = RootOverlay::of(&window).entries();
        return entries.isEmpty() ? nullptr : entries.last();
    }
    void press(const char *button) { QTest::mouseClick(card()->findChild<QWidget *>(button), Qt::LeftButton); }

    // confirmOpenLink is never handed this object, yet the tests read the opened addresses from
    // it, so it must exist before a button is pressed. Being declared first, it also outlives the
    // window.
    platform::RecordingUrlLauncher launcher;
    QWidget window;
    QWidget *place = nullptr;
};

TEST(LinkConfirm, OpenHandsOnlyCheckedAddressesToTheLauncher) {
    const struct {
        const char *address;
        bool opens;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {"tel:+79990001122", true},
        {"mailto:a@b.c", true},
        {"ftp://example.com", false},
        {"tg://resolve?domain=x", false},
        {"javascript:alert(1)", false},
        {"https://", false},
    };
    for (const auto &c : cases) {
        CardFixture f;
        confirmOpenLink(f.place, c.address);
        ASSERT_NE(f.card(), nullptr);
        // The entry covers the whole window, not just the visible box, so a click near a corner
        // still lands on it.
        EXPECT_EQ(f.card()->geometry(), f.window.rect());
        f.press("linkOpen");
        EXPECT_EQ(f.card(), nullptr) << c.address;  // closed whatever the check said
        EXPECT_EQ(f.launcher.opened.size(), c.opens ? 1 : 0) << c.address;
        if (c.opens) {
            EXPECT_EQ(f.launcher.opened[0], QUrl(c.address));
        }
    }
}

TEST(LinkConfirm, BarrierAndCancelOpenNothing) {
    CardFixture f;
    confirmOpenLink(f.place, "https://example.com");
    QTest::mouseClick(f.card(), Qt::LeftButton, {}, QPoint(5, 5));  // the barrier outside the card
    EXPECT_EQ(f.card(), nullptr);
    confirmOpenLink(f.place, "https://example.com");
    QWidget *first = f.card();
    confirmOpenLink(f.place, "https://example.org");
    EXPECT_NE(f.card(), first);  // each call inserts its own entry, on top
    f.press("linkCancel");
    EXPECT_EQ(f.card(), first);
    f.press("linkCancel");
    EXPECT_EQ(f.card(), nullptr);
    RootOverlay::of(&f.window).remove(first);  // removing again does nothing
    EXPECT_TRUE(f.launcher.opened.isEmpty());
}

TEST(LinkConfirm, LongAddressIsCutAtFourLinesButOpenedWhole) {
    CardFixture f;
    const QString address = "https://example.com/" + QString(3000, QLatin1Char('x'));
    confirmOpenLink(f.place, address);
    QWidget *box = f.card()->findChild<QWidget *>("linkAddress");
    ASSERT_NE(box, nullptr);
    // The limits come from the measured height of a size 13 font, so they follow the platform's
    // metrics and not a fixed pixel count.
    const double line = QFontMetricsF(ts(Qt::black, {.size = 13}).font()).height();
    EXPECT_GT(box->height(), 4 * line);
    EXPECT_LT(box->height(), 5 * line + 20);  // four lines and the frame's padding
    EXPECT_LE(f.card()->findChild<QWidget *>("linkOpen")->geometry().bottom(), f.window.height());
    f.press("linkOpen");
    ASSERT_EQ(f.launcher.opened.size(), 1);
    EXPECT_EQ(f.launcher.opened[0].toString(), address);
}

}  // namespace

}  // namespace link_confirm_test
