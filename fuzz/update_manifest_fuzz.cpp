// Fuzz entry of the update manifest's rules: any bytes as JSON text through verifiedUpdate with
// a fixed test key (a release found must be plain, trusted and well-formed), every text value
// of the object through _trustedUpdateUrl (an address it trusts stays under "/releases/" of the
// service's host even once its dots are resolved) and isNewer (never newer both ways). The
// normal build replays the checked-in corpus through it.

#include "services/update_manifest.h"

#include "crypto/e2ee_core.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "update manifest fuzz check failed: %s\n", what);
    std::abort();
}

// The public half of the Ed25519 key whose seed is 32 bytes of 0x42; the corpus is signed with it.
const QByteArray &fuzzKey() {
    static const QByteArray key = e2ee::publicKeyBytes(e2ee::ed25519FromSeed(QByteArray(32, '\x42')));
    return key;
}

const QUrl &fuzzBase() {
    static const QUrl base(QStringLiteral("https://hadrel.chat"));
    return base;
}

void checkAddress(const QString &address) {
    if (!_trustedUpdateUrl(address, fuzzBase())) return;
    const QUrl resolved = QUrl(address).adjusted(QUrl::NormalizePathSegments);
    if (resolved.scheme() != QLatin1String("https") || resolved.host() != fuzzBase().host() || resolved.port() != -1)
        fail("trusted an address off the service host");
    if (!resolved.path().startsWith(QLatin1String("/releases/"))) fail("trusted a path outside /releases/");
    if (!resolved.userInfo().isEmpty()) fail("trusted an address with user information");
}

void checkVersion(const QString &version) {
    const QString build = QStringLiteral("0.24.24");
    if (isNewer(version, build) && isNewer(build, version)) fail("newer both ways");
    if (isNewer(version, version)) fail("newer than itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    checkAddress(text);
    checkVersion(text);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) return 0;
    const QJsonObject manifest = document.object();
    for (auto it = manifest.begin(); it != manifest.end(); ++it) {
        if (!it->isString()) continue;
        checkAddress(it->toString());
        checkVersion(it->toString());
    }
    const std::optional<UpdateInfo> info = verifiedUpdate(manifest, {fuzzKey()}, fuzzBase());
    if (!info) return 0;
    if (!isPlainVersion(info->version)) fail("accepted a version that could name a path");
    if (!_trustedUpdateUrl(info->windows, fuzzBase())) fail("accepted an untrusted installer address");
    if (!_sha256Hex(info->windowsSha256)) fail("accepted a malformed digest");
    if (!info->minVersion.isEmpty() && info->minVersion != manifest.value(QLatin1String("minVersion")).toString())
        fail("a minimum version that the manifest does not name");
    return 0;
}
