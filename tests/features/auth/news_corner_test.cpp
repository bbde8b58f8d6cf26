// The news corner: date texts, menu placement, the article's size, the card menu's actions and
// the panel while loading.

#include "features/auth/news_corner.h"
#include "platform/clipboard/clipboard.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "support/ui_test.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace news_corner_test {

namespace {

using namespace newscorner;
using testing_support::pump;
using testing_support::waitUntil;

// Both formatters run over the same table, so each row fixes a pair: "2026-02-03" gives "3 фев"
// and "3 февраля 2026", with the leading zero dropped and the year only in the full form. Text
// that is not a date comes back unchanged from both, and an empty string stays empty.
TEST(NewsCorner, ShortAndFullDates) {
    struct Case {
        const char *date, *shortText, *fullText;
    };
    const Case cases[] = {
        {"2026-02-03", "3 фев", "3 февраля 2026"},
        {"2026-11-24", "24 ноя", "24 ноября 2026"},
        {"", "", ""},
        {"someday", "someday", "someday"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fmtDate(QString::fromUtf8(c.date)), QString::fromUtf8(c.shortText)) << c.date;
        EXPECT_EQ(fmtFull(QString::fromUtf8(c.date)), QString::fromUtf8(c.fullText)) << c.date;
    }
}

// Three rows make a 220 by 148 menu, and the table is worked out from that size. A pointer nearer
// than 220 to the right edge moves the menu left by its width (900 - 220 = 680), and one nearer
// than 148 to the bottom moves it up by its height (600 - 148 = 452). The two axes are decided
// separately.
TEST(NewsCorner, MenuOpensAwayFromTheEdgesAndKeepsFourPixelsClear) {
    const QSize screen(1000, 700);
    EXPECT_EQ(contextMenuSize(3), QSize(220, 148));
    struct Case {
        QPoint pointer, expected;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}},  // room to the right and below
        {{900, 100}, {680, 100}},  // less than 220 from the right edge: opens to the left
        {{100, 600}, {100, 452}},  // less than 148 from the bottom: opens above
        {{900, 650}, {680, 502}},  // both
        {{150, 60}, {150, 60}},   {{120, 100}, {120, 100}}, {{200, 140}, {200, 140}}, {{210, 690}, {210, 542}},
    };
    for (const Case &c : cases) EXPECT_EQ(contextMenuPosition(c.pointer, screen, 3), c.expected) << c.pointer.x();
    // The clamp: a pointer at the very corner of a small view keeps the menu 4 from every edge.
    EXPECT_EQ(contextMenuPosition({1, 1}, QSize(300, 200), 3), QPoint(4, 4));
    // Here the flip comes first and the clamp second: 299 - 220 = 79 and 199 - 148 = 51, but the
    // largest corner that leaves 4 clear is 300 - 220 - 4 = 76 and 200 - 148 - 4 = 48.
    EXPECT_EQ(contextMenuPosition({299, 199}, QSize(300, 200), 3), QPoint(76, 48));
    // Neither side has room, so the flip gives -120 and -48, and the clamp brings both back to 4.
    EXPECT_EQ(contextMenuPosition({100, 100}, QSize(230, 160), 3), QPoint(4, 4));
}

// The width is three quarters of the view before clamping: 960 gives 720, 1400 would give 1050 and
// is cut to 900, 600 would give 450 and is raised to 500. The panel is centred across, (960 - 720)
// / 2 = 120, and leaves 60 above and below, 800 - 120 = 680.
TEST(NewsCorner, ArticleWidthIsClampedToFiveHundredToNineHundred) {
    EXPECT_EQ(articleTargetRect({960, 800}).width(), 720);
    EXPECT_EQ(articleTargetRect({1400, 800}).width(), 900);
    EXPECT_EQ(articleTargetRect({600, 800}).width(), 500);
    EXPECT_EQ(articleTargetRect({960, 800}), QRectF(120, 60, 720, 680));
    const QRectF origin(10, 20, 100, 50), target(200, 100, 600, 400);
    EXPECT_EQ(articleRectAt(origin, target, 0), origin);
    EXPECT_EQ(articleRectAt(origin, target, 1), target);
    // Position and size are interpolated linearly, so halfway is the mean of each pair: x (10 +
    // 200) / 2 = 105, width (100 + 600) / 2 = 350.
    EXPECT_EQ(articleRectAt(origin, target, 0.5), QRectF(105, 60, 350, 225));
}

// A 1000 by 700 window with the panel near its right edge and two items, one of them undated.
// Cards open articles through the callback, which calls the real showArticle, so articles and
// menus both turn up as children of window and routes() can count them.
struct Window {
    QWidget window;
    NewsPanel *panel;
    Window() {
        window.resize(1000, 700);
        const QList<NewsItem> items{{.title = "First", .date = "2026-02-03", .body = "Body **one**"},
                                    {.title = "Second", .date = "", .body = "Body two"}};
        panel = new NewsPanel(
            items, false, {}, {},
            [](QWidget *context, const NewsItem &item, QRect rect) { showArticle(context, item, rect); }, &window);
        panel->setGeometry(600, 40, 360, 600);
        window.show();
        pump();
    }
    // The views carry no meta-object of their own, so routes are found by name.
    template <class T>
    QList<T *> routes() const {
        // Any T other than ArticleMorphRoute is looked up as a context menu, so call this with
        // those two types only. The static_cast below is unchecked and relies on the object name
        // matching the class.
        const QString name = std::is_same_v<T, ArticleMorphRoute> ? QStringLiteral("ArticleMorphRoute")
                                                                  : QStringLiteral("ContextMenuRoute");
        QList<T *> out;
        for (QWidget *w : window.findChildren<QWidget *>(name, Qt::FindDirectChildrenOnly))
            out.append(static_cast<T *>(w));
        return out;
    }
};

// Choosing the first row has to close the menu without taking the new article down with it, so the
// menu's disappearance is awaited before the article is counted.
TEST(NewsCorner, OpenFromTheMenuLeavesTheArticleOpenAndTheMenuClosed) {
    Window w;
    NewsCard *card = w.panel->cards().first();
    ContextMenuRoute *menu = card->showContextMenu(card->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(menu);
    EXPECT_EQ(w.routes<ContextMenuRoute>().size(), 1);
    QTest::mouseRelease(menu, Qt::LeftButton, {}, menu->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return w.routes<ContextMenuRoute>().isEmpty(); }));
    ASSERT_EQ(w.routes<ArticleMorphRoute>().size(), 1);
    ArticleMorphRoute *article = w.routes<ArticleMorphRoute>().first();
    // The panel rectangle is compared with its target only once the morph has reached 1; earlier
    // it would still lie between the card and the target.
    ASSERT_TRUE(waitUntil([&] { return article->t() >= 1.0; }));
    EXPECT_EQ(article->panelRect(), articleTargetRect(QSizeF(1000, 700)));
    EXPECT_TRUE(article->content()->isVisible());
    // Escape closes it.
    QTest::keyClick(article, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return w.routes<ArticleMorphRoute>().isEmpty(); }));
}

TEST(NewsCorner, MenuCopiesAndOpensTheSiteAndAnOutsideTapCloses) {
    Window w;
    platform::RecordingClipboard clipboard;
    platform::RecordingUrlLauncher launcher;
    NewsCard *card = w.panel->cards().first();
    ContextMenuRoute *menu = card->showContextMenu(card->mapToGlobal(QPoint(20, 20)));
    QTest::mouseRelease(menu, Qt::LeftButton, {}, menu->rowRect(2).center());
    EXPECT_EQ(clipboard.text(), NewsService::webSite());
    // Each menu must be gone before the next one opens, or the later emptiness checks could not
    // tell which menu they saw.
    ASSERT_TRUE(waitUntil([&] { return w.routes<ContextMenuRoute>().isEmpty(); }));
    menu = card->showContextMenu(card->mapToGlobal(QPoint(20, 20)));
    QTest::mouseRelease(menu, Qt::LeftButton, {}, menu->rowRect(1).center());
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first(), QUrl(NewsService::webSite()));
    ASSERT_TRUE(waitUntil([&] { return w.routes<ContextMenuRoute>().isEmpty(); }));
    menu = card->showContextMenu(card->mapToGlobal(QPoint(20, 20)));
    // The panel starts at x 600 and the menu is 220 wide, so a point at (5, 5) cannot hit a row
    // even when the menu opens to the left.
    QTest::mousePress(menu, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return w.routes<ContextMenuRoute>().isEmpty(); }));
    EXPECT_TRUE(w.routes<ArticleMorphRoute>().isEmpty());
}

TEST(NewsCorner, LoadingShowsTheSpinnerInPlaceOfRefreshAndCardsStayUsable) {
    Window w;
    EXPECT_TRUE(w.panel->refreshButton()->isVisible());
    EXPECT_FALSE(w.panel->spinner()->isVisible());
    const QList<NewsItem> items{{.title = "First", .date = "2026-02-03", .body = "Body"}};
    w.panel->setState(items, true);
    pump();
    EXPECT_FALSE(w.panel->refreshButton()->isVisible());
    EXPECT_TRUE(w.panel->spinner()->isVisible());
    ASSERT_EQ(w.panel->cards().size(), 1);
    // The card is fetched again after setState, because the list has gone from two items to one
    // and an earlier pointer may no longer be valid.
    NewsCard *card = w.panel->cards().first();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(w.routes<ArticleMorphRoute>().size(), 1);
    // An undated card shows no date.
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("CardDate")) == nullptr);
    const QList<NewsItem> undated{{.title = "Undated", .body = "Body"}};
    w.panel->setState(undated, false);
    EXPECT_EQ(w.panel->cards().first()->findChild<QWidget *>(QStringLiteral("CardDate")), nullptr);
}

}  // namespace

}  // namespace news_corner_test
