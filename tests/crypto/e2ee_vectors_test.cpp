// The primitives of the encryption core against the Wycheproof vectors in the shared folder
// (skipped, saying so, when the folder is absent).

#include "crypto/e2ee_core.h"
#include "support/ui_test.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>

namespace e2ee_vectors_test {

namespace {

using testing_support::sharedDir;

// A missing or non-text field becomes empty bytes, not an error, so an absent field reads the same
// as an empty one.
QByteArray hex(const QJsonValue &value) { return QByteArray::fromHex(value.toString().toLatin1()); }

// Calls `each` with every test of the vector file and its group; returns the number of tests,
// or -1 when the file is missing.
int forEachVector(const char *file, const std::function<void(const QJsonObject &, const QJsonObject &)> &each) {
    QFile input(sharedDir() + QStringLiteral("/testvectors/wycheproof/") + QLatin1String(file));
    if (!input.open(QIODevice::ReadOnly)) return -1;
    int count = 0;
    // A file that exists but does not parse gives an empty object and a count of 0, not -1. The
    // tests then fail on their lower bounds instead of being skipped.
    const QJsonObject root = QJsonDocument::fromJson(input.readAll()).object();
    for (const QJsonValue &group : root.value(QStringLiteral("testGroups")).toArray()) {
        for (const QJsonValue &test : group.toObject().value(QStringLiteral("tests")).toArray()) {
            // The trace lasts until the end of this loop pass, so a failure inside `each` is
            // reported with the file name and the vector's id.
            SCOPED_TRACE(std::string(file) + " tcId " +
                         std::to_string(test.toObject().value(QStringLiteral("tcId")).toInt()));
            // A failed ASSERT inside `each` returns from that callback alone; the vector is still
            // counted and the loop goes on.
            each(group.toObject(), test.toObject());
            ++count;
        }
    }
    return count;
}

std::string missing(const char *file) {
    return "test vectors not found: " + sharedDir().toStdString() + "/testvectors/wycheproof/" + file;
}

QString resultOf(const QJsonObject &test) { return test.value(QStringLiteral("result")).toString(); }

bool hasFlag(const QJsonObject &test, const char *flag) {
    return test.value(QStringLiteral("flags")).toArray().contains(QJsonValue(QLatin1String(flag)));
}

TEST(E2eeVectors, X25519FromSeedAndDh) {
    int refusedZero = 0;
    const int count = forEachVector("x25519_test.json", [&refusedZero](const QJsonObject &, const QJsonObject &test) {
        const e2ee::KeyPair pair = e2ee::x25519FromSeed(hex(test.value(QStringLiteral("private"))));
        const QByteArray expected = hex(test.value(QStringLiteral("shared")));
        // Stays empty when the agreement is refused with a FormatError. An exception of another
        // type is not caught here and fails the test.
        std::optional<QByteArray> shared;
        try {
            shared = e2ee::_dh(pair, hex(test.value(QStringLiteral("public"))));
        } catch (const e2ee::FormatError &) {}
        // The flag is looked at before the result: in the last branch a returned all-zero secret
        // equal to the listed one would pass.
        if (hasFlag(test, "ZeroSharedSecret")) {
            EXPECT_FALSE(shared) << "an all-zero secret is refused";
            ++refusedZero;
        } else if (resultOf(test) == QLatin1String("valid")) {
            ASSERT_TRUE(shared);
            EXPECT_EQ(shared->toHex(), expected.toHex());
        } else if (shared) {
            EXPECT_EQ(shared->toHex(), expected.toHex()) << "an acceptable vector is refused or equal";
        }
    });
    // The missing file is handled before the bounds are checked, because -1 would fail them and
    // turn a skip into a failure. The bounds in turn keep a nearly empty file from passing
    // unnoticed.
    if (count < 0) GTEST_SKIP() << missing("x25519_test.json");
    EXPECT_GT(count, 500);
    EXPECT_GT(refusedZero, 0);
}

TEST(E2eeVectors, Ed25519VerifyAndSign) {
    // RFC 8032, test 1: the seed gives the listed key and signature, so signing is the standard one.
    const e2ee::KeyPair known =
        e2ee::ed25519FromSeed(QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    EXPECT_EQ(e2ee::publicKeyBytes(known).toHex(), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    EXPECT_EQ(e2ee::ed25519Sign(known, {}).toHex(),
              "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0"
              "595bbe24655141438e7a100b");

    const e2ee::KeyPair signer = e2ee::newEd25519KeyPair();
    // The pair is exported and built again from its private bytes. Ed25519 signatures are
    // deterministic, so both pairs must give identical bytes for each message, not just signatures
    // that verify.
    const e2ee::KeyPair rebuilt = e2ee::ed25519FromSeed(e2ee::privateKeyBytes(signer));
    const int count = forEachVector("ed25519_test.json", [&](const QJsonObject &group, const QJsonObject &test) {
        // The public key belongs to the group and is shared by its tests; message and signature
        // come from the single test.
        const QByteArray pk = hex(group.value(QStringLiteral("publicKey")).toObject().value(QStringLiteral("pk")));
        const QByteArray msg = hex(test.value(QStringLiteral("msg")));
        // A bad signature must give false, not an exception, whatever its length or encoding.
        EXPECT_EQ(e2ee::ed25519Verify(pk, msg, hex(test.value(QStringLiteral("sig")))),
                  resultOf(test) == QLatin1String("valid"));
        // Signing the same message: verifies, and the seed's rebuilt pair signs the same bytes.
        const QByteArray signature = e2ee::ed25519Sign(signer, msg);
        EXPECT_TRUE(e2ee::ed25519Verify(e2ee::publicKeyBytes(signer), msg, signature));
        EXPECT_EQ(e2ee::ed25519Sign(rebuilt, msg), signature);
    });
    if (count < 0) GTEST_SKIP() << missing("ed25519_test.json");
    EXPECT_GT(count, 100);
}

TEST(E2eeVectors, HkdfAtEveryListedSize) {
    int refused = 0;
    const int count = forEachVector("hkdf_sha256_test.json", [&refused](const QJsonObject &, const QJsonObject &test) {
        const QByteArray ikm = hex(test.value(QStringLiteral("ikm")));
        const QByteArray salt = hex(test.value(QStringLiteral("salt")));
        const QByteArray info = hex(test.value(QStringLiteral("info")));
        const int size = test.value(QStringLiteral("size")).toInt();
        // Refused vectors are checked for the exception and left early, as there is no output to
        // compare. HKDF with SHA-256 can give at most 255 blocks of 32 bytes, 8160 in all.
        if (resultOf(test) != QLatin1String("valid")) {
            EXPECT_THROW(e2ee::hkdfSha256(salt, ikm, info, size), std::invalid_argument);
            ++refused;
            return;
        }
        const QByteArray expected = hex(test.value(QStringLiteral("okm")));
        EXPECT_EQ(e2ee::hkdfSha256(salt, ikm, info, size).toHex(), expected.toHex());
        // The fixed-size helpers are held to the same vectors wherever the listed size fits them,
        // so they cannot drift from the general function.
        if (size == 32) {
            EXPECT_EQ(e2ee::_hkdf32(salt, ikm, info).toHex(), expected.toHex());
        }
        if (size == 64) {
            EXPECT_EQ(e2ee::_hkdf64(salt, ikm, info).toHex(), expected.toHex());
        }
    });
    if (count < 0) GTEST_SKIP() << missing("hkdf_sha256_test.json");
    EXPECT_GT(refused, 0);
}

TEST(E2eeVectors, HmacWithFullAndTruncatedTags) {
    const int count = forEachVector("hmac_sha256_test.json", [](const QJsonObject &group, const QJsonObject &test) {
        // The size is listed in bits: 128 gives 16 bytes, 256 gives the full 32. A truncated tag
        // is the leading part of the full one, hence left() below.
        const int tagBytes = group.value(QStringLiteral("tagSize")).toInt() / 8;
        const QByteArray mac =
            e2ee::_hmac(hex(test.value(QStringLiteral("key"))), hex(test.value(QStringLiteral("msg"))));
        const bool matches = mac.left(tagBytes) == hex(test.value(QStringLiteral("tag")));
        EXPECT_EQ(matches, resultOf(test) == QLatin1String("valid"));
    });
    if (count < 0) GTEST_SKIP() << missing("hmac_sha256_test.json");
    EXPECT_GT(count, 150);
}

TEST(E2eeVectors, AeadOpenTakesTwelveByteNoncesOnly) {
    int otherNonces = 0;
    const int count = forEachVector("chacha20_poly1305_test.json", [&otherNonces](const QJsonObject &,
                                                                                  const QJsonObject &test) {
        const QByteArray key = hex(test.value(QStringLiteral("key")));
        const QByteArray iv = hex(test.value(QStringLiteral("iv")));
        const QByteArray aad = hex(test.value(QStringLiteral("aad")));
        // The function takes the ciphertext with its tag appended, while the vectors list the two
        // apart.
        const QByteArray sealed = hex(test.value(QStringLiteral("ct"))) + hex(test.value(QStringLiteral("tag")));
        // The nonce length is checked before the listed result, so a nonce of another size must be
        // refused whatever the vector says. The count at the end proves that such vectors did
        // occur.
        if (iv.size() != e2ee::kNonceBytes) {
            EXPECT_THROW(e2ee::_aeadOpen(key, iv, sealed, aad), e2ee::FormatError);
            ++otherNonces;
        } else if (resultOf(test) == QLatin1String("valid")) {
            EXPECT_EQ(e2ee::_aeadOpen(key, iv, sealed, aad).toHex(), hex(test.value(QStringLiteral("msg"))).toHex());
        } else {
            // A failed authentication raises the same FormatError as a wrong nonce length, so no
            // plaintext comes back in either case.
            EXPECT_THROW(e2ee::_aeadOpen(key, iv, sealed, aad), e2ee::FormatError);
        }
    });
    if (count < 0) GTEST_SKIP() << missing("chacha20_poly1305_test.json");
    EXPECT_GT(otherNonces, 0);
}

}  // namespace

}  // namespace e2ee_vectors_test
