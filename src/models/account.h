#pragma once
// The signed-in account and its signed-in devices, as the account controller keeps them.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct AuthUser {
    QString id{};
    QString name{};
    QString email{};
    QString avatar{};    // avatar background: a colour or "linear-gradient" string
    QString initials{};  // avatar text
    bool totpEnabled = false;
    bool isAdmin = false;  // a service administrator
    qint64 staffMask = 0;  // staff capability bits; 0 = none
    QString bio{};
    QString username{};
    QString avatarUrl{};
    QString bannerUrl{};
    bool collectible = false;  // the user name is a collectible one
    QString banner{};
    QString profileAccent{};
    bool verified = false;
    QStringList nameBadges{};  // not written to JSON
    QStringList usernames{};
    qint64 writeUntil = 0;  // may not write until this Unix time in ms; 0 = no limit
    qint64 banUntil = 0;    // limited until this Unix time in ms; 0 = no limit

    struct Patch {
        std::optional<QString> avatarUrl{};
        std::optional<bool> totpEnabled{};
    };
    AuthUser copyWith(const Patch &p) const;

    /// There is no reader: the account is always fetched fresh.
    QJsonObject toJson() const;

    bool operator==(const AuthUser &) const = default;
};

/// One signed-in device of the account.
struct SessionInfo {
    QString id{};
    QString device{};
    qint64 createdAt = 0;
    bool current = false;  // this device
    QString platform{};
    QString appVersion{};
    QString ip{};
    QString location{};
    qint64 lastSeen = 0;

    bool operator==(const SessionInfo &) const = default;
};
