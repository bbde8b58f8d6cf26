/*
 * Wraps OpenSSL keys and primitives and builds the receiving double ratchet on them. A session
 * begins in RatchetState::responder or fromJson; decrypt then parses a message, finds its key
 * among the skipped ones or by stepping the chains, and opens the ciphertext. Stepping changes the
 * state before the tag is checked, so decrypt works against a saved copy and restores it on any
 * exception. Malformed input is reported as FormatError, while a failing OpenSSL operation mostly
 * surfaces as std::runtime_error. toJson writes the form that fromJson reads, including the order
 * of the skipped keys.
 */
#include "crypto/e2ee_core.h"

#include "crypto/e2ee_labels.h"
#include "crypto/offline_snapshot_cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <nlohmann/json.hpp>

#include <limits>

namespace e2ee {
namespace {

using Json = nlohmann::ordered_json;

constexpr qsizetype kSignatureBytes = 64;
constexpr qsizetype kHashBytes = 32;
// HKDF counts its output blocks in a single byte, so 255 blocks of 32 bytes, 8160 in total, is the
// most it can produce.
constexpr qsizetype kMaxHkdfBytes = 255 * kHashBytes;
// The nonce and the tag; the ciphertext itself may be empty.
constexpr qsizetype kMinSealedBytes = kNonceBytes + kTagBytes;

// The pointer is borrowed: it holds as long as the array lives and is not modified.
const unsigned char *bytes(const QByteArray &array) {
    return reinterpret_cast<const unsigned char *>(array.constData());
}

using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

void requireSize(const QByteArray &value, qsizetype size, const char *what) {
    if (value.size() != size) throw FormatError(std::string(what) + " must be " + std::to_string(size) + " bytes");
}

Key keygen(const char *type) {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    if (!key) throw std::runtime_error(std::string("cannot make an ") + type + " key pair");
    return Key(key);
}

// The seed is enough for a whole pair, because OpenSSL computes the public half from it.
Key rawPrivate(int type, const QByteArray &seed) {
    requireSize(seed, kKeyBytes, "a private key");
    EVP_PKEY *key = EVP_PKEY_new_raw_private_key(type, nullptr, bytes(seed), size_t(seed.size()));
    if (!key) throw FormatError("invalid private key");
    return Key(key);
}

// The separator is not in the Base64 alphabet, so a key and a number join into one unambiguous id,
// such as the key's text followed by |7. These ids are also member names in the stored JSON, so
// changing the format would orphan the skipped keys of saved sessions.
QString idOf(const QByteArray &ratchetPub, qint64 number) {
    return _b64(ratchetPub) + QLatin1Char('|') + QString::number(number);
}

// Reads an integer member; unsigned values beyond the signed range are refused like any other
// mistyped value.
std::optional<qint64> integerOf(const Json &value) {
    // The unsigned test comes first because is_number_integer is true for unsigned values as well.
    // The parser stores 5 as unsigned and -5 as signed; 9223372036854775808, one above the signed
    // maximum, is refused here, and 5.0 is a float that reaches the final nullopt.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// The result points into object, so it must not be used after a member has been added or removed.
const Json *member(const Json &object, const char *name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

QString textOf(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

Json parseObject(const QString &text, const char *what) {
    Json parsed;
    try {
        parsed = Json::parse(text.toStdString());
    } catch (const Json::exception &) {
        throw FormatError(std::string(what) + " is not JSON");
    }
    if (!parsed.is_object()) throw FormatError(std::string(what) + " is not a JSON object");
    return parsed;
}

QByteArray requiredBytes(const Json &object, const char *name) {
    const Json *value = member(object, name);
    if (!value || !value->is_string()) throw FormatError(std::string("ratchet state: \"") + name + "\" must be a text");
    QByteArray decoded = _unb64(textOf(*value));
    requireSize(decoded, kKeyBytes, name);
    return decoded;
}

// An absent member and a null one both mean unset, which fits the null that bytesOrNull writes. An
// empty text is not unset: it decodes to 0 bytes and fails the size check.
std::optional<QByteArray> optionalBytes(const Json &object, const char *name) {
    const Json *value = member(object, name);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) throw FormatError(std::string("ratchet state: \"") + name + "\" must be a text or null");
    QByteArray decoded = _unb64(textOf(*value));
    requireSize(decoded, kKeyBytes, name);
    return decoded;
}

qint64 requiredInteger(const Json &object, const char *name) {
    const Json *value = member(object, name);
    const std::optional<qint64> number = value ? integerOf(*value) : std::nullopt;
    if (!number) throw FormatError(std::string("ratchet state: \"") + name + "\" must be an integer");
    return *number;
}

Json bytesOrNull(const std::optional<QByteArray> &value) {
    return value ? Json(_b64(*value).toStdString()) : Json(nullptr);
}

}  // namespace

// The last copy to go frees the key. A null pointer is accepted and gives a Key that tests false,
// which ed25519Verify relies on.
Key::Key(evp_pkey_st *key)
    : _key(key, &EVP_PKEY_free) {}

KeyPair newX25519KeyPair() { return keygen("X25519"); }
KeyPair newEd25519KeyPair() { return keygen("ED25519"); }
KeyPair x25519FromSeed(const QByteArray &seed) { return rawPrivate(EVP_PKEY_X25519, seed); }
KeyPair ed25519FromSeed(const QByteArray &seed) { return rawPrivate(EVP_PKEY_ED25519, seed); }

QByteArray privateKeyBytes(const KeyPair &pair) {
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    // On entry length is the buffer's capacity and on return the bytes written, hence the second
    // check. A key holding just a public half has no private bytes to give and ends in the
    // exception.
    size_t length = size_t(out.size());
    if (!pair ||
        EVP_PKEY_get_raw_private_key(pair.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1 ||
        length != size_t(kKeyBytes)) {
        throw std::invalid_argument("not a 32-byte private key");
    }
    return out;
}

QByteArray publicKeyBytes(const Key &key) {
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    size_t length = size_t(out.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1 ||
        length != size_t(kKeyBytes)) {
        throw std::invalid_argument("not a 32-byte public key");
    }
    return out;
}

PublicKey x25519Pub(const QByteArray &publicKey) {
    requireSize(publicKey, kKeyBytes, "an X25519 public key");
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(publicKey), size_t(publicKey.size()));
    if (!key) throw FormatError("invalid X25519 public key");
    return Key(key);
}

QByteArray _dh(const KeyPair &pair, const QByteArray &publicKey) {
    const PublicKey peer = x25519Pub(publicKey);
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, pair.get(), nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_derive_init(context.get()) != 1) throw std::runtime_error("cannot start X25519");
    // From here a failure is blamed on the peer's bytes, so it is a FormatError like other bad
    // input rather than a runtime_error.
    if (EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1) throw FormatError("X25519 key refused");
    QByteArray secret(kKeyBytes, Qt::Uninitialized);
    size_t length = size_t(secret.size());
    // OpenSSL refuses a small-order peer key, whose secret would be all zero.
    if (EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char *>(secret.data()), &length) != 1 ||
        length != size_t(kKeyBytes)) {
        throw FormatError("X25519 key refused");
    }
    // A second guard for the promise that an all-zero secret is not returned. The loop ORs every
    // byte together instead of stopping at the first nonzero one, so its running time does not
    // depend on the secret.
    unsigned char any = 0;
    for (const char byte : secret) any |= static_cast<unsigned char>(byte);
    if (any == 0) throw FormatError("X25519 key refused");
    return secret;
}

QByteArray ed25519Sign(const KeyPair &pair, const QByteArray &message) {
    MdContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(kSignatureBytes, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // The digest argument is null because Ed25519 does its own hashing. For the same reason the
    // message goes through the one-shot EVP_DigestSign rather than in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pair.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes(message),
                       size_t(message.size())) != 1 ||
        length != size_t(kSignatureBytes)) {
        throw std::runtime_error("cannot sign");
    }
    return signature;
}

// Wrong sizes, an unusable key and an OpenSSL error all read as false, so a caller needs no
// exception handling to reject a signature.
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature) {
    if (publicKey.size() != kKeyBytes || signature.size() != kSignatureBytes) return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())));
    if (!key) return false;
    MdContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size())) == 1;
}

QByteArray hkdfSha256(const QByteArray &salt, const QByteArray &inputKey, const QByteArray &info, qsizetype size) {
    if (size < 1 || size > kMaxHkdfBytes) throw std::invalid_argument("HKDF-SHA256 output size out of range");
    // The fetched algorithm is looked up once and shared by later calls; the context, which holds
    // the changing state, is made anew for each call.
    static const std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                                       &EVP_KDF_free);
    if (!kdf) throw std::runtime_error("HKDF is not available");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
    if (!context) throw std::runtime_error("cannot start HKDF");
    char digest[] = "SHA256";
    // OpenSSL wants a non-null pointer even for empty values.
    unsigned char empty = 0;
    const auto octets = [&empty](const char *name, const QByteArray &value) {
        return OSSL_PARAM_construct_octet_string(
            name, value.isEmpty() ? &empty : const_cast<unsigned char *>(bytes(value)), size_t(value.size()));
    };
    // The parameters store pointers, not copies. The digest name, the empty byte and the three
    // input arrays therefore have to outlive the derive call below.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                           octets(OSSL_KDF_PARAM_KEY, inputKey), octets(OSSL_KDF_PARAM_SALT, salt),
                           octets(OSSL_KDF_PARAM_INFO, info), OSSL_PARAM_construct_end()};
    QByteArray out(size, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char *>(out.data()), size_t(size), params) != 1) {
        throw std::runtime_error("HKDF failed");
    }
    return out;
}

QByteArray _hkdf32(const QByteArray &salt, const QByteArray &inputKey, const QByteArray &info) {
    return hkdfSha256(salt, inputKey, info, 32);
}

QByteArray _hkdf64(const QByteArray &salt, const QByteArray &inputKey, const QByteArray &info) {
    return hkdfSha256(salt, inputKey, info, 64);
}

QByteArray sha256(const QByteArray &data) {
    // Fetched once: looking the digest up by name on every call costs more than hashing a
    // message-sized input.
    static EVP_MD *const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    QByteArray out(kHashBytes, Qt::Uninitialized);
    unsigned int length = 0;
    if (!digest ||
        !EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &length,
                    digest, nullptr) ||
        length != unsigned(kHashBytes)) {
        throw std::runtime_error("SHA-256 failed");
    }
    return out;
}

QByteArray _hmac(const QByteArray &key, const QByteArray &data) {
    QByteArray out(kHashBytes, Qt::Uninitialized);
    size_t length = 0;
    unsigned char empty = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.isEmpty() ? &empty : bytes(key), size_t(key.size()),
                   bytes(data), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                   &length) ||
        length != size_t(kHashBytes)) {
        throw std::runtime_error("HMAC failed");
    }
    return out;
}

QByteArray _aeadOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &sealed,
                     const QByteArray &associatedData) {
    requireSize(key, kKeyBytes, "a ChaCha20-Poly1305 key");
    requireSize(nonce, kNonceBytes, "a ChaCha20-Poly1305 nonce");
    std::optional<QByteArray> opened = OfflineSnapshotCipher::unseal(key, nonce, associatedData, sealed);
    // An empty result is turned into an exception here, so callers cannot mistake a failed tag for
    // an empty plaintext.
    if (!opened) throw FormatError("message authentication failed");
    return std::move(*opened);
}

QString _b64(const QByteArray &bytesToEncode) { return QString::fromLatin1(bytesToEncode.toBase64()); }

QByteArray _unb64(const QString &text) {
    // What toLatin1 yields for characters outside Latin-1 is unspecified, which is why the check
    // below also converts back and compares with the original text. As an example of the
    // re-encoding test, QQ== decodes to the byte 0x41 and encodes back to itself, but QR== carries
    // a stray bit, would come back as QQ== and is refused, as is QQ without its padding.
    const QByteArray latin = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Only the one canonical text of the bytes is accepted: padding present, no stray bits.
    if (!decoded || decoded.decoded.toBase64() != latin || QString::fromLatin1(latin) != text) {
        throw FormatError("invalid Base64");
    }
    return decoded.decoded;
}

bool _bytesEq(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray x3dhRespond(const QByteArray &senderEphemeralPub, const QByteArray &senderIdentityDhPub,
                       const KeyPair &identityDh, const std::optional<KeyPair> &oneTimePreKey,
                       const KeyPair &signedPreKey) {
    // The order of these parts belongs to the protocol: the sender must concatenate the same
    // secrets in the same order, or the two sides derive different keys and the first message does
    // not open. The input is 3 x 32 = 96 bytes, or 128 when a one-time pre-key took part.
    QByteArray input = _dh(signedPreKey, senderIdentityDhPub);
    input += _dh(identityDh, senderEphemeralPub);
    input += _dh(signedPreKey, senderEphemeralPub);
    if (oneTimePreKey) input += _dh(*oneTimePreKey, senderEphemeralPub);
    return _hkdf32(QByteArray(kKeyBytes, '\0'), input, QByteArray(kX3dhInfo));
}

bool SkippedKeys::contains(const QString &id) const {
    for (const auto &entry : _entries) {
        if (entry.first == id) return true;
    }
    return false;
}

std::optional<QByteArray> SkippedKeys::take(const QString &id) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].first == id) {
            // Copied before removeAt, which would invalidate a reference into the list. Removing
            // the key makes it good for one message; if that message then fails to open, decrypt
            // puts it back with the rest of the state.
            QByteArray key = _entries[i].second;
            _entries.removeAt(i);
            return key;
        }
    }
    return std::nullopt;
}

void SkippedKeys::append(const QString &id, const QByteArray &key) {
    // Dropping an older entry first keeps ids unique, so the list does not grow on a replacement
    // and toJson cannot write the same member twice.
    take(id);
    _entries.append({id, key});
}

void SkippedKeys::removeOldest() {
    if (!_entries.isEmpty()) _entries.removeFirst();
}

// The chains and the remote key stay unset. The first message therefore counts as coming from a
// new remote key, and _dhRatchet creates the first receiving chain from this secret and the signed
// pre-key.
RatchetState RatchetState::responder(const QByteArray &sharedSecret, const KeyPair &signedPreKey) {
    RatchetState state;
    state.dhsSeed = privateKeyBytes(signedPreKey);
    state.dhsPub = publicKeyBytes(signedPreKey);
    state.rk = sharedSecret;
    return state;
}

std::pair<QByteArray, QByteArray> RatchetState::_kdfCk(const QByteArray &ck) {
    // The two constants separate the outputs: 0x01 gives the message key and 0x02 the next chain
    // key. HMAC cannot be run backwards, so a later chain key does not reveal earlier message
    // keys.
    return {_hmac(ck, QByteArray(1, '\x01')), _hmac(ck, QByteArray(1, '\x02'))};
}

std::pair<QByteArray, QByteArray> RatchetState::_kdfRk(const QByteArray &rootKey, const QByteArray &dhOutput) {
    // The root key serves as the salt and the DH output as the input key. Of the 64 bytes, the
    // first 32 are the new root key and the last 32 the chain key.
    const QByteArray out = _hkdf64(rootKey, dhOutput, QByteArray(kRootChainInfo));
    return {out.left(32), out.mid(32)};
}

void RatchetState::_dhRatchet(const QByteArray &remotePub) {
    // The length of the ending sending chain has to be saved before ns is reset.
    pn = ns;
    ns = 0;
    nr = 0;
    dhrPub = remotePub;
    // The receiving chain needs the current private key, the one the sender's new key was paired
    // with. This step must come before the fresh pair replaces dhsSeed, or the two sides' chains
    // diverge.
    auto [rootAfterReceive, receiving] = _kdfRk(rk, _dh(x25519FromSeed(dhsSeed), remotePub));
    rk = rootAfterReceive;
    ckr = receiving;
    const KeyPair fresh = newX25519KeyPair();
    dhsSeed = privateKeyBytes(fresh);
    dhsPub = publicKeyBytes(fresh);
    // The second step starts from the root key the first one produced, so the sending chain
    // depends on both DH results.
    auto [rootAfterSend, sending] = _kdfRk(rk, _dh(fresh, remotePub));
    rk = rootAfterSend;
    cks = sending;
}

void RatchetState::_skipMessageKeys(qint64 until) {
    // With no receiving chain there is nothing to skip, as on the first message after responder.
    if (!ckr) return;
    // Checked before deriving anything, so a huge number in a message costs no work. With nr at 0,
    // a target of 1000 passes and 1001 is refused.
    if (nr + kMaxSkip < until) throw StateError("ratchet: too many skipped messages");
    // The bound is exclusive: with nr at 2 and until at 5, the keys of 2, 3 and 4 are stored and
    // nr ends at 5, ready for message 5 itself. If until is not above nr, nothing happens.
    while (nr < until) {
        auto [messageKey, next] = _kdfCk(*ckr);
        skipped.append(idOf(dhrPub.value_or(QByteArray()), nr), messageKey);
        ckr = next;
        ++nr;
        // The limit covers the whole store, not one chain, so keys left from earlier chains are
        // the first to be dropped.
        if (skipped.size() > kMaxSkip) skipped.removeOldest();
    }
}

// Changes the state as it goes and leaves it changed when it throws; call it through decrypt,
// which undoes that.
QByteArray RatchetState::_decryptImpl(const QString &message) {
    Json parsed = parseObject(message, "ratchet message");
    const Json *dhValue = member(parsed, "dh");
    const Json *nValue = member(parsed, "n");
    const Json *pnValue = member(parsed, "pn");
    const Json *ctValue = member(parsed, "ct");
    if (!dhValue || !dhValue->is_string() || !ctValue || !ctValue->is_string()) {
        throw FormatError("ratchet message: \"dh\" and \"ct\" must be texts");
    }
    const std::optional<qint64> n = nValue ? integerOf(*nValue) : std::nullopt;
    const std::optional<qint64> previousLength = pnValue ? integerOf(*pnValue) : std::nullopt;
    if (!n || !previousLength) throw FormatError("ratchet message: \"n\" and \"pn\" must be integers");
    // Both texts are decoded before the erase below, because ordered_json keeps its members in a
    // vector and removing one can move the others out from under the pointers taken above.
    const QByteArray dh = _unb64(textOf(*dhValue));
    const QByteArray sealed = _unb64(textOf(*ctValue));
    // What remains is the authenticated header: the received members in their received order,
    // written compactly, so {"n":3,"pn":0,"ct":"..."} becomes {"n":3,"pn":0}. Extra members are
    // covered too. The sender must have authenticated exactly this text, so a change in member
    // order or dump format would make the tag fail.
    parsed.erase("ct");
    QByteArray associatedData;
    try {
        associatedData = QByteArray::fromStdString(parsed.dump());
    } catch (const Json::exception &) {
        throw FormatError("ratchet message is not valid UTF-8");
    }
    requireSize(dh, kKeyBytes, "\"dh\"");

    QByteArray messageKey;
    // Looked up first, since a late message belongs to a position the chain has passed. The id
    // uses the message's own dh, so this also finds keys of chains that ended before the current
    // one.
    if (std::optional<QByteArray> stored = skipped.take(idOf(dh, *n))) {
        messageKey = std::move(*stored);
    } else {
        if (!dhrPub || !_bytesEq(dh, *dhrPub)) {
            // The old chain is finished up to the sender's pn before the ratchet turns. The other
            // way round, nr would already be 0 and the missing keys would be derived from the new
            // chain and filed under the new remote key.
            _skipMessageKeys(*previousLength);
            _dhRatchet(dh);
        }
        // On a fresh chain a message with n at 2 stores the keys of 0 and 1, uses the third key
        // and leaves nr at 3. A number below nr whose key is no longer stored skips nothing; it
        // gets the key of a different position, so its tag fails and decrypt restores the state.
        _skipMessageKeys(*n);
        auto [key, next] = _kdfCk(*ckr);
        messageKey = key;
        ckr = next;
        ++nr;
    }
    if (sealed.size() < kMinSealedBytes) throw FormatError("ratchet message: \"ct\" is too short");
    return _aeadOpen(messageKey, sealed.left(kNonceBytes), sealed.mid(kNonceBytes), associatedData);
}

QByteArray RatchetState::decrypt(const QString &message) {
    // The chains move before the tag is checked, so without this copy one damaged message would
    // leave the session out of step with its sender. The copy is light, since Qt's containers
    // share their data until one side changes.
    RatchetState before = *this;
    try {
        return _decryptImpl(message);
    } catch (...) {
        *this = std::move(before);
        throw;
    }
}

QString RatchetState::toJson() const {
    Json out = Json::object();
    out["dhsSeed"] = _b64(dhsSeed).toStdString();
    out["dhsPub"] = _b64(dhsPub).toStdString();
    out["dhrPub"] = bytesOrNull(dhrPub);
    out["rk"] = _b64(rk).toStdString();
    out["cks"] = bytesOrNull(cks);
    out["ckr"] = bytesOrNull(ckr);
    out["ns"] = ns;
    out["nr"] = nr;
    out["pn"] = pn;
    // Parsed again so that it is nested as an object rather than quoted as a text. Unlike the
    // chain keys, which are written as null when unset, the two handshake members are left out
    // altogether.
    if (pendingHandshake) out["pendingHandshake"] = Json::parse(pendingHandshake->toStdString());
    if (acceptedHandshakeKey) out["acceptedHandshakeKey"] = acceptedHandshakeKey->toStdString();
    Json keys = Json::object();
    // Insertion order is kept by ordered_json, so the oldest key is still first after a reload and
    // removeOldest goes on dropping the right one.
    for (const auto &[id, key] : skipped.entries()) keys[id.toStdString()] = _b64(key).toStdString();
    out["skipped"] = std::move(keys);
    return QString::fromStdString(out.dump());
}

RatchetState RatchetState::fromJson(const QString &json) {
    const Json parsed = parseObject(json, "ratchet state");
    RatchetState state;
    state.dhsSeed = requiredBytes(parsed, "dhsSeed");
    state.dhsPub = requiredBytes(parsed, "dhsPub");
    state.rk = requiredBytes(parsed, "rk");
    state.dhrPub = optionalBytes(parsed, "dhrPub");
    state.cks = optionalBytes(parsed, "cks");
    state.ckr = optionalBytes(parsed, "ckr");
    state.ns = requiredInteger(parsed, "ns");
    state.nr = requiredInteger(parsed, "nr");
    state.pn = requiredInteger(parsed, "pn");
    if (const Json *handshake = member(parsed, "pendingHandshake"); handshake && !handshake->is_null()) {
        if (!handshake->is_object()) throw FormatError("ratchet state: \"pendingHandshake\" must be an object or null");
        // Written back as compact text with its members in the order read, so storing and loading
        // again yields the same bytes and the states compare equal.
        state.pendingHandshake = QByteArray::fromStdString(handshake->dump());
    }
    if (const Json *accepted = member(parsed, "acceptedHandshakeKey"); accepted && !accepted->is_null()) {
        if (!accepted->is_string()) throw FormatError("ratchet state: \"acceptedHandshakeKey\" must be a text or null");
        state.acceptedHandshakeKey = textOf(*accepted);
    }
    // A state without this member loads with no skipped keys. Otherwise every entry must decode to
    // 32 bytes, and one bad key refuses the whole state instead of being passed over.
    if (const Json *keys = member(parsed, "skipped")) {
        if (!keys->is_object()) throw FormatError("ratchet state: \"skipped\" must be an object");
        for (const auto &[id, key] : keys->items()) {
            if (!key.is_string()) throw FormatError("ratchet state: a skipped key must be a text");
            QByteArray decoded = _unb64(textOf(key));
            requireSize(decoded, kKeyBytes, "a skipped key");
            state.skipped.append(QString::fromStdString(id), decoded);
        }
    }
    return state;
}

}  // namespace e2ee
