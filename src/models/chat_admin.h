#pragma once
// The administration view of one chat: the user's own rights and the chat's settings, member
// rows, invitation links and the log of recent administrator actions.

#include "models/member_tag.h"

#include <QString>

#include <optional>

struct ChatAdminState {
    QString kind{};  // as Chat::kind
    QString ownerId{};
    QString myRole{};                          // "owner" for the owner
    qint64 myRights = 0;                       // administrator right bits
    qint64 defaultPerms = 0;                   // default member permission bits
    qint64 myRestrictedUntil = 0;              // Unix ms; 0 = not restricted
    std::optional<qint64> myEffectivePerms{};  // computed by the server, when it sent them
    qint64 slowmodeSeconds = 0;                // 0 = off
    qint64 autodeleteDays = 0;                 // 0 = off
    bool historyVisible = false;
    bool readersVisible = false;
    bool membersHidden = false;

    /// The permission bits that apply to the user: the defaults once a restriction has run
    /// out, else the server's bits when sent, else none during a restriction and the defaults
    /// without one.
    qint64 effectivePerms(qint64 nowMs) const;
    qint64 effectivePerms() const;

    bool operator==(const ChatAdminState &) const = default;
};

struct ChatMember {
    std::optional<MemberTag> tag{};
    QString id{};
    QString name{};
    QString avatar{};
    QString initials{};
    QString avatarUrl{};
    QString username{};
    QString role{};              // "owner", "admin", "member", "banned"
    qint64 rights = 0;           // administrator right bits; 0 for a non-administrator
    QString title{};             // administrator title; empty when none
    bool anon = false;           // the administrator posts anonymously
    qint64 restrictedUntil = 0;  // Unix ms; 0 = not restricted
    qint64 perms = 0;

    bool operator==(const ChatMember &) const = default;
};

struct InviteLink {
    QString token{};
    qint64 expiresAt = 0;   // Unix ms; 0 = never
    qint64 usageLimit = 0;  // 0 = unlimited
    qint64 uses = 0;
    bool revoked = false;

    /// False when revoked, expired or used up.
    bool usable(qint64 nowMs) const;
    bool usable() const;

    bool operator==(const InviteLink &) const = default;
};

struct AdminActionEntry {
    QString actor{};
    QString action{};
    QString target{};
    QString messageId{};
    qint64 at = 0;  // Unix ms

    bool operator==(const AdminActionEntry &) const = default;
};
