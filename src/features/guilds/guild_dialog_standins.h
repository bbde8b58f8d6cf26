#pragma once
// The channel dialogs and menus the channel column opens, standing in under their final names
// until the guild dialogs land: each records its call in the window state's `standInCalls` as
// "<name>:<arg>|<arg>" and shows nothing.

#include <QString>

class AppState;

namespace guildstandins {

/// Records "showCreateChannelDialog:<guild id>|<category id>" (an empty category for none).
void showCreateChannelDialog(AppState &state, const QString &guildId, const QString &categoryId);
/// Records "showCategoryMenu:<category id>|<guild id>".
void showCategoryMenu(AppState &state, const QString &categoryId, const QString &guildId);
/// Records "showChannelMenu:<channel id>|<guild id>".
void showChannelMenu(AppState &state, const QString &channelId, const QString &guildId);
/// Records "showDeleteGuildChannelDialog:<channel id>|<name>|<guild id>".
void showDeleteGuildChannelDialog(AppState &state, const QString &channelId, const QString &name,
                                  const QString &guildId);

}  // namespace guildstandins
