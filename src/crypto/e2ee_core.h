#pragma once
// The receiving side's cryptographic core: key pairs and primitives over OpenSSL (X25519,
// Ed25519, HKDF-SHA256, HMAC-SHA256, ChaCha20-Poly1305), the X3DH responder and the receiving
// double ratchet with its stored JSON form. Used by the key manager and the envelope opening.
// Everything here is synchronous, keeps no shared mutable state and may run on any thread.

#include "crypto/e2ee_errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

struct evp_pkey_st;

namespace e2ee {

/// A key held by OpenSSL: a private key with its public half (a key pair) or a public key
/// alone. Copies share the same immutable key.
class Key {
public:
    Key() = default;
    /// Takes ownership of `key`.
    explicit Key(evp_pkey_st *key);
    evp_pkey_st *get() const { return _key.get(); }
    explicit operator bool() const { return bool(_key); }

private:
    std::shared_ptr<evp_pkey_st> _key;
};

using KeyPair = Key;
using PublicKey = Key;

inline constexpr qsizetype kKeyBytes = 32;
inline constexpr qsizetype kNonceBytes = 12;
inline constexpr qsizetype kTagBytes = 16;

// Key pairs. Seeds and public keys are 32 bytes; another size throws FormatError.
KeyPair newX25519KeyPair();
KeyPair newEd25519KeyPair();
KeyPair x25519FromSeed(const QByteArray &seed);
KeyPair ed25519FromSeed(const QByteArray &seed);
/// The 32 private bytes (X25519 private key, or Ed25519 seed) of a pair.
QByteArray privateKeyBytes(const KeyPair &pair);
/// The 32 public bytes of a pair or a public key.
QByteArray publicKeyBytes(const Key &key);
/// An X25519 public key from its 32 bytes.
PublicKey x25519Pub(const QByteArray &publicKey);

/// The X25519 shared secret of `pair` and the 32-byte `publicKey`. Throws FormatError for a
/// key of the wrong size and for a small-order key, whose secret would be all zero: such a
/// secret is never returned.
QByteArray _dh(const KeyPair &pair, const QByteArray &publicKey);

/// The 64-byte Ed25519 signature of `message`.
QByteArray ed25519Sign(const KeyPair &pair, const QByteArray &message);
/// Whether `signature` is a valid Ed25519 signature of `message` under the 32-byte public key.
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

/// HKDF-SHA256 with `size` bytes of output (1 to 8160); another size throws std::invalid_argument.
QByteArray hkdfSha256(const QByteArray &salt, const QByteArray &inputKey, const QByteArray &info, qsizetype size);
QByteArray _hkdf32(const QByteArray &salt, const QByteArray &inputKey, const QByteArray &info);
QByteArray _hkdf64(const QByteArray &salt, const QByteArray &inputKey, const QByteArray &info);
/// SHA-256 (32 bytes).
QByteArray sha256(const QByteArray &data);
/// HMAC-SHA256 (32 bytes).
QByteArray _hmac(const QByteArray &key, const QByteArray &data);

/// ChaCha20-Poly1305 decryption of the ciphertext followed by its 16-byte tag. Throws
/// FormatError when the key is not 32 bytes, the nonce not 12 bytes or the tag does not match.
QByteArray _aeadOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &sealed,
                     const QByteArray &associatedData);

/// Standard Base64 with padding.
QString _b64(const QByteArray &bytes);
/// Strict standard Base64 with padding; anything else throws FormatError.
QByteArray _unb64(const QString &text);
/// Equal length and bytes, compared over the whole length without stopping early.
bool _bytesEq(const QByteArray &a, const QByteArray &b);

/// The X3DH responder: the 32-byte shared secret of a sender's handshake.
QByteArray x3dhRespond(const QByteArray &senderEphemeralPub, const QByteArray &senderIdentityDhPub,
                       const KeyPair &identityDh, const std::optional<KeyPair> &oneTimePreKey,
                       const KeyPair &signedPreKey);

/// Skipped message keys in the order they were stored, oldest first.
class SkippedKeys {
public:
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    bool contains(const QString &id) const;
    /// Removes the key of `id` and returns it; nothing when absent.
    std::optional<QByteArray> take(const QString &id);
    /// Appends; an id already present is replaced and moves to the end.
    void append(const QString &id, const QByteArray &key);
    void removeOldest();
    void clear() { _entries.clear(); }
    const QList<std::pair<QString, QByteArray>> &entries() const { return _entries; }
    bool operator==(const SkippedKeys &) const = default;

private:
    QList<std::pair<QString, QByteArray>> _entries;
};

/// The receiving half of one double-ratchet session.
class RatchetState {
public:
    static constexpr qint64 kMaxSkip = 1000;

    QByteArray dhsSeed;
    QByteArray dhsPub;
    std::optional<QByteArray> dhrPub;
    QByteArray rk;
    std::optional<QByteArray> cks;
    std::optional<QByteArray> ckr;
    qint64 ns = 0;
    qint64 nr = 0;
    qint64 pn = 0;
    /// Compact JSON text of the handshake object this side started, kept as stored.
    std::optional<QByteArray> pendingHandshake;
    std::optional<QString> acceptedHandshakeKey;
    SkippedKeys skipped;

    /// A new receiving session on the X3DH secret; the signed pre-key is the first ratchet pair.
    static RatchetState responder(const QByteArray &sharedSecret, const KeyPair &signedPreKey);

    /// Opens one ratchet message (the JSON text of {"dh", "n", "pn", "ct", ...}). On any
    /// failure the state is exactly as before and the error is passed on: FormatError for a
    /// message that does not parse or open, StateError "ratchet: too many skipped messages".
    QByteArray decrypt(const QString &message);

    /// The stored JSON text (compact, members in their fixed order, skipped keys in order).
    QString toJson() const;
    /// Reads the stored form; a missing required member or one of the wrong type throws FormatError.
    static RatchetState fromJson(const QString &json);

    bool operator==(const RatchetState &) const = default;

    // The steps of the ratchet, public for the tests.
    /// Message key and next chain key of chain key `ck`.
    static std::pair<QByteArray, QByteArray> _kdfCk(const QByteArray &ck);
    /// New root key and chain key from the root key and a DH output.
    static std::pair<QByteArray, QByteArray> _kdfRk(const QByteArray &rootKey, const QByteArray &dhOutput);
    void _dhRatchet(const QByteArray &remotePub);
    void _skipMessageKeys(qint64 until);

private:
    QByteArray _decryptImpl(const QString &message);
};

}  // namespace e2ee
