#pragma once
// The local backend's web half: "/media-sign", the device key registration "/e2ee-keys", upload
// slots "/upload-url" with their PUT addresses, and demo avatars and uploaded objects under
// "/media/" over HTTPS with the test certificate, so that development builds show
// photos and publish their keys end to end. Needs a running Qt event loop on the thread that makes it.

#include "fakes/fake_https_server.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace local_backend {

/// The web half's answer to a GET of one of the demo's own media paths (clips, stickers, albums,
/// documents, the histories' files, photos, avatars); 404 for any other.
fakes::FakeHttpsServer::Response demoMediaAnswer(const fakes::FakeHttpsServer::Request &request);

class DemoMedia {
public:
    /// Decides the status of a key registration from its authorization header and its body
    /// (demo_peer.h); without one, any bearer token and a body naming owner and device pass.
    using DeviceKeys = std::function<int(const QByteArray &authorization, const QJsonObject &body)>;

    /// Uploaded objects are kept in memory and, when `storeDir` is given, in files there, so that
    /// they outlive the backend like the messages that name them.
    explicit DemoMedia(DeviceKeys deviceKeys = {}, QString storeDir = {});

    /// "https://127.0.0.1:<port>", for HADREL_DEV_HTTPS_BASE.
    QString base() const { return _server.base(); }
    /// The roots a client must trust to reach it.
    QList<QSslCertificate> rootCertificates() const { return _server.rootCertificates(); }

    /// Answers the requests `extra` has an answer for before the web half's own routes (the
    /// demo releases); nothing given leaves them to the routes.
    using Extra =
        std::function<std::optional<fakes::FakeHttpsServer::Response>(const fakes::FakeHttpsServer::Request &)>;
    void setExtra(Extra extra) { *_extra = std::move(extra); }

private:
    std::shared_ptr<Extra> _extra = std::make_shared<Extra>();
    fakes::FakeHttpsServer _server;
};

}  // namespace local_backend
