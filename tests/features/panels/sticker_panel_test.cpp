// The composer's sticker panel offscreen in both themes: tab switches and the GIF search's
// debounce, Escape (a context menu first; embedded panels never), GIF paging, closing with a
// search pending, the emoji tab's jumps, scroll-spy, blocks and search, the stickers tab's
// sections, and a press outside the panel and the composer.

#include "app/desktop_keys.h"
#include "app/desktop_shortcuts.h"
#include "features/panels/sticker_panel.h"
#include "fakes/fake_https_server.h"
#include "features/panels/sticker_panel_tabs.h"
#include "services/emoji_keywords.h"
#include "services/klipy_service.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "features/panels/sticker_panel_metrics.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

namespace sticker_panel_test {

using namespace Qt::StringLiterals;
using namespace stickerpanel;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

CustomSticker svg(const QString &id, const QString &pack) {
    return CustomSticker{
        .id = id, .format = u"svg"_s, .data = u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s, .pack = pack};
}

class StickerPanelTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(&host);
        gifServer.route("/gifs/search", {.body = R"({"data":{"data":[],"has_next":false}})"});
        gifServer.route("/gifs/trending", {.body = R"({"data":{"data":[],"has_next":false}})"});
        KlipyEnv gifEnv;
        gifEnv.base = gifServer.base();
        gifEnv.rootCertificates = gifServer.rootCertificates();
        state->gifService().setEnv(gifEnv);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        Chat group;
        group.id = u"g1"_s;
        group.name = u"Group"_s;
        group.kind = u"group"_s;
        group.group = true;
        state->chats = {group};
        state->_bumpChats();
        state->openChatWith(u"g1"_s);
        // The preferences are the machine's: start from no recents.
        state->composer.recentStickers.clear();
        state->mediaSend.recentEmoji.clear();
        state->composer.stickerPanelOpen = true;
        composer = new QWidget(&host);
        composer->setGeometry(0, 560, 600, 40);
        outside = new QWidget(&host);
        outside->setGeometry(0, 0, 600, 100);
        host.resize(600, 600);
        host.show();
    }
    void TearDown() override {
        delete panel;
        state->dispose();
    }
    StickerPanel *open(StickerPanelArgs args = {}) {
        panel = new StickerPanel(*state, std::move(args), &host);
        panel->setGeometry(200, 120, 374, 432);
        panel->setTapGroup({composer});
        panel->show();
        pump();
        return panel;
    }
    void type(const QString &text) {
        panel->searchField()->editor()->setFocus();
        QTest::keyClicks(panel->searchField()->editor(), text);
    }
    void clickTab(int i) {
        QWidget *header = panel->findChild<QWidget *>(u"StickerPanelHeader"_s);
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(int(header->width() * (i + 0.5) / 4), 20));
    }
    // The middle of the search box, in the header.
    QPoint searchBox() {
        QWidget *header = panel->findChild<QWidget *>(u"StickerPanelHeader"_s);
        return QPoint(header->width() / 2, int(kTabHeight + kSearchOuterY + kSearchHeight / 2));
    }
    // The GIF requests the proxy saw, named by the operation that asks for them, sorted: requests
    // in flight together arrive in any order. Waits for `atLeast` of them first (a busy machine
    // takes its time over the connections), then a little for any more.
    QStringList gifCalls(qsizetype atLeast = 0) {
        EXPECT_TRUE(waitUntil([&] { return gifServer.requests().size() >= atLeast; }));
        pump(std::chrono::milliseconds(100));
        QStringList out;
        for (const fakes::FakeHttpsServer::Request &request : gifServer.requests()) {
            const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
            if (query.queryItemValue(u"page"_s) != u"1"_s) out << u"loadMoreGifs"_s;
            else if (request.path == "/gifs/trending") out << u"loadTrendingGifs"_s;
            else out << u"searchGifs:"_s + query.queryItemValue(u"q"_s);
        }
        out.sort();
        return out;
    }
    // The widget a key press reaches first: the focus widget of the window, else the window.
    QWidget *keyTarget() {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->window() == &host ? focus : &host;
    }
    bool escape() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        press.setAccepted(false);
        DesktopKeys::of(&host).noteKeyEvent();
        QApplication::sendEvent(keyTarget(), &press);
        return state->composer.stickerPanelOpen == false;
    }

    QWidget host;
    fakes::FakeHttpsServer gifServer;
    AppState *state = nullptr;
    QWidget *composer = nullptr;
    QWidget *outside = nullptr;
    QPointer<StickerPanel> panel;
};

}  // namespace

TEST_P(StickerPanelTest, TabsAndTheGifSearchDebounce) {
    open();
    EXPECT_EQ(panel->contentTab(), u"emoji"_s);
    type(u"cat"_s);
    EXPECT_EQ(panel->searchText(), u"cat"_s);
    EXPECT_FALSE(panel->gifTimerPending());  // no request off the GIF tab
    clickTab(2);
    EXPECT_EQ(state->composer.stickerTab, u"gifs"_s);
    EXPECT_EQ(panel->contentTab(), u"gifs"_s);
    // Trending starts with the tab; the typed text is searched at once.
    EXPECT_EQ(gifCalls(2), QStringList({u"loadTrendingGifs"_s, u"searchGifs:cat"_s}));
    // Each request the state starts takes a new token: an unchanged one is no request, with no
    // wait that a busy machine could stretch past the debounce.
    const quint64 started = state->chatList._gifToken;
    clickTab(2);  // the same tab again does nothing
    EXPECT_EQ(state->chatList._gifToken, started);
    type(u"s"_s);
    EXPECT_TRUE(panel->gifTimerPending());
    EXPECT_EQ(state->chatList._gifToken, started) << "nothing is asked while the debounce runs";
    panel->fireGifTimerForTests();
    EXPECT_EQ(gifCalls(3).last(), u"searchGifs:cats"_s);
    // Back to the stickers tab: the search text stays and filters there.
    clickTab(1);
    EXPECT_EQ(panel->contentTab(), u"stickers"_s);
    EXPECT_EQ(panel->searchText(), u"cats"_s);
}

TEST_P(StickerPanelTest, ClosingWithASearchPendingSendsNothing) {
    state->composer.stickerTab = u"gifs"_s;
    open();
    type(u"dog"_s);
    ASSERT_TRUE(panel->gifTimerPending());
    const qsizetype before = gifCalls().size();
    delete panel;
    pump(std::chrono::milliseconds(400));
    EXPECT_EQ(gifCalls().size(), before);
}

TEST_P(StickerPanelTest, GifPagingWaitsForTheRunningRequest) {
    state->composer.stickerTab = u"gifs"_s;
    open();
    state->chatList.gifsLoading = true;
    state->chatList.gifsHasMore = true;
    panel->_onGifScroll(800, 1000);
    EXPECT_TRUE(gifCalls().filter(u"loadMoreGifs"_s).isEmpty());
    state->chatList.gifsLoading = false;
    state->chatList.gifsHasMore = true;
    state->chatList.gifPage = 1;
    panel->_onGifScroll(500, 1000);  // more than 240 px from the end
    EXPECT_TRUE(gifCalls().filter(u"loadMoreGifs"_s).isEmpty());
    panel->_onGifScroll(760, 1000);
    EXPECT_EQ(gifCalls().filter(u"loadMoreGifs"_s).size(), 1);
    state->composer.stickerTab = u"favorites"_s;  // the favourites never page
    state->chatList.gifsLoading = false;
    panel->_onGifScroll(1000, 1000);
    EXPECT_EQ(gifCalls().filter(u"loadMoreGifs"_s).size(), 1);
}

TEST_P(StickerPanelTest, EscapeClosesThePanelOnlyAfterTheContextMenu) {
    open();
    state->composer.ctxMenu = CtxMenu{};
    EXPECT_FALSE(escape());
    EXPECT_TRUE(state->composer.stickerPanelOpen);
    EXPECT_TRUE(state->composer.ctxMenu);
    state->composer.ctxMenu.reset();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    DesktopKeys::of(&host).noteKeyEvent();
    QApplication::sendEvent(keyTarget(), &press);
    EXPECT_FALSE(state->composer.stickerPanelOpen);
    // The shell's own Escape sees the key as handled.
    ASSERT_TRUE(DesktopKeys::of(&host).consumedEscape);
    EXPECT_EQ(*DesktopKeys::of(&host).consumedEscape, DesktopKeys::of(&host).stamp(press));
}

TEST_P(StickerPanelTest, InTheShellOneEscapeClosesThePanelAndNothingElse) {
    // The shell's shortcut layer is made before the panel, as in the window; the in-chat search
    // is what its Escape chain would close next.
    auto *shortcuts = new DesktopShortcuts(*state, nullptr, &host);
    shortcuts->setGeometry(0, 0, 1, 1);
    shortcuts->show();
    open();
    state->openChatSearch();
    EXPECT_TRUE(escape());
    EXPECT_TRUE(state->search.inChatSearchOpen) << "the press that closed the panel closed nothing else";
    escape();
    EXPECT_FALSE(state->search.inChatSearchOpen);
    delete shortcuts;
}

TEST_P(StickerPanelTest, EmbeddedIgnoresEscapeAndOutsidePresses) {
    int picked = 0;
    open({.embedded = true, .onPicked = [&] { ++picked; }});
    EXPECT_FALSE(escape());
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_TRUE(state->composer.stickerPanelOpen);
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    emoji->pick(u"😀"_s);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(state->openChat.draftText, u"😀"_s);
    EXPECT_TRUE(state->composer.stickerPanelOpen);  // an emoji keeps the panel open
}

TEST_P(StickerPanelTest, APressOutsideThePanelAndTheComposerClosesIt) {
    open();
    QTest::mouseClick(composer, Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QWidget *>(u"StickerPanelHeader"_s), Qt::LeftButton, {}, searchBox());
    EXPECT_TRUE(state->composer.stickerPanelOpen);
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_FALSE(state->composer.stickerPanelOpen);
}

TEST_P(StickerPanelTest, APressIntoTheSearchBoxTakesTheKeys) {
    composer->setFocusPolicy(Qt::StrongFocus);
    open();
    composer->setFocus();
    auto *header = panel->findChild<QWidget *>(u"StickerPanelHeader"_s);
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton, {}, searchBox());
    ASSERT_TRUE(QApplication::focusWidget());
    ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), u"fire"_s);
    EXPECT_EQ(panel->searchText(), u"fire"_s);
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(emoji->results().contains(u"🔥"_s));
}

TEST_P(StickerPanelTest, TheKeptPicturesFollowTheTabAndTheField) {
    open();
    auto *header = panel->findChild<QWidget *>(u"StickerPanelHeader"_s);
    ASSERT_TRUE(header);
    // The labels, above the underline, and the search row below the tabs.
    const auto labels = [&] { return header->grab().toImage().copy(0, 0, header->width(), int(kTabHeight) - 4); };
    const auto search = [&] {
        return header->grab().toImage().copy(0, int(kTabHeight), header->width(), header->height() - int(kTabHeight));
    };
    const QImage emojiTabs = labels(), emojiSearch = search();
    clickTab(1);
    EXPECT_NE(labels(), emojiTabs) << "the selected label is another";
    EXPECT_NE(search(), emojiSearch) << "the placeholder names the tab";
    clickTab(0);
    EXPECT_EQ(labels(), emojiTabs);
    EXPECT_EQ(search(), emojiSearch);
    type(u"x"_s);
    EXPECT_NE(search(), emojiSearch) << "no placeholder over typed text";
}

TEST_P(StickerPanelTest, APanelPutAwayOpensAgainAsANewOne) {
    state->settings.reduceMotion = false;
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    const auto reopen = [&] {
        state->composer.stickerPanelOpen = false;
        state->notify();
        panel->putAway();
        state->composer.stickerPanelOpen = true;
        state->notify();
        panel->show();
        pump();
    };
    // A search typed: the next opening starts with an empty field, browsing.
    type(u"cat"_s);
    ASSERT_FALSE(emoji->results().isEmpty());
    reopen();
    EXPECT_EQ(panel->content(), emoji) << "the emoji tab is kept";
    EXPECT_EQ(panel->searchText(), QString());
    EXPECT_EQ(panel->searchField()->text(), QString());
    EXPECT_TRUE(emoji->results().isEmpty());
    // A jump under way: the next opening is at the top, the first category lit, and the old
    // jump's end moves nothing.
    emoji->onCategoryTap(4);
    ASSERT_TRUE(emoji->list().jumpRunning());
    reopen();
    EXPECT_EQ(emoji->activeCategory(), 0);
    EXPECT_FALSE(emoji->jumping());
    EXPECT_EQ(emoji->list().scrollPosition(), 0);
    pump(std::chrono::milliseconds(400));
    EXPECT_EQ(emoji->list().scrollPosition(), 0);
    EXPECT_EQ(emoji->activeCategory(), 0);
    // Put away, it watches no press; a recent emoji picked meanwhile shows at the next opening.
    panel->putAway();
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_TRUE(state->composer.stickerPanelOpen);
    state->pickEmoji(u"🔥"_s);
    panel->show();
    EXPECT_EQ(emoji->_buildBlocks().first().glyphs, QStringList({u"🔥"_s}));
    // Shown again, it watches presses again.
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_FALSE(state->composer.stickerPanelOpen);
}

// On screen (the window's own pixels, not a grab): shown again, the panel and every child are
// painted, and a child hidden afterwards clears its box as it would in a panel never put away.
TEST_P(StickerPanelTest, APanelShownAgainPaintsItsChildrenOnScreen) {
    open();
    const auto onScreen = [&] {
        pump();
        return host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    QWidget *view = panel->content();
    ASSERT_TRUE(view);
    // Clear of the rounded corners below.
    const int in = int(kRadius);
    const QRect box = QRect(view->mapTo(&host, QPoint(0, 0)), view->size()).adjusted(in, in, -in, -in);
    const QImage first = onScreen().copy(box);
    // One colour all over: the panel's fill with nothing on it.
    const auto plain = [&](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0)) return false;
        return true;
    };
    ASSERT_FALSE(plain(first)) << "the emoji tab shows its glyphs";
    for (int round = 0; round < 2; ++round) {
        panel->putAway();
        EXPECT_NE(onScreen().copy(box), first) << "put away, the panel is gone";
        panel->show();
        EXPECT_EQ(onScreen().copy(box), first) << round;
    }
    view->hide();
    EXPECT_TRUE(plain(onScreen().copy(box))) << "the hidden tab's glyphs are gone";
}

TEST_P(StickerPanelTest, PuttingAwayWithAGifSearchPendingSendsNothing) {
    state->composer.stickerTab = u"gifs"_s;
    open();
    type(u"dog"_s);
    ASSERT_TRUE(panel->gifTimerPending());
    const qsizetype before = gifCalls().size();
    panel->putAway();
    pump(std::chrono::milliseconds(400));
    EXPECT_EQ(gifCalls().size(), before);
    panel->show();
    EXPECT_EQ(panel->contentTab(), u"gifs"_s);
    EXPECT_EQ(panel->searchText(), QString());
}

TEST_P(StickerPanelTest, EmojiJumpsEndOnTheLastTapAndTheSpyWaits) {
    state->settings.reduceMotion = false;
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    emoji->onCategoryTap(2);
    emoji->onCategoryTap(5);
    EXPECT_EQ(emoji->activeCategory(), 5);
    EXPECT_TRUE(emoji->jumping());
    emoji->_onScroll();  // rows move under the jump: the highlight stays
    EXPECT_EQ(emoji->activeCategory(), 5);
    ASSERT_TRUE(waitUntil([&] { return !emoji->jumping(); }));
    EXPECT_EQ(emoji->activeCategory(), 5);
    // Scrolled by hand, the spy follows the first block in view.
    emoji->list().scrollTo(0);
    EXPECT_EQ(emoji->activeCategory(), 0);
}

TEST_P(StickerPanelTest, ATapOnTheCategoryBarJumpsToItsBlock) {
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    ASSERT_EQ(emoji->_buildBlocks().size(), 8);  // no recent emoji: the eight categories
    const double slot = (emoji->width() - 2 * kEmojiSidePad) / 8;
    const auto tapSlot = [&](int i) {
        QTest::mouseClick(emoji, Qt::LeftButton, {}, QPoint(int(kEmojiSidePad + (i + 0.5) * slot), 20));
    };
    tapSlot(5);
    EXPECT_EQ(emoji->activeCategory(), 5);
    // Searching, the bar is gone: a tap where it was moves nothing.
    emoji->setQuery(u"face"_s);
    tapSlot(2);
    EXPECT_EQ(emoji->activeCategory(), 5);
}

TEST_P(StickerPanelTest, EmojiBlocksFollowTheRecentListAndTheLanguage) {
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    // No recent emoji: eight blocks, the first category first.
    EXPECT_EQ(emoji->_buildBlocks().size(), 8);
    EXPECT_EQ(emoji->_buildBlocks().first().glyphs.first(), u"😀"_s);
    const int builds = emoji->blockBuilds();
    emoji->_buildBlocks();
    EXPECT_EQ(emoji->blockBuilds(), builds);
    state->pickEmoji(u"🔥"_s);
    ASSERT_EQ(emoji->_buildBlocks().size(), 9);
    EXPECT_EQ(emoji->_buildBlocks().first().glyphs, QStringList({u"🔥"_s}));
    const int afterPick = emoji->blockBuilds();
    state->language.localeVersion++;
    state->notify();
    EXPECT_GT(emoji->blockBuilds(), afterPick);
}

// A pick adds the recent block above the categories, or a row to it: the glyph under the pointer
// stays there, so that the next click lands where the user aims.
TEST_P(StickerPanelTest, APickKeepsTheGridUnderThePointer) {
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    VirtualList &list = emoji->list();
    pump();
    const QRectF firstGrid = list.rowRect(1);
    ASSERT_FALSE(firstGrid.isEmpty());
    const QPointF pointer(firstGrid.left() + firstGrid.width() * 0.3, firstGrid.center().y());
    const VirtualList::Hit before = list.hitTest(pointer);
    ASSERT_GT(before.element, 0);
    // The first pick brings the recent block in; the ninth starts its second row.
    const QStringList picks = {u"😀"_s, u"😃"_s, u"😄"_s, u"😁"_s, u"😆"_s, u"😅"_s, u"🤣"_s, u"😂"_s, u"🙂"_s};
    for (qsizetype i = 0; i < picks.size(); ++i) {
        emoji->pick(picks[i]);
        pump();
        const VirtualList::Hit after = list.hitTest(pointer);
        EXPECT_EQ(after.key, before.key) << "after pick " << i + 1;
        EXPECT_EQ(after.element, before.element) << "after pick " << i + 1;
    }
    EXPECT_EQ(emoji->_buildBlocks().first().glyphs.size(), picks.size());
}

TEST_P(StickerPanelTest, EmojiSearch) {
    // A load an earlier panel started ends first, so it cannot replace the index below.
    QCoro::Task<> load = EmojiKeywords::ensureLoaded();
    ASSERT_TRUE(waitUntil([] { return EmojiKeywords::isLoaded(); }));
    EmojiKeywords::resetForTests(QHash<QString, QString>{{u"❤"_s, u"zzlove"_s}});
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    const struct {
        const char *query;
        const char *first;
        bool none;
    } cases[] = {
        {"grinning face", "😀", false}, {"GRINNING FACE", "😀", false}, {"ZZLOVE", "❤️", false}, {"zzqx", "", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        emoji->setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(emoji->results().isEmpty(), c.none);
        if (!c.none && !emoji->results().isEmpty()) {
            EXPECT_EQ(emoji->results().first(), QString::fromUtf8(c.first));
        }
        EXPECT_EQ(emoji->findChild<QWidget *>(u"NoResults"_s)->isVisible(), c.none);
    }
    EmojiKeywords::resetForTests();
}

TEST_P(StickerPanelTest, EmojiCellsShowTheirGlyphBitmapsInPlace) {
    // The grid draws each glyph from a cut of its bitmap (blended onto the panel's fill already,
    // but for the cell under the pointer, whose highlight lies between): the pixels must be the
    // ones the whole bitmap leaves on the fill, centred in its cell, in every cell of the rows in
    // view.
    open();
    auto *emoji = qobject_cast<EmojiTab *>(panel->content());
    ASSERT_TRUE(emoji);
    panel->_onSearchChanged(u"face"_s);
    pump();
    ASSERT_GT(emoji->results().size(), 3 * kEmojiColumns);
    VirtualList &list = emoji->list();
    QWidget *view = list.viewport();
    const auto [first, last] = list.visibleRows();
    ASSERT_GE(last, first + 2);
    // The pointer over the second cell of the second row.
    const double side = list.rowRect(first).height();
    const int hoveredRow = first + 1, hoveredCell = 1;
    QTest::mouseMove(view, QPoint(1, 1));  // a move even where an earlier test left the pointer
    QTest::mouseMove(
        view, QPoint(int(kEmojiSidePad + (hoveredCell + 0.5) * side), int(list.rowRect(hoveredRow).top() + side / 2)));
    pump();
    const ThemeTokens &t = *state->tokens();
    QImage shown(view->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(t.panelStrong);
    view->render(&shown, {}, {}, QWidget::DrawChildren);
    QImage expected(view->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(t.panelStrong);
    {
        QPainter p(&expected);
        for (int row = first; row <= last; ++row) {
            // Each row starts from the list's painter state.
            p.save();
            const QRectF box = list.rowRect(row);
            const int px = int(std::round(side * kEmojiGlyphFraction));
            for (int i = 0; i < kEmojiColumns && row * kEmojiColumns + i < emoji->results().size(); ++i) {
                const QRectF cell(kEmojiSidePad + i * side, box.top(), side, side);
                if (row == hoveredRow && i == hoveredCell) {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(t.hover);
                    p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), kCellRadius, kCellRadius);
                }
                const QPointF at(cell.center().x() - px / 2.0, cell.center().y() - px / 2.0);
                p.drawPixmap(at, emojiBitmap(emoji->results()[row * kEmojiColumns + i], px, 1.0, t.text));
            }
            p.restore();
        }
    }
    EXPECT_EQ(shown, expected);
}

TEST_P(StickerPanelTest, AFloatingPanelShowsWhatLiesBelowAtItsCorners) {
    // Painted on its own (a grab), the floating panel fills nothing outside its rounded glass;
    // the bare one fills its whole rectangle.
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded);
        delete panel;
        open({.embedded = embedded});
        QImage picture(panel->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        panel->render(&picture);
        const QRgb corner = picture.pixel(0, 0), inside = picture.pixel(4, panel->height() / 2);
        EXPECT_EQ(corner, embedded ? state->tokens()->panelStrong.rgba() : QRgb(0));
        EXPECT_EQ(inside, state->tokens()->panelStrong.rgba());
    }
}

TEST_P(StickerPanelTest, StickerSections) {
    state->composer.stickerTab = u"stickers"_s;
    const StickerPack builtin{.id = "tolvar", .name = "Hadrel Chat"};
    state->stickerState.stickerPacks = {builtin};
    state->stickerState.customStickers = {svg(u"tlv_a"_s, u"tolvar"_s)};
    open();
    auto *tab = qobject_cast<StickersTab *>(panel->content());
    ASSERT_TRUE(tab);
    // Only the built-in pack: no "Управление".
    EXPECT_EQ(tab->describe(), QStringList({u"header:create"_s, u"caption:HADREL CHAT"_s, u"grid:tlv_a"_s,
                                            u"caption:БЫСТРЫЕ СТИКЕРЫ"_s, u"quick:🍒|🍓|🍑|🍎|😺"_s, u"quick:😻|😹|🙀|😼|😸"_s,
                                            u"quick:🐱|🐰|🦊|🐻|🐼"_s, u"quick:🔥|💥|✨|💛|🥳"_s}));
    // An own pack, an empty pack, a sticker whose pack is gone and recents (one deleted).
    state->stickerState.stickerPacks = {builtin, StickerPack{.id = "pack_c", .name = "Котики"},
                                        StickerPack{.id = "pack_e", .name = "Пустой"}};
    state->stickerState.customStickers = {svg(u"tlv_a"_s, u"tolvar"_s), svg(u"st_1"_s, u"pack_c"_s),
                                          svg(u"st_2"_s, u"pack_gone"_s)};
    state->composer.recentStickers = {u"c:st_gone"_s, u"g:🔥"_s, u"c:st_1"_s};
    state->notify();
    EXPECT_EQ(tab->describe().mid(0, 8),
              QStringList({u"recent:g:🔥|c:st_1"_s, u"header:create|manage"_s, u"caption:HADREL CHAT"_s, u"grid:tlv_a"_s,
                           u"caption:КОТИКИ"_s, u"grid:st_1"_s, u"caption:БЕЗ НАБОРА"_s, u"grid:st_2"_s}));
    const struct {
        const char *query;
        QStringList rows;
    } searches[] = {
        {"КОТ", {u"header:create|manage"_s, u"caption:КОТИКИ"_s, u"grid:st_1"_s}},
        {"🔥", {u"header:create|manage"_s, u"caption:БЫСТРЫЕ СТИКЕРЫ"_s, u"quick:🔥"_s}},
        {"zzqx", {u"none"_s}},
    };
    for (const auto &s : searches) {
        SCOPED_TRACE(s.query);
        tab->setQuery(QString::fromUtf8(s.query));
        EXPECT_EQ(tab->describe(), s.rows);
    }
    // No sticker at all: the card that opens the creation dialog.
    tab->setQuery(QString());
    state->stickerState.customStickers.clear();
    state->notify();
    EXPECT_TRUE(tab->describe().contains(u"empty"_s));
    const int emptyRow = int(tab->describe().indexOf(u"empty"_s));
    tab->tapAt(emptyRow, 1);
    EXPECT_TRUE(state->stickerState.stickerCreateOpen);
    EXPECT_FALSE(state->composer.stickerPanelOpen);
}

// Another tab's lists are not followed: a change of the custom stickers while the emoji tab is
// shown rebuilds nothing, and the stickers tab, made when it is chosen, shows the change.
TEST_P(StickerPanelTest, OnlyTheShownTabsListsAreFollowed) {
    state->stickerState.stickerPacks = {StickerPack{.id = "tolvar", .name = "Hadrel Chat"}};
    open();
    const int builds = panel->builds();
    state->stickerState.customStickers = {svg(u"tlv_new"_s, u"tolvar"_s)};
    state->composer.recentStickers = {u"c:tlv_new"_s};
    state->notify();
    EXPECT_EQ(panel->builds(), builds);
    clickTab(1);
    auto *tab = qobject_cast<StickersTab *>(panel->content());
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->describe().contains(u"grid:tlv_new"_s));
    EXPECT_TRUE(tab->describe().contains(u"recent:c:tlv_new"_s));
    // Shown, its lists are followed again.
    const int shown = panel->builds();
    state->stickerState.customStickers.append(svg(u"tlv_more"_s, u"tolvar"_s));
    state->notify();
    EXPECT_GT(panel->builds(), shown);
    EXPECT_TRUE(tab->describe().contains(u"grid:tlv_new|tlv_more"_s));
}

TEST_P(StickerPanelTest, ATapOnAQuickStickerSendsItAndClosesThePanel) {
    state->composer.stickerTab = u"stickers"_s;
    open();
    auto *tab = qobject_cast<StickersTab *>(panel->content());
    ASSERT_TRUE(tab);
    const QStringList rows = tab->describe();
    const int quick =
        int(std::find_if(rows.begin(), rows.end(), [](const QString &r) { return r.startsWith(u"quick:🍒"_s); }) -
            rows.begin());
    ASSERT_LT(quick, rows.size());
    tab->tapAt(quick, 2);
    EXPECT_EQ(state->composer.recentStickers, QStringList({u"g:🍓"_s}));
    EXPECT_FALSE(state->composer.stickerPanelOpen);
    ASSERT_EQ(state->msgs[u"g1"_s].size(), 1);  // no facade: the message stays local
    ASSERT_TRUE(state->msgs[u"g1"_s][0].sticker);
    EXPECT_EQ(*state->msgs[u"g1"_s][0].sticker, u"🍓"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, StickerPanelTest, ::testing::Bool());

// A kept box picture is its fill's colour and a few pieces: painted over the ground it lies on,
// it must put down the pixels of drawing the box there, at each pixel ratio, with or without a
// field of another colour in it, and keep less than the whole box.
TEST(PanelPictures, APictureOnTheFillIsTheBoxDrawnThere) {
    const QColor ground(30, 30, 36), field(48, 48, 56), ink(200, 200, 210);
    const QSize box(300, 54);
    const auto label = [&](QPainter &p, const QRectF &r, const QString &text) {
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, text);
    };
    const struct {
        const char *name;
        std::function<void(QPainter &)> draw;
        bool flat;
    } cases[] = {
        {"labels",
         [&](QPainter &p) {
             label(p, QRectF(0, 0, 100, 30), u"Эмодзи"_s);
             label(p, QRectF(200, 0, 100, 30), u"GIF"_s);
         },
         false},
        {"field",
         [&](QPainter &p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(Qt::NoPen);
             p.setBrush(field);
             p.drawRoundedRect(QRectF(12, 10, 276, 34), 17, 17);
             label(p, QRectF(40, 10, 120, 34), u"Поиск"_s);
         },
         true},
        {"nothing", [](QPainter &) {}, false},
    };
    for (const qreal dpr : {1.0, 2.0}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " @" << dpr);
            const PanelPicture &kept = panelPicture({QString::fromLatin1(c.name), box, dpr, ground.rgba(), 7}, c.draw);
            const QPoint at(10, 6);
            QImage expected(QSize(320, 70) * dpr, QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(dpr);
            expected.fill(ground);
            // Under its flat rectangle the glass leaves the panel unfilled: the picture covers it.
            QImage shown = expected;
            const QRect flat = kept.flatRect(at);
            EXPECT_EQ(!flat.isEmpty(), c.flat);
            shown.fill(ground);
            {
                QPainter p(&shown);
                p.fillRect(flat, Qt::red);
                kept.paint(p, at);
            }
            {
                QPainter p(&expected);
                p.translate(at);
                c.draw(p);
            }
            EXPECT_EQ(shown, expected);
            qsizetype keptPixels = 0;
            for (const PanelPicture::Piece &piece : kept.pieces)
                keptPixels += piece.image.width() * piece.image.height();
            EXPECT_LT(keptPixels, box.width() * box.height() * dpr * dpr / 2);
        }
    }
}

}  // namespace sticker_panel_test
