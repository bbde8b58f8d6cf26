// The background handler of a notification's "read" action against the fake backend over TLS:
// one MarkRead of the payload's chat with the stored token, and no call for anything else.

#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/notify_service.h"

#include "chat.grpc.pb.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace notification_background_test {

namespace {

constexpr const char *kMarkRead = "/tolvar.ChatService/MarkRead";

class NotificationBackgroundTest : public ::testing::Test {
protected:
    // Calls without a scripted reply succeed with an empty message, so a stray call shows up in
    // backend.calls() instead of passing for a failed one.
    NotificationBackgroundTest() {
        backend.onUnscripted([](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::Empty()); });
    }

    void storeToken(const QString &token) { QCoro::waitFor(tokens->save(token)); }

    // Builds a new channel to the fake for each response, with the fake's own certificate as the
    // one to accept. It returns only when the handler has finished, so backend.calls() can be read
    // straight after.
    void respond(NotificationResponse response) {
        QCoro::waitFor(notificationBackgroundResponse(
            std::move(response),
            {.tokens = tokens,
             .channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem)}));
    }

    fakes::FakeBackend backend;
    // Both stores must be declared before tokens, whose initialiser uses them: members are built
    // in declaration order and destroyed in reverse.
    platform::MemorySecureStore secure;
    platform::PreferencesStore prefs{QString()};
    std::shared_ptr<AuthTokenStore> tokens =
        std::make_shared<AuthTokenStore>(SecretStore(secure, prefs, QStringLiteral("tolvar_token")));
};

TEST_F(NotificationBackgroundTest, ReadMarksThePayloadsChatWithTheStoredToken) {
    storeToken("tok_stored");
    respond({.actionId = "read", .input = std::nullopt, .payload = "c42"});
    const auto calls = backend.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, kMarkRead);
    EXPECT_EQ(calls[0].header("authorization"), "Bearer tok_stored");
    // The background call carries the bearer token but no install header.
    EXPECT_EQ(calls[0].header("x-tolvar-install"), std::nullopt);
    const auto request = calls[0].requestAs<tolvar::MarkReadRequest>();
    EXPECT_EQ(request.chat_id(), "c42");
    // The sequence number is sent explicitly although it is 0, and has_up_to_seq() tells that
    // apart from a field left out. The count is left unset.
    EXPECT_TRUE(request.has_up_to_seq());
    EXPECT_EQ(request.up_to_seq(), 0);
    EXPECT_FALSE(request.has_count());
}

TEST_F(NotificationBackgroundTest, MakesNoCallForAnythingElse) {
    struct Case {
        const char *name;
        bool token;
        NotificationResponse response;
    };
    // Each case differs from the working response (action "read", payload "c42", a stored token)
    // in what its name says. "route:support" is filled in but names a route rather than a chat.
    const std::vector<Case> cases = {
        {"empty payload", true, {.actionId = "read", .input = std::nullopt, .payload = ""}},
        {"no payload", true, {.actionId = "read", .input = std::nullopt, .payload = std::nullopt}},
        {"route payload", true, {.actionId = "read", .input = std::nullopt, .payload = "route:support"}},
        {"another action", true, {.actionId = "reply", .input = "ok", .payload = "c42"}},
        {"no action", true, {.actionId = std::nullopt, .input = std::nullopt, .payload = "c42"}},
        {"no token", false, {.actionId = "read", .input = std::nullopt, .payload = "c42"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all the cases, so the token is saved anew each round; an empty
        // one stands for having none.
        storeToken(c.token ? "tok" : "");
        respond(c.response);
        // The backend is not reset between rounds, so this covers the earlier cases as well.
        EXPECT_TRUE(backend.calls().empty());
    }
}

TEST_F(NotificationBackgroundTest, ARefusedCallIsSwallowed) {
    storeToken("tok");
    backend.fail(kMarkRead, grpc::StatusCode::UNAUTHENTICATED, "expired");
    // An exception leaving the handler would be rethrown by waitFor inside respond() and fail the
    // test. The count of one below also shows that the refused call is not repeated.
    respond({.actionId = "read", .input = std::nullopt, .payload = "c1"});
    EXPECT_EQ(backend.calls(kMarkRead).size(), 1u);
}

}  // namespace

}  // namespace notification_background_test
