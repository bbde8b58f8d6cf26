#pragma once
// VaultRecovery: the cryptographic forms of the server key vault: the 32-byte vault secret, the
// recovery code that shows it to the user, the write proof, and the sealing of vault entries
// (the identity bundle and each history text) bound to their account, kind and name. Stateless
// and synchronous; used by the vault service of the facade and by the pairing tokens.

#include "crypto/e2ee_errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class VaultRecovery {
public:
    static constexpr qsizetype kSecretBytes = 32;
    /// "HD1-" and 9 groups of 8 upper-case hexadecimal digits joined by "-".
    static constexpr qsizetype kCodeLength = 84;
    static constexpr char kVersion = 0x02;

    /// 32 bytes from the secure random source.
    static QByteArray generateSecret();
    /// Throws FormatError "Invalid vault secret" unless the secret has 32 bytes.
    static QString encodeCode(const QByteArray &secret);
    /// The secret of a code. FormatError "Invalid recovery code" for a wrong length or shape
    /// (lower case, spaces and line breaks included), "Invalid recovery code checksum" when the
    /// check digits do not match.
    static QByteArray decodeCode(const QString &code);

    /// The identity bundle as compact JSON, sealed in the account's identity context.
    static QByteArray sealIdentity(const QByteArray &secret, const QString &account, const QJsonObject &identity);
    /// The JSON value of a sealed identity; the caller validates its shape. Throws FormatError
    /// when it does not open, is not UTF-8 or not JSON.
    static QJsonValue openIdentity(const QByteArray &secret, const QString &account, const QByteArray &sealed);
    /// A history text sealed under its entry name.
    static QByteArray sealHistory(const QByteArray &secret, const QString &account, const QString &name,
                                  const QString &text);
    /// The text of a sealed history entry; FormatError when it does not open or is not UTF-8.
    static QString openHistory(const QByteArray &secret, const QString &account, const QString &name,
                               const QByteArray &sealed);

    /// HMAC-SHA256 under the secret of the write-proof label and the user id.
    static QByteArray writeProof(const QByteArray &secret, const QString &userId);

    /// 0x02, a fresh 12-byte nonce, the ChaCha20-Poly1305 ciphertext and its tag.
    static QByteArray _seal(const QByteArray &secret, const QByteArray &context, const QByteArray &plaintext);
    /// FormatError "Invalid vault entry" for 28 bytes or fewer or another version byte; the
    /// cipher's FormatError for a wrong secret, context or altered bytes.
    static QByteArray _open(const QByteArray &secret, const QByteArray &context, const QByteArray &sealed);
    /// UTF-8 of the compact JSON array [label, account, "identity"] or [label, account,
    /// "history", name]. FormatError "Missing vault entry identifier" for an empty account or name.
    static QByteArray _context(const QString &account, const std::optional<QString> &name);

    static void _checkSecret(const QByteArray &secret);
    /// Upper-case hexadecimal, two digits per byte.
    static QString _hex(const QByteArray &bytes);
    /// The text cut into pieces of `size` characters (the last may be shorter) joined by "-".
    static QString _group(const QString &text, int size);
    static QByteArray _randomBytes(int count);
    /// Strict UTF-8 decoding; nothing for bytes that are not valid UTF-8.
    static std::optional<QString> _strictUtf8(const QByteArray &bytes);
};
