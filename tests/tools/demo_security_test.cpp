// The local backend's security calls through the client's own account controller over TLS: the
// password change and the account deletion with their error texts, the session list, and the
// authenticator from enrolment to the next sign-in's code step, with codes this test computes.

#include "demo_backend.h"
#include "demo_sign_in_book.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"

#include "fakes/fake_backend.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

namespace demo_security_test {

namespace {

// Signs in through the client's account controllers and checks what the account calls answer. The
// controllers made from one Security share its backend, app state and keychain, so each signedIn()
// is a further sign-in to the same account, and a change made through one controller is tested by
// signing in with another. For the authenticator, the secret from the enrolment goes through
// base32Decoded() to codeAt(), a second implementation that the backend's codes have to agree
// with. noWait is the pause function given to the secret store and returns at once.
QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

struct Security {
    Security()
        : demo(backend, {"demo@hadrel.local", "correct horse"}) {}

    std::unique_ptr<AuthController> controller() {
        AuthControllerEnv env;
        env.channel = backend.channel();
        env.tokenStore = AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noWait));
        env.preferences = &prefs;
        return std::make_unique<AuthController>(app, std::move(env));
    }
    // A refused password is no failure here: the controller comes back all the same, and the
    // caller reads its status.
    std::unique_ptr<AuthController> signedIn(const char *password = "correct horse") {
        auto auth = controller();
        QCoro::waitFor(auth->login(QStringLiteral("demo@hadrel.local"), QString::fromLatin1(password)));
        return auth;
    }

    fakes::FakeBackend backend;
    local_backend::DemoBackend demo;
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};
};

// RFC 6238 with HMAC-SHA1, written apart from the backend's: the six digits of `key` at `step`.
std::string codeAt(const std::string &key, std::int64_t step) {
    unsigned char counter[8];
    // Writes the step as eight bytes, the highest first: step 1 becomes seven zero bytes and a 1.
    for (int i = 7; i >= 0; --i, step >>= 8) counter[i] = static_cast<unsigned char>(step & 0xFF);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), counter, 8, mac, &length);
    // The low four bits of the last of SHA-1's 20 bytes give an offset from 0 to 15, so the four
    // bytes read from there end at index 18 at the latest. The top bit is masked off below, which
    // leaves a 31-bit number.
    const int at = mac[19] & 0x0F;
    const unsigned value = ((mac[at] & 0x7Fu) << 24) | (unsigned(mac[at + 1]) << 16) | (unsigned(mac[at + 2]) << 8) |
                           unsigned(mac[at + 3]);
    const std::string digits = std::to_string(value % 1000000);
    // Leading zeros belong to the code: a value of 81804 has to come out as 081804, as the second
    // published vector shows.
    return std::string(6 - digits.size(), '0') + digits;
}

// Takes unpadded text in capitals and the digits 2 to 7, the form of the secret; any other
// character has no index in the alphabet.
std::string base32Decoded(const QString &text) {
    const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        buffer = (buffer << 5) | unsigned(alphabet.indexOf(char(c.toLatin1())));
        bits += 5;
        // Each character brings 5 bits and a byte leaves as soon as 8 are there, so 8 characters
        // give 5 bytes and a 32-character secret gives 20. Bits already used stay higher up in the
        // buffer, where the mask cuts them off.
        if (bits >= 8) {
            out.push_back(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

TEST(DemoSecurity, CodesFollowThePublishedVectors) {
    // The RFC's SHA-1 seed "12345678901234567890" in Base32, at 59 s and at 1111111109 s.
    const std::string seed = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    // The step is the number of whole 30-second periods, so 59 / 30 is step 1.
    EXPECT_EQ(local_backend::demoTotpCode(seed, 59 / 30), "287082");
    EXPECT_EQ(local_backend::demoTotpCode(seed, 1111111109 / 30), "081804");
    EXPECT_EQ(codeAt("12345678901234567890", 59 / 30), "287082");
    EXPECT_EQ(local_backend::demoTotpCode("not base32!", 1), "");
    EXPECT_EQ(local_backend::demoTotpSecret().size(), 32u);
}

TEST(DemoSecurity, PasswordChangeAndDeletionAnswerTheirTexts) {
    Security s;
    auto auth = s.signedIn();
    ASSERT_EQ(auth->status, AuthStatus::signedIn);
    // The two refused changes must leave the password as it was, or the good change after them
    // would fail on its current password.
    EXPECT_EQ(QCoro::waitFor(auth->changePassword(QStringLiteral("wrong"), QStringLiteral("new password"))),
              QStringLiteral("Неверный текущий пароль"));
    EXPECT_EQ(QCoro::waitFor(auth->changePassword(QStringLiteral("correct horse"), QStringLiteral("short"))),
              QStringLiteral("Пароль слишком короткий"));
    // Success is an empty optional; a refusal carries its text.
    EXPECT_EQ(QCoro::waitFor(auth->changePassword(QStringLiteral("correct horse"), QStringLiteral("new password"))),
              std::optional<QString>());
    EXPECT_EQ(s.signedIn("correct horse")->status, AuthStatus::unknown);
    EXPECT_EQ(s.signedIn("new password")->status, AuthStatus::signedIn);

    // The sessions: this device first, then the two demo devices; one ends.
    const QList<SessionInfo> sessions = QCoro::waitFor(auth->listSessions());
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_TRUE(sessions[0].current);
    const QList<SessionInfo> after = QCoro::waitFor(auth->revokeSession(sessions[2].id));
    EXPECT_EQ(after.size(), 2);

    EXPECT_EQ(QCoro::waitFor(auth->deleteAccount(QStringLiteral("correct horse"))), QStringLiteral("Неверный пароль"));
    // A second session, kept open to show that the deletion ends it as well.
    auto other = s.signedIn("new password");
    EXPECT_FALSE(QCoro::waitFor(auth->deleteAccount(QStringLiteral("new password"))));
    // Every session of the account ended with it, and it no longer signs in.
    EXPECT_TRUE(QCoro::waitFor(other->listSessions()).isEmpty());
    EXPECT_EQ(s.signedIn("new password")->status, AuthStatus::unknown);

    // With the server gone both calls must report the lost connection, not a wrong password.
    s.backend.shutdown();
    EXPECT_EQ(QCoro::waitFor(auth->changePassword(QStringLiteral("a"), QStringLiteral("new password"))),
              QStringLiteral("Нет соединения с сервером"));
    EXPECT_EQ(QCoro::waitFor(auth->deleteAccount(QStringLiteral("a"))), QStringLiteral("Нет соединения с сервером"));
}

TEST(DemoSecurity, TheAuthenticatorTurnsOnAndTheNextSignInAsksForItsCode) {
    Security s;
    auto auth = s.signedIn();
    const std::optional<TotpEnrollment> enrolment = QCoro::waitFor(auth->enrollTotp());
    ASSERT_TRUE(enrolment);
    EXPECT_TRUE(enrolment->otpauthUrl.contains(QStringLiteral("secret=") + enrolment->secret));
    const std::string key = base32Decoded(enrolment->secret);

    QString wrong = QString::fromStdString(codeAt(key, std::time(nullptr) / 30));
    // Moves each digit on by 5 modulo 10, so 287082 becomes 732537: no digit agrees with the right
    // code.
    for (QChar &c : wrong) c = QChar(u'0' + (c.unicode() - u'0' + 5) % 10);
    EXPECT_FALSE(QCoro::waitFor(auth->confirmTotp(wrong)));
    EXPECT_EQ(auth->error, QStringLiteral("Неверный код"));
    // Computed again, since a new 30-second step may have begun after the wrong code was made.
    const QString code = QString::fromStdString(codeAt(key, std::time(nullptr) / 30));
    ASSERT_TRUE(QCoro::waitFor(auth->confirmTotp(code)));
    EXPECT_TRUE(auth->user->totpEnabled);

    auto next = s.signedIn();
    EXPECT_EQ(next->status, AuthStatus::awaitingTotp);
    // Carries on the sign-in of the same controller, which the password alone took no further than
    // awaitingTotp.
    QCoro::waitFor(next->verifyTotp(QString::fromStdString(codeAt(key, std::time(nullptr) / 30))));
    EXPECT_EQ(next->status, AuthStatus::signedIn);
    EXPECT_TRUE(next->user->totpEnabled);

    ASSERT_TRUE(QCoro::waitFor(next->disableTotp(QString::fromStdString(codeAt(key, std::time(nullptr) / 30)))));
    EXPECT_FALSE(next->user->totpEnabled);
    EXPECT_EQ(s.signedIn()->status, AuthStatus::signedIn);
}

}  // namespace

}  // namespace demo_security_test
