#pragma once
// The local backend's web half: "/media-sign", the device key registration "/e2ee-keys" and demo
// avatars under "/media/" over HTTPS with the test certificate, so that development builds show
// photos and publish their keys end to end. Needs a running Qt event loop on the thread that makes it.

#include "fakes/fake_https_server.h"

#include <QString>

namespace local_backend {

class DemoMedia {
public:
    DemoMedia();

    /// "https://127.0.0.1:<port>", for HADREL_DEV_HTTPS_BASE.
    QString base() const { return _server.base(); }

private:
    fakes::FakeHttpsServer _server;
};

}  // namespace local_backend
