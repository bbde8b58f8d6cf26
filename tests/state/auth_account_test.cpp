// The account calls of a signed-in window and the sign-out.

#include "auth_fixture.h"

#include "support/task_outcome.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

namespace auth_account_test {

namespace {

using namespace auth_testing;

// This is the fallback text for a code that has no wording of its own in the busy-frame calls. The
// second table pairs it with code 5 for UpdateProfile and code 13 for EnrollTotp.
const QString kGeneric = "Что-то пошло не так. Попробуйте ещё раз";
const QString kNoConnection = "Нет соединения с сервером";

// Both calls hand their failure text back as the result, where no text means success. The
// controller's `error` has to stay empty for every row, because the caller is the one that shows
// the text.
TEST(AuthAccountTest, PasswordAndDeletionFailureTexts) {
    struct Case {
        const char *method;
        int code;  // 0: success
        std::optional<QString> text;
    };
    // Success rows must stand before the failing rows of the same method: the good replies are set
    // once ahead of the loop and nothing sets them again after a fail(). The same code can read
    // differently per method: 3 means a short password for ChangePassword but gives the general
    // deletion text for DeleteAccount.
    const Case cases[] = {
        {"ChangePassword", 0, std::nullopt},
        {"ChangePassword", 7, "Неверный текущий пароль"},
        {"ChangePassword", 3, "Пароль слишком короткий"},
        {"ChangePassword", 14, kNoConnection},
        {"ChangePassword", 13, "Не удалось изменить пароль"},
        {"DeleteAccount", 0, std::nullopt},
        {"DeleteAccount", 7, "Неверный пароль"},
        {"DeleteAccount", 14, kNoConnection},
        {"DeleteAccount", 3, "Не удалось удалить аккаунт"},
    };
    AuthFixture f;
    f.make();
    f.backend.reply(authPath("ChangePassword"), tolvar::ChangePasswordResponse());
    f.backend.reply(authPath("DeleteAccount"), tolvar::DeleteAccountResponse());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.code));
        const std::string method = c.method;
        // The message sent here must never reach the user: code 13 on ChangePassword, for
        // instance, has to give the controller's own wording and not "server text".
        if (c.code) f.backend.fail(authPath(c.method), codeOf(c.code), "server text");
        const std::optional<QString> text = method == "ChangePassword"
                                                ? QCoro::waitFor(f.auth->changePassword("old", "new-password"))
                                                : QCoro::waitFor(f.auth->deleteAccount("pw"));
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(f.auth->error) << "returned, not kept";
    }
}

// Unlike the password and deletion calls, these four keep their failure in `error` and return only
// an empty optional or false. Each row also checks that `busy` is released on the failure path.
TEST(AuthAccountTest, BusyFrameCallsPutTheirFailureIntoTheErrorText) {
    struct Case {
        const char *method;
        int code;
        QString text;
    };
    // Neighbouring rows expect different texts on purpose of the check: one fixture serves all
    // rows, so a text left over from the row before would not match and cannot pass as the new
    // one.
    const Case cases[] = {
        {"UpdateProfile", 14, kNoConnection}, {"UpdateProfile", 5, kGeneric},      {"EnrollTotp", 14, kNoConnection},
        {"EnrollTotp", 13, kGeneric},         {"ConfirmTotp", 14, kNoConnection},  {"ConfirmTotp", 3, "Неверный код"},
        {"DisableTotp", 14, kNoConnection},   {"DisableTotp", 16, "Неверный код"},
    };
    AuthFixture f;
    f.make();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.code));
        f.backend.fail(authPath(c.method), codeOf(c.code), "");
        const std::string method = c.method;
        // The counter runs on through the whole table, so each row compares against its own
        // starting value.
        const int before = f.notifications;
        // Starting from true makes a row fail when its method name matches none of the branches
        // below, since no call would then turn it to false.
        bool gaveSomething = true;
        if (method == "UpdateProfile") gaveSomething = QCoro::waitFor(f.auth->updateProfile({.bio = "hi"})).has_value();
        if (method == "EnrollTotp") gaveSomething = QCoro::waitFor(f.auth->enrollTotp()).has_value();
        if (method == "ConfirmTotp") gaveSomething = QCoro::waitFor(f.auth->confirmTotp("1"));
        if (method == "DisableTotp") gaveSomething = QCoro::waitFor(f.auth->disableTotp("1"));
        EXPECT_FALSE(gaveSomething);
        EXPECT_EQ(f.auth->error, c.text);
        EXPECT_FALSE(f.auth->busy);
        // Exactly two notifications are allowed: one when the call turns busy, and one at the end
        // that covers both the cleared `busy` and the new `error`. Splitting the end into two
        // notifications would break this.
        EXPECT_EQ(f.notifications, before + 2) << "busy, then done";
    }
}

// The steps build on each other in one window: first no user is held, then the signed-in user has
// the authenticator switched on and off, and finally the whole user is replaced by a profile
// update.
TEST(AuthAccountTest, ProfileAndAuthenticatorReplaceTheUser) {
    AuthFixture f;
    f.make();
    // Confirmed without a user and none held: nothing changes, the result is still true.
    f.backend.reply(authPath("ConfirmTotp"), tolvar::AuthResponse());
    EXPECT_TRUE(QCoro::waitFor(f.auth->confirmTotp("123456")));
    EXPECT_FALSE(f.auth->user);

    // signIn() reuses the controller already made, and the ConfirmTotp reply set above still
    // holds. That reply carries no user, so the flag checked next can only come from changing the
    // user already held.
    f.signIn();
    EXPECT_TRUE(QCoro::waitFor(f.auth->confirmTotp("123456")));
    EXPECT_TRUE(f.auth->user->totpEnabled);
    // Again the reply has no user in it, so the flag has to be cleared on the held user.
    f.backend.reply(authPath("DisableTotp"), tolvar::AuthResponse());
    EXPECT_TRUE(QCoro::waitFor(f.auth->disableTotp("123456")));
    EXPECT_FALSE(f.auth->user->totpEnabled);

    // This reply does carry a full user, so it replaces the held one. The same new bio must show
    // up both in the returned value and in the controller's `user`.
    tolvar::AuthResponse updated = signedInReply();
    updated.mutable_user()->set_bio("new bio");
    f.backend.reply(authPath("UpdateProfile"), updated);
    const std::optional<AuthUser> user = QCoro::waitFor(f.auth->updateProfile({.bio = "new bio"}));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->bio, "new bio");
    EXPECT_EQ(f.auth->user->bio, "new bio");
    const auto request = f.backend.calls(authPath("UpdateProfile")).at(0).requestAs<tolvar::UpdateProfileRequest>();
    EXPECT_TRUE(request.has_bio());
    EXPECT_FALSE(request.has_name()) << "only the given fields are sent";

    tolvar::EnrollTotpResponse enrollment;
    enrollment.set_secret("S3CR3T");
    enrollment.set_otpauth_url("otpauth://totp/x");
    f.backend.reply(authPath("EnrollTotp"), enrollment);
    const auto enrolled = QCoro::waitFor(f.auth->enrollTotp());
    ASSERT_TRUE(enrolled);
    EXPECT_EQ(enrolled->otpauthUrl, "otpauth://totp/x");
}

// These calls run in the background of the window, so a failure leaves `error` alone and comes
// back as none or an empty list. Two of them differ: getFolders passes the failure on, and
// revokeSession shows a toast.
TEST(AuthAccountTest, QuietCallsGiveNothingOnFailure) {
    AuthFixture f;
    f.make();
    // ListSessions has to be among the failing methods for two reasons: it is called directly, and
    // revokeSession calls it again after its own failure.
    for (const char *method : {"GetSettings", "UpdateSettings", "ListBlocked", "SetBlocked", "ListSessions",
                               "CheckUsername", "GetFolders", "RevokeSession"})
        f.backend.fail(authPath(method), grpc::StatusCode::UNAVAILABLE, "down");
    const int before = f.notifications;
    EXPECT_FALSE(QCoro::waitFor(f.auth->getSettings())) << "none, not the empty text";
    // There is no result to check here, so a failure that leaked out would only be seen in the
    // `error` and notification checks at the end.
    QCoro::waitFor(f.auth->pushSettings("{}"));
    EXPECT_TRUE(QCoro::waitFor(f.auth->listBlocked()).isEmpty());
    EXPECT_FALSE(QCoro::waitFor(f.auth->setBlocked("u2", true))) << "none, not an empty list";
    EXPECT_TRUE(QCoro::waitFor(f.auth->listSessions()).isEmpty());
    EXPECT_FALSE(QCoro::waitFor(f.auth->checkUsername("ada")));
    // run() keeps the failure that ends the task in its outcome, so the test can look at it
    // instead of being ended by it.
    EXPECT_TRUE(testing_support::run(f.auth->getFolders()).error) << "the folder sync handles its failure";
    EXPECT_TRUE(QCoro::waitFor(f.auth->revokeSession("s1")).isEmpty());
    EXPECT_EQ(f.toastLog.texts(), QStringList({"Не удалось завершить сессию"}));
    // One call comes from listSessions() above and one from revokeSession(), which makes two.
    EXPECT_EQ(f.backend.calls(authPath("ListSessions")).size(), 2u) << "the revoke fell back to the list";
    EXPECT_FALSE(f.auth->error);
    EXPECT_EQ(f.notifications, before + 1) << "only the revoke's toast is shown";
}

TEST(AuthAccountTest, RepliesAreConverted) {
    AuthFixture f;
    f.make();
    tolvar::SettingsResponse settings;
    settings.set_settings_json("");
    f.backend.reply(authPath("GetSettings"), settings);
    EXPECT_EQ(QCoro::waitFor(f.auth->getSettings()), QString(""));

    tolvar::SessionsResponse sessions;
    tolvar::SessionInfo *s = sessions.add_sessions();
    s->set_id("s1");
    s->set_device("Laptop");
    s->set_created_at(1700000000);
    s->set_current(true);
    s->set_last_seen(1800000000);
    // Only the id is set, so a session with its other fields left at their defaults must still be
    // converted and keep its place in the list.
    sessions.add_sessions()->set_id("s2");
    f.backend.reply(authPath("ListSessions"), sessions);
    const QList<SessionInfo> list = QCoro::waitFor(f.auth->listSessions());
    ASSERT_EQ(list.size(), 2);
    // Comparing the whole struct covers all five fields at once. The two times differ, so swapping
    // createdAt and lastSeen would be noticed.
    EXPECT_EQ(list[0],
              (SessionInfo{
                  .id = "s1", .device = "Laptop", .createdAt = 1700000000, .current = true, .lastSeen = 1800000000}));
    EXPECT_EQ(list[1].id, "s2");

    tolvar::BlockedResponse blocked;
    blocked.add_user_ids("u2");
    f.backend.reply(authPath("SetBlocked"), blocked);
    EXPECT_EQ(QCoro::waitFor(f.auth->setBlocked("u2", true)), std::optional<QStringList>(QStringList({"u2"})));

    tolvar::CheckUsernameResponse check;
    // The two flags get opposite values so that a conversion that mixed them up would fail.
    check.set_valid(true);
    check.set_available(false);
    f.backend.reply(authPath("CheckUsername"), check);
    const auto checked = QCoro::waitFor(f.auth->checkUsername("ada"));
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->valid);
    EXPECT_FALSE(checked->available);
    const auto request = f.backend.calls(authPath("CheckUsername")).at(0).requestAs<tolvar::CheckUsernameRequest>();
    EXPECT_TRUE(request.has_chat_id());
    EXPECT_EQ(request.chat_id(), "") << "a personal tag is checked with the empty chat id";
}

TEST(AuthSignOutTest, TheFieldsAreClearedAtOnceAndTheLogoutCallStillCarriesTheSession) {
    AuthFixture f;
    f.signIn();
    // The delayed reply keeps the Logout call open for a while, so it is still under way after the
    // fields have been cleared.
    f.backend.reply(authPath("Logout"), tolvar::LogoutResponse(), 100ms);
    // These fields are filled by hand because signing in leaves them empty or false, and a missing
    // clear would otherwise go unnoticed.
    f.auth->devCode = "1";
    f.auth->pendingEmailToken = "p";
    f.auth->error = "old";
    f.auth->busy = true;
    // A QCoro task starts running when it is called and returns at its first suspension. The
    // checks below therefore see just what logout() does before it waits for anything, so moving a
    // clear behind an await breaks them.
    QCoro::Task<> logout = f.auth->logout();
    // Nothing has been awaited yet.
    EXPECT_EQ(f.auth->status, AuthStatus::signedOut);
    EXPECT_FALSE(f.auth->token);
    EXPECT_FALSE(f.auth->user);
    EXPECT_FALSE(f.auth->devCode);
    EXPECT_FALSE(f.auth->pendingEmailToken);
    EXPECT_FALSE(f.auth->error);
    EXPECT_FALSE(f.auth->busy);
    QCoro::waitFor(std::move(logout));
    EXPECT_FALSE(f.storedToken());
    EXPECT_EQ(f.sessionsCleared(), 1);
    // The own reports and notices that follow the account load are calls too: wait for Logout.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !f.backend.calls(authPath("Logout")).empty(); }));
    const auto calls = f.backend.calls(authPath("Logout"));
    ASSERT_EQ(calls.size(), 1u);
    // The controller's token was already gone when this call went out, so the header shows that
    // the token was taken over for the call before the fields were cleared.
    EXPECT_EQ(calls[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(f.provider.signOuts, 1);
}

TEST(AuthSignOutTest, WithoutNetworkTheWindowStillEndsSignedOut) {
    AuthFixture f;
    f.signIn();
    // The backend goes down only after signIn(), which needs its Me reply.
    f.backend.shutdown();
    QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));  // fails: holds the password
    ASSERT_TRUE(f.auth->_hasPendingPassword());
    QCoro::waitFor(f.auth->logout());
    EXPECT_EQ(f.auth->status, AuthStatus::signedOut);
    EXPECT_FALSE(f.storedToken());
    EXPECT_EQ(f.sessionsCleared(), 1);
    EXPECT_FALSE(f.auth->error);
    EXPECT_FALSE(f.auth->_hasPendingPassword()) << "the next account never sees this password";
    // The failed Logout call may end after logout() has returned. Pumping the event loop gives it
    // time to do so before the state is checked a second time.
    testing_support::pump(50ms);
    EXPECT_EQ(f.auth->status, AuthStatus::signedOut);
    EXPECT_FALSE(f.auth->error) << "the failed Logout call leaves no trace";
}

}  // namespace

}  // namespace auth_account_test
