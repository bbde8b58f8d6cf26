// The sticker panel's GIF tabs offscreen in both themes: the empty area while the first page
// loads and the notice after it, a star that toggles without sending, paging near the end, and
// the favourites filter.

#include "fakes/fake_https_server.h"
#include "features/panels/gif_grid.h"
#include "features/panels/sticker_panel.h"
#include "services/klipy_service.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/virtual_list.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace gif_grid_test {

using namespace Qt::StringLiterals;
using stickerpanel::GifGrid;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Ids run g0, g1 and so on, so a test can name a tile by its place: the first one is g0.
QList<GifData> results(int count) {
    QList<GifData> out;
    for (int n = 0; n < count; ++n)
        out.append(GifData{.id = u"g%1"_s.arg(n), .url = u"https://gifs.example/%1.gif"_s.arg(n), .title = u"cat"_s});
    return out;
}

// A query is trimmed before it is matched, so three spaces act like no query and return the whole
// list, while " HAPPY " still finds "Happy Cat". The ids are compared as lists, so the order of
// the favourites must be kept as well.
TEST(FavoriteGifFilter, MatchesTitleAndLabelInAnyCaseAndTheGlyphAsTyped) {
    // The fourth entry has no title, label or glyph: a blank query must still return it, and the
    // other queries must pass over it.
    const QList<GifData> all = {GifData{.id = "1", .title = "Happy Cat"}, GifData{.id = "2", .label = "ПРАЗДНИК"},
                                GifData{.id = "3", .e = "🎉"}, GifData{.id = "4"}};
    struct Case {
        QString query;
        QStringList ids;
    };
    const Case cases[] = {
        {u""_s, {"1", "2", "3", "4"}},
        {u"   "_s, {"1", "2", "3", "4"}},
        {u"cat"_s, {"1"}},
        {u" HAPPY "_s, {"1"}},
        {u"праздник"_s, {"2"}},
        {u"🎉"_s, {"3"}},
        {u"dog"_s, {}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const GifData &g : stickerpanel::filterFavoriteGifs(all, c.query)) ids << g.id;
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
}

TEST(GifTileRule, AdmitsPublicHostsAndTheServicesOwnOrigin) {
    // In a development build the local backend's web half on loopback is the service's own
    // origin; a release build does not take the service's address from the environment.
#ifndef NDEBUG
    constexpr bool devOriginTaken = true;
#else
    constexpr bool devOriginTaken = false;
#endif
    // The variable belongs to the whole process, so it is unset again below, before other tests
    // run.
    qputenv("HADREL_DEV_HTTPS_BASE", "https://127.0.0.1:8443");
    // Scheme, host and port must all agree with the configured origin: 9443 differs in the port,
    // an address without a port means 443, and http differs in the scheme. User info in front of
    // the host is refused even where the rest agrees.
    const std::pair<const char *, bool> cases[] = {
        {"https://gifs.example.net/a.gif", true},
        {"https://127.0.0.1:8443/media/demo_gif_1_sm.webp", devOriginTaken},
        {"https://127.0.0.1:9443/media/a.gif", false},
        {"https://127.0.0.1/a.gif", false},
        {"http://127.0.0.1:8443/a.gif", false},
        {"https://user@127.0.0.1:8443/a.gif", false},
        {"https://192.168.1.1/a.gif", false},
    };
    for (const auto &[url, allowed] : cases) EXPECT_EQ(stickerpanel::gifTileMayRequest(url), allowed) << url;
    qunsetenv("HADREL_DEV_HTTPS_BASE");
    // The address that a debug build admitted a moment ago is refused once the variable is gone,
    // so the rule may not keep an origin it read earlier.
    EXPECT_FALSE(stickerpanel::gifTileMayRequest(u"https://127.0.0.1:8443/a.gif"_s));
}

// The parameter picks the theme: true is dark, false is light.
class GifTabTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(&host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        // The page is empty and has no successor, so a finished load leaves the tab with nothing
        // to show.
        server.route("/gifs/trending", {.body = R"({"data":{"data":[],"has_next":false}})"});
        KlipyEnv env;
        env.base = server.base();
        env.rootCertificates = server.rootCertificates();
        // Points the GIF requests at the fake server, whose certificate is accepted through the
        // root passed along with the address.
        state->gifService().setEnv(env);
        Chat group;
        group.id = u"g1"_s;
        group.name = u"Group"_s;
        group.kind = u"group"_s;
        group.group = true;
        state->chats = {group};
        state->_bumpChats();
        state->openChatWith(u"g1"_s);
        state->composer.stickerPanelOpen = true;
        state->composer.stickerTab = u"gifs"_s;
        host.resize(600, 600);
        host.show();
    }
    // The panel holds a reference to the state, so it goes first. The state is disposed of while
    // the fake server, a member of the fixture, still exists.
    void TearDown() override {
        delete panel;
        state->dispose();
    }
    // Tests fill the state before calling this, since the panel is built from it. The fixed width
    // also decides where the tiles lie.
    void open() {
        panel = new StickerPanel(*state, {}, &host);
        panel->setGeometry(100, 100, 374, 432);
        panel->show();
        pump();
    }
    // Replaced views wait hidden for their deferred deletion.
    bool shows(const QString &name) {
        const QList<QWidget *> found = panel->findChildren<QWidget *>(name);
        return std::any_of(found.begin(), found.end(), [](QWidget *w) { return w->isVisible(); });
    }

    QWidget host;
    fakes::FakeHttpsServer server;
    AppState *state = nullptr;
    StickerPanel *panel = nullptr;
};

TEST_P(GifTabTest, EmptyWhileTheFirstPageLoadsThenTheNotice) {
    // The server keeps its answer back, so the loading view can be observed without racing the
    // reply.
    server.setHolding(true);
    open();
    state->loadTrendingGifs();
    pump();
    EXPECT_TRUE(shows(u"GifLoading"_s));
    EXPECT_FALSE(shows(u"NoKey"_s));
    // Holding ends before the release, so a request that arrives afterwards is answered too.
    server.setHolding(false);
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !state->chatList.gifsLoading; }));
    pump();
    EXPECT_TRUE(shows(u"NoKey"_s)) << "a page without GIFs shows the notice";
}

TEST_P(GifTabTest, TheStarTogglesWithoutSending) {
    state->gifs = results(6);
    open();
    auto *grid = panel->findChild<GifGrid *>();
    ASSERT_TRUE(grid);
    QWidget *viewport = grid->list().viewport();
    // Two columns share the width left after 8 px at each side and a 6 px gap. With a viewport 374
    // px wide a tile is (374 - 22) / 2 = 176 px, and the click lands at x = 8 + 176 - 20 = 164, on
    // the star near the first tile's top right corner.
    const double tile = (viewport->width() - 16 - 6) / 2.0;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(int(8 + tile - 20), 20));
    pump();
    EXPECT_TRUE(state->isFavoriteGif(u"g0"_s));
    EXPECT_TRUE(state->composer.stickerPanelOpen) << "nothing was sent";
    EXPECT_TRUE(state->msgs.value(u"g1"_s).isEmpty());
    // The same point again: the star must still be there after the first toggle, and now clears
    // the favourite.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(int(8 + tile - 20), 20));
    pump();
    EXPECT_FALSE(state->isFavoriteGif(u"g0"_s));
}

TEST_P(GifTabTest, PagesWithin240PixelsOfTheEnd) {
    // Enough tiles for a scroll range above 600 px, so that both positions below lie well inside
    // the list.
    state->gifs = results(48);
    state->chatList.gifsHasMore = true;
    state->chatList.gifPage = 2;
    open();
    auto *grid = panel->findChild<GifGrid *>();
    ASSERT_TRUE(grid);
    VirtualList &list = grid->list();
    ASSERT_GT(list.maxScroll(), 600);
    // 300 px from the end is outside the 240 px limit, so nothing loads; 200 px is inside it and
    // starts the next page.
    list.scrollTo(list.maxScroll() - 300);
    pump();
    EXPECT_FALSE(state->chatList.gifsLoading);
    list.scrollTo(list.maxScroll() - 200);
    pump();
    EXPECT_TRUE(state->chatList.gifsLoading);
    // The page number moves from 2 to 3 when the request starts, before its answer is awaited; the
    // request seen by the server must carry the same number.
    EXPECT_EQ(state->chatList.gifPage, 3);
    ASSERT_TRUE(waitUntil([&] { return server.countOf("/gifs/trending") == 1; }));
    EXPECT_TRUE(server.requests().first().target.contains("page=3"));
}

INSTANTIATE_TEST_SUITE_P(Themes, GifTabTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace

}  // namespace gif_grid_test
