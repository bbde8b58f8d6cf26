#pragma once
// The local backend's encrypted demo peer: a demo user whose device keys the backend holds. When
// a device of the demo account registers its keys ("/e2ee-keys"), she writes that device one
// end-to-end encrypted message in their direct chat: an X3DH handshake toward the registered
// bundle and the first message of the ratchet's sending chain, in a per-device envelope, built
// on the client's own cryptographic core. The message is stored in the chat's history at once and
// reaches the live streams a moment later. Each device is written to once. Lives on the thread of
// the web half that calls it.

#include "demo_backend.h"

#include "crypto/e2ee_core.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <chrono>

namespace local_backend {

class DemoPeer {
public:
    /// The text of the message every new device receives.
    static QString greeting();

    explicit DemoPeer(DemoBackend &backend, std::chrono::milliseconds liveDelay = std::chrono::milliseconds(800));

    /// Answers a device's key registration (the "/e2ee-keys" body as the client sends it) made
    /// with `authorization` (the request's header): 401 without a signed-in session's bearer
    /// token, 403 for another owner than the demo account, 400 for a body without a device id or
    /// with a bundle that does not check (its signed pre-key must verify under its identity
    /// key); otherwise 200, after sending the device its message unless it had one before.
    int deviceRegistered(const QByteArray &authorization, const QJsonObject &body);

    /// The envelope text of `plaintext` for the device `deviceId` of `userId` with the public
    /// bundle `bundle`, from this peer's device. Throws e2ee::FormatError for a bundle that
    /// does not check.
    QString seal(const QString &userId, const QString &deviceId, const QJsonObject &bundle,
                 const QByteArray &plaintext) const;

    QString deviceId() const { return _deviceId; }
    QByteArray identitySignPub() const { return e2ee::publicKeyBytes(_signKeys); }

private:
    DemoBackend &_backend;
    std::chrono::milliseconds _liveDelay;
    e2ee::KeyPair _signKeys;  // Ed25519 identity
    e2ee::KeyPair _dhKeys;    // X25519 identity
    QString _deviceId;
    QSet<QString> _written;  // device ids that had their message
};

}  // namespace local_backend
