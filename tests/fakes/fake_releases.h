#pragma once
// Signed release manifests for tests and the local backend: a fresh Ed25519 key that stands for
// the service's update key, and manifests signed with it the way the service signs its own.

#include "crypto/e2ee_core.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace fakes {

/// The manifest's values before signing. An empty `minVersion` leaves "minVersion" and "sigMin" out.
struct ReleaseManifest {
    QString version;
    QString windows;
    QString windowsSha256;
    QString android;
    QString androidSha256;
    QString minVersion{};
};

/// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

/// A release of `version` on `base` ("https://host[:port]"): the installer
/// "/releases/HadrelSetup-<version>.exe" with the digest of `installer`, and an Android package.
ReleaseManifest releaseAt(const QString &base, const QString &version, const QByteArray &installer);

class ReleaseSigner {
public:
    ReleaseSigner();

    /// The 32-byte public key, and its 44 characters of Base64.
    QByteArray publicKey() const;
    QString publicKeyBase64() const;

    /// Base64 of the signature of the UTF-8 `text`.
    QString signatureOf(const QString &text) const;
    /// The manifest object with its "sig", and "minVersion" with its "sigMin" when one is set.
    QJsonObject sign(const ReleaseManifest &release) const;

private:
    e2ee::KeyPair _key;
};

}  // namespace fakes
