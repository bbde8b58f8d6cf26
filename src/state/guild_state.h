#pragma once
// Guild list, navigation and voice channels of one window.
// Owned by the window's AppState, UI thread only.

#include "models/chat.h"
#include "models/guild.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class AppState;
struct VoiceState;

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

    // Stand-ins until the guilds land (app_state_shell_standins.cpp): the handlers record their
    // call; the fields are what the shell reads.
    void onGuildEvent(const QString &guildId, const QString &kind);
    void onVoiceState(const VoiceState &state);
    QCoro::Task<> sync();
    std::optional<QString> activeGuildId;
    bool memberListShown = false;
    bool createOpen = false;
    std::optional<QString> settingsGuildId;
    int joinedGuildCount = 0;

private:
    AppState &_state;
};
