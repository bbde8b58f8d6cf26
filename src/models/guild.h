#pragma once
// The guild records that the guild state and screens pass around: guilds, their channels,
// roles and categories, voice presence, members, bans, the audit log, invitations and the
// access to a voice room. Filled by the service facade; none has a stored form.

#include "models/chat.h"

#include <QList>
#include <QString>
#include <QStringList>

struct Guild {
    QString id{};
    QString name{};
    QString iconUrl{};
    QString bannerUrl{};
    QString description{};
    QString username{};  // the guild's public slug
    QString systemChannelId{};
    QString accent{};  // colour string
    qint64 memberCount = 0;
    QStringList myRoleIds{};
    bool iAmOwner = false;

    bool operator==(const Guild &) const = default;
};

struct GuildRole {
    QString id{};
    QString guildId{};
    QString name{};
    QString color{};
    bool hoist = false;
    bool mentionable = false;
    qint64 perms = 0;  // guild permission bits
    qint64 position = 0;

    bool operator==(const GuildRole &) const = default;
};

struct GuildCategory {
    QString id{};
    QString name{};
    qint64 position = 0;

    bool operator==(const GuildCategory &) const = default;
};

/// A member's presence in a voice channel. A state that is present removes the member from
/// every other channel's list.
struct VoiceState {
    QString channelId{};
    QString userId{};
    bool present = false;
    bool muted = false;
    bool streaming = false;
    QString name{};
    QString avatarUrl{};

    bool operator==(const VoiceState &) const = default;
};

struct GuildSnapshot {
    Guild guild{};
    QList<GuildCategory> categories{};
    QList<Chat> channels{};  // one row per text, news or voice channel
    QList<GuildRole> roles{};
    QList<VoiceState> voiceStates{};

    bool operator==(const GuildSnapshot &) const = default;
};

struct GuildMemberInfo {
    QString userId{};
    QString name{};
    QString avatar{};
    QString avatarUrl{};
    QString initials{};
    QString nick{};
    QStringList roleIds{};
    qint64 joinedAt = 0;      // as delivered
    qint64 timeoutUntil = 0;  // as delivered
    bool owner = false;

    bool operator==(const GuildMemberInfo &) const = default;
};

struct GuildBan {
    QString userId{};
    QString name{};
    QString avatarUrl{};
    QString reason{};
    QString by{};
    qint64 at = 0;  // Unix ms

    bool operator==(const GuildBan &) const = default;
};

struct AuditEntry {
    QString actor{};
    QString action{};
    QString target{};
    QString detail{};
    qint64 at = 0;  // Unix ms

    bool operator==(const AuditEntry &) const = default;
};

struct GuildInvitePreview {
    Guild guild{};
    bool alreadyMember = false;

    bool operator==(const GuildInvitePreview &) const = default;
};

/// A channel permission overwrite; only the denied bits are kept.
struct Overwrite {
    QString targetId{};
    QString targetType{};  // "role" for a role
    qint64 deny = 0;

    bool operator==(const Overwrite &) const = default;
};

/// Access to a voice channel's media room.
struct VoiceJoin {
    QString url{};            // media server address
    QString token{};          // room access token
    bool configured = false;  // the server has a media server configured

    bool operator==(const VoiceJoin &) const = default;
};
