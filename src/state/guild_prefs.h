#pragma once
// Preference keys of the guild navigation memory, one set per account: "active" (the open
// guild, empty in chats mode), "channels" (JSON object guild id -> last channel id), "collapsed"
// (JSON object guild id -> array of collapsed category ids) and "archived" (JSON array of guild
// ids). No other file spells these names.

#include <QString>

namespace guild_keys {

inline constexpr auto kActive = "active";
inline constexpr auto kChannels = "channels";
inline constexpr auto kCollapsed = "collapsed";
inline constexpr auto kArchived = "archived";

/// "guild." + user id + "." + name; empty without a user id (then nothing is read or written).
inline QString guildNavKey(const QString &userId, const char *name) {
    if (userId.isEmpty()) return {};
    return QStringLiteral("guild.") + userId + QLatin1Char('.') + QLatin1String(name);
}

}  // namespace guild_keys
