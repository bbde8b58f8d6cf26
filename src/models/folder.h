#pragma once
// A chat folder of the chat list. The folder store keeps the user's folders as a JSON list of
// these objects (the built-in folder "all" is left out of it).

#include "models/json_type_error.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

struct Folder {
    QString id{};  // "all" for the built-in folder of all chats
    QString name{};
    QString emoji = QStringLiteral("📁");
    QString color = QStringLiteral("#7C5CFF");
    QStringList included{};  // chat ids always shown
    QStringList excluded{};  // chat ids never shown
    QStringList types{};     // "contacts", "nonContacts", "groups", "channels", "bots", "unreadOnly"
    bool builtIn = false;

    /// All eight members, always.
    QJsonObject toJson() const;
    /// Throws JsonTypeError when "id" is missing or not a text, a list holds a non-text, or a
    /// member has the wrong kind.
    static Folder fromJson(const QJsonObject &o);

    bool operator==(const Folder &) const = default;
};
