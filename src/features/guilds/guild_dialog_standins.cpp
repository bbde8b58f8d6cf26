/*
 * Turns four channel-dialog requests into text entries instead of windows. The functions in
 * guildstandins join their ids through standInArgs, and record appends the result to the window
 * state's list, which therefore keeps the calls in the order they were made.
 */
#include "features/guilds/guild_dialog_standins.h"

#include "state/app_state.h"
#include "state/stand_in_args.h"

namespace guild_dialog_standins {

void record(AppState &state, const QString &entry) { state.standInCalls.append(entry); }

}  // namespace guild_dialog_standins

namespace guildstandins {

void showCreateChannelDialog(AppState &state, const QString &guildId, const QString &categoryId) {
    guild_dialog_standins::record(state,
                                  QStringLiteral("showCreateChannelDialog:") + standInArgs({guildId, categoryId}));
}

// Takes the category before the guild, the reverse of showCreateChannelDialog; both are plain
// QStrings, so a swapped pair compiles and is recorded swapped.
void showCategoryMenu(AppState &state, const QString &categoryId, const QString &guildId) {
    guild_dialog_standins::record(state, QStringLiteral("showCategoryMenu:") + standInArgs({categoryId, guildId}));
}

void showChannelMenu(AppState &state, const QString &channelId, const QString &guildId) {
    guild_dialog_standins::record(state, QStringLiteral("showChannelMenu:") + standInArgs({channelId, guildId}));
}

void showDeleteGuildChannelDialog(AppState &state, const QString &channelId, const QString &name,
                                  const QString &guildId) {
    guild_dialog_standins::record(
        state, QStringLiteral("showDeleteGuildChannelDialog:") + standInArgs({channelId, name, guildId}));
}

}  // namespace guildstandins
