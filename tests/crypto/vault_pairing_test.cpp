// Device pairing: request and approval tokens, their checks, the fingerprint and the transfer
// of the vault secret between two sessions, on a clock the tests move.

#include "crypto/e2ee_errors.h"
#include "crypto/vault_pairing.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <functional>

namespace vault_pairing_test {

namespace {

using testing_support::s;

// Puts the kind of exception before its text, so one comparison checks both; an empty string means
// nothing was thrown. Handlers are tried in order, so std::exception has to come last.
std::string errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const e2ee::FormatError &e) {
        return std::string("format: ") + e.what();
    } catch (const e2ee::StateError &e) {
        return std::string("state: ") + e.what();
    } catch (const std::exception &e) {
        return std::string("other: ") + e.what();
    }
    return {};
}

const QByteArray kSecret(32, '\x5a');
// Not ASCII, so the account also passes through the UTF-8 conversion in each test that uses it.
const QString kAccount = s("пользователь-1");

class VaultPairingTest : public ::testing::Test {
protected:
    qint64 nowMs = 1'800'000'000'000;
    // Reads nowMs at every call, so raising nowMs also moves time for sessions that already exist.
    // It captures the fixture, so it must not outlive the test.
    PairingClock clock = [this] { return nowMs; };

    // Fields count from 0. The tests below use 0 for the tag, 2 for the id, 3 for the expiry and 4
    // for the public key; the index must exist in the token.
    QString withField(const QString &token, int index, const QString &value) {
        QStringList fields = token.split(QLatin1Char('.'));
        fields[index] = value;
        return fields.join(QLatin1Char('.'));
    }
};

TEST_F(VaultPairingTest, ApprovalCarriesTheSecretToTheRequester) {
    VaultPairingSession session = VaultPairingSession::create(kAccount, clock);
    // The trusted device parses the same text on its own clock and shows the same fingerprint.
    nowMs += 30'000;
    // Only the token text crosses over, so equal fingerprints show that the text alone determines
    // them.
    const VaultPairingRequest read = VaultPairingRequest::parse(session.request.token, kAccount, clock);
    EXPECT_EQ(read.fingerprint(), session.request.fingerprint());
    EXPECT_EQ(read.fingerprint().size(), 24);
    // The expiry comes from the token and not from the time of parsing: 600 s after creation,
    // although the clock has moved on by 30 s.
    EXPECT_EQ(read.expiresAt.toMSecsSinceEpoch(), nowMs - 30'000 + 600'000);
    const QString approval = read.approve(kSecret, read.fingerprint(), clock);
    EXPECT_TRUE(approval.startsWith(s("HDT1.")));
    // A successful receive also ends the session, so the same approval cannot be taken twice.
    EXPECT_EQ(session.receive(approval, kAccount), kSecret);
    EXPECT_TRUE(session.isCancelled());
    EXPECT_EQ(errorOf([&] { session.receive(approval, kAccount); }), "state: Pairing session unavailable");
}

TEST_F(VaultPairingTest, FingerprintChangesWithAnyCharacter) {
    const VaultPairingSession session = VaultPairingSession::create(kAccount, clock);
    VaultPairingRequest changed = session.request;
    // The fifth character from the end lies in the key field. Swapping A and B guarantees a real
    // change whatever the random key put there.
    changed.token[changed.token.size() - 5] =
        changed.token[changed.token.size() - 5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_NE(changed.fingerprint(), session.request.fingerprint());
    EXPECT_EQ(errorOf([&] { session.request.approve(kSecret, changed.fingerprint(), clock); }),
              "format: Pairing fingerprint mismatch");
    // The fingerprint is right here, so the 31-byte secret is the only reason left to refuse.
    EXPECT_EQ(errorOf([&] { session.request.approve(QByteArray(31, 'x'), session.request.fingerprint(), clock); }),
              "format: Invalid vault secret");
}

TEST_F(VaultPairingTest, MalformedRequestsFailWithTheirText) {
    const QString token = VaultPairingSession::create(kAccount, clock).request.token;
    const QString id = token.split(QLatin1Char('.')).at(2);
    // 16 bytes are 128 bits, but 22 base64 characters hold 132, so the last four bits must be
    // zero. Otherwise several texts would stand for one id.
    QString noisyId = id;
    noisyId[21] = QLatin1Char('B');  // "B" leaves spare bits set in the last character of 16 bytes
    const QString expiry = QString::number(nowMs + 600'000);
    // Encodes in the token's own form, URL alphabet without padding, so the bad keys below get
    // past the field checks and reach the key check.
    const auto key = [](const QByteArray &bytes) {
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // X25519 keys are little-endian: this is the number 1, the next one has bit 255 set, and the
    // third is ED FF … FF 7F, which is the field prime 2^255 - 19 itself and so not a reduced
    // value.
    QByteArray one(32, '\0');
    one[0] = 1;
    QByteArray topBit(32, '\x11');
    topBit[31] = char(0x80);
    QByteArray unreduced(32, char(0xFF));
    unreduced[0] = char(0xED);
    unreduced[31] = 0x7F;
    // Each row changes one thing in a good token, so its text tells which check refused it. "HDT1"
    // is the tag of an approval, which must not pass as a request. An expiry equal to the current
    // time already counts as expired, and 601 s ahead is beyond the 600 s a request may last.
    const struct {
        const char *name;
        QString token;
        std::string error;
    } cases[] = {
        {"other account", VaultPairingSession::create(s("someone"), clock).request.token,
         "format: Wrong pairing account"},
        {"oversized", token + QString(800, QLatin1Char('A')), "format: Oversized pairing token"},
        {"four fields", token.section(QLatin1Char('.'), 0, 3), "format: Invalid pairing token"},
        {"wrong tag", withField(token, 0, s("HDT1")), "format: Invalid pairing token"},
        {"short id", withField(token, 2, id.left(21)), "format: Invalid pairing token field"},
        {"id alphabet", withField(token, 2, id.left(21) + s("=")), "format: Invalid pairing token field"},
        {"noncanonical id", withField(token, 2, noisyId), "format: Noncanonical pairing token field"},
        {"leading zero expiry", withField(token, 3, s("0123")), "format: Invalid pairing expiry"},
        {"14-digit expiry", withField(token, 3, s("12345678901234")), "format: Invalid pairing expiry"},
        {"zero key", withField(token, 4, key(QByteArray(32, '\0'))), "format: Invalid pairing public key"},
        {"key one", withField(token, 4, key(one)), "format: Invalid pairing public key"},
        {"top bit key", withField(token, 4, key(topBit)), "format: Invalid pairing public key"},
        {"unreduced key", withField(token, 4, key(unreduced)), "format: Invalid pairing public key"},
        {"expired", withField(token, 3, QString::number(nowMs)), "format: Pairing request outside validity period"},
        {"601 s ahead", withField(token, 3, QString::number(nowMs + 601'000)),
         "format: Pairing request outside validity period"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(errorOf([&] { VaultPairingRequest::parse(c.token, kAccount, clock); }), c.error) << c.name;
    }
    // The counterpart to the rows above: exactly 600 s ahead is accepted, which also shows that
    // withField() by itself does not spoil a token.
    EXPECT_EQ(errorOf([&] { VaultPairingRequest::parse(withField(token, 3, expiry), kAccount, clock); }), "");
    EXPECT_EQ(errorOf([] { vault_pairing::_account(QString()); }), "format: Invalid pairing account");
    EXPECT_EQ(errorOf([] { vault_pairing::_account(QString(257, QLatin1Char('a'))); }),
              "format: Invalid pairing account");
}

TEST_F(VaultPairingTest, ApprovalsThatMustNotOpen) {
    VaultPairingSession older = VaultPairingSession::create(kAccount, clock);
    // Approved before the cancel, so the approval is genuine and only the state of the session can
    // refuse it.
    const QString olderApproval = older.request.approve(kSecret, older.request.fingerprint(), clock);
    older.cancel();
    older.cancel();  // a second cancel does nothing
    VaultPairingSession session = VaultPairingSession::create(kAccount, clock);
    const QString approval = session.request.approve(kSecret, session.request.fingerprint(), clock);
    QStringList altered = approval.split(QLatin1Char('.'));
    // Still a valid character, so the altered approval gets as far as authentication and is not
    // refused for its form.
    altered[3][10] = altered[3][10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    EXPECT_EQ(errorOf([&] { older.receive(olderApproval, kAccount); }), "state: Pairing session unavailable");
    // Same account and an intact approval, but made for the older request: an approval fits only
    // the request it answers.
    EXPECT_EQ(errorOf([&] { session.receive(olderApproval, kAccount); }), "format: Wrong pairing request");
    EXPECT_EQ(errorOf([&] { session.receive(approval, s("another")); }), "format: Wrong pairing account");
    EXPECT_EQ(errorOf([&] { session.receive(altered.join(QLatin1Char('.')), kAccount); }),
              "format: message authentication failed");
    // A failed open leaves the session usable for the real approval, until it expires.
    nowMs += 599'000;
    EXPECT_EQ(session.receive(approval, kAccount), kSecret);

    VaultPairingSession late = VaultPairingSession::create(kAccount, clock);
    const QString lateApproval = late.request.approve(kSecret, late.request.fingerprint(), clock);
    // Now equals the expiry exactly, which is already too late. Both sides check it: the requester
    // when receiving and the trusted device when approving.
    nowMs += 600'000;
    EXPECT_EQ(errorOf([&] { late.receive(lateApproval, kAccount); }),
              "format: Pairing request outside validity period");
    EXPECT_EQ(errorOf([&] { late.request.approve(kSecret, late.request.fingerprint(), clock); }),
              "format: Pairing request outside validity period");
}

}  // namespace

}  // namespace vault_pairing_test
