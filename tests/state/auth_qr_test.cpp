// QR sign-in: the offer, its poll schedule and expiry, the answers that change the window, and
// the approval from a signed-in device.

#include "auth_fixture.h"

#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <atomic>

namespace auth_qr_test {

namespace {

using namespace auth_testing;
using testing_support::waitUntil;

const std::string kGenerate = authPath("GenerateQrLogin");
const std::string kPoll = authPath("PollQrLogin");

tolvar::PollQrLoginResponse pollAnswer(const std::string &status) {
    tolvar::PollQrLoginResponse reply;
    reply.set_status(status);
    return reply;
}

// Once this returns, the offer stands and its first poll wait is pending, which is what runPoll()
// needs.
void offer(AuthFixture &f) {
    tolvar::GenerateQrLoginResponse reply;
    reply.set_qr_token("qr-1");
    f.backend.reply(kGenerate, reply);
    QCoro::waitFor(f.auth->startQrLogin());
}

// Fires the next poll wait and waits for that poll to end (a new wait, or the offer stopped).
bool runPoll(AuthFixture &f) {
    // The count is taken before the wait is fired, because the released poll may ask for its next
    // wait at any moment after that.
    const size_t before = f.time.requested.size();
    if (!f.time.fireNext()) return false;
    // A poll that signs the window in meets neither condition, so this helper only suits polls
    // that go on or end in expiry. The confirmed-offer test fires its wait directly for that
    // reason.
    return waitUntil([&] { return f.time.requested.size() > before || f.auth->qrStatus == "EXPIRED"; });
}

TEST(AuthQrTest, PollsEveryTwoSecondsForAMinuteThenEveryFiveUntilTheOfferExpires) {
    AuthFixture f;
    f.make();
    f.backend.reply(kPoll, pollAnswer("PENDING"));
    offer(f);
    EXPECT_EQ(f.auth->qrToken, "qr-1");
    EXPECT_EQ(f.auth->qrStatus, "PENDING");
    // Only firing a wait moves the clock, so making the offer took no time and this is also the
    // moment the offer began.
    const qint64 start = f.time.nowMs;
    int polls = 0;
    // The bound of 200 keeps the test from running on for ever if the offer did not expire; 78
    // polls are expected.
    while (f.auth->qrStatus != "EXPIRED" && polls < 200) {
        ASSERT_TRUE(runPoll(f));
        ++polls;
    }
    ASSERT_EQ(f.auth->qrStatus, "EXPIRED");
    // 30 waits of 2 s reach 60 s, then 48 of 5 s reach 300 s; the scheduling at 300 s expires.
    ASSERT_EQ(f.time.requested.size(), 78u);
    for (size_t i = 0; i < f.time.requested.size(); ++i) EXPECT_EQ(f.time.requested[i], i < 30 ? 2000ms : 5000ms) << i;
    EXPECT_EQ(f.time.nowMs - start, 300'000);
    // Each wait leads to one poll, including the last one, which falls due at exactly 300 s: the
    // offer expires only when the next wait would be scheduled, after that poll has been answered.
    EXPECT_EQ(f.backend.calls(kPoll).size(), 78u);
    EXPECT_EQ(f.backend.calls(kPoll).at(0).requestAs<tolvar::PollQrLoginRequest>().qr_token(), "qr-1");
    EXPECT_TRUE(f.time.pending.empty());
}

TEST(AuthQrTest, OfferFailureTexts) {
    struct Case {
        int code;
        QString text;
    };
    // Codes 13 and 16 share the general text: making an offer needs no session, so 16 gets no
    // wording about an expired one here.
    const Case cases[] = {
        {14, "Нет соединения с сервером"},
        {8, "Слишком много попыток. Подождите минуту и нажмите «Обновить»"},
        {13, "Не удалось создать QR-код"},
        {16, "Не удалось создать QR-код"},
    };
    AuthFixture f;
    f.make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        f.backend.fail(kGenerate, codeOf(c.code), "");
        QCoro::waitFor(f.auth->startQrLogin());
        EXPECT_EQ(f.auth->error, c.text);
        EXPECT_EQ(f.auth->qrStatus, "ERROR");
        EXPECT_TRUE(f.time.pending.empty()) << "polling does not start";
    }
}

TEST(AuthQrTest, ARepeatedStatusNotifiesOnceAndFailedPollsAreSilent) {
    AuthFixture f;
    f.make();
    // The handler holds its own share of the counter, and the atomic keeps the count right even if
    // the handler is run on another thread.
    auto calls = std::make_shared<std::atomic<int>>(0);
    f.backend.on(kPoll, [calls](const fakes::FakeCall &) {
        // The first poll (n = 0) answers SCANNED, the second fails, and the third answers SCANNED
        // again. Only the first changes anything, so the total stays at one notification.
        const int n = (*calls)++;
        if (n == 1) return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "down");
        return fakes::FakeReply::of(pollAnswer("SCANNED"));
    });
    offer(f);
    const int before = f.notifications;
    ASSERT_TRUE(runPoll(f));
    EXPECT_EQ(f.auth->qrStatus, "SCANNED");
    EXPECT_EQ(f.notifications, before + 1);
    ASSERT_TRUE(runPoll(f));  // fails: nothing shown, polling goes on
    ASSERT_TRUE(runPoll(f));
    EXPECT_EQ(f.notifications, before + 1);
    EXPECT_FALSE(f.auth->error);
    EXPECT_EQ(f.time.pending.size(), 1u);
}

// What decides is the sign-in part of the answer, not the word CONFIRMED: without that part the
// status is merely shown and polling continues, while EXPIRED ends it and leaves the token of the
// offer in place.
TEST(AuthQrTest, AnExpiredAnswerStopsPollingAndConfirmedWithoutAuthGoesOn) {
    AuthFixture f;
    f.make();
    f.backend.reply(kPoll, pollAnswer("CONFIRMED"));
    offer(f);
    ASSERT_TRUE(runPoll(f));
    EXPECT_EQ(f.auth->qrStatus, "CONFIRMED");
    EXPECT_EQ(f.time.pending.size(), 1u) << "no sign-in part: a plain status change";
    f.backend.reply(kPoll, pollAnswer("EXPIRED"));
    ASSERT_TRUE(runPoll(f));
    EXPECT_EQ(f.auth->qrStatus, "EXPIRED");
    EXPECT_TRUE(f.time.pending.empty());
    EXPECT_EQ(f.auth->qrToken, "qr-1");
}

TEST(AuthQrTest, AConfirmedOfferOpensTheSessionOrTheAuthenticatorStep) {
    for (const bool totp : {false, true}) {
        SCOPED_TRACE(totp);
        AuthFixture f;
        f.make();
        tolvar::PollQrLoginResponse confirmed = pollAnswer("CONFIRMED");
        // The sign-in part has two forms: a pending token that still needs the authenticator code,
        // or a finished session with its own token.
        if (totp) {
            confirmed.mutable_auth()->set_totp_required(true);
            confirmed.mutable_auth()->set_pending_token("tp");
        } else {
            *confirmed.mutable_auth() = signedInReply("qr-session");
        }
        f.backend.reply(kPoll, confirmed);
        offer(f);
        // No new wait follows a sign-in and the offer does not expire, so the test waits for the
        // status to leave `unknown` instead of using runPoll().
        f.time.fireNext();
        ASSERT_TRUE(waitUntil([&] { return f.auth->status != AuthStatus::unknown; }));
        // This gives the work behind the status change time to finish, so that a poll wait started
        // too late would show up below.
        testing_support::pump(20ms);
        EXPECT_EQ(f.auth->status, totp ? AuthStatus::awaitingTotp : AuthStatus::signedIn);
        if (!totp) {
            EXPECT_EQ(f.storedToken(), "qr-session");
        }
        EXPECT_TRUE(f.time.pending.empty()) << "polling stopped";
    }
}

TEST(AuthQrTest, CancellingStopsPollingAndKeepsTheOffer) {
    AuthFixture f;
    f.make();
    f.backend.reply(kPoll, pollAnswer("PENDING"));
    offer(f);
    f.auth->cancelQrLogin();
    // The result is ignored on purpose: whether the cancelled wait is still pending does not
    // matter, only that releasing it sends no poll.
    f.time.fireNext();
    testing_support::pump(50ms);
    EXPECT_TRUE(f.backend.calls(kPoll).empty());
    EXPECT_EQ(f.auth->qrToken, "qr-1");
    EXPECT_EQ(f.auth->qrStatus, "PENDING");
}

// Approval takes two calls, Ack and then Confirm, and a failure of either one decides the text. It
// is returned to the caller, while the approving window keeps its status and an empty `error`.
TEST(AuthQrTest, ApprovalFailureTexts) {
    struct Case {
        const char *failing;  // the method that fails
        int code;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {nullptr, 0, std::nullopt},
        {"AckQrLogin", 14, "Нет соединения с сервером"},
        {"AckQrLogin", 9, "QR-код истёк или уже использован"},
        {"ConfirmQrLogin", 16, "Сессия истекла, войдите снова"},
        {"ConfirmQrLogin", 5, "Не удалось подтвердить вход"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // A new fixture per row keeps the call count at zero and stops a failure set for one row
        // from reaching the next.
        AuthFixture f;
        f.make();
        f.backend.reply(authPath("AckQrLogin"), tolvar::AckQrLoginResponse());
        f.backend.reply(authPath("ConfirmQrLogin"), tolvar::ConfirmQrLoginResponse());
        // Both methods answer well by default and the row then overrides one of them, so a Confirm
        // row shows that Ack went through first.
        if (c.failing) f.backend.fail(authPath(c.failing), codeOf(c.code), "");
        EXPECT_EQ(QCoro::waitFor(f.auth->ackAndConfirmQr("scanned")), c.text);
        const auto confirms = f.backend.calls(authPath("ConfirmQrLogin"));
        if (!c.failing) {
            ASSERT_EQ(confirms.size(), 1u);
            EXPECT_EQ(confirms[0].requestAs<tolvar::ConfirmQrLoginRequest>().qr_token(), "scanned");
        }
        EXPECT_EQ(f.auth->status, AuthStatus::unknown);
        EXPECT_FALSE(f.auth->error);
    }
}

}  // namespace

}  // namespace auth_qr_test
