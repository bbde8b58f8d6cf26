#pragma once
// A sending peer for the tests of the receiving side: the X3DH initiator and the sending half
// of the double ratchet, written against OpenSSL directly so that a fault in the client's own
// wrappers cannot hide behind the same fault on the sending side. It shares only the two KDF
// labels with the client.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace e2ee_test {

class TestSender {
public:
    /// Starts a session toward the device whose public bundle is `bundle` (the form the key
    /// manager uploads). Like a real initiator it first checks the signed pre-key's signature
    /// under the identity signing key and throws std::runtime_error when it does not verify.
    /// `oneTimePreKeyPub` adds the fourth agreement.
    explicit TestSender(const QJsonObject &bundle, std::optional<QByteArray> oneTimePreKeyPub = std::nullopt);
    ~TestSender();
    TestSender(TestSender &&) noexcept;
    TestSender &operator=(TestSender &&) noexcept;

    /// The handshake's public keys, for x3dhRespond.
    QByteArray identityDhPub() const;
    /// The sender's Ed25519 identity signing key, named "iks" in handshakes (and pinned).
    QByteArray identitySignPub() const;
    QByteArray ephemeralPub() const;
    /// The 32-byte secret the initiator derived.
    QByteArray sharedSecret() const;

    /// The ratchet message text of number `n` of the current sending chain; `extra` members
    /// follow "pn" in the given order and take part in the associated data.
    QString message(qint64 n, const QByteArray &plaintext, const QList<QPair<QString, QString>> &extra = {});
    /// The next message of the current chain (one more than the highest made so far).
    QString next(const QByteArray &plaintext);

    /// Starts a new sending chain toward `responderRatchetPub`, the receiver's current ratchet
    /// key ("dhsPub" of its stored session); stands in for the reply that would carry it.
    void newChain(const QByteArray &responderRatchetPub);

    /// The "x3dh" object of this session: "ek", "iks", "ikd" as Base64 and, when given, "opk".
    QJsonObject handshake(std::optional<qint64> oneTimePreKeyId = std::nullopt) const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

// Envelopes and inner payloads as a sending client writes them into message texts.

/// The marker (0x01, "TLVE1:") and the standard Base64 of the object's compact JSON.
QString envelopeText(const QJsonObject &envelope);
/// Version 1: {"m": message, "x3dh": handshake when given}.
QString envelopeV1(const QString &message, const std::optional<QJsonObject> &handshake = std::nullopt);
/// One recipient device's copy of a version 2 envelope.
QJsonObject envelopeCopy(const QString &user, const QString &device, const QJsonValue &message,
                         const std::optional<QJsonObject> &handshake = std::nullopt);
/// Version 2: {"v": 2, "from": {"u", "d"}, "copies": [...]}.
QString envelopeV2(const QString &fromUser, const QString &fromDevice, const QList<QJsonObject> &copies);
/// "e2j:" and the object's compact JSON.
QString innerPayload(const QJsonObject &payload);

}  // namespace e2ee_test
