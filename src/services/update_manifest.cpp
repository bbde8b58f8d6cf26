/*
 * Turns a release manifest into an UpdateInfo, and only once its signature, version, addresses and
 * digests have all passed. verifiedUpdate drives this: it rebuilds the signed text from the
 * manifest's fields, looks for a key that verifies it, and only then judges the fields themselves.
 * The key that matched is carried on to check the separately signed minimum version. The version
 * comparison stands apart and works on plain strings. Nothing is kept between calls except
 * compiled patterns.
 */
#include "services/update_manifest.h"

#include "crypto/e2ee_core.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <exception>

namespace {

// A value that is missing or not text counts as the empty text.
QString textOf(const QJsonObject &manifest, const char *name) {
    const QJsonValue value = manifest.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

// Strict Base64 of an Ed25519 signature (64 bytes), or nothing.
std::optional<QByteArray> signatureOf(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    try {
        QByteArray bytes = e2ee::_unb64(text);
        if (bytes.size() != 64) return std::nullopt;
        return bytes;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool verifies(const QByteArray &key, const QString &payload, const QByteArray &signature) {
    return e2ee::ed25519Verify(key, payload.toUtf8(), signature);
}

QList<qint64> versionNumbers(const QString &version) {
    QList<qint64> numbers;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        // A part parses as a whole or counts as 0, also when it overflows: "1.2-rc.3" gives 1, 0,
        // 3.
        const qint64 number = part.trimmed().toLongLong(&ok);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

// Percent-encodings that would let a path step out of its folder once a server decodes them.
bool hasEncodedSeparatorOrDot(const QString &text) {
    static const QRegularExpression encoded(QStringLiteral("%(2e|2f|5c)"), QRegularExpression::CaseInsensitiveOption);
    return encoded.match(text).hasMatch();
}

}  // namespace

QString updateManifestPayload(const QJsonObject &manifest) {
    // Order, separator and first line are part of what is signed, so changing any of them makes
    // existing signatures fail. The first line differs from the minimum version's text, which
    // keeps a signature over one from passing for the other.
    return QStringList{QStringLiteral("hadrel-update-v1"), textOf(manifest, "version"),
                       textOf(manifest, "windows"),        textOf(manifest, "windowsSha256"),
                       textOf(manifest, "android"),        textOf(manifest, "androidSha256")}
        .join(QLatin1Char('\n'));
}

QString updateMinVersionPayload(const QJsonObject &manifest) {
    // Including "version" ties the minimum to one release: a "sigMin" made for another version
    // does not verify here.
    return QStringList{QStringLiteral("hadrel-minver-v1"), textOf(manifest, "version"), textOf(manifest, "minVersion")}
        .join(QLatin1Char('\n'));
}

bool isPlainVersion(const QString &version) {
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+){0,3}$"));
    return plain.match(version).hasMatch();
}

bool _sha256Hex(const QString &text) {
    // Upper case is refused because the update service compares this text exactly with a
    // lower-case digest.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

bool _trustedUpdateUrl(const QString &address, const QUrl &base) {
    // Tested on the raw text before parsing, and on all of it: a "%2F" in the query refuses the
    // address too.
    if (address.contains(QLatin1Char('\\')) || hasEncodedSeparatorOrDot(address)) return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || base.host().isEmpty()) return false;
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty()) return false;
    // port() is -1 when the address names none, so an explicit ":443" does not match a base
    // without a port.
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.port() != base.port()) return false;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1String("/releases/"))) return false;
    // Whole segments are compared: "/releases/../a.exe" passes the prefix test but fails here,
    // while "/releases/v1..2/a.exe" is accepted.
    for (const QString &segment : path.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    return true;
}

bool isNewer(const QString &version, const QString &build) {
    const QList<qint64> given = versionNumbers(version);
    const QList<qint64> own = versionNumbers(build);
    for (int i = 0; i < 3; ++i) {
        const qint64 a = i < given.size() ? given[i] : 0;
        const qint64 b = i < own.size() ? own[i] : 0;
        // The first difference decides, as numbers: "1.10" is above "1.9.5" because 10 > 9. "1.2"
        // and "1.2.0" are equal, so neither is newer.
        if (a != b) return a > b;
    }
    return false;
}

bool mustUpdate(const UpdateInfo &info, const QString &build) {
    return !info.minVersion.isEmpty() && isNewer(info.minVersion, build);
}

std::optional<QByteArray> updateKeyFromBase64(const QString &text) {
    if (text.size() != 44) return std::nullopt;
    try {
        QByteArray key = e2ee::_unb64(text);
        // The length test alone is not enough: 44 characters of Base64 can also hold 31 or 33
        // bytes, depending on the padding.
        if (key.size() != e2ee::kKeyBytes) return std::nullopt;
        return key;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<UpdateInfo> verifiedUpdate(const QJsonObject &manifest, const QList<QByteArray> &keys, const QUrl &base) {
    const std::optional<QByteArray> signature = signatureOf(textOf(manifest, "sig"));
    if (!signature) return std::nullopt;
    const QString payload = updateManifestPayload(manifest);
    // Points into `keys`, which outlives its use here; an empty list leaves it null and refuses
    // the manifest.
    const QByteArray *signer = nullptr;
    for (const QByteArray &key : keys) {
        if (verifies(key, payload, *signature)) {
            signer = &key;
            break;
        }
    }
    if (!signer) return std::nullopt;

    UpdateInfo info{textOf(manifest, "version"), textOf(manifest, "windows"), textOf(manifest, "windowsSha256"), {}};
    // The version names the installer's file: anything but digits and dots could name another path.
    if (!isPlainVersion(info.version)) return std::nullopt;
    // The Android address is not kept in the result, yet a bad one refuses the whole release.
    if (!_trustedUpdateUrl(info.windows, base) || !_trustedUpdateUrl(textOf(manifest, "android"), base))
        return std::nullopt;
    if (!_sha256Hex(info.windowsSha256) || !_sha256Hex(textOf(manifest, "androidSha256"))) return std::nullopt;

    const QString minVersion = textOf(manifest, "minVersion");
    if (!minVersion.isEmpty()) {
        const std::optional<QByteArray> minSignature = signatureOf(textOf(manifest, "sigMin"));
        // A failure here drops only the minimum: the release is still returned, but mustUpdate is
        // then false for it.
        if (minSignature && verifies(*signer, updateMinVersionPayload(manifest), *minSignature))
            info.minVersion = minVersion;
    }
    return info;
}
