#pragma once
// E2eeService: recognises encrypted envelopes in message texts and opens them: picks this
// device's copy, finds or builds the receiving session for the sender, checks the sender's
// pinned identity, decrypts, saves the session and keeps the failure counts. Stateless apart
// from its inputs; one instance per window that owns the device keys, driven one opening at a
// time from the facade's serial decrypt queue (it takes no lock of its own).

#include "crypto/key_manager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

enum class E2eeOpenFailure {
    noSession,      // no session and nothing to build one, or no copy for this device
    undecryptable,  // a malformed envelope, or a ratchet message that does not open
};

/// The text form of a failure: "E2eeOpenFailure.noSession", "E2eeOpenFailure.undecryptable".
QString e2eeOpenFailureText(E2eeOpenFailure failure);

class E2eeOpenException : public std::runtime_error {
public:
    explicit E2eeOpenException(E2eeOpenFailure failure);
    const E2eeOpenFailure failure;
    /// "E2eeOpenException(E2eeOpenFailure.<name>)".
    QString toString() const;
};

class E2eeService {
public:
    using CurrentUserId = std::function<QString()>;
    using IdentityChanged = std::function<void(const QString &userId)>;

    /// `currentUserId` may return an empty text (nobody signed in); `onIdentityChanged` may be empty.
    E2eeService(E2eeKeyManager keyManager, CurrentUserId currentUserId, IdentityChanged onIdentityChanged = {});

    const E2eeKeyManager &keyManager() const;

    /// The text starts with the envelope marker (the byte 0x01, then "TLVE1:"); nothing more is read.
    static bool isEncrypted(const QString &text);
    /// The text parses as an envelope whose "v" is the number 2 (one copy per device).
    static bool isFanout(const QString &text);
    /// The non-empty text "from"."u" of a per-device envelope; nothing in every other case.
    static std::optional<QString> fanoutFromUser(const QString &text);

    /// Opens the envelope in `text` as sent by `peerUserId` (empty when the message names no
    /// sender; a per-device envelope names its own). `live` is true for texts of the live
    /// stream: only they may replace a session with a new handshake and count failures.
    /// Nothing for a text that is no envelope, a version 1 envelope without a text "m", and a
    /// handshake the simultaneous-start rule ignores. Fails with E2eeOpenException, with
    /// e2ee::StateError "Peer identity changed", or with the error of a malformed handshake
    /// member or stored record. The session is saved only after a successful opening.
    QCoro::Task<std::optional<QString>> openFromPeer(QString peerUserId, QString text, bool live = true);

    struct Inputs;

private:
    std::shared_ptr<const Inputs> _inputs;
};
