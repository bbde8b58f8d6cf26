/*
 * Opens encrypted message texts. open parses the envelope and passes version 2 to openV2, which
 * picks the copy made for this user and device, and other versions straight to openAt. There the
 * session is loaded, or built from the handshake, then used to decrypt and saved only after
 * success. An empty result means the text is no usable envelope or its handshake lost a
 * simultaneous start; failures are thrown. Coroutines share one constant Inputs, so they do not
 * depend on the service staying alive.
 */
#include "crypto/e2ee_service.h"

#include "crypto/e2ee_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

#include <cmath>
#include <limits>

// Shared as const between the service and its running coroutines; each coroutine that calls the
// key manager takes its own copy of it.
struct E2eeService::Inputs {
    E2eeKeyManager keyManager;
    CurrentUserId currentUserId;
    IdentityChanged onIdentityChanged;
};

namespace {

// Begins with the control character U+0001, so a visible "TLVE1:" typed by a user is not taken for
// an envelope.
constexpr QStringView kMarker = u"\u0001TLVE1:";

using Inputs = E2eeService::Inputs;

/// Strict UTF-8: nothing for bytes that are not well-formed.
std::optional<QString> strictUtf8(const QByteArray &bytes) {
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs on this assignment to QString, so hasError() has to be asked after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The envelope object of a text, or nothing when the text is not an envelope: the marker,
// then strict standard Base64 of strict UTF-8 of a JSON object.
std::optional<QJsonObject> parseEnvelope(const QString &text) {
    if (!text.startsWith(kMarker)) return std::nullopt;
    QByteArray bytes;
    try {
        bytes = e2ee::_unb64(text.mid(kMarker.size()));
    } catch (const e2ee::FormatError &) {
        return std::nullopt;
    }
    const std::optional<QString> json = strictUtf8(bytes);
    if (!json) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

bool isVersion2(const QJsonObject &envelope) {
    const QJsonValue v = envelope.value(QLatin1StringView("v"));
    // Only the JSON number 2 counts; the text "2" sends the envelope down the single-message path
    // in open.
    return v.isDouble() && v.toDouble() == 2.0;
}

[[noreturn]] void fail(E2eeOpenFailure failure) { throw E2eeOpenException(failure); }

// A member read as an optional text: absent (or null) is empty, any other kind is an error.
QString optionalString(const QJsonObject &object, QLatin1StringView name, const char *what) {
    const QJsonValue value = object.value(name);
    if (value.isUndefined() || value.isNull()) return QString();
    if (!value.isString()) throw e2ee::FormatError(what);
    return value.toString();
}

QString requiredString(const QJsonObject &object, QLatin1StringView name, const char *what) {
    const QJsonValue value = object.value(name);
    if (!value.isString()) throw e2ee::FormatError(what);
    return value.toString();
}

// A 32-byte key given as strict Base64 text.
QByteArray requiredKey(const QJsonObject &object, QLatin1StringView name, const char *what) {
    const QByteArray bytes = e2ee::_unb64(requiredString(object, name, what));
    if (bytes.size() != e2ee::kKeyBytes) throw e2ee::FormatError(what);
    return bytes;
}

// "opk": a whole number as is, a real number truncated, anything else -1 (which names none).
qint64 preKeyId(const QJsonValue &value) {
    if (!value.isDouble()) return -1;
    const double number = std::trunc(value.toDouble());
    // The limit lies below the largest qint64, about 9.22e18, so the cast is always defined. An
    // "opk" of 7.9 gives 7, the text "7" gives -1.
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return -1;
    return qint64(number);
}

QCoro::Task<> checkPin(std::shared_ptr<const Inputs> in, QString userId, QByteArray identitySignPub) {
    E2eeKeyManager keys = in->keyManager;
    const std::optional<bool> matches = co_await keys.pinPeerIdentity(userId, identitySignPub);
    // Only an explicit false is a mismatch. The callback then runs before the throw, and openAt
    // ends before any prekey is consumed.
    if (matches.value_or(true)) co_return;
    if (in->onIdentityChanged) in->onIdentityChanged(userId);
    throw e2ee::StateError("Peer identity changed");
}

// Opens `object` ("m" and an optional "x3dh") at the session of `peer` and `deviceId`; the pin
// of `checkUser` is checked before a new session is built.
QCoro::Task<std::optional<QString>> openAt(std::shared_ptr<const Inputs> in, QString peer, QString deviceId,
                                           QJsonObject object, bool live, QString checkUser) {
    // An unnamed sender would share one session (and one pin) with every other unnamed sender.
    if (peer.isEmpty()) fail(E2eeOpenFailure::noSession);
    E2eeKeyManager keys = in->keyManager;
    const QString key = E2eeKeyManager::sessionKey(peer, deviceId);
    const QJsonValue handshakeValue = object.value(QLatin1StringView("x3dh"));
    // An "x3dh" that is not an object is treated as absent.
    const std::optional<QJsonObject> handshake =
        handshakeValue.isObject() ? std::optional<QJsonObject>(handshakeValue.toObject()) : std::nullopt;

    std::optional<e2ee::RatchetState> session = co_await keys.loadSession(key);
    bool build = false;
    // Without a session any handshake builds one. With a session only a live message whose "ek"
    // differs does: after accepting "A", another message with "A" uses the same session, while a
    // live "B" starts a new one. Messages that are not live never replace an existing session, so
    // reading old history leaves it alone.
    if (handshake) {
        if (!session) {
            build = true;
        } else if (live) {
            const QString ek = requiredString(*handshake, QLatin1StringView("ek"), "x3dh: \"ek\" must be a text");
            build = session->acceptedHandshakeKey != ek;
        }
    }

    if (build) {
        const QJsonObject &hs = *handshake;
        // Every member the handshake needs is read before any key is consumed.
        const QString ekText = requiredString(hs, QLatin1StringView("ek"), "x3dh: \"ek\" must be a text");
        const QByteArray ek = requiredKey(hs, QLatin1StringView("ek"), "x3dh: \"ek\" must be a 32-byte key");
        const QByteArray ikd = requiredKey(hs, QLatin1StringView("ikd"), "x3dh: \"ikd\" must be a 32-byte key");
        const QString me = in->currentUserId ? in->currentUserId() : QString();
        // A handshake from another device of the same user skips the pin, so "iks" is not needed
        // there unless both sides started at once.
        if (checkUser != me) {
            // A session from another user is built only against a pinned identity key.
            const QByteArray iks = requiredKey(hs, QLatin1StringView("iks"), "x3dh: \"iks\" must be a 32-byte key");
            co_await checkPin(in, checkUser, iks);
        }
        const LocalIdentity identity = co_await keys.ensureIdentity();
        if (session) {
            const std::optional<bool> byMe = co_await keys.sessionInitiatedByMe(key);
            if (byMe.value_or(false)) {
                // Both sides started at once: the larger identity key keeps its session.
                const QString theirs = requiredString(hs, QLatin1StringView("iks"), "x3dh: \"iks\" must be a text");
                const QString mine = e2ee::_b64(identity.signPub());
                // The Base64 texts are compared, not the key bytes, and both sides must use the
                // same form. Above zero, their text sorts after ours: our session stays and this
                // message yields nothing. Below zero, the code goes on and builds from their
                // handshake. The peer sees the opposite sign, so both end up with the same
                // session.
                const int order = theirs.compare(mine);
                if (order > 0) co_return std::nullopt;
                // Equal keys mean two devices with one identity, so the device ids decide in the
                // same way. A sender without a device id does not replace our session.
                if (order == 0) {
                    const QString myDevice = co_await keys.ensureDeviceId();
                    if (deviceId.isEmpty() || deviceId.compare(myDevice) >= 0) co_return std::nullopt;
                }
            }
        }
        const std::optional<e2ee::KeyPair> oneTime =
            co_await keys.consumeOneTimePreKey(preKeyId(hs.value(QLatin1StringView("opk"))));
        const e2ee::KeyPair signedPreKey = co_await keys.signedPreKeyPair(identity);
        const QByteArray secret = e2ee::x3dhRespond(ek, ikd, identity.dhKeys, oneTime, signedPreKey);
        // The new session exists only in memory until the message decrypts, so a handshake whose
        // message fails leaves the stored session as it was.
        session = e2ee::RatchetState::responder(secret, signedPreKey);
        // Remembered so that a repeat of the same handshake is recognised above and does not build
        // again.
        session->acceptedHandshakeKey = ekText;
    }
    // Reached when nothing is stored and the message brings no handshake to build from.
    if (!session) fail(E2eeOpenFailure::noSession);

    std::optional<QString> plaintext;
    const QJsonValue m = object.value(QLatin1StringView("m"));
    if (m.isString()) {
        try {
            // Decrypted bytes that are not valid UTF-8 count as a failure too; the session is then
            // not saved.
            plaintext = strictUtf8(session->decrypt(m.toString()));
        } catch (const std::exception &) {
            plaintext.reset();  // decrypt left the session as it was
        }
    }
    if (!plaintext) {
        // Counts failures only for live messages without a handshake. Counts of 1 and 2 are kept;
        // at 3 the session is deleted, so the next message with a handshake can build a new one. A
        // success resets the count below.
        if (!handshake && live) {
            const qint64 failures = co_await keys.bumpDecryptFailure(key);
            if (failures > 2) {
                co_await keys.deleteSession(key);
                co_await keys.resetDecryptFailure(key);
            }
        }
        fail(E2eeOpenFailure::undecryptable);
    }
    // A message that opens shows that the peer holds this session, so the handshake no longer has
    // to be sent along.
    session->pendingHandshake.reset();
    if (session->acceptedHandshakeKey) co_await keys.markSessionInitiator(key);
    // Decrypting moves the ratchet on, so the new state must be stored before the text is handed
    // out; otherwise the next message would start from an old state.
    co_await keys.saveSession(key, *session);
    co_await keys.resetDecryptFailure(key);
    co_return plaintext;
}

QCoro::Task<std::optional<QString>> openV2(std::shared_ptr<const Inputs> in, QString peer, QJsonObject envelope,
                                           bool live) {
    const QJsonValue fromValue = envelope.value(QLatin1StringView("from"));
    if (!fromValue.isObject()) fail(E2eeOpenFailure::undecryptable);
    const QJsonObject from = fromValue.toObject();
    const QString sender = optionalString(from, QLatin1StringView("u"), "envelope: \"from\".\"u\" must be a text");
    const QString senderDevice =
        optionalString(from, QLatin1StringView("d"), "envelope: \"from\".\"d\" must be a text");
    // Both names are needed because together they select the session.
    if (sender.isEmpty() || senderDevice.isEmpty()) fail(E2eeOpenFailure::undecryptable);
    // An empty peer accepts whichever sender the envelope names; a given one must be the same
    // user.
    if (!peer.isEmpty() && peer != sender) fail(E2eeOpenFailure::undecryptable);
    const QString me = in->currentUserId ? in->currentUserId() : QString();
    if (me.isEmpty()) fail(E2eeOpenFailure::noSession);
    E2eeKeyManager keys = in->keyManager;
    const QString device = co_await keys.ensureDeviceId();
    const QJsonValue copies = envelope.value(QLatin1StringView("copies"));
    if (!copies.isArray()) fail(E2eeOpenFailure::undecryptable);
    for (const QJsonValue &element : copies.toArray()) {
        if (!element.isObject()) continue;
        const QJsonObject copy = element.toObject();
        // Compared as JSON values, so a "u" or "d" that is not a text simply does not match.
        if (copy.value(QLatin1StringView("u")) != QJsonValue(me)) continue;
        if (copy.value(QLatin1StringView("d")) != QJsonValue(device)) continue;
        if (!copy.value(QLatin1StringView("m")).isString()) continue;
        // The first matching copy decides: if it fails to open, the exception ends the search and
        // later copies are not tried.
        co_return co_await openAt(in, sender, senderDevice, copy, live, sender);
    }
    fail(E2eeOpenFailure::noSession);
}

QCoro::Task<std::optional<QString>> open(std::shared_ptr<const Inputs> in, QString peer, QString text, bool live) {
    const std::optional<QJsonObject> envelope = parseEnvelope(text);
    if (!envelope) co_return std::nullopt;
    if (isVersion2(*envelope)) co_return co_await openV2(in, peer, *envelope, live);
    // An envelope without a text "m" gives nothing, just like a text that is no envelope, and does
    // not throw.
    if (!envelope->value(QLatin1StringView("m")).isString()) co_return std::nullopt;
    // This form names no device, so the session is kept under the peer with an empty device id.
    co_return co_await openAt(in, peer, QString(), *envelope, live, peer);
}

}  // namespace

QString e2eeOpenFailureText(E2eeOpenFailure failure) {
    switch (failure) {
    case E2eeOpenFailure::noSession: return QStringLiteral("E2eeOpenFailure.noSession");
    case E2eeOpenFailure::undecryptable: return QStringLiteral("E2eeOpenFailure.undecryptable");
    }
    return QString();
}

// The text of what() is, for example, "E2eeOpenException(E2eeOpenFailure.noSession)".
E2eeOpenException::E2eeOpenException(E2eeOpenFailure failure)
    : std::runtime_error(QStringLiteral("E2eeOpenException(%1)").arg(e2eeOpenFailureText(failure)).toStdString()),
      failure(failure) {}

QString E2eeOpenException::toString() const { return QString::fromUtf8(what()); }

E2eeService::E2eeService(E2eeKeyManager keyManager, CurrentUserId currentUserId, IdentityChanged onIdentityChanged)
    : _inputs(std::make_shared<const Inputs>(
          Inputs{std::move(keyManager), std::move(currentUserId), std::move(onIdentityChanged)})) {}

const E2eeKeyManager &E2eeService::keyManager() const { return _inputs->keyManager; }

// Looks at the marker only: a text with a broken rest is still encrypted by this test, although
// openFromPeer gives nothing for it.
bool E2eeService::isEncrypted(const QString &text) { return text.startsWith(kMarker); }

bool E2eeService::isFanout(const QString &text) {
    const std::optional<QJsonObject> envelope = parseEnvelope(text);
    return envelope && isVersion2(*envelope);
}

// Reads the sender that the envelope names, without decrypting or touching a session.
std::optional<QString> E2eeService::fanoutFromUser(const QString &text) {
    const std::optional<QJsonObject> envelope = parseEnvelope(text);
    if (!envelope || !isVersion2(*envelope)) return std::nullopt;
    const QJsonValue from = envelope->value(QLatin1StringView("from"));
    if (!from.isObject()) return std::nullopt;
    const QJsonValue user = from.toObject().value(QLatin1StringView("u"));
    if (!user.isString() || user.toString().isEmpty()) return std::nullopt;
    return user.toString();
}

QCoro::Task<std::optional<QString>> E2eeService::openFromPeer(QString peerUserId, QString text, bool live) {
    // Hands over the shared inputs and not the service itself, so the service may be destroyed
    // while the task runs.
    return open(_inputs, std::move(peerUserId), std::move(text), live);
}
