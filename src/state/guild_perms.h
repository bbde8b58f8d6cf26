#pragma once
// Guild permission bits: a role's `perms`, a channel's `myPerms` and a member's guild-wide
// rights all use them. The owner of a guild holds every bit (-1). Bits 512, 262144 and 524288
// are unused.

#include <QtGlobal>

inline constexpr qint64 kGuildViewChannels = 1;
inline constexpr qint64 kGuildManageChannels = 2;
inline constexpr qint64 kGuildManageRoles = 4;
inline constexpr qint64 kGuildManageGuild = 8;
inline constexpr qint64 kGuildCreateInvite = 16;
inline constexpr qint64 kGuildViewAuditLog = 32;
inline constexpr qint64 kGuildChangeNickname = 64;
inline constexpr qint64 kGuildManageNicknames = 128;
inline constexpr qint64 kGuildSendMessages = 256;
inline constexpr qint64 kGuildAttachFiles = 1024;
inline constexpr qint64 kGuildAddReactions = 2048;
inline constexpr qint64 kGuildMentionEveryone = 4096;
inline constexpr qint64 kGuildManageMessages = 8192;
inline constexpr qint64 kGuildConnect = 16384;
inline constexpr qint64 kGuildSpeak = 32768;
inline constexpr qint64 kGuildStream = 65536;
inline constexpr qint64 kGuildMuteMembers = 131072;
inline constexpr qint64 kGuildKickMembers = 1048576;
inline constexpr qint64 kGuildBanMembers = 2097152;
inline constexpr qint64 kGuildTimeoutMembers = 4194304;
inline constexpr qint64 kGuildAdministrator = 8388608;  // grants everything on the client side
