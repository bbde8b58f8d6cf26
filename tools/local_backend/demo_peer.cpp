/*
 * Seals a greeting for each newly registered device and hands it to the backend as a message from
 * the peer. deviceRegistered checks the session, the owner and the device id, then calls seal,
 * which checks the bundle, derives a shared secret and the first message key from it, and wraps
 * the ciphertext in a JSON envelope. The peer's key pairs and device id are made once per object,
 * so its envelopes all carry the same identity.
 */
#include "demo_peer.h"

#include "crypto/e2ee_errors.h"
#include "crypto/e2ee_labels.h"
#include "crypto/offline_snapshot_cipher.h"
#include "services/secure_random.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace local_backend {
namespace {

using Json = nlohmann::ordered_json;

QString b64(const QByteArray &bytes) { return e2ee::_b64(bytes); }

// A required Base64 member of the bundle.
QByteArray member(const QJsonObject &bundle, const char *name) {
    // An absent member reads as an undefined value, so it fails this check just as a number or
    // null does; deviceRegistered turns the error into its 400.
    const QJsonValue value = bundle.value(QLatin1String(name));
    if (!value.isString()) throw e2ee::FormatError(std::string("bundle: \"") + name + "\" must be a text");
    return e2ee::_unb64(value.toString());
}

// The inner payload of a plain body.
QByteArray innerPayload(const QString &body) {
    // The body hi becomes e2j:{"b":"hi"}.
    const QJsonObject payload{{QStringLiteral("b"), body}};
    return "e2j:" + QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

}  // namespace

QString DemoPeer::greeting() {
    return QStringLiteral("Это сообщение зашифровано для твоего нового устройства: его открыли только твои ключи");
}

// The backend is held by reference and must outlive the peer. The device id is 16 random bytes
// written as 32 hex digits.
DemoPeer::DemoPeer(DemoBackend &backend, std::chrono::milliseconds liveDelay)
    : _backend(backend),
      _liveDelay(liveDelay),
      _signKeys(e2ee::newEd25519KeyPair()),
      _dhKeys(e2ee::newX25519KeyPair()),
      _deviceId(QString::fromLatin1(secureRandomBytes(16).toHex())) {}

int DemoPeer::deviceRegistered(const QByteArray &authorization, const QJsonObject &body) {
    const QByteArray prefix = "Bearer ";
    if (!authorization.startsWith(prefix) || !_backend.signedIn(authorization.mid(prefix.size()).toStdString()))
        return 401;
    const QString owner = body.value(QLatin1String("expectedOwnerUid")).toString();
    if (owner.isEmpty()) return 400;
    if (owner != QLatin1String(kDemoUserId)) return 403;
    const QString deviceId = body.value(QLatin1String("deviceId")).toString();
    if (deviceId.isEmpty()) return 400;
    QString envelope;
    try {
        // Sealing comes before the check for an earlier message because it is also what validates
        // the bundle: a device that was already written to still gets 400 for a bad one, and for a
        // good one the new envelope is dropped.
        envelope = seal(owner, deviceId, body, innerPayload(greeting()));
    } catch (const e2ee::FormatError &) {
        return 400;
    }
    // A device registers again on every start; only its first registration is written to.
    if (_written.contains(deviceId)) return 200;
    _written.insert(deviceId);
    _backend.receive(kEncryptedPeerId, envelope.toStdString(), _liveDelay);
    std::printf("the encrypted demo peer wrote to a newly registered device\n");
    std::fflush(stdout);
    return 200;
}

QString DemoPeer::seal(const QString &userId, const QString &deviceId, const QJsonObject &bundle,
                       const QByteArray &plaintext) const {
    const QByteArray signPub = member(bundle, "identitySignPub");
    const QByteArray identityDh = member(bundle, "identityDhPub");
    const QByteArray preKey = member(bundle, "signedPreKeyPub");
    const QByteArray signature = member(bundle, "signedPreKeySig");
    // Like any sender, trust the signed pre-key only under the identity's signature.
    if (!e2ee::ed25519Verify(signPub, preKey, signature))
        throw e2ee::FormatError("bundle: the signed pre-key's signature does not verify");

    // X3DH as the initiator, without a one-time pre-key: the three agreements the responder
    // repeats with its own halves.
    const e2ee::KeyPair ephemeral = e2ee::newX25519KeyPair();
    // The order of the three parts matters, since they are joined into one HKDF input: 3 x 32 = 96
    // bytes. A responder that joins them differently derives another secret and cannot open the
    // message.
    QByteArray agreed = e2ee::_dh(_dhKeys, preKey);
    agreed += e2ee::_dh(ephemeral, identityDh);
    agreed += e2ee::_dh(ephemeral, preKey);
    const QByteArray secret = e2ee::_hkdf32(QByteArray(e2ee::kKeyBytes, '\0'), agreed, QByteArray(e2ee::kX3dhInfo));

    // The first sending chain, toward the signed pre-key (the responder's first ratchet key),
    // and its message number 0.
    const e2ee::KeyPair ratchet = e2ee::newX25519KeyPair();
    // Only one message is sent, so the root key and the next chain key, which later messages would
    // need, are dropped.
    const auto [rootKey, chainKey] = e2ee::RatchetState::_kdfRk(secret, e2ee::_dh(ratchet, preKey));
    Q_UNUSED(rootKey);
    const auto [messageKey, nextChainKey] = e2ee::RatchetState::_kdfCk(chainKey);
    Q_UNUSED(nextChainKey);
    Json message = Json::object();
    message["dh"] = b64(e2ee::publicKeyBytes(ratchet)).toStdString();
    message["n"] = 0;
    message["pn"] = 0;
    // The associated data is the message's compact JSON without "ct", members in this order.
    const QByteArray associatedData = QByteArray::fromStdString(message.dump());
    // The nonce goes in front of the ciphertext inside "ct", so the reader can split it off before
    // opening.
    const QByteArray nonce = secureRandomBytes(int(e2ee::kNonceBytes));
    const QByteArray sealed = nonce + OfflineSnapshotCipher::seal(messageKey, nonce, associatedData, plaintext);
    message["ct"] = b64(sealed).toStdString();

    const QJsonObject handshake{{QStringLiteral("ek"), b64(e2ee::publicKeyBytes(ephemeral))},
                                {QStringLiteral("iks"), b64(identitySignPub())},
                                {QStringLiteral("ikd"), b64(e2ee::publicKeyBytes(_dhKeys))}};
    // "m" holds the ratchet message as a text, not as a nested object, so the bytes dumped by
    // ordered_json pass through unchanged; QJsonObject would sort the members by key.
    const QJsonObject copy{{QStringLiteral("u"), userId},
                           {QStringLiteral("d"), deviceId},
                           {QStringLiteral("m"), QString::fromStdString(message.dump())},
                           {QStringLiteral("x3dh"), handshake}};
    const QJsonObject envelope{
        {QStringLiteral("v"), 2},
        {QStringLiteral("from"),
         QJsonObject{{QStringLiteral("u"), QLatin1String(kEncryptedPeerId)}, {QStringLiteral("d"), _deviceId}}},
        {QStringLiteral("copies"), QJsonArray{copy}}};
    return QStringLiteral("\u0001TLVE1:") +
           QString::fromLatin1(QJsonDocument(envelope).toJson(QJsonDocument::Compact).toBase64());
}

}  // namespace local_backend
