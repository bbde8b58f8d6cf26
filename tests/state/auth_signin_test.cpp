// Sign-in, registration, the e-mail and TOTP challenges and the password reset: outcomes, pending
// tokens and every status-to-text table.

#include "auth_fixture.h"

#include "support/ui_test.h"

#include <gtest/gtest.h>

namespace auth_signin_test {

namespace {

using namespace auth_testing;

// Both shared texts are compared for exact equality with what the controller puts in `error`, so a
// changed wording there has to be changed here too.
const QString kGeneric = "Что-то пошло не так. Попробуйте ещё раз";
const QString kNoConnection = "Нет соединения с сервером";

// One failing answer: the numeric gRPC status, the message sent with it and the text the user must
// then see. An empty message stands for a server that gave no detail, which is what selects a
// fallback text in some rows.
struct TextCase {
    int code;
    std::string message;
    QString text;
};

// The string goes into the token field whole. The controller is expected to cut it at '|':
// "pend|654321" gives the token "pend" and the test code "654321", while "pend" alone gives a
// token and no code.
tolvar::AuthResponse emailChallenge(const std::string &pending) {
    tolvar::AuthResponse reply;
    reply.set_email_verification_required(true);
    reply.set_pending_token(pending);
    return reply;
}

// Two steps in one test, because the second proves that the first one's pending state is used and
// then cleared. The third piece of the token string must end up in neither field.
TEST(AuthSignInTest, ALoginThatAsksForTheEmailCodeHoldsThePendingTokenAndTheCode) {
    AuthFixture f;
    f.make();
    f.backend.reply(authPath("Login"), emailChallenge("pend|123456|ignored"));
    // waitFor spins the event loop until the coroutine has finished, so the checks below read the
    // final state and `busy` must already be back to false.
    QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));
    EXPECT_EQ(f.auth->status, AuthStatus::awaitingEmail);
    EXPECT_EQ(f.auth->pendingEmailToken, "pend");
    EXPECT_EQ(f.auth->devCode, "123456");
    EXPECT_TRUE(f.auth->loginChallenge);
    EXPECT_FALSE(f.auth->busy);
    // A fatal check, since the next lines dereference the user.
    ASSERT_TRUE(f.auth->user);
    EXPECT_EQ(f.auth->user->email, "ada@example.com");
    // The challenge carries no user, so the address comes from what was typed and the id has to
    // stay empty until a session is opened.
    EXPECT_TRUE(f.auth->user->id.isEmpty());
    EXPECT_TRUE(f.toastLog.texts().isEmpty()) << "login shows no toast";

    // The code opens the session; the pending state is dropped.
    f.backend.reply(authPath("VerifyEmail"), signedInReply("tok2"));
    QCoro::waitFor(f.auth->verifyEmail("123456"));
    EXPECT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_FALSE(f.auth->pendingEmailToken);
    EXPECT_FALSE(f.auth->devCode);
    EXPECT_FALSE(f.auth->loginChallenge);
    // The service must get back the bare token "pend", not the whole string with the code still
    // attached.
    const auto verify = f.backend.calls(authPath("VerifyEmail")).at(0).requestAs<tolvar::VerifyEmailRequest>();
    EXPECT_EQ(verify.pending_token(), "pend");
    EXPECT_EQ(f.storedToken(), "tok2");
    EXPECT_FALSE(f.auth->_hasPendingPassword()) << "a completed sign-in takes the password";
}

// One accepted login has to leave the same token in memory and in the store, take the user id from
// the reply and start the server loads exactly once. A second start would show up as 2 here.
TEST(AuthSignInTest, ACompletedSignInOpensTheSessionInOrder) {
    AuthFixture f;
    f.make();
    f.backend.reply(authPath("Login"), signedInReply("tok", "u9"));
    QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));
    EXPECT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_EQ(f.auth->token, "tok");
    EXPECT_EQ(f.auth->user->id, "u9");
    EXPECT_EQ(f.storedToken(), "tok");
    EXPECT_EQ(f.serverLoadsStarted(), 1);
    const auto login = f.backend.calls(authPath("Login")).at(0).requestAs<tolvar::LoginRequest>();
    EXPECT_EQ(login.email(), "ada@example.com");
    // A plain login must go out without this header.
    EXPECT_FALSE(f.backend.calls(authPath("Login")).at(0).header("x-recaptcha-token"));
}

// The login reply asks for a second factor, so its token is held apart from the e-mail one and no
// session may exist yet. The token is then sent with the code and forgotten once the session
// opens.
TEST(AuthSignInTest, TheAuthenticatorStepFollowsALoginThatAsksForIt) {
    AuthFixture f;
    f.make();
    tolvar::AuthResponse totp;
    totp.set_totp_required(true);
    totp.set_pending_token("totp-pend");
    f.backend.reply(authPath("Login"), totp);
    QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));
    EXPECT_EQ(f.auth->status, AuthStatus::awaitingTotp);
    EXPECT_EQ(f.auth->pendingTotpToken, "totp-pend");
    // Nothing may treat the user as signed in between the two steps, hence no session token even
    // though the password was accepted.
    EXPECT_FALSE(f.auth->token);

    f.backend.reply(authPath("VerifyTotp"), signedInReply());
    QCoro::waitFor(f.auth->verifyTotp("000111"));
    EXPECT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_FALSE(f.auth->pendingTotpToken);
    EXPECT_EQ(f.backend.calls(authPath("VerifyTotp")).at(0).requestAs<tolvar::VerifyTotpRequest>().pending_token(),
              "totp-pend");
}

// Registers twice in one fixture. The second challenge has no code, so the "654321" still held
// from the first has to be dropped as well as not shown.
TEST(AuthSignInTest, ARegistrationChallengeShowsATestCodeOnlyWhenTheServiceSentOne) {
    AuthFixture f;
    f.make();
    f.backend.reply(authPath("Register"), emailChallenge("pend|654321"));
    QCoro::waitFor(f.auth->registerAccount("Ada", "ada@example.com", "secret-1", std::nullopt, "jpg", "ada"));
    EXPECT_EQ(f.auth->status, AuthStatus::awaitingEmail);
    EXPECT_EQ(f.auth->devCode, "654321");
    EXPECT_EQ(f.toastLog.texts(), QStringList({"Тестовый код: 654321"}));
    EXPECT_EQ(f.auth->user->name, "Ada");
    const auto request = f.backend.calls(authPath("Register")).at(0).requestAs<tolvar::RegisterRequest>();
    EXPECT_EQ(request.username(), "ada");
    // The test passes no value for the terms, so the call itself has to set the flag in the
    // request.
    EXPECT_TRUE(request.accepted_terms());

    // Both logs are emptied so that the checks after the second registration cannot see the first
    // one's toast.
    f.app->standInCalls.clear();
    f.toastLog.clear();
    f.backend.reply(authPath("Register"), emailChallenge("pend"));
    QCoro::waitFor(f.auth->registerAccount("Ada", "ada@example.com", "secret-1", std::nullopt, "jpg", "ada"));
    EXPECT_FALSE(f.auth->devCode);
    EXPECT_TRUE(f.app->standInCalls.isEmpty());
}

// The avatar chosen at registration is kept until a sign-in completes, uploaded then and
// forgotten. A later login must not upload it again.
TEST(AuthSignInTest, TheRegistrationAvatarIsUploadedOnceAfterTheFirstCompletedSignIn) {
    AuthFixture f;
    f.make();
    f.backend.reply(authPath("Register"), signedInReply());
    QCoro::waitFor(
        f.auth->registerAccount("Ada", "ada@example.com", "secret-1", QByteArray("png-bytes"), "png", "ada"));
    // The 9 is the byte count of "png-bytes" and "png" is the extension handed to registerAccount,
    // so this checks that the very bytes given are uploaded.
    EXPECT_EQ(f.standInCount("uploadBytes:9:png"), 1);
    f.backend.reply(authPath("Login"), signedInReply());
    QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));
    // `filter` matches by substring and therefore counts uploads of whatever size. The total stays
    // at 1 after the second sign-in.
    EXPECT_EQ(f.app->standInCalls.filter("uploadBytes").size(), 1);

    // An address already taken forgets the chosen avatar.
    f.backend.fail(authPath("Register"), grpc::StatusCode::ALREADY_EXISTS, "email exists");
    // This one-byte avatar belongs to a registration that failed. The login after it is still
    // answered by the reply set earlier, and had the bytes been kept they would be uploaded then,
    // making the count 2.
    QCoro::waitFor(f.auth->registerAccount("Ada", "ada@example.com", "secret-1", QByteArray("x"), "jpg", "ada"));
    QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));
    EXPECT_EQ(f.app->standInCalls.filter("uploadBytes").size(), 1);
}

// INVALID_ARGUMENT, PERMISSION_DENIED and UNAUTHENTICATED (3, 7, 16) share one text and ignore the
// server's message, as "bad" shows. For 8 and 9 a message that is not empty wins, trimmed: "  wait
// 30 s  " becomes "wait 30 s". For 13 the message "boom" must not reach the user.
TEST(AuthSignInTest, LoginFailureTexts) {
    const TextCase cases[] = {
        {3, "", "Неверная почта или пароль"},
        {7, "bad", "Неверная почта или пароль"},
        {16, "", "Неверная почта или пароль"},
        {4, "", kNoConnection},
        {14, "", kNoConnection},
        {5, "", "Нет аккаунта с такой почтой"},
        {8, "", "Слишком много запросов — попробуйте позже"},
        {8, "  wait 30 s  ", "wait 30 s"},
        {9, "", "Это новое устройство. Обновите приложение и войдите снова."},
        {9, "update first", "update first"},
        {13, "boom", kGeneric},
    };
    AuthFixture f;
    f.make();
    // The rows share one controller, so each failed login must also replace the error left by the
    // row before and release `busy`, or the next row could not run.
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.code);
        f.backend.fail(authPath("Login"), codeOf(c.code), c.message);
        QCoro::waitFor(f.auth->login("ada@example.com", "secret-1"));
        EXPECT_EQ(f.auth->error, c.text);
        EXPECT_FALSE(f.auth->busy);
        // A refused login must not move the status from where a new controller starts.
        EXPECT_EQ(f.auth->status, AuthStatus::unknown);
    }
}

// INVALID_ARGUMENT is told apart by words in the message. The minimum length is read from it
// ("needs 10" gives 10, no number gives 8), while the maximum is a fixed 72 even when the message
// says 64. "username invalid" also contains "name", so the tag text has to be chosen before the
// display-name text. ALREADY_EXISTS means the address unless the message points to the tag.
TEST(AuthSignInTest, RegistrationFailureTextsAndFlags) {
    struct Case {
        int code;
        std::string message;
        QString text;
        // The two flags are checked apart from the text, because "bad tag" and "username invalid"
        // show the same sentence and yet only the former sets `tagRejected`.
        bool emailTaken;
        bool tagRejected;
    };
    const Case cases[] = {
        {3, "accepted_terms must be true", "Чтобы создать аккаунт, примите условия использования", false, false},
        {3, "password needs 10 characters", "Пароль: минимум 10 символов", false, false},
        {3, "password must be at most 64", "Пароль: не длиннее 72 символов", false, false},
        {3, "password too short", "Пароль: минимум 8 символов", false, false},
        {3, "email is malformed", "Укажите почту в формате name@example.com", false, false},
        {3, "bad tag", "Тег: 3–32 символа, латиница, цифры и _", false, true},
        {3, "username invalid", "Тег: 3–32 символа, латиница, цифры и _", false, false},
        {3, "name required", "Отображаемое имя — обязательно", false, false},
        {3, "", "Не получилось создать аккаунт. Проверьте имя, тег, почту и пароль", false, false},
        {6, "exists", "Почта уже занята", true, false},
        {6, "tag taken", "Этот тег уже занят", false, true},
        {6, "Reserved word", "Этот тег зарезервирован — выберите другой", false, true},
        {9, "", "Не удалось отправить письмо на эту почту. Проверьте адрес или используйте другую", false, false},
        {9, "mail bounced", "mail bounced", false, false},
        {7, "", "Проверка не пройдена — попробуйте ещё раз", false, false},
        {7, "captcha failed", "captcha failed", false, false},
        {8, "", "Слишком много запросов — попробуйте позже", false, false},
        {4, "", kNoConnection, false, false},
        {14, "", kNoConnection, false, false},
        {13, "", kGeneric, false, false},
    };
    AuthFixture f;
    f.make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Nine rows share code 3, so the message is traced too; the code alone would not identify
        // a failing row.
        SCOPED_TRACE(c.message);
        f.backend.fail(authPath("Register"), codeOf(c.code), c.message);
        // The two-letter password is sent as it is. Each expected text depends on the service's
        // answer, so a length check made before the call would break the table.
        QCoro::waitFor(f.auth->registerAccount("Ada", "ada@example.com", "pw", std::nullopt, "jpg", "ada"));
        EXPECT_EQ(f.auth->error, c.text);
        // Both flags must be set afresh on each attempt: "exists" sets `emailTaken`, and the "tag
        // taken" row right after it expects false again.
        EXPECT_EQ(f.auth->emailTaken, c.emailTaken);
        EXPECT_EQ(f.auth->tagRejected, c.tagRejected);
        EXPECT_FALSE(f.auth->busy);
    }
}

// The same status reads differently for each step. DEADLINE_EXCEEDED (4) is an expired code for
// VerifyEmail, a wrong code for VerifyTotp and a lost connection for ResendEmailCode, so the three
// mappings cannot be merged.
TEST(AuthSignInTest, ChallengeFailureTexts) {
    struct Case {
        const char *method;
        int code;
        QString text;
    };
    const Case cases[] = {
        {"VerifyEmail", 4, "Код истёк"},
        {"VerifyEmail", 14, kNoConnection},
        {"VerifyEmail", 3, "Неверный код"},
        {"VerifyEmail", 13, "Неверный код"},
        {"VerifyTotp", 14, kNoConnection},
        {"VerifyTotp", 4, "Неверный код"},
        {"VerifyTotp", 16, "Неверный код"},
        {"ResendEmailCode", 14, kNoConnection},
        {"ResendEmailCode", 4, kNoConnection},
        {"ResendEmailCode", 7, "Проверка не пройдена — попробуйте ещё раз"},
        {"ResendEmailCode", 8, "Слишком много запросов — попробуйте позже"},
        {"ResendEmailCode", 5, kGeneric},
    };
    AuthFixture f;
    f.make();
    // Set by hand to get past the check for a pending token. They are set once for the whole
    // table, so a failed attempt must leave them in place; otherwise the next row would report an
    // expired session instead.
    f.auth->pendingEmailToken = "pend";
    f.auth->pendingTotpToken = "tpend";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.code));
        f.backend.fail(authPath(c.method), codeOf(c.code), "");
        // Copied into a std::string so that the comparisons below look at the characters and not
        // at the pointers.
        const std::string method = c.method;
        if (method == "VerifyEmail") QCoro::waitFor(f.auth->verifyEmail("1"));
        if (method == "VerifyTotp") QCoro::waitFor(f.auth->verifyTotp("1"));
        if (method == "ResendEmailCode") QCoro::waitFor(f.auth->resendEmailCode());
        EXPECT_EQ(f.auth->error, c.text);
        EXPECT_FALSE(f.auth->busy);
    }
}

// Each step checks for its token before it calls the service and names the way back: register
// again, sign in again or ask for a new code.
TEST(AuthSignInTest, StepsWithoutTheirPendingTokenNeverReachTheService) {
    AuthFixture f;
    f.make();
    QCoro::waitFor(f.auth->verifyEmail("1"));
    EXPECT_EQ(f.auth->error, "Сессия истекла, зарегистрируйтесь снова");
    QCoro::waitFor(f.auth->resendEmailCode());
    EXPECT_EQ(f.auth->error, "Сессия истекла, зарегистрируйтесь снова");
    QCoro::waitFor(f.auth->verifyTotp("1"));
    EXPECT_EQ(f.auth->error, "Сессия истекла, войдите снова");
    EXPECT_FALSE(QCoro::waitFor(f.auth->resendPasswordResetCode()));
    EXPECT_EQ(f.auth->error, "Сессия истекла, запросите код ещё раз");
    // The next step gives the same text as the one just checked. Without clearing, the following
    // check would pass even if confirmPasswordReset set no error.
    f.auth->clearError();
    QCoro::waitFor(f.auth->confirmPasswordReset("1", "new-password"));
    EXPECT_EQ(f.auth->error, "Сессия истекла, запросите код ещё раз");
    EXPECT_TRUE(f.auth->resetExpired);
    // `calls()` without a method covers the whole service, so this rules out a request from every
    // step above.
    EXPECT_TRUE(f.backend.calls().empty());
}

// An empty token in the answer keeps "pend", a new one replaces it. The old test code goes in
// either case, because the service has sent another one.
TEST(AuthSignInTest, ResendingTheEmailCodeToastsWhatWasSent) {
    struct Case {
        std::string pending;
        QString toast;
        std::optional<QString> devCode;
        QString token;
    };
    const Case cases[] = {
        {"", "Код отправлен повторно", std::nullopt, "pend"},
        {"next", "Код отправлен повторно", std::nullopt, "next"},
        {"next|777000", "Тестовый код (повторно): 777000", QString("777000"), "next"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pending);
        // A new fixture for each row, so that toasts, token and code of one row cannot satisfy the
        // next.
        AuthFixture f;
        f.make();
        f.auth->pendingEmailToken = "pend";
        f.auth->devCode = "old";
        f.backend.reply(authPath("ResendEmailCode"), emailChallenge(c.pending));
        QCoro::waitFor(f.auth->resendEmailCode());
        EXPECT_EQ(f.toastLog.texts(), QStringList({c.toast}));
        EXPECT_EQ(f.auth->devCode, c.devCode);
        EXPECT_EQ(f.auth->pendingEmailToken, c.token);
    }
}

// Walks the reset from request through resend to confirmation. The token string is split like the
// e-mail one, so "reset|424242" gives a token and a test code.
TEST(AuthPasswordResetTest, RequestAndConfirm) {
    AuthFixture f;
    f.make();
    tolvar::RequestPasswordResetResponse requested;
    requested.set_pending_token("reset|424242");
    f.backend.reply(authPath("RequestPasswordReset"), requested);
    EXPECT_TRUE(QCoro::waitFor(f.auth->requestPasswordReset("ada@example.com")));
    EXPECT_EQ(f.auth->resetToken, "reset");
    EXPECT_EQ(f.auth->resetEmail, "ada@example.com");
    EXPECT_EQ(f.auth->devCode, "424242");
    EXPECT_EQ(f.toastLog.texts(), QStringList({"Тестовый код: 424242"}));

    // Resending with a code sent back shows only the test code's toast.
    EXPECT_TRUE(QCoro::waitFor(f.auth->resendPasswordResetCode()));
    // One toast from the request and one from the resend. An extra "sent again" toast beside the
    // test code would make it 3.
    EXPECT_EQ(f.toastLog.texts().size(), 2);

    f.backend.reply(authPath("ConfirmPasswordReset"), signedInReply());
    // Confirming opens a session directly, with no login after it, and has to drop the token, the
    // address and the test code together.
    QCoro::waitFor(f.auth->confirmPasswordReset("424242", "new-password"));
    EXPECT_EQ(f.auth->status, AuthStatus::signedIn);
    EXPECT_FALSE(f.auth->resetToken);
    EXPECT_FALSE(f.auth->resetEmail);
    EXPECT_FALSE(f.auth->devCode);
    const auto confirm =
        f.backend.calls(authPath("ConfirmPasswordReset")).at(0).requestAs<tolvar::ConfirmPasswordResetRequest>();
    EXPECT_EQ(confirm.pending_token(), "reset");
    EXPECT_EQ(confirm.new_password(), "new-password");
}

// For 8 and 9 the server's message is shown when there is one; for 3 it is ignored in favour of
// the fixed address hint. The call also returns false in every row, so a caller need not read the
// error to know it failed.
TEST(AuthPasswordResetTest, RequestFailureTexts) {
    const TextCase cases[] = {
        {3, "bad", "Укажите почту в формате name@example.com"},
        {9, "",
         "Не удалось отправить письмо на эту почту. Проверьте адрес и папку «Спам», либо используйте другую почту"},
        {9, "no mailbox", "no mailbox"},
        {7, "", "Проверка не пройдена — попробуйте ещё раз"},
        {8, "slow", "slow"},
        {14, "", kNoConnection},
        {4, "", kNoConnection},
        {5, "", kGeneric},
    };
    AuthFixture f;
    f.make();
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.code);
        f.backend.fail(authPath("RequestPasswordReset"), codeOf(c.code), c.message);
        EXPECT_FALSE(QCoro::waitFor(f.auth->requestPasswordReset("ada@example.com")));
        EXPECT_EQ(f.auth->error, c.text);
        EXPECT_FALSE(f.auth->busy);
    }
}

// `expired` separates failures that need a new code (4, 8, 16) from those where the same code can
// be tried again, such as a weak password or a lost connection. "needs 12" is read for its number
// here as well, and no number gives 8.
TEST(AuthPasswordResetTest, ConfirmFailureTextsAndExpiry) {
    struct Case {
        int code;
        std::string message;
        QString text;
        bool expired;
    };
    const Case cases[] = {
        {3, "password needs 12", "Пароль: минимум 12 символов", false},
        {3, "password at most 72", "Пароль: не длиннее 72 символов", false},
        {3, "", "Пароль: минимум 8 символов", false},
        {4, "", "Код истёк — запросите новый", true},
        {4, "expired", "expired", true},
        {8, "", "Слишком много попыток — запросите новый код", true},
        {16, "", "Неверный код", true},
        {7, "", "Проверка не пройдена — попробуйте ещё раз", false},
        {14, "", kNoConnection, false},
        {13, "", kGeneric, false},
    };
    AuthFixture f;
    f.make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        f.auth->resetToken = "reset";
        f.backend.fail(authPath("ConfirmPasswordReset"), codeOf(c.code), c.message);
        QCoro::waitFor(f.auth->confirmPasswordReset("1", "new-password"));
        EXPECT_EQ(f.auth->error, c.text);
        EXPECT_EQ(f.auth->resetExpired, c.expired);
        // The token stays even when the code is spent; the flag alone tells the two situations
        // apart.
        EXPECT_EQ(f.auth->resetToken, "reset");
    }
    // Cancelling forgets the reset and the error.
    const int notified = f.notifications;
    f.auth->cancelPasswordReset();
    EXPECT_FALSE(f.auth->resetToken);
    EXPECT_FALSE(f.auth->resetExpired);
    EXPECT_FALSE(f.auth->error);
    // Token and error are cleared under a single notification. The second cancel finds nothing set
    // and must stay silent.
    EXPECT_EQ(f.notifications, notified + 1);
    f.auth->cancelPasswordReset();
    EXPECT_EQ(f.notifications, notified + 1) << "nothing to clear: no notification";
}

}  // namespace

}  // namespace auth_signin_test
