#pragma once
// Guild list, navigation and voice channels of one window.
// Owned by the window's AppState, UI thread only.

#include "models/chat.h"
#include "models/guild.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>

class AppState;

class GuildState : public QObject {
    Q_OBJECT
public:
    explicit GuildState(AppState &state, QObject *parent = nullptr);

    /// The guild channel with `id` as a chat row (ids beginning "gch_"), or none.
    std::optional<Chat> channelById(const QString &id) const;
    /// The same record, to change in place (live counters); null when none. Valid until the
    /// channel list changes.
    Chat *mutableChannelById(const QString &id);
    /// The guild holding channel `channelId` (by the channel's guild id), or none.
    std::optional<Guild> guildOfChannel(const QString &channelId) const;

    QList<Guild> guildList;   // joined guilds
    QList<Chat> channels;     // their channels as chat rows, each with its guild id
    /// Member roles as loaded with the member lists: guild id -> user id -> role ids.
    QHash<QString, QHash<QString, QStringList>> memberRoles;

private:
    AppState &_state;
};
