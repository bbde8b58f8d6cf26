#pragma once
// The text side of the call diagnostics log: one line of the log, the masking of tokens in it,
// and the reader of STUN binding replies that the network probe and its fuzz entry share.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

/// A parsed reply to a STUN binding request.
struct StunAnswer {
    bool success = false;           // binding success response; false for a binding error response
    std::optional<QString> mapped;  // "a.b.c.d:port" from an IPv4 XOR-MAPPED-ADDRESS; none without one

    bool operator==(const StunAnswer &) const = default;
};

/// One line of the call log without its final "\n": the local time ("yyyy-MM-ddTHH:mm:ss.zzz",
/// three more digits when the microseconds are not zero), " [", `tag` as given, "] " and `text`
/// masked with every line break (and the white space around it) shown as " ⏎ ".
QString callLogLine(std::chrono::system_clock::time_point time, const QString &tag, const QString &text);

/// `text` with compact JSON Web Tokens and the values of token parameters ("access_token",
/// "token", "authorization" in any case, also inside a longer word) replaced by "<token>".
QString redactCallLog(const QString &text);

/// The STUN binding reply in `bytes`; none when it is not one (short, without the magic cookie,
/// or of another message type).
std::optional<StunAnswer> parseStun(const QByteArray &bytes);

/// A 20-byte STUN binding request with the magic cookie and the 12-byte `transactionId`.
QByteArray stunBindingRequest(const QByteArray &transactionId);

/// The short name of a certificate issuer text: the value of its first CN or O entry up to the
/// next "," or "/", trimmed; the whole text when it has neither.
QString issuerShortName(const QString &issuer);

/// A proxy address with the user name and password between "://" and "@" shown as "<token>".
QString maskProxyCredentials(const QString &value);
