// What the account controller hands the key vault: a password sign-in starts the older vault's
// key derivation once, for its own account; a QR sign-in has no password and derives nothing;
// an account load starts one key publication.

#include "auth_fixture.h"

#include "fakes/fake_tolvar_families.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

namespace auth_vault_test {

namespace {

using namespace auth_testing;
using namespace std::chrono_literals;

TEST(AuthVaultTest, APasswordSignInDerivesTheKeyOnceForItsAccount) {
    FakeTolvarService service;
    AuthFixture f;
    f.app->service = &service;
    f.make();
    f.backend.reply(authPath("Login"), signedInReply("tok", "u-Ünïcode"));
    QCoro::waitFor(f.auth->login("ada@example.com", "pass word 1"));
    testing_support::pump(20ms);
    ASSERT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_EQ(service.accountKeyUsers, QStringList{QStringLiteral("u-Ünïcode")});
    EXPECT_FALSE(f.auth->_hasPendingPassword());

    // Signing in again without a password (a refresh of the account) derives nothing more.
    QCoro::waitFor(f.auth->refreshMe());
    EXPECT_EQ(service.accountKeyUsers.size(), 1);
    f.app->service = nullptr;
}

TEST(AuthVaultTest, AQrSignInDerivesNothing) {
    FakeTolvarService service;
    AuthFixture f;
    f.app->service = &service;
    f.make();
    tolvar::GenerateQrLoginResponse offer;
    offer.set_qr_token("qr-1");
    f.backend.reply(authPath("GenerateQrLogin"), offer);
    tolvar::PollQrLoginResponse confirmed;
    confirmed.set_status("CONFIRMED");
    *confirmed.mutable_auth() = signedInReply("qr-session", "u1");
    f.backend.reply(authPath("PollQrLogin"), confirmed);
    QCoro::waitFor(f.auth->startQrLogin());
    f.time.fireNext();
    ASSERT_TRUE(testing_support::waitUntil([&] { return f.auth->status == AuthStatus::signedIn; }));
    testing_support::pump(20ms);
    EXPECT_TRUE(service.accountKeyUsers.isEmpty());
    f.app->service = nullptr;
}

TEST(AuthVaultTest, ARestoreStartsOnePublicationAfterBindingTheAccount) {
    FakeTolvarService service;
    AuthFixture f;
    f.app->service = &service;
    f.storeToken("tok");
    f.backend.reply(kMe, signedInReply("tok", "u1"));
    f.make();
    QCoro::waitFor(f.auth->restore());
    testing_support::pump(20ms);
    ASSERT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_EQ(service.callCount("publishE2eeKeys"), 1);
    QStringList order;
    for (const auto &call : service.allCalls())
        if (call.name == "setMyUserId" || call.name == "publishE2eeKeys") order << call.name;
    EXPECT_EQ(order, (QStringList{"setMyUserId", "publishE2eeKeys"})) << "published for the bound account";
    EXPECT_TRUE(service.accountKeyUsers.isEmpty()) << "a restore has no password";
    f.app->service = nullptr;
}

}  // namespace

}  // namespace auth_vault_test
