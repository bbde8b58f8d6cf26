#pragma once
// The local backend's demo releases: a signed "/releases/latest.json" and a small demo installer
// under "/releases/", signed with an Ed25519 key made at start (never the product's key), so
// that the update banner, the forced gate and the installer's start can be tried by hand. The
// installer is a shell script that writes the switches it was started with to a file in the
// backend's private folder; the backend prints them.

#include "fakes/fake_https_server.h"
#include "fakes/fake_releases.h"

#include <QString>

#include <optional>

namespace local_backend {

struct ReleaseOptions {
    QString version;      // --update VERSION: the release served
    QString minVersion;   // --min-version V: the signed minimum (the release is V when no --update)
    bool tamper = false;  // --update-tamper: the manifest's signature fails
};

class DemoReleases {
public:
    /// Serves nothing unless `options` names a release. `base` is the web half's address and
    /// `folder` the backend's private folder.
    DemoReleases(QString base, QString folder, ReleaseOptions options);

    /// Whether a release is served.
    bool serves() const { return !_version.isEmpty(); }
    /// Base64 of the public half of this run's key, for HADREL_DEV_UPDATE_KEY.
    QString publicKeyBase64() const { return _signer.publicKeyBase64(); }
    /// The answer for "/releases/" requests; nothing for other paths.
    std::optional<fakes::FakeHttpsServer::Response> answer(const fakes::FakeHttpsServer::Request &request) const;
    /// Prints the switches the demo installer was started with, once per start.
    void reportInstallerStarts() const;

private:
    fakes::ReleaseSigner _signer;
    QString _version;
    QString _argumentsFile;
    QByteArray _installer;
    QByteArray _manifest;
};

}  // namespace local_backend
