/*
 * Produces the encrypted message texts that a receiving client is tested against. The constructor
 * checks the bundle, combines three or four key agreements into the shared secret and takes the
 * first root step; message() then draws keys from the current sending chain, and newChain()
 * replaces that chain. All keys and counters live in one State, and a failing OpenSSL step throws
 * through check(). The envelope functions at the end hold no state and only wrap finished texts.
 */
#include "e2ee_test_sender.h"

#include "crypto/e2ee_labels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

namespace e2ee_test {
namespace {

using Json = nlohmann::ordered_json;
using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Stops at the step that failed; going on would yield wrong keys that only show up later as a
// decryption error.
void check(bool ok, const char *what) {
    if (!ok) throw std::runtime_error(std::string("test sender: ") + what);
}

// The pointer refers to the array's own storage, so the array must stay alive and unchanged while
// OpenSSL uses it.
const unsigned char *u(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

Pkey newX25519() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"), &EVP_PKEY_free);
    check(bool(key), "keygen");
    return key;
}

QByteArray rawPublic(EVP_PKEY *key) {
    QByteArray out(32, '\0');
    // Holds the buffer's capacity on entry and the written size afterwards; X25519 and Ed25519
    // public keys are both 32 bytes, so this serves both kinds.
    size_t length = 32;
    check(EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &length) == 1, "public key");
    return out;
}

// Returns the raw agreement output, which callers pass through HKDF before use as a key. A peer
// key of the wrong length fails at "peer key".
QByteArray dh(EVP_PKEY *own, const QByteArray &peerPub) {
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(peerPub), size_t(peerPub.size())),
              &EVP_PKEY_free);
    check(bool(peer), "peer key");
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(own, nullptr), &EVP_PKEY_CTX_free);
    QByteArray out(32, '\0');
    size_t length = 32;
    check(ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) == 1 &&
              EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length) == 1,
          "X25519");
    return out;
}

// Does extract and expand in one derivation. The info label goes in without its terminating zero,
// and `size` is passed to OpenSSL as both the wanted and the written length.
QByteArray hkdf(const QByteArray &salt, const QByteArray &ikm, const char *info, size_t size) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    QByteArray out(qsizetype(size), '\0');
    check(ctx && EVP_PKEY_derive_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) == 1 &&
              EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), u(salt), int(salt.size())) == 1 &&
              EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), u(ikm), int(ikm.size())) == 1 &&
              EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char *>(info),
                                          int(strlen(info))) == 1 &&
              EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &size) == 1,
          "HKDF");
    return out;
}

// Hashes a single byte under the chain key. The byte separates the uses: 0x01 gives a message key,
// 0x02 the next chain key.
QByteArray hmac(const QByteArray &key, char byte) {
    QByteArray out(32, '\0');
    size_t length = 0;
    const unsigned char data = static_cast<unsigned char>(byte);
    check(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, u(key), size_t(key.size()), &data, 1,
                    reinterpret_cast<unsigned char *>(out.data()), 32, &length) != nullptr,
          "HMAC");
    return out;
}

// Returns the ciphertext followed by the 16-byte tag, so 5 bytes of plaintext give 21 bytes.
QByteArray chachaSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &ad, const QByteArray &plain) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(plain.size() + 16, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int length = 0;
    // The order matters: the update without an output buffer feeds the associated data and must
    // precede the plaintext, and the tag can be read only after the final call.
    check(ctx && EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, u(key), u(nonce)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &length, u(ad), int(ad.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), o, &length, u(plain), int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), o + length, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, o + plain.size()) == 1,
          "ChaCha20-Poly1305");
    return out;
}

// A missing or non-string member gives an empty array, which OpenSSL then refuses as a key.
QByteArray fromB64(const QJsonObject &bundle, const char *name) {
    return QByteArray::fromBase64(bundle.value(QLatin1String(name)).toString().toLatin1());
}

// The old root key is the salt and the agreement the key material; bytes 0 to 31 become the next
// root key and bytes 32 to 63 the new chain key.
std::pair<QByteArray, QByteArray> rootStep(const QByteArray &rk, const QByteArray &dhOut) {
    const QByteArray out = hkdf(rk, dhOut, e2ee::kRootChainInfo, 64);
    return {out.left(32), out.mid(32)};
}

}  // namespace

struct TestSender::State {
    Pkey identity{nullptr, &EVP_PKEY_free};
    Pkey signing{nullptr, &EVP_PKEY_free};
    Pkey ephemeral{nullptr, &EVP_PKEY_free};
    // The current ratchet pair; its public half goes out as "dh", and newChain() replaces it.
    Pkey ratchet{nullptr, &EVP_PKEY_free};
    QByteArray secret;
    QByteArray rk;
    QByteArray remoteRatchet;
    std::vector<QByteArray> chain;  // chain[i] is the chain key before message i
    // One more than the highest number made in this chain, which is the number next() uses.
    qint64 sentInChain = 0;
    // The value of sentInChain when the last chain was replaced, sent as "pn".
    qint64 previousLength = 0;

    // Extends the chain on demand and keeps the earlier keys, so numbers can be asked for in any
    // order or twice. On a fresh chain n = 3 adds three keys and uses chain[3]. The chain must
    // already hold its first key, and n must not be negative because it becomes an index.
    QByteArray messageKey(qint64 n) {
        while (qint64(chain.size()) <= n) chain.push_back(hmac(chain.back(), '\x02'));
        return hmac(chain[size_t(n)], '\x01');
    }
};

TestSender::TestSender(const QJsonObject &bundle, std::optional<QByteArray> oneTimePreKeyPub)
    : _state(std::make_unique<State>()) {
    const QByteArray signPub = fromB64(bundle, "identitySignPub");
    const QByteArray identityDh = fromB64(bundle, "identityDhPub");
    const QByteArray preKey = fromB64(bundle, "signedPreKeyPub");
    const QByteArray signature = fromB64(bundle, "signedPreKeySig");
    Pkey verifier(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(signPub), size_t(signPub.size())),
                  &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named and the whole message is verified in one
    // call.
    check(verifier && md && EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, verifier.get()) == 1 &&
              EVP_DigestVerify(md.get(), u(signature), size_t(signature.size()), u(preKey), size_t(preKey.size())) == 1,
          "the signed pre-key's signature does not verify");

    State &s = *_state;
    s.identity = newX25519();
    s.signing = Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    check(bool(s.signing), "keygen");
    s.ephemeral = newX25519();
    // The receiver must join the agreements in this same order to reach the same secret; they come
    // to 96 bytes, or 128 with a one-time pre-key.
    QByteArray input = dh(s.identity.get(), preKey);
    input += dh(s.ephemeral.get(), identityDh);
    input += dh(s.ephemeral.get(), preKey);
    if (oneTimePreKeyPub) input += dh(s.ephemeral.get(), *oneTimePreKeyPub);
    s.secret = hkdf(QByteArray(32, '\0'), input, e2ee::kX3dhInfo, 32);
    // The secret is kept unchanged for sharedSecret(), while rk moves on with every root step.
    s.rk = s.secret;
    // The signed pre-key stands as the receiver's first ratchet key, so a chain can start before
    // any reply.
    s.remoteRatchet = preKey;
    s.ratchet = newX25519();
    auto [rk, ck] = rootStep(s.rk, dh(s.ratchet.get(), s.remoteRatchet));
    s.rk = rk;
    s.chain = {ck};
}

// Defined here because the unique_ptr needs the complete State to destroy it. A moved-from sender
// has no State and may only be destroyed or assigned to.
TestSender::~TestSender() = default;
TestSender::TestSender(TestSender &&) noexcept = default;
TestSender &TestSender::operator=(TestSender &&) noexcept = default;

QByteArray TestSender::identityDhPub() const { return rawPublic(_state->identity.get()); }
QByteArray TestSender::identitySignPub() const { return rawPublic(_state->signing.get()); }

// The id is written as given, so it has to belong to the one-time key passed to the constructor.
QJsonObject TestSender::handshake(std::optional<qint64> oneTimePreKeyId) const {
    QJsonObject x3dh{{QStringLiteral("ek"), QString::fromLatin1(ephemeralPub().toBase64())},
                     {QStringLiteral("iks"), QString::fromLatin1(identitySignPub().toBase64())},
                     {QStringLiteral("ikd"), QString::fromLatin1(identityDhPub().toBase64())}};
    if (oneTimePreKeyId) x3dh.insert(QStringLiteral("opk"), *oneTimePreKeyId);
    return x3dh;
}

QByteArray TestSender::ephemeralPub() const { return rawPublic(_state->ephemeral.get()); }
QByteArray TestSender::sharedSecret() const { return _state->secret; }

QString TestSender::message(qint64 n, const QByteArray &plaintext, const QList<QPair<QString, QString>> &extra) {
    State &s = *_state;
    Json m = Json::object();
    m["dh"] = rawPublic(s.ratchet.get()).toBase64().toStdString();
    m["n"] = n;
    m["pn"] = s.previousLength;
    // An extra that repeats an existing name, such as "pn", overwrites that value in place.
    for (const auto &[name, value] : extra) m[name.toStdString()] = value.toStdString();
    // The associated data is the exact text dumped before "ct" exists. The ordered JSON type keeps
    // insertion order, so adding or moving a member changes the bytes the receiver has to
    // authenticate.
    const QByteArray ad = QByteArray::fromStdString(m.dump());
    QByteArray nonce(12, '\0');
    // Making the same number twice reuses its message key, so each message needs a fresh nonce.
    check(RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), 12) == 1, "random");
    // "ct" is nonce, ciphertext and tag: 5 bytes of plaintext make 12 + 5 + 16 = 33 bytes, or 44
    // Base64 characters.
    m["ct"] = (nonce + chachaSeal(s.messageKey(n), nonce, ad, plaintext)).toBase64().toStdString();
    // Messages may be made out of order: number 4 followed by number 1 leaves the counter at 5.
    s.sentInChain = std::max(s.sentInChain, n + 1);
    return QString::fromStdString(m.dump());
}

QString TestSender::next(const QByteArray &plaintext) { return message(_state->sentInChain, plaintext); }

void TestSender::newChain(const QByteArray &responderRatchetPub) {
    State &s = *_state;
    s.remoteRatchet = responderRatchetPub;
    // The receiving step of the reply, then a fresh pair and its sending step.
    auto [rkAfterReply, replyChain] = rootStep(s.rk, dh(s.ratchet.get(), s.remoteRatchet));
    // Only the root key of this step is carried on; the reply chain itself decrypts nothing here.
    Q_UNUSED(replyChain);
    // The old pair had to serve the reply step above first; the new one is for the sending step
    // below.
    s.ratchet = newX25519();
    auto [rk, ck] = rootStep(rkAfterReply, dh(s.ratchet.get(), s.remoteRatchet));
    s.rk = rk;
    s.chain = {ck};
    // Must be read before the reset: after messages 0 to 2 the new chain announces "pn" 3 and
    // starts again at 0.
    s.previousLength = s.sentInChain;
    s.sentInChain = 0;
}

// QJsonObject keeps its keys sorted, so the same object always gives the same text whatever the
// order of insertion.
QString envelopeText(const QJsonObject &envelope) {
    return QStringLiteral("\u0001TLVE1:") +
           QString::fromLatin1(QJsonDocument(envelope).toJson(QJsonDocument::Compact).toBase64());
}

QString envelopeV1(const QString &message, const std::optional<QJsonObject> &handshake) {
    // A text from message() is itself JSON and goes in as a string, not as a nested object.
    QJsonObject envelope{{QStringLiteral("m"), message}};
    if (handshake) envelope.insert(QStringLiteral("x3dh"), *handshake);
    return envelopeText(envelope);
}

// The message can be any JSON value, so a test can also put something other than a string under
// "m".
QJsonObject envelopeCopy(const QString &user, const QString &device, const QJsonValue &message,
                         const std::optional<QJsonObject> &handshake) {
    QJsonObject copy{{QStringLiteral("u"), user}, {QStringLiteral("d"), device}, {QStringLiteral("m"), message}};
    if (handshake) copy.insert(QStringLiteral("x3dh"), *handshake);
    return copy;
}

// Copies keep the caller's order, and an empty list still writes an empty "copies" array.
QString envelopeV2(const QString &fromUser, const QString &fromDevice, const QList<QJsonObject> &copies) {
    QJsonArray list;
    for (const QJsonObject &copy : copies) list.append(copy);
    return envelopeText(
        {{QStringLiteral("v"), 2},
         {QStringLiteral("from"), QJsonObject{{QStringLiteral("u"), fromUser}, {QStringLiteral("d"), fromDevice}}},
         {QStringLiteral("copies"), list}});
}

// Unlike the envelope, the JSON stays readable behind its marker and is not Base64-encoded.
QString innerPayload(const QJsonObject &payload) {
    return QStringLiteral("e2j:") + QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

}  // namespace e2ee_test
