#pragma once
// The tag a member carries in one chat, shown beside the sender's name and in member lists.

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

/// The sender's tag in one chat.
struct MemberTag {
    QString role{};   // "owner", "admin", anything else an ordinary member
    QString label{};  // the tag's own text; empty shows the role's name
    qint64 rgb = 0;   // 0xRRGGBB; 0 = the theme's primary colour

    QJsonObject toJson() const;
    /// Takes any JSON value and never throws: a value that is not a readable tag gives nothing.
    static std::optional<MemberTag> fromJson(const QJsonValue &v);

    bool operator==(const MemberTag &) const = default;
};
