// The call log's text rules: the line's time and tag, the masking of tokens and line breaks, and
// the reader of STUN binding replies.

#include "services/call_log_text.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>

namespace call_log_text_test {

namespace {

using namespace std::chrono_literals;

std::chrono::system_clock::time_point localTime(int h, int m, int s, int ms, int micros) {
    const QDateTime at(QDate(2026, 3, 7), QTime(h, m, s, ms));
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch())) +
           std::chrono::microseconds(micros);
}

TEST(CallLogLine, TimeHasMicrosecondsOnlyWhenThereAreAnyAndTheTagStaysAsGiven) {
    EXPECT_EQ(callLogLine(localTime(9, 5, 3, 7, 0), QStringLiteral("probe"), QStringLiteral("dns ok")),
              QStringLiteral("2026-03-07T09:05:03.007 [probe] dns ok"));
    EXPECT_EQ(callLogLine(localTime(23, 59, 59, 999, 250), QStringLiteral("token=abc"), QStringLiteral("x")),
              QStringLiteral("2026-03-07T23:59:59.999250 [token=abc] x"));
}

TEST(CallLogLine, MasksItsTextAndJoinsItsLines) {
    EXPECT_EQ(callLogLine(localTime(1, 2, 3, 4, 0), QStringLiteral("call"), QStringLiteral("a\r\n   b\nc token=s")),
              QString::fromUtf8("2026-03-07T01:02:03.004 [call] a \u23CE b \u23CE c token=<token>"));
}

TEST(RedactCallLog, MasksTokensAndTokenParameters) {
    const QString jwt = QStringLiteral("eyJhbGciOiJI.eyJzdWIiOiIx.c2lnbmF0dXJl-_");
    const struct {
        QString text;
        QString masked;
    } cases[] = {
        {QStringLiteral("got ") + jwt + QStringLiteral(" now"), QStringLiteral("got <token> now")},
        {QStringLiteral("eyJ12345678.12345678."), QStringLiteral("<token>")},
        {QStringLiteral("eyJ1234567.12345678.abc"), QStringLiteral("eyJ1234567.12345678.abc")},
        {QStringLiteral("eyjhbGciOiJI.eyJzdWIiOiIx.sig"), QStringLiteral("eyjhbGciOiJI.eyJzdWIiOiIx.sig")},
        {QStringLiteral("wss://h/rtc?access_token=abc&x=1"), QStringLiteral("wss://h/rtc?access_token=<token>&x=1")},
        {QStringLiteral("Authorization: Bearer abc"), QStringLiteral("Authorization: <token>")},
        {QStringLiteral(R"({"token":"abc"})"), QStringLiteral(R"({"token":"<token>"})")},
        {QStringLiteral(R"({"token": "abc"})"), QStringLiteral(R"({"token": "<token>"})")},
        {QStringLiteral("TOKEN: abc"), QStringLiteral("TOKEN: <token>")},
        {QStringLiteral("mytoken=abc"), QStringLiteral("mytoken=<token>")},
        {QStringLiteral("tokens=abc"), QStringLiteral("tokens=abc")},
        {QStringLiteral("token= abc"), QStringLiteral("token= abc")},
        {QStringLiteral("Authorization: Bearer "), QStringLiteral("Authorization: <token> ")},
        {QStringLiteral("authorization: bearerX"), QStringLiteral("authorization: <token>")},
        {QStringLiteral("AUTHORIZATION:Bearer  abc&token=1"), QStringLiteral("AUTHORIZATION:<token>&token=<token>")},
        {QStringLiteral(R"(token"x)"), QStringLiteral(R"(token"x)")},
        {QStringLiteral("token:&"), QStringLiteral("token:&")},
        {QStringLiteral("x access_tokentoken=5"), QStringLiteral("x access_tokentoken=<token>")},
        {QStringLiteral("token=a token=b"), QStringLiteral("token=<token> token=<token>")},
        {QStringLiteral("url ?access_token=") + jwt + QStringLiteral(" and ") + jwt,
         QStringLiteral("url ?access_token=<token> and <token>")},
    };
    for (const auto &c : cases) EXPECT_EQ(redactCallLog(c.text), c.masked) << c.text.toStdString();
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// A reply head of `type` with the magic cookie and a zero transaction id.
QByteArray head(int type) {
    return bytes({type >> 8, type & 0xff, 0, 0, 0x21, 0x12, 0xA4, 0x42}) + QByteArray(12, '\0');
}

// XOR-MAPPED-ADDRESS for 203.0.113.7:54321 (port ^ 0x2112, address ^ the cookie).
QByteArray mappedV4() {
    const int port = 54321 ^ 0x2112;
    return bytes(
        {0x00, 0x20, 0x00, 0x08, 0x00, 0x01, port >> 8, port & 0xff, 203 ^ 0x21, 0 ^ 0x12, 113 ^ 0xA4, 7 ^ 0x42});
}

TEST(ParseStun, ReadsBindingRepliesAndTheirMappedAddress) {
    const QByteArray mappedV6 = bytes({0x00, 0x20, 0x00, 0x14, 0x00, 0x02, 0x12, 0x34}) + QByteArray(16, '\x01');
    const QByteArray other = bytes({0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x43});
    const QByteArray odd5 = bytes({0x80, 0x22, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e', 0, 0, 0});
    const QByteArray odd6 = bytes({0x80, 0x22, 0x00, 0x06, 'a', 'b', 'c', 'd', 'e', 'f', 0, 0});
    QByteArray wrongCookie = head(0x0101);
    wrongCookie[7] = 0x43;
    const struct {
        const char *what;
        QByteArray reply;
        std::optional<StunAnswer> answer;
    } cases[] = {
        {"19 bytes", head(0x0101).left(19), std::nullopt},
        {"wrong cookie", wrongCookie, std::nullopt},
        {"success, no attributes", head(0x0101), StunAnswer{true, std::nullopt}},
        {"error response", head(0x0111), StunAnswer{false, std::nullopt}},
        {"a request", head(0x0001), std::nullopt},
        {"IPv4 mapped", head(0x0101) + mappedV4(), StunAnswer{true, QStringLiteral("203.0.113.7:54321")}},
        {"IPv6 mapped", head(0x0101) + mappedV6, StunAnswer{true, std::nullopt}},
        {"the later of two", head(0x0101) + other + mappedV4(), StunAnswer{true, QStringLiteral("203.0.113.7:54321")}},
        {"length past the end", head(0x0101) + mappedV4().left(11), StunAnswer{true, std::nullopt}},
        {"length 5 padded", head(0x0101) + odd5 + mappedV4(), StunAnswer{true, QStringLiteral("203.0.113.7:54321")}},
        {"length 6 padded", head(0x0101) + odd6 + mappedV4(), StunAnswer{true, QStringLiteral("203.0.113.7:54321")}},
    };
    for (const auto &c : cases) EXPECT_EQ(parseStun(c.reply), c.answer) << c.what;
    const std::optional<StunAnswer> first = parseStun(head(0x0101) + other);
    ASSERT_TRUE(first && first->mapped);
    EXPECT_EQ(*first->mapped, QStringLiteral("0.0.0.1:8466"));
}

TEST(CallLogHelpers, BindingRequestIssuerNameAndProxyCredentials) {
    const QByteArray request = stunBindingRequest(QByteArray(12, '\x07'));
    EXPECT_EQ(request.size(), 20);
    EXPECT_EQ(request.left(8), bytes({0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}));
    EXPECT_EQ(request.mid(8), QByteArray(12, '\x07'));

    EXPECT_EQ(issuerShortName(QStringLiteral("/C=US/O=Let's Encrypt/CN=R3")), QStringLiteral("Let's Encrypt"));
    EXPECT_EQ(issuerShortName(QStringLiteral("CN= Test CA , O=Org")), QStringLiteral("Test CA"));
    EXPECT_EQ(issuerShortName(QStringLiteral("/C=US/L=Town")), QStringLiteral("/C=US/L=Town"));

    EXPECT_EQ(maskProxyCredentials(QStringLiteral("http://me:secret@proxy:3128")),
              QStringLiteral("http://<token>@proxy:3128"));
    EXPECT_EQ(maskProxyCredentials(QStringLiteral("http://proxy:3128")), QStringLiteral("http://proxy:3128"));
}

}  // namespace

}  // namespace call_log_text_test
