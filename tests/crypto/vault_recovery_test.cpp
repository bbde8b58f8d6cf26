// The vault secret's recovery code, the entry sealing and its binding to account, kind and
// name, checked against entries written on bare OpenSSL.

#include "crypto/e2ee_errors.h"
#include "crypto/e2ee_labels.h"
#include "crypto/vault_recovery.h"
#include "fakes/vault_builder.h"
#include "support/utf8.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>

namespace vault_recovery_test {

namespace {

using testing_support::s;

// Gives the bare text for a FormatError and marks all else with "other: ", so an exception of
// another type cannot match an expected text. Empty means nothing was thrown.
std::string formatErrorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const e2ee::FormatError &e) {
        return e.what();
    } catch (const std::exception &e) {
        return std::string("other: ") + e.what();
    }
    return {};
}

// 32 different bytes, so a swapped or dropped byte would show after a round trip.
const QByteArray kSecret = QByteArray::fromHex("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");

TEST(VaultRecoveryCode, ZeroSecretEncodesWithItsChecksumInTheLastGroup) {
    const QByteArray zero(32, '\0');
    const QString code = VaultRecovery::encodeCode(zero);
    // Worked out with the test's own SHA-256 over the label and then the secret, not with the code
    // under test. The first 4 bytes give the 8 digits of the last group.
    const QByteArray checksum = vault_test::sha256(QByteArray(e2ee::kRecoveryChecksumLabel) + zero).left(4);
    QString expected = s("HD1-");
    // Eight groups of eight hex digits are the 32 bytes. With the prefix the code has 4 + 8 × 9 +
    // 8 = 84 characters.
    for (int group = 0; group < 8; ++group) expected += s("00000000-");
    expected += QString::fromLatin1(checksum.toHex().toUpper());
    EXPECT_EQ(code, expected);
    EXPECT_EQ(code.size(), VaultRecovery::kCodeLength);
    EXPECT_EQ(VaultRecovery::decodeCode(code), zero);
    EXPECT_EQ(VaultRecovery::decodeCode(VaultRecovery::encodeCode(kSecret)), kSecret);
}

TEST(VaultRecoveryCode, MalformedCodesAreRejectedWithTheirText) {
    const QString good = VaultRecovery::encodeCode(kSecret);
    QString flippedDigit = good;
    // Index 4 is the first digit after "HD1-". The result is still well formed, so only the
    // checksum can notice it.
    flippedDigit[4] = flippedDigit[4] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    // The rows keep everything else valid. "lower case" restores the prefix so that only the
    // digits are wrong, and "inner space" and "line break" replace a character, which keeps the
    // length at 84 and leaves the character itself as the reason.
    const struct {
        const char *name;
        QString code;
        const char *error;
    } cases[] = {
        {"lower case", good.toLower().replace(s("hd1-"), s("HD1-")), "Invalid recovery code"},
        {"trailing space", good + s(" "), "Invalid recovery code"},
        {"inner space", good.left(20) + s(" ") + good.mid(21), "Invalid recovery code"},
        {"line break", good.left(83) + s("\n"), "Invalid recovery code"},
        {"83 characters", good.left(83), "Invalid recovery code"},
        {"85 characters", good + s("0"), "Invalid recovery code"},
        {"other prefix", s("HD2-") + good.mid(4), "Invalid recovery code"},
        {"secret digit changed", flippedDigit, "Invalid recovery code checksum"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatErrorOf([&] { VaultRecovery::decodeCode(c.code); }), c.error) << c.name;
    }
}

TEST(VaultRecoveryCode, SecretsOfAnotherSizeAreRefused) {
    // Nothing, and one byte to either side of 32. Both the code and the sealing must refuse these,
    // so a secret of the wrong size cannot get into either.
    for (const int size : {0, 31, 33}) {
        EXPECT_EQ(formatErrorOf([&] { VaultRecovery::encodeCode(QByteArray(size, 'x')); }), "Invalid vault secret");
        EXPECT_EQ(formatErrorOf([&] { VaultRecovery::_seal(QByteArray(size, 'x'), "c", "p"); }),
                  "Invalid vault secret");
    }
    EXPECT_EQ(VaultRecovery::generateSecret().size(), 32);
    EXPECT_NE(VaultRecovery::generateSecret(), VaultRecovery::generateSecret());
}

TEST(VaultEntry, OpensWhatAnotherDeviceSealedAndItOpensOurs) {
    const QString account = s("юзер-7");
    // Sealed by the test's builder and opened by the code under test, so a mistake shared by
    // sealing and opening in VaultRecovery would not go unseen.
    const QByteArray theirs = vault_test::sealHistoryEntry(kSecret, account, s("m1"), s("привет"));
    EXPECT_EQ(VaultRecovery::openHistory(kSecret, account, s("m1"), theirs), s("привет"));
    const QJsonObject identity = vault_test::identityBundle('\x01', '\x02');
    const QByteArray sealedIdentity = vault_test::sealIdentityEntry(kSecret, account, identity);
    EXPECT_EQ(VaultRecovery::openIdentity(kSecret, account, sealedIdentity).toObject(), identity);
    // The context is the same bytes on both sides, non-ASCII account included.
    EXPECT_EQ(VaultRecovery::_context(account, s("m1")), vault_test::entryContext(account, s("m1")));
    // No name means the identity entry, which exists once for an account.
    EXPECT_EQ(VaultRecovery::_context(account, std::nullopt), vault_test::entryContext(account));
}

TEST(VaultEntry, DoesNotOpenUnderAnotherNameAccountKindOrSecret) {
    const QByteArray sealed = VaultRecovery::sealHistory(kSecret, s("u1"), s("a"), s("text"));
    QByteArray flipped = sealed;
    // One bit changed past the version byte, so the entry keeps its form and has to fail in
    // authentication.
    flipped[20] = char(flipped[20] ^ 0x01);
    QByteArray otherVersion = sealed;
    // The version is checked before any opening, hence a text of its own in the table.
    otherVersion[0] = '\x01';
    // Wrong name, account, kind, secret or content all end in the same authentication error. Only
    // a wrong form and empty identifiers are told apart, and an empty identifier is refused when
    // sealing as well as when opening.
    const struct {
        const char *name;
        std::function<void()> open;
        const char *error;
    } cases[] = {
        {"other name", [&] { VaultRecovery::openHistory(kSecret, s("u1"), s("b"), sealed); },
         "message authentication failed"},
        {"other account", [&] { VaultRecovery::openHistory(kSecret, s("u2"), s("a"), sealed); },
         "message authentication failed"},
        {"as identity", [&] { VaultRecovery::openIdentity(kSecret, s("u1"), sealed); },
         "message authentication failed"},
        {"other secret", [&] { VaultRecovery::openHistory(QByteArray(32, '\x09'), s("u1"), s("a"), sealed); },
         "message authentication failed"},
        {"flipped byte", [&] { VaultRecovery::openHistory(kSecret, s("u1"), s("a"), flipped); },
         "message authentication failed"},
        {"version byte", [&] { VaultRecovery::openHistory(kSecret, s("u1"), s("a"), otherVersion); },
         "Invalid vault entry"},
        {"empty name", [&] { VaultRecovery::openHistory(kSecret, s("u1"), s(""), sealed); },
         "Missing vault entry identifier"},
        {"empty account", [&] { VaultRecovery::sealHistory(kSecret, s(""), s("a"), s("t")); },
         "Missing vault entry identifier"},
    };
    for (const auto &c : cases) EXPECT_EQ(formatErrorOf(c.open), c.error) << c.name;
}

TEST(VaultEntry, SizeLimitsAndFreshNonces) {
    const QByteArray context = VaultRecovery::_context(s("u1"), s("a"));
    const QByteArray empty = VaultRecovery::_seal(kSecret, context, {});
    // With no plaintext the 29 bytes are pure overhead, which makes this the shortest entry there
    // can be. One byte less is refused for its form, before authentication.
    ASSERT_EQ(empty.size(), 29);
    EXPECT_EQ(VaultRecovery::_open(kSecret, context, empty), QByteArray());
    EXPECT_EQ(formatErrorOf([&] { VaultRecovery::_open(kSecret, context, empty.left(28)); }), "Invalid vault entry");
    // The same secret, context and text must give different entries each time, so sealed entries
    // cannot be compared to find equal contents.
    EXPECT_NE(VaultRecovery::_seal(kSecret, context, "same"), VaultRecovery::_seal(kSecret, context, "same"));
}

// Unlike sealing, the proof has no random part: the same secret and user always give the same 32
// bytes, so it can be compared later. Changing either input changes it.
TEST(VaultEntry, WriteProofIsFixedPerSecretAndUser) {
    const QByteArray proof = VaultRecovery::writeProof(kSecret, s("u1"));
    EXPECT_EQ(proof.size(), 32);
    EXPECT_EQ(proof, VaultRecovery::writeProof(kSecret, s("u1")));
    EXPECT_NE(proof, VaultRecovery::writeProof(kSecret, s("u2")));
    EXPECT_NE(proof, VaultRecovery::writeProof(QByteArray(32, '\x05'), s("u1")));
}

}  // namespace

}  // namespace vault_recovery_test
