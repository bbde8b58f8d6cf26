#pragma once
// The quote of a message: a reply's quoted message, a chat's pinned message, the reply of a
// queued outgoing message. Kept apart from message.h because chat rows and the outbox need it alone.

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QString>

/// A quoted message. Also stands for a chat's pinned message and the reply of a queued message.
struct ReplyQuote {
    QString name{};  // author display name
    QString text{};
    QString msgId{};  // id of the quoted message, "idx:" and a list index for a local one; may be empty

    QJsonObject toJson() const;
    /// Throws JsonTypeError when "name" or "text" is missing.
    static ReplyQuote fromJson(const QJsonObject &o);

    bool operator==(const ReplyQuote &) const = default;
};
