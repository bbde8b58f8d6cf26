/*
 * Builds release manifests with predictable URLs and real SHA-256 digests, then signs them with a
 * key pair made per signer. The signatures cover payload strings derived from the manifest object
 * itself, so the fields must be in place before the signature over them is made.
 */
#include "fakes/fake_releases.h"

#include "services/update_manifest.h"

#include <QCryptographicHash>

namespace fakes {

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// `minVersion` stays empty. The Android digest is taken over the text "android package of 1.2.3"
// for version 1.2.3, so it can be recomputed from the version alone.
ReleaseManifest releaseAt(const QString &base, const QString &version, const QByteArray &installer) {
    return {version, base + QStringLiteral("/releases/HadrelSetup-") + version + QStringLiteral(".exe"),
            sha256Hex(installer), base + QStringLiteral("/releases/Hadrel-") + version + QStringLiteral(".apk"),
            sha256Hex(QByteArrayLiteral("android package of ") + version.toUtf8())};
}

ReleaseSigner::ReleaseSigner()
    : _key(e2ee::newEd25519KeyPair()) {}

QByteArray ReleaseSigner::publicKey() const { return e2ee::publicKeyBytes(_key); }

QString ReleaseSigner::publicKeyBase64() const { return e2ee::_b64(publicKey()); }

QString ReleaseSigner::signatureOf(const QString &text) const {
    return e2ee::_b64(e2ee::ed25519Sign(_key, text.toUtf8()));
}

QJsonObject ReleaseSigner::sign(const ReleaseManifest &release) const {
    QJsonObject manifest{{"version", release.version},
                         {"windows", release.windows},
                         {"windowsSha256", release.windowsSha256},
                         {"android", release.android},
                         {"androidSha256", release.androidSha256}};
    manifest.insert(QStringLiteral("sig"), signatureOf(updateManifestPayload(manifest)));
    if (!release.minVersion.isEmpty()) {
        // Inserted before the second signature because that payload is read from the manifest; the
        // first signature is already made by then.
        manifest.insert(QStringLiteral("minVersion"), release.minVersion);
        manifest.insert(QStringLiteral("sigMin"), signatureOf(updateMinVersionPayload(manifest)));
    }
    return manifest;
}

}  // namespace fakes
