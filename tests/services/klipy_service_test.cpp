// The GIF proxy client against a loopback HTTPS server: the address and header it sends, the
// failures it raises, its time limit, and how a reply becomes a page.

#include "fakes/fake_https_server.h"
#include "services/klipy_service.h"
#include "support/task_outcome.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>

namespace klipy_service_test {

namespace {

using fakes::FakeHttpsServer;
using testing_support::run;
using testing_support::threw;
using namespace Qt::StringLiterals;

// The token is taken by value, so the coroutine frame holds its own copy. The lambda in env() only
// calls this function and is no coroutine itself, so a running task never depends on that lambda's
// captures.
QCoro::Task<std::optional<QString>> givenToken(std::optional<QString> token) { co_return token; }

QByteArray item(const char *id, const char *url) {
    return QByteArray(R"({"id":")") + id + R"(","file":{"md":{"gif":{"url":")" + url + R"("}}}})";
}

class KlipyServiceTest : public ::testing::Test {
protected:
    // The defaults describe a stored token that may be sent; a test changes only the part it is
    // about.
    KlipyEnv env(std::optional<QString> token = u"tok"_s, bool mayCarry = true) const {
        KlipyEnv e;
        e.base = server.base();
        e.rootCertificates = server.rootCertificates();
        e.token = [token] { return givenToken(token); };
        e.mayCarryCredentials = [mayCarry](const QUrl &) { return mayCarry; };
        // The held reply below has to outlast this limit, so it also sets how long that test
        // takes. Replies that are meant to arrive must do so within it.
        e.timeout = std::chrono::milliseconds(400);
        return e;
    }
    // Gives search and trending the same reply. Calling it again in one test changes what the next
    // request gets, which the failure test relies on.
    void answer(int status, QByteArray body) {
        const FakeHttpsServer::Response response{.status = status, .body = std::move(body)};
        server.route("/gifs/search", response);
        server.route("/gifs/trending", response);
    }

    FakeHttpsServer server;
};

TEST_F(KlipyServiceTest, AsksTheProxyWithTheEncodedQueryAndTheTokenOnlyWhereAllowed) {
    answer(200, R"({"data":{"data":[],"has_next":false}})");
    struct Case {
        const char *what;
        std::optional<QString> token;
        bool mayCarry;
        QByteArray header;  // empty: none sent
    };
    const Case cases[] = {
        {"stored token", u"tok"_s, true, "Bearer tok"},
        {"no token", std::nullopt, true, {}},
        {"empty token", u""_s, true, {}},
        {"foreign origin", u"tok"_s, false, {}},
    };
    for (const Case &c : cases) {
        // The server is shared by all the cases, so its log is emptied first; the count of one and
        // first() below then concern this case alone.
        server.clearRequests();
        KlipyService service(env(c.token, c.mayCarry));
        ASSERT_TRUE(run(service.search(u"a b"_s, 1)).value) << c.what;
        ASSERT_EQ(server.requests().size(), 1) << c.what;
        const FakeHttpsServer::Request &request = server.requests().first();
        EXPECT_EQ(request.method, "GET");
        // The space must go out as %20 and not as a plus sign, and the page number is passed on as
        // given.
        EXPECT_EQ(request.target, "/gifs/search?q=a%20b&page=1&per_page=24") << c.what;
        EXPECT_EQ(request.headers.value("authorization"), c.header) << c.what;
    }
    server.clearRequests();
    KlipyService service(env());
    ASSERT_TRUE(run(service.trending(3)).value);
    EXPECT_EQ(server.requests().first().target, "/gifs/trending?page=3&per_page=24");
}

TEST_F(KlipyServiceTest, RefusalsBadBodiesAndHungRepliesFail) {
    KlipyService service(env());
    answer(401, "{}");
    const auto refused = run(service.search(u"cat"_s, 1));
    // This has to be an ASSERT: rethrowing a null exception pointer below would be undefined
    // behaviour.
    ASSERT_TRUE(threw<KlipyException>(refused));
    try {
        // The outcome holds the failure as an exception pointer; rethrowing it is the way to reach
        // the concrete type and its status code.
        std::rethrow_exception(refused.error);
    } catch (const KlipyException &e) {
        EXPECT_EQ(e.statusCode, 401);
        EXPECT_STREQ(e.what(), "KlipyException(401)");
    }

    // Two bodies are valid JSON without an object at the top, an array and a string; the third is
    // not JSON at all.
    for (const QByteArray &body : {QByteArray("[1,2]"), QByteArray("\"text\""), QByteArray("not json")}) {
        answer(200, body);
        const auto outcome = run(service.trending(1));
        // The status was 200, so the failure must not be a KlipyException, which would tell the
        // caller that the proxy refused with a status code.
        EXPECT_TRUE(threw<std::runtime_error>(outcome) && !threw<KlipyException>(outcome)) << body.constData();
    }

    // This body is a good one, so only the delay can make the request fail.
    answer(200, R"({"data":{"data":[],"has_next":true}})");
    server.setHolding(true);
    QElapsedTimer clock;
    clock.start();
    const auto hung = run(service.trending(1));
    EXPECT_TRUE(threw<std::runtime_error>(hung)) << "a reply held past the limit fails";
    // The bound is far above the 400 ms limit to leave room for a slow machine, yet low enough to
    // show that the wait ends.
    EXPECT_LT(clock.elapsed(), 3000) << "at the limit, not later";
    server.setHolding(false);
    server.releaseAll();
}

TEST(KlipyPage, ReadsItemsWithAnAddressInOrderAndOnlyTheJsonTrueAsANextPage) {
    struct Case {
        const char *what;
        QByteArray reply;
        QStringList ids;
        bool hasNext;
    };
    // A missing or mistyped part gives an empty list, not an error, and has_next is read
    // independently of the items: the last case has no usable list and still reports a next page.
    // In the third case the item without an address, the 7 and the "s" are skipped, so a and b
    // stay in order.
    const Case cases[] = {
        {"next page", "{\"data\":{\"data\":[" + item("a", "https://g/a.gif") + "],\"has_next\":true}}", {u"a"_s}, true},
        {"has_next as text",
         "{\"data\":{\"data\":[" + item("a", "https://g/a.gif") + "],\"has_next\":\"true\"}}",
         {u"a"_s},
         false},
        {"an item without address",
         "{\"data\":{\"data\":[" + item("a", "https://g/a.gif") + ",{\"id\":\"x\",\"file\":{}}," +
             item("b", "https://g/b.gif") + ",7,\"s\"]}}",
         {u"a"_s, u"b"_s},
         false},
        {"no data object", R"({"items":[]})", {}, false},
        {"data not an object", R"({"data":[1]})", {}, false},
        {"items not an array", R"({"data":{"data":{"id":"a"},"has_next":true}})", {}, true},
    };
    for (const Case &c : cases) {
        const KlipyPage page = KlipyPage::fromJson(QJsonDocument::fromJson(c.reply).object());
        QStringList ids;
        for (const GifData &gif : page.items) ids << gif.id;
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(page.hasNext, c.hasNext) << c.what;
    }
}

}  // namespace

}  // namespace klipy_service_test
