#pragma once
// OutboxEntry: one text waiting to be sent, as the state's send queue holds it and as the
// outbox store keeps it on disk (the JSON form below is the stored one).

#include "models/reply_quote.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

struct OutboxEntry {
    QString clientMsgId{};  // "k": the idempotency key, also set on the local bubble; not empty
    QString chatId{};       // "c": not empty
    QString text{};         // "t": may be empty
    qint64 queuedAtMs = 0;  // "at": milliseconds since the epoch
    // "r": the reply quote, stored in its own JSON form.
    std::optional<ReplyQuote> replyQuote{};
    bool isUnsigned = false;  // "unsigned": post to a channel without the signature
    QString threadRootId{};   // "th": empty when none

    QJsonObject toJson() const;
    /// The entry, or nothing unless `value` is an object with non-empty texts "k" and "c", a
    /// text "t" and a finite number "at" within the 64-bit range. A quote "r" that does not read
    /// as a reply quote is left out; the entry keeps its text.
    static std::optional<OutboxEntry> fromJson(const QJsonValue &value);

    bool operator==(const OutboxEntry &) const = default;
};
