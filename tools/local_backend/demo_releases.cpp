/*
 * Prepares one release in memory and serves it over HTTP. The constructor settles the version,
 * writes the installer script, then signs a manifest made from both, and answer() hands out those
 * same bytes unchanged. The script and reportInstallerStarts meet only through the arguments file:
 * a started installer writes it, and the report prints and removes it.
 */
#include "demo_releases.h"

#include "build_info.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace local_backend {
namespace {

// A shell word that stays one word whatever the path holds.
QByteArray shellQuoted(const QString &text) {
    // Each single quote closes the quoted part, adds an escaped quote and opens a new part: it's
    // becomes 'it'\''s'.
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

}  // namespace

// The version is the first one found: the requested version, the minimum, 0.25.0 when tampering,
// then the client's own.
DemoReleases::DemoReleases(QString base, QString folder, ReleaseOptions options)
    : _version(options.version.isEmpty() ? options.minVersion : options.version),
      _argumentsFile(folder + QStringLiteral("/installer-arguments.txt")) {
    if (_version.isEmpty() && options.tamper) _version = QStringLiteral("0.25.0");
    // Without an option the latest release is the client's own version: a check finds nothing newer.
    if (_version.isEmpty()) _version = QString::fromLatin1(buildinfo::version());
    _installer =
        "#!/bin/sh\n# The local backend's demo installer: it records the switches it was started with.\n"
        "printf '%s\\n' \"$@\" > " +
        shellQuoted(_argumentsFile) + "\n";
    fakes::ReleaseManifest release = fakes::releaseAt(base, _version, _installer);
    // Set before signing, so that the signature covers the minimum as well.
    release.minVersion = options.minVersion;
    QJsonObject manifest = _signer.sign(release);
    if (options.tamper) {
        // One changed character: the signature no longer verifies.
        QString sig = manifest.value(QStringLiteral("sig")).toString();
        // The swap changes the character whatever it was: 'A' becomes 'B' and anything else
        // becomes 'A'. The length stays the same.
        sig[3] = sig[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        manifest.insert(QStringLiteral("sig"), sig);
    }
    _manifest = QJsonDocument(manifest).toJson();
}

std::optional<fakes::FakeHttpsServer::Response> DemoReleases::answer(
    const fakes::FakeHttpsServer::Request &request) const {
    if (!request.path.startsWith("/releases/")) return std::nullopt;
    if (request.method != "GET" || !serves()) return fakes::FakeHttpsServer::Response{.status = 404};
    if (request.path == "/releases/latest.json")
        return fakes::FakeHttpsServer::Response{.body = _manifest, .headers = {{"Content-Type", "application/json"}}};
    if (request.path == "/releases/HadrelSetup-" + _version.toUtf8() + ".exe")
        return fakes::FakeHttpsServer::Response{.body = _installer,
                                                .headers = {{"Content-Type", "application/octet-stream"}}};
    return fakes::FakeHttpsServer::Response{.status = 404};
}

void DemoReleases::reportInstallerStarts() const {
    if (!serves() || !QFile::exists(_argumentsFile)) return;
    QFile file(_argumentsFile);
    if (!file.open(QIODevice::ReadOnly)) return;
    // printf ends each switch with a newline; trimming drops the last one and the others become
    // spaces, so the report fits on one line.
    const QByteArray switches = file.readAll().trimmed().replace('\n', ' ');
    file.close();
    // Removing the file is what keeps the next call from reporting the same start again.
    QFile::remove(_argumentsFile);
    std::printf("demo installer of %s started with: %s\n", _version.toUtf8().constData(), switches.constData());
    std::fflush(stdout);
}

}  // namespace local_backend
