#pragma once
// The pure half of the update service: the release manifest's signed texts, its verification
// against the update keys, the trusted installer addresses and the version comparison. QtCore and
// OpenSSL only, so that the fuzz target runs it without the rest of the application.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonObject;

/// A verified release. `minVersion` is empty when the manifest names none or its signature failed.
struct UpdateInfo {
    QString version{};
    QString windows{};        // the installer's address
    QString windowsSha256{};  // 64 lower-case hexadecimal digits
    QString minVersion{};

    bool operator==(const UpdateInfo &) const = default;
};

enum class UpdateStage { downloading, installing };

/// Where an installation stands. `fraction` is none while the size is unknown; `total` is the
/// size the server announced, 0 when it announced none.
struct UpdateProgress {
    UpdateStage stage = UpdateStage::downloading;
    std::optional<double> fraction{};
    qint64 received = 0;
    qint64 total = 0;

    bool operator==(const UpdateProgress &) const = default;
};

/// "hadrel-update-v1", then "version", "windows", "windowsSha256", "android" and
/// "androidSha256", joined by line feeds (a value that is missing or not text counts as empty).
QString updateManifestPayload(const QJsonObject &manifest);
/// "hadrel-minver-v1", then "version" and "minVersion", joined by line feeds.
QString updateMinVersionPayload(const QJsonObject &manifest);

/// A release version as installer names carry it: one to four runs of digits joined by dots.
bool isPlainVersion(const QString &version);
/// 64 lower-case hexadecimal digits.
bool _sha256Hex(const QString &text);

/// Whether `address` may name an installer: it parses, is https on the host and port of `base`
/// (a base without a port allows none), has no user information, and its path lies under
/// "/releases/" with no "." or ".." segment, no backslash and no percent-encoded "/", "\" or ".".
bool _trustedUpdateUrl(const QString &address, const QUrl &base);

/// Whether `version` is above `build`: both split at "." into numbers (a part that does not
/// parse counts as 0), the first three compared in order, a missing one counting as 0.
bool isNewer(const QString &version, const QString &build);
/// A minimum version is set and above `build`.
bool mustUpdate(const UpdateInfo &info, const QString &build);

/// The 32-byte key of 44 characters of strict Base64, or none.
std::optional<QByteArray> updateKeyFromBase64(const QString &text);

/// The release of `manifest` when its "sig" verifies under one of `keys` (each 32 bytes) over the
/// manifest text, its version is plain, both installer addresses are trusted against `base` and
/// both digests are well-formed; none otherwise. "minVersion" is kept only when "sigMin" verifies
/// under the same key. Never throws.
std::optional<UpdateInfo> verifiedUpdate(const QJsonObject &manifest, const QList<QByteArray> &keys, const QUrl &base);
