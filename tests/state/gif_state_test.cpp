// The window's GIF state over the proxy client and a loopback HTTPS server: overlapping searches
// and pages, joined first pages, failed and hung pages; and the favourite GIFs over the facade
// fakes: the optimistic toggle, a refused add and a failed toggle.

#include "fakes/fake_https_server.h"
#include "fakes/fake_tolvar_families.h"
#include "services/klipy_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"

#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace gif_state_test {

namespace {

using fakes::FakeHttpsServer;
using testing_support::pump;
using testing_support::waitUntil;
using namespace Qt::StringLiterals;

class GifStateTest : public ::testing::Test {
protected:
    GifStateTest() {
        state = new AppState(&host);
        // The window's own token source stays.
        KlipyEnv env = state->gifService().env();
        env.base = server.base();
        env.rootCertificates = server.rootCertificates();
        env.mayCarryCredentials = [](const QUrl &) { return true; };
        env.timeout = std::chrono::milliseconds(500);
        state->gifService().setEnv(env);
        // Two GIFs a page named after the query and page ("cat-2-1"); trending is "top".
        server.setHandler([this](const FakeHttpsServer::Request &request) {
            const QUrlQuery query(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1)));
            const QString q = request.path == "/gifs/trending" ? u"top"_s : query.queryItemValue(u"q"_s);
            const QString page = query.queryItemValue(u"page"_s);
            if (failPage == page) return FakeHttpsServer::Response{.status = 500};
            QByteArray items;
            for (int i = 0; i < 2; ++i) {
                const QByteArray id = (q + u'-' + page + u'-' + QString::number(i)).toUtf8();
                if (i) items += ',';
                items +=
                    R"({"id":")" + id + R"(","file":{"md":{"gif":{"url":"https://g.example/)" + id + R"(.gif"}}}})";
            }
            return FakeHttpsServer::Response{.body = R"({"data":{"has_next":true,"data":[)" + items + "]}}"};
        });
    }
    ~GifStateTest() override {
        state->service = nullptr;
        state->dispose();
        delete state;
    }

    QStringList ids() const {
        QStringList out;
        for (const GifData &gif : state->gifs) out << gif.id;
        return out;
    }
    bool settle() {
        return waitUntil([this] { return !state->chatList.gifsLoading; });
    }
    void heldUntilArrived(int count) {
        ASSERT_TRUE(waitUntil([&] { return server.heldCount() == count; }));
    }

    QWidget host;
    FakeHttpsServer server;
    AppState *state = nullptr;
    QString failPage;
};

TEST_F(GifStateTest, OnlyTheLatestSearchApplies) {
    server.setHolding(true);
    state->searchGifs(u"  cat "_s);
    EXPECT_EQ(state->chatList.gifQuery, u"cat"_s);
    heldUntilArrived(1);
    server.setHolding(false);
    state->searchGifs(u"dog"_s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids(), QStringList({u"dog-1-0"_s, u"dog-1-1"_s}));
    ASSERT_TRUE(server.releaseOne());  // cat's answer arrives late
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(ids(), QStringList({u"dog-1-0"_s, u"dog-1-1"_s}));
    EXPECT_EQ(state->chatList.gifQuery, u"dog"_s);
    EXPECT_FALSE(state->chatList.gifsLoading);
}

TEST_F(GifStateTest, EveryRequestCarriesTheSessionTokenAndLeavesItInPlace) {
    state->auth().token = u"session-token"_s;
    state->loadTrendingGifs();
    ASSERT_TRUE(settle());
    state->searchGifs(u"cat"_s);
    ASSERT_TRUE(settle());
    ASSERT_EQ(server.requests().size(), 2);
    for (const FakeHttpsServer::Request &request : server.requests())
        EXPECT_EQ(request.headers.value("authorization"), "Bearer session-token") << request.target.constData();
    EXPECT_EQ(state->auth().token, u"session-token"_s);
}

TEST_F(GifStateTest, ASearchSupersedesARunningNextPage) {
    state->loadTrendingGifs();
    ASSERT_TRUE(settle());
    state->loadMoreGifs();
    ASSERT_TRUE(settle());
    EXPECT_EQ(state->chatList.gifPage, 2);
    server.setHolding(true);
    state->loadMoreGifs();  // page 3 hangs on
    heldUntilArrived(1);
    state->loadMoreGifs();  // nothing while it runs
    EXPECT_EQ(server.requests().size(), 3);
    server.setHolding(false);
    state->searchGifs(u"dog"_s);
    ASSERT_TRUE(settle());
    server.releaseAll();
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(ids(), QStringList({u"dog-1-0"_s, u"dog-1-1"_s})) << "the old page appends nothing";
    EXPECT_EQ(state->chatList.gifPage, 1);
    state->loadMoreGifs();
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requests().last().target, "/gifs/search?q=dog&page=2&per_page=24");
    EXPECT_EQ(ids().size(), 4);
}

TEST_F(GifStateTest, OpeningTheTabAsksTrendingOnce) {
    // The tab's own load and the panel's empty search of the same switch.
    state->setStickerTab(u"gifs"_s);
    state->searchGifs(u""_s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.countOf("/gifs/trending"), 1);
    EXPECT_EQ(ids().size(), 2);
    state->setStickerTab(u"emoji"_s);
    state->setStickerTab(u"gifs"_s);  // results are there: nothing new
    pump(std::chrono::milliseconds(100));
    EXPECT_EQ(server.countOf("/gifs/trending"), 1);
}

TEST_F(GifStateTest, FailedOrHungPagesKeepTheResultsAndCanBeAskedAgain) {
    state->loadTrendingGifs();
    ASSERT_TRUE(settle());
    state->loadMoreGifs();
    ASSERT_TRUE(settle());
    failPage = u"3"_s;
    state->loadMoreGifs();
    ASSERT_TRUE(settle());
    EXPECT_EQ(state->chatList.gifPage, 2);
    EXPECT_EQ(ids().size(), 4);
    // A hung page ends at the time limit as a failure.
    failPage.clear();
    server.setHolding(true);
    state->loadMoreGifs();
    heldUntilArrived(1);
    ASSERT_TRUE(waitUntil([this] { return !state->chatList.gifsLoading; }, std::chrono::seconds(3)));
    EXPECT_EQ(state->chatList.gifPage, 2);
    server.setHolding(false);
    server.releaseAll();
    state->loadMoreGifs();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server.requests().last().target.contains("page=3"));
    EXPECT_EQ(state->chatList.gifPage, 3);
    EXPECT_EQ(ids().size(), 6);
    // A failed first search leaves the results with their query and page.
    failPage = u"1"_s;
    state->searchGifs(u"owl"_s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(ids().size(), 6);
    EXPECT_EQ(state->chatList.gifQuery, u""_s);
    EXPECT_EQ(state->chatList.gifPage, 3);
}

TEST_F(GifStateTest, FavouriteTogglesFollowTheServer) {
    fakes::FakeTolvarService service;
    state->service = &service;
    const GifData a{.id = u"a"_s, .url = u"https://g.example/a.gif"_s};
    const GifData b{.id = u"b"_s, .url = u"https://g.example/b.gif"_s};
    state->chatList.favoriteGifs = {b};
    state->chatList.favoriteGifIds = {u"b"_s};

    // A refused add shows the star until the answer, then removes it.
    service.hold(u"toggleFavoriteGif"_s);
    service.reply(u"toggleFavoriteGif"_s, false);
    state->toggleFavoriteGif(a);
    EXPECT_TRUE(state->isFavoriteGif(u"a"_s));
    EXPECT_EQ(state->chatList.favoriteGifs.first().id, u"a"_s);
    service.release(u"toggleFavoriteGif"_s);
    ASSERT_TRUE(waitUntil([&] { return !state->isFavoriteGif(u"a"_s); }));
    EXPECT_EQ(state->chatList.favoriteGifs.size(), 1);

    // A failed removal is undone, in its old place.
    state->chatList.favoriteGifs = {a, b};
    state->chatList.favoriteGifIds = {u"a"_s, u"b"_s};
    service.fail(u"toggleFavoriteGif"_s, std::make_exception_ptr(std::runtime_error("offline")));
    state->toggleFavoriteGif(b);
    ASSERT_TRUE(waitUntil([&] { return state->isFavoriteGif(u"b"_s); }));
    ASSERT_EQ(state->chatList.favoriteGifs.size(), 2);
    EXPECT_EQ(state->chatList.favoriteGifs[1].id, u"b"_s);

    // An accepted add stays; a GIF without id is never sent.
    service.reply(u"toggleFavoriteGif"_s, true);
    const GifData c{.id = u"c"_s, .url = u"https://g.example/c.gif"_s};
    state->toggleFavoriteGif(c);
    pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(state->isFavoriteGif(u"c"_s));
    state->toggleFavoriteGif(GifData{.url = u"https://g.example/x.gif"_s});
    EXPECT_EQ(service.callCount(u"toggleFavoriteGif"_s), 3);

    // The server's list replaces the favourites.
    service.reply(u"listFavoriteGifs"_s, QList<GifData>{c});
    bool loaded = false;
    QCoro::connect(state->loadFavoriteGifs(), &host, [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(state->chatList.favoriteGifIds, QSet<QString>({u"c"_s}));
}

}  // namespace

}  // namespace gif_state_test
