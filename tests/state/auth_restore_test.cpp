// Restoring the saved sign-in: the time limit of the first account load, the background retries
// and their schedule, the permanent-ban lock and the flagged device.

#include "auth_fixture.h"

#include "services/device_install.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <atomic>

namespace auth_restore_test {

namespace {

using namespace auth_testing;
using testing_support::waitUntil;

// Fires the retry wait of `delay` and waits until the retry it releases has ended (the next wait
// is asked for, or the status left `unknown`).
bool runRetry(AuthFixture &f, std::chrono::milliseconds delay) {
    // Taken before firing, since the released retry may ask for its next wait straight away.
    const size_t before = f.time.requested.size();
    // Only a wait of exactly this length is fired. Asserting the result therefore also checks the
    // schedule: a retry planned for 1000 ms instead of 1200 ms makes the helper return false.
    if (!f.time.fire(delay)) return false;
    return waitUntil([&] { return f.time.requested.size() > before || f.auth->status != AuthStatus::unknown; });
}

// The numbers are pinned so that inserting or moving a status in the enum is noticed.
TEST(AuthStatusTest, OrdinalsAndTextForm) {
    EXPECT_EQ(static_cast<int>(AuthStatus::unknown), 0);
    EXPECT_EQ(static_cast<int>(AuthStatus::signedOut), 1);
    EXPECT_EQ(static_cast<int>(AuthStatus::signedIn), 4);
    EXPECT_EQ(authStatusText(AuthStatus::permanentlyBanned), "AuthStatus.permanentlyBanned");
    EXPECT_EQ(authStatusText(AuthStatus::awaitingTotp), "AuthStatus.awaitingTotp");
}

TEST(AuthRestoreTest, WithoutAStoredTokenTheWindowIsSignedOutWithoutAnyCall) {
    AuthFixture f;
    f.make();
    QCoro::waitFor(f.auth->restore());
    EXPECT_EQ(f.auth->status, AuthStatus::signedOut);
    EXPECT_FALSE(f.auth->token);
    // No call at all may go out, not even Me: without a token there is nothing to restore.
    EXPECT_TRUE(f.backend.calls().empty());
}

TEST(AuthRestoreTest, AStoredTokenIsRestoredAndTheAccountConverted) {
    AuthFixture f;
    f.storeToken("tok");
    // The reply leaves its own token unset, so the "tok" checked later has to be the stored one,
    // which a reply without a token must not wipe out.
    tolvar::AuthResponse reply;
    tolvar::AuthUser *u = reply.mutable_user();
    u->set_id("u1");
    u->set_name("Ada");
    u->set_email("ada@example.com");
    u->set_initials("A");
    u->set_totp_enabled(true);
    // Bit 40 lies beyond 32 bits (the value is 1099511627776), so a conversion through a 32-bit
    // integer would lose it.
    u->set_staff_mask(1LL << 40);
    u->set_username("ada");
    u->set_avatar_url("https://cdn/a.png");
    u->add_usernames("ada");
    u->add_usernames("lovelace");
    u->add_name_badges("dev");
    // Both times are too large for 32 bits and end in odd digits, so a value that was cut, rounded
    // or swapped with the other would not match.
    u->set_write_until(1700000000123);
    u->set_ban_until(1800000000456);
    f.backend.reply(kMe, reply);
    f.make();
    QCoro::waitFor(f.auth->restore());
    ASSERT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_EQ(f.auth->token, "tok");
    ASSERT_TRUE(f.auth->user);
    const AuthUser &user = *f.auth->user;
    EXPECT_EQ(user.id, "u1");
    EXPECT_EQ(user.avatar, "linear-gradient(135deg,#7C5CFF,#5B3BE8)") << "no avatar text: the default gradient";
    EXPECT_TRUE(user.totpEnabled);
    EXPECT_EQ(user.staffMask, 1LL << 40);
    EXPECT_EQ(user.usernames, QStringList({"ada", "lovelace"}));
    EXPECT_EQ(user.nameBadges, QStringList({"dev"}));
    EXPECT_EQ(user.writeUntil, 1700000000123);
    EXPECT_EQ(user.banUntil, 1800000000456);
    EXPECT_EQ(f.backend.calls(kMe).at(0).header("authorization"), "Bearer tok");
    // The creator of the window starts the server load after a restore that returns signed in.
    EXPECT_EQ(f.serverLoadsStarted(), 0);
}

TEST(AuthRestoreTest, SessionClearingFailuresNeedNotBeConsecutive) {
    // The first load is not counted; then 16, 16, 14, 16 sign the window out at the fourth retry.
    AuthFixture f;
    f.storeToken("tok");
    auto calls = std::make_shared<std::atomic<int>>(0);
    f.backend.on(kMe, [calls](const fakes::FakeCall &) {
        // The first 14 answers the load in restore(), and the other four answer the retries in
        // order. The index stops at 4, so an unexpected further call would get 16 again instead of
        // reading past the array.
        static const int codes[] = {14, 16, 16, 14, 16};
        const int n = (*calls)++;
        return fakes::FakeReply::failure(codeOf(codes[std::min(n, 4)]), "no");
    });
    f.make();
    QCoro::waitFor(f.auth->restore());
    EXPECT_EQ(f.auth->status, AuthStatus::unknown);
    // After the first two retries two refusals with 16 have been counted, which is not enough. The
    // 14 in the third retry neither adds to the count nor resets it.
    for (const auto delay : {600ms, 1200ms, 2400ms}) {
        ASSERT_TRUE(runRetry(f, delay)) << delay.count();
        EXPECT_EQ(f.auth->status, AuthStatus::unknown);
    }
    // This retry brings the third 16, which signs the window out. Had the 14 reset the count, it
    // would stand at one here and the status would stay `unknown`.
    ASSERT_TRUE(runRetry(f, 4800ms));
    EXPECT_EQ(f.auth->status, AuthStatus::signedOut);
    // One load in restore() and four retries make five calls.
    EXPECT_EQ(calls->load(), 5);
    EXPECT_FALSE(f.auth->token);
    EXPECT_FALSE(f.storedToken());
}

TEST(AuthRestoreTest, TransientFailuresKeepRetryingAtTheLongestWaitWhileATokenIsHeld) {
    AuthFixture f;
    f.storeToken("tok");
    f.backend.fail(kMe, grpc::StatusCode::UNAVAILABLE, "down");
    f.make();
    QCoro::waitFor(f.auth->restore());
    // Each wait doubles the one before until 600 ms has become 19200 ms after five doublings, and
    // from there it stays the same. Repeating the last value shows that the retries neither grow
    // further nor give up.
    for (const auto delay : {600ms, 1200ms, 2400ms, 4800ms, 9600ms, 19200ms, 19200ms, 19200ms}) {
        ASSERT_TRUE(runRetry(f, delay)) << delay.count();
        EXPECT_EQ(f.auth->status, AuthStatus::unknown);
    }
    // The first load and eight retries make nine calls.
    EXPECT_EQ(f.backend.calls(kMe).size(), 9u);
    EXPECT_TRUE(f.time.hasPending(19200ms)) << "still retrying";
    EXPECT_EQ(f.auth->token, "tok");

    // A sign-out ends the retries at their next check.
    QCoro::waitFor(f.auth->logout());
    f.time.fire(19200ms);
    testing_support::pump(50ms);
    EXPECT_EQ(f.backend.calls(kMe).size(), 9u);
    EXPECT_FALSE(f.time.hasPending(19200ms));
}

TEST(AuthRestoreTest, AnAccountLoadAnsweringAfterTheLimitSignsInNotifiesAndLoads) {
    AuthFixture f;
    f.storeToken("tok");
    // The reply is delayed in real time, while the 8 s limit runs on the fake clock. Firing that
    // limit by hand lets it pass long before the 300 ms are over.
    f.backend.reply(kMe, signedInReply(), 300ms);
    f.make();
    // The task is kept and not awaited yet: waiting for it here would let the reply arrive within
    // the limit, and the window would simply be signed in.
    auto restore = f.auth->restore();
    ASSERT_TRUE(waitUntil([&] { return f.time.hasPending(8s); }));
    f.time.fire(8s);
    QCoro::waitFor(std::move(restore));
    EXPECT_EQ(f.auth->status, AuthStatus::unknown);
    // A restore that runs into the limit starts no server load, so the one counted further down
    // must come from the late answer.
    EXPECT_EQ(f.serverLoadsStarted(), 0);
    const int before = f.notifications;

    ASSERT_TRUE(waitUntil([&] { return f.auth->status == AuthStatus::signedIn; }));
    // Only an increase is required, so the exact number of notifications on this path is left
    // open.
    EXPECT_GT(f.notifications, before);
    EXPECT_EQ(f.serverLoadsStarted(), 1);
    EXPECT_EQ(f.auth->user->id, "u1");

    // The retry loop stops at its next check without loading again.
    f.time.fire(600ms);
    testing_support::pump(50ms);
    // The late answer belongs to the very first Me call: reaching the limit gives up waiting for
    // the call but does not drop its result.
    EXPECT_EQ(f.backend.calls(kMe).size(), 1u);
    EXPECT_EQ(f.serverLoadsStarted(), 1);
}

TEST(AuthRestoreTest, ALateAccountLoadAfterASignOutDoesNotSignTheWindowIn) {
    AuthFixture f;
    f.storeToken("tok");
    f.backend.reply(kMe, signedInReply(), 300ms);
    f.make();
    auto restore = f.auth->restore();
    ASSERT_TRUE(waitUntil([&] { return f.time.hasPending(8s); }));
    f.time.fire(8s);
    QCoro::waitFor(std::move(restore));
    QCoro::waitFor(f.auth->logout());
    ASSERT_TRUE(waitUntil([&] { return f.backend.calls(authPath("Logout")).size() == 1; }));
    // The pump lasts longer than the 300 ms reply delay, so the late account answer has had time
    // to arrive and be turned away before the checks.
    testing_support::pump(400ms);
    EXPECT_EQ(f.auth->status, AuthStatus::signedOut);
    EXPECT_FALSE(f.auth->user);
    EXPECT_EQ(f.serverLoadsStarted(), 0);
}

// A retry runs after restore() has returned `unknown`, so its caller can no longer start the
// server load. The successful retry has to start it itself, which is why one load is counted here
// and none after a direct restore.
TEST(AuthRestoreTest, ASuccessfulRetrySignsInAndStartsTheLoad) {
    AuthFixture f;
    f.storeToken("tok");
    auto calls = std::make_shared<std::atomic<int>>(0);
    f.backend.on(kMe, [calls](const fakes::FakeCall &) {
        if ((*calls)++ == 0) return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "down");
        return fakes::FakeReply::of(signedInReply());
    });
    f.make();
    QCoro::waitFor(f.auth->restore());
    ASSERT_TRUE(runRetry(f, 600ms));
    EXPECT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_EQ(f.serverLoadsStarted(), 1);
}

TEST(AuthBanTest, ABanOnAnyCallLocksTheWindowOnceAndASecondRefusalDoesNothing) {
    AuthFixture f;
    f.signIn();
    ASSERT_EQ(f.auth->status, AuthStatus::signedIn);
    // The ban is told apart from an ordinary refusal by the message that comes with the code.
    // ListBlocked stands for any call, because it knows nothing of bans itself.
    f.backend.fail(authPath("ListBlocked"), grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED");
    // The refused call ends like any other failed one, with an empty list. The lock is applied
    // beside it, so the test has to wait for the status separately.
    EXPECT_TRUE(QCoro::waitFor(f.auth->listBlocked()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return f.auth->status == AuthStatus::permanentlyBanned; }));
    testing_support::pump(20ms);
    EXPECT_FALSE(f.auth->token);
    EXPECT_FALSE(f.auth->user);
    EXPECT_FALSE(f.storedToken());
    EXPECT_TRUE(f.auth->deviceInstall().permanentlyBanned());
    EXPECT_EQ(f.sessionsCleared(), 1);

    // The backend still refuses, so this second call meets the same ban in a window that is
    // already locked. Neither the session clear nor a notification may be repeated.
    const int notified = f.notifications;
    QCoro::waitFor(f.auth->listBlocked());
    testing_support::pump(20ms);
    EXPECT_EQ(f.sessionsCleared(), 1);
    EXPECT_EQ(f.notifications, notified);
}

TEST(AuthBanTest, ABannedLoginEndsNotBusyWithoutAnErrorText) {
    AuthFixture f;
    f.make();
    // The marker sits inside a longer message here, so comparing the whole text for equality would
    // miss it.
    f.backend.fail(authPath("Login"), grpc::StatusCode::PERMISSION_DENIED, "account PERMANENTLY_BANNED");
    QCoro::waitFor(f.auth->login("a@b.c", "secret-1"));
    EXPECT_EQ(f.auth->status, AuthStatus::permanentlyBanned);
    EXPECT_FALSE(f.auth->busy);
    EXPECT_FALSE(f.auth->error);
    EXPECT_FALSE(f.auth->_hasPendingPassword()) << "the entered password does not outlive the lock";
}

// The ban can also arrive on the very first load. It must not be treated as a failure to retry:
// the stored token goes and the device is flagged.
TEST(AuthBanTest, TheStartUpLoadRefusedForGoodLocksTheWindow) {
    AuthFixture f;
    f.storeToken("tok");
    f.backend.fail(kMe, grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED");
    f.make();
    QCoro::waitFor(f.auth->restore());
    ASSERT_TRUE(waitUntil([&] { return f.auth->status == AuthStatus::permanentlyBanned; }));
    EXPECT_FALSE(f.storedToken());
    EXPECT_TRUE(f.auth->deviceInstall().permanentlyBanned());
}

// On a flagged device Me is first called without the token, and only a renewed ban in that answer
// keeps the window locked. Success or some other failure lets the normal restore with the token go
// ahead.
TEST(AuthBanTest, AFlaggedDeviceAsksTheServerWithoutAuthorizationFirst) {
    struct Case {
        const char *name;
        std::optional<int> unauthenticatedFailure;  // none: the unauthenticated Me succeeds
        std::string failureMessage;
        AuthStatus expected;
    };
    const Case cases[] = {
        {"ban lifted", std::nullopt, "", AuthStatus::signedIn},
        {"other failure", 14, "down", AuthStatus::signedIn},
        {"still banned", 7, "PERMANENTLY_BANNED", AuthStatus::permanentlyBanned},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AuthFixture f;
        {
            // The flag is written to the fixture's preferences before make(), so the controller
            // finds it there as if left by an earlier run.
            DeviceInstall flagged(f.prefs);
            flagged.ensure();
            flagged.markPermanentlyBanned();
        }
        f.storeToken("tok");
        // The header decides the answer: calls without authorization get the failure of the row,
        // calls with it succeed. In the "other failure" row the first call ends with 14 and the
        // second, carrying the token, signs in.
        f.backend.on(kMe, [c](const fakes::FakeCall &call) {
            if (!call.header("authorization") && c.unauthenticatedFailure)
                return fakes::FakeReply::failure(codeOf(*c.unauthenticatedFailure), c.failureMessage);
            return fakes::FakeReply::of(signedInReply());
        });
        f.make();
        QCoro::waitFor(f.auth->restore());
        EXPECT_EQ(f.auth->status, c.expected);
        const auto calls = f.backend.calls(kMe);
        ASSERT_FALSE(calls.empty());
        EXPECT_FALSE(calls.front().header("authorization"));
        EXPECT_TRUE(calls.front().header("x-tolvar-install"));
        // The flag has to be gone in both signed-in rows, including the one where the first
        // question to the server failed, and kept only when the ban was confirmed.
        EXPECT_EQ(f.auth->deviceInstall().permanentlyBanned(), c.expected == AuthStatus::permanentlyBanned);
        if (c.expected == AuthStatus::permanentlyBanned) {
            // Once the ban is confirmed the token is not tried, so the unauthenticated call stays
            // the only one.
            EXPECT_EQ(calls.size(), 1u);
        }
    }
}

TEST(AuthProviderTest, AFailedProviderStreamShowsItsText) {
    AuthFixture f;
    f.make();
    QCoro::waitFor(f.auth->initGoogle());
    // Set by hand to stand for a sign-in under way, so that the check below shows the broken
    // stream releasing it.
    f.auth->busy = true;
    f.provider.breakStream();
    EXPECT_EQ(f.auth->error, "Не удалось войти через Google");
    EXPECT_FALSE(f.auth->busy);
}

}  // namespace

}  // namespace auth_restore_test
