// The card checkout against a loopback HTTPS server and the recording URL launcher: the request
// it sends, the answers it turns into texts, and the one external open of a good answer.

#include "fakes/fake_https_server.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "services/pay_checkout.h"
#include "support/task_outcome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace pay_checkout_test {

namespace {

using fakes::FakeHttpsServer;
using testing_support::run;

// Drives startPlanCheckout to completion for each test and compares the outcome with what the
// loopback server logged and what the launcher recorded. The fixture builds a fresh environment
// per call from the running server, so a test sets its canned answer first and then starts the
// checkout. Results are nested: the outer optional says the task finished with a value, the inner
// one holds an error text, and an empty inner one means success.
QCoro::Task<std::optional<QString>> checkoutToken(std::optional<QString> token) { co_return token; }

const QString kNotConnected = QStringLiteral("Оплата пока не подключена. Подключим чуть позже.");
const QString kFailed = QStringLiteral("Не удалось открыть оплату");

class PayCheckoutTest : public ::testing::Test {
protected:
    // The lambda holds its own copy of the token, so the environment stays usable after this call
    // returns. The 300 ms timeout keeps the stalled-answer test short.
    PayCheckoutEnv env(std::optional<QString> token = QStringLiteral("secret-token")) const {
        PayCheckoutEnv e;
        e.base = server.base();
        e.rootCertificates = server.rootCertificates();
        e.token = [token] { return checkoutToken(token); };
        e.timeout = std::chrono::milliseconds(300);
        return e;
    }
    void answer(int status, QByteArray body) {
        server.route("/api/pay/start", FakeHttpsServer::Response{.status = status, .body = std::move(body)});
    }

    FakeHttpsServer server;
    platform::RecordingUrlLauncher launcher;
};

TEST_F(PayCheckoutTest, SendsTheLowerCasedCodeAndOneMonthWithTheStoredToken) {
    answer(200, R"({"url":"https://pay.example/p/1"})");
    const auto outcome = run(startPlanCheckout(QStringLiteral("Sponsor500"), 1, env()));
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_EQ(*outcome.value, std::nullopt);

    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpsServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    // Compared byte for byte, so key order and spacing count: a QJsonObject sorts its keys and
    // would write months before tier.
    EXPECT_EQ(request.body, R"({"tier":"sponsor500","months":1})");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer secret-token");
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first(), QUrl(QStringLiteral("https://pay.example/p/1")));
}

TEST_F(PayCheckoutTest, LeavesTheHeaderOutWithoutAToken) {
    answer(200, R"({"url":"https://pay.example/p/1"})");
    // A missing token and a present but empty one must both drop the header, rather than send a
    // bare "Bearer ".
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        server.clearRequests();
        run(startPlanCheckout(QStringLiteral("sponsor100"), 1, env(token)));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_FALSE(server.requests().first().hasHeader("authorization"));
    }
}

TEST_F(PayCheckoutTest, TurnsEveryFailedAnswerIntoItsTextAndOpensNothing) {
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString text;
    };
    // The 503 and 500 rows carry a perfectly good url, so the status alone must refuse them. The
    // last row needs the j delimiter because its body contains )" and would end a plain raw string
    // early.
    const QList<Case> cases{
        {"503", 503, R"({"url":"https://pay.example/p/1"})", kNotConnected},
        {"another status", 500, R"({"url":"https://pay.example/p/1"})", kFailed},
        {"not JSON", 200, "<html>ok</html>", kFailed},
        {"an array", 200, R"(["https://pay.example/p/1"])", kFailed},
        {"no url", 200, R"({"link":"https://pay.example/p/1"})", kFailed},
        {"url not a text", 200, R"({"url":7})", kFailed},
        {"empty url", 200, R"({"url":""})", kFailed},
        {"http url", 200, R"({"url":"http://pay.example/p/1"})", kFailed},
        {"other scheme", 200, R"j({"url":"javascript:alert(1)"})j", kFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.status, c.body);
        const auto outcome = run(startPlanCheckout(QStringLiteral("sponsor100"), 1, env()));
        ASSERT_TRUE(outcome.value.has_value());
        EXPECT_EQ(*outcome.value, std::optional<QString>(c.text));
        // The launcher is shared by all rows, so an open caused by one row also fails the rows
        // after it.
        EXPECT_TRUE(launcher.opened.isEmpty());
    }
}

TEST_F(PayCheckoutTest, AcceptsTheSchemeInAnyLetterCase) {
    answer(200, R"({"url":"HTTPS://pay.example/p/2"})");
    const auto outcome = run(startPlanCheckout(QStringLiteral("sponsor100"), 1, env()));
    EXPECT_EQ(*outcome.value, std::nullopt);
    // Counts the open without comparing addresses, as QUrl lower-cases the scheme when parsing.
    EXPECT_EQ(launcher.opened.size(), 1);
}

TEST_F(PayCheckoutTest, GivesUpOnAStalledAnswerAndOnAnUnreachableService) {
    server.setHolding(true);
    auto outcome = run(startPlanCheckout(QStringLiteral("sponsor100"), 1, env()));
    EXPECT_EQ(*outcome.value, std::optional<QString>(kFailed));
    // One held request shows that the checkout reached the server and then timed out, rather than
    // failing to connect.
    EXPECT_EQ(server.heldCount(), 1);

    PayCheckoutEnv closed = env();
    // Nothing is expected to listen on port 1, so this covers a failed connection; the hold set
    // above plays no part here.
    closed.base = QStringLiteral("https://127.0.0.1:1");
    outcome = run(startPlanCheckout(QStringLiteral("sponsor100"), 1, closed));
    EXPECT_EQ(*outcome.value, std::optional<QString>(kFailed));
    EXPECT_TRUE(launcher.opened.isEmpty());
}

}  // namespace

}  // namespace pay_checkout_test
