// The channel and the call headers against the fake backend over TLS on loopback: which headers a
// call carries for each install id and token, their precedence over a call's own headers, the
// ban hook (unary calls only, per window), and which addresses may carry credentials.

#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "services/auth_interceptor.h"
#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"
#include "support/ui_test.h"

#include "chat.grpc.pb.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <gtest/gtest.h>

namespace auth_interceptor_test {

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;
// The gRPC form /package.Service/Method. The fake backend files its replies, failures and recorded
// calls under this string.
constexpr const char *kMarkRead = "/tolvar.ChatService/MarkRead";

// Turns a failed call into a value: the RpcError, or nullopt on success. Any other exception
// passes through to the caller. The client is a bare pointer and must live until the task is done,
// which holds here because each caller waits for it at once.
QCoro::Task<std::optional<RpcError>> markRead(ChatServiceClient *client, RpcCallOptions options) {
    tolvar::MarkReadRequest request;
    request.set_chat_id("c1");
    try {
        co_await client->unary(&ChatAsync::MarkRead, "MarkRead", std::move(request), std::move(options));
    } catch (const RpcError &error) {
        co_return error;
    }
    co_return std::nullopt;
}

class AuthInterceptorTest : public ::testing::Test {
protected:
    // Calls succeed with an empty reply unless a test scripts a failure over it.
    AuthInterceptorTest() { backend.reply(kMarkRead, tolvar::Empty()); }

    // Each call builds a fresh interceptor and channel, so a test can compare clients with
    // different tokens against one backend. The install id is copied into its provider, while the
    // token provider is asked again per call. Without a ban argument the interceptor gets a null
    // pointer and the calls still work.
    std::unique_ptr<ChatServiceClient> client(TokenProvider token, QString installId,
                                              std::shared_ptr<PermanentBan> ban = {}) {
        auto interceptor = std::make_shared<AuthInterceptor>(
            std::move(token), [installId] { return installId; }, std::move(ban));
        return std::make_unique<ChatServiceClient>(
            makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem), RpcCallOptions(),
            RpcInterceptorList{interceptor});
    }

    fakes::FakeCall lastCall() {
        const auto calls = backend.calls(kMarkRead);
        // back() on an empty list is undefined, so a call that never arrived gives a blank
        // FakeCall and the header checks fail in the ordinary way.
        return calls.empty() ? fakes::FakeCall{} : calls.back();
    }

    fakes::FakeBackend backend;
};

TEST_F(AuthInterceptorTest, HeadersFollowTheInstallIdAndTheToken) {
    struct Case {
        const char *name;
        QString installId;
        // nullopt means no token at all and differs from an empty string, yet both must leave the
        // authorization header out. In the two expected fields nullopt means the header is absent,
        // not empty.
        std::optional<QString> token;
        std::optional<std::string> expectedInstall;
        std::optional<std::string> expectedAuthorization;
    };
    const Case cases[] = {
        {"no install id, no token", "", std::nullopt, std::nullopt, std::nullopt},
        {"no install id, empty token", "", QString(), std::nullopt, std::nullopt},
        {"no install id, token", "", QString("tok"), std::nullopt, "Bearer tok"},
        {"install id, no token", "inst_123456", std::nullopt, "inst_123456", std::nullopt},
        {"install id, empty token", "inst_123456", QString(""), "inst_123456", std::nullopt},
        {"install id, token", "inst_123456", QString("tok"), "inst_123456", "Bearer tok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a call that never arrived would be judged by the headers of the case
        // before it.
        backend.clearCalls();
        auto chat = client([token = c.token] { return token; }, c.installId);
        EXPECT_FALSE(QCoro::waitFor(markRead(chat.get(), {})).has_value());
        const fakes::FakeCall call = lastCall();
        EXPECT_EQ(call.header("x-tolvar-platform"), "Windows");
        // Compared literally, so this text has to change together with the version the client
        // sends.
        EXPECT_EQ(call.header("x-tolvar-version"), "0.24.24");
        EXPECT_EQ(call.header("x-tolvar-login-challenge"), "1");
        EXPECT_EQ(call.header("x-tolvar-install"), c.expectedInstall);
        EXPECT_EQ(call.header("authorization"), c.expectedAuthorization);
    }
}

TEST_F(AuthInterceptorTest, OurHeadersWinOverTheCallsOwnOnlyWhereWeSetThem) {
    // One header we set when there is a token, one we set on each call and one we never set. The
    // options are passed by value, so both clients below start from the same three.
    RpcCallOptions own;
    own.setHeader("authorization", "Bearer caller");
    own.setHeader("x-tolvar-platform", "Linux");
    own.setHeader("x-tolvar-vault-owner", "u1");

    auto withToken = client([] { return std::optional<QString>("tok"); }, "");
    QCoro::waitFor(markRead(withToken.get(), own));
    EXPECT_EQ(lastCall().header("authorization"), "Bearer tok");
    EXPECT_EQ(lastCall().header("x-tolvar-platform"), "Windows");
    EXPECT_EQ(lastCall().header("x-tolvar-vault-owner"), "u1");

    // With no token there is nothing to put in place of the caller's authorization, and it is sent
    // as given, not removed.
    auto withoutToken = client([] { return std::optional<QString>(); }, "");
    QCoro::waitFor(markRead(withoutToken.get(), own));
    EXPECT_EQ(lastCall().header("authorization"), "Bearer caller");
}

TEST_F(AuthInterceptorTest, TheTokenIsReadAtTheStartOfEachCall) {
    QString token = "first";
    // The provider reads the variable by reference. The same client is used for both calls, so a
    // token kept from the first would show up in the second.
    auto chat = client([&token] { return std::optional<QString>(token); }, "");
    QCoro::waitFor(markRead(chat.get(), {}));
    EXPECT_EQ(lastCall().header("authorization"), "Bearer first");
    token = "second";
    QCoro::waitFor(markRead(chat.get(), {}));
    EXPECT_EQ(lastCall().header("authorization"), "Bearer second");
}

TEST(PermanentBanErrorTest, OnlyStatusSevenWithTheMarkerIsABan) {
    // Both parts are needed: the code PermissionDenied, number 7 in gRPC, and the marker anywhere
    // in the message. The lines below take away one at a time.
    EXPECT_TRUE(isPermanentBanError(RpcError(RpcCode::PermissionDenied, "account PERMANENTLY_BANNED by staff")));
    EXPECT_FALSE(isPermanentBanError(RpcError(RpcCode::PermissionDenied, "not allowed")));
    EXPECT_FALSE(isPermanentBanError(RpcError(RpcCode::PermissionDenied, "")));
    EXPECT_FALSE(isPermanentBanError(RpcError(RpcCode::Unauthenticated, "PERMANENTLY_BANNED")));
    // An exception of another type does not count even with the marker in its text, since it
    // carries no status code.
    EXPECT_FALSE(isPermanentBanError(std::make_exception_ptr(std::runtime_error("PERMANENTLY_BANNED"))));
    EXPECT_TRUE(
        isPermanentBanError(std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, "PERMANENTLY_BANNED"))));
    // Rethrowing a null exception_ptr is undefined, so the null case has to be answered before any
    // look inside.
    EXPECT_FALSE(isPermanentBanError(std::exception_ptr()));
}

TEST_F(AuthInterceptorTest, BanHookHearsUnaryCallsOnlyAndEndsWithItsRegistration) {
    backend.fail(kMarkRead, grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED");
    auto ban = std::make_shared<PermanentBan>();
    int banned = 0;
    auto chat = client([] { return std::optional<QString>("tok"); }, "", ban);
    {
        // The handler stays for as long as this object lives; the end of the block takes it away.
        // The counter is declared outside, because the handler holds a reference to it.
        PermanentBan::Registration registration = ban->setOnBanned([&banned] { ++banned; });
        const std::optional<RpcError> error = QCoro::waitFor(markRead(chat.get(), {}));
        ASSERT_TRUE(error.has_value());  // the caller still gets the error
        EXPECT_EQ(error->code, RpcCode::PermissionDenied);
        EXPECT_EQ(banned, 1);

        // A stream that fails with the same error does not reach the hook through the interceptor.
        bool ended = false;
        RpcStream stream = chat->serverStream(
            &ChatAsync::Subscribe, "Subscribe", tolvar::SubscribeRequest(), {}, QCoreApplication::instance(),
            [](tolvar::Envelope &&) {}, [&ended](const std::optional<RpcError> &) { ended = true; });
        // Waits until the backend has the stream, as it can be broken off from that side only once
        // it is open.
        std::shared_ptr<fakes::FakeStream> served = backend.nextStream();
        ASSERT_TRUE(served);
        served->breakOff(grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED"));
        // The end of a stream arrives through the event loop. Checking the count before it has
        // come would pass even if the hook were about to run.
        ASSERT_TRUE(testing_support::waitUntil([&ended] { return ended; }));
        EXPECT_EQ(banned, 1);
    }
    // The window closed: its registration is gone and nothing calls into it.
    EXPECT_FALSE(ban->hasHandler());
    // The call fails with the ban again, and the interceptor still holds the PermanentBan; with no
    // handler left the count stays at 1.
    QCoro::waitFor(markRead(chat.get(), {}));
    EXPECT_EQ(banned, 1);
}

TEST(PermanentBanTest, ALaterRegistrationReplacesAndSurvivesTheEarlierOnesEnd) {
    auto ban = std::make_shared<PermanentBan>();
    int first = 0, second = 0;
    auto a = ban->setOnBanned([&first] { ++first; });
    {
        auto b = ban->setOnBanned([&second] { ++second; });
        // Assigning an empty registration ends the first one after the second has taken over. It
        // may clear the handler only if that is still its own; clearing regardless would silence
        // the window that is still open.
        a = PermanentBan::Registration();  // the earlier window closes
        ban->note(RpcError(RpcCode::PermissionDenied, "PERMANENTLY_BANNED"));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 1);
    }
    // The end of the second registration leaves no handler: the first one is not brought back.
    EXPECT_FALSE(ban->hasHandler());
}

TEST(ServiceAddressTest, OnlyTheServiceHostOverHttpsMayCarryCredentials) {
    const QString base = serverHttpBase();
    EXPECT_TRUE(base.startsWith("https://"));
    EXPECT_FALSE(base.endsWith('/'));
    EXPECT_EQ(base, "https://" + tolvarGrpcHost());
    EXPECT_TRUE(mayCarryCredentials(QUrl(base + "/upload-url")));
    // Host names are case-insensitive, so the upper-case spelling is the same host and is
    // accepted.
    EXPECT_TRUE(mayCarryCredentials(QUrl("https://" + tolvarGrpcHost().toUpper() + "/gifs/")));
    EXPECT_FALSE(mayCarryCredentials(QUrl("http://" + tolvarGrpcHost() + "/x")));
    EXPECT_FALSE(mayCarryCredentials(QUrl("https://cdn.example.org/sticker.webp")));
    // The service host is just the beginning of this name, so hosts must be compared whole; a
    // prefix test would accept it.
    EXPECT_FALSE(mayCarryCredentials(QUrl("https://" + tolvarGrpcHost() + ".evil.org/x")));
    // The right host and scheme are not enough: another port, or a user name in the address, also
    // rules credentials out.
    EXPECT_FALSE(mayCarryCredentials(QUrl("https://" + tolvarGrpcHost() + ":8443/x")));
    EXPECT_FALSE(mayCarryCredentials(QUrl("https://user@" + tolvarGrpcHost() + "/x")));
}

}  // namespace

}  // namespace auth_interceptor_test
