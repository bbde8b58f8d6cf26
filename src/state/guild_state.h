#pragma once
// Guild list, navigation and voice channels of one window.
// Owned by the window's AppState, UI thread only.

#include "models/chat.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class AppState;

class GuildState : public QObject {
    Q_OBJECT
public:
    explicit GuildState(AppState &state, QObject *parent = nullptr);

    /// The guild channel with `id` as a chat row (ids beginning "gch_"), or none.
    std::optional<Chat> channelById(const QString &id) const;

    // Stand-ins until the guilds land (src/state/app_state_drafts_standins.cpp): the operations
    // record their call in the window state's `standInCalls`.
    bool loaded = false;          // the first guild sync has finished
    QList<Chat> standInChannels;  // the channels channelById finds until the guild snapshots land
    /// Makes `guildId` the open guild; with `enterChannel` off only remembers its channel.
    QCoro::Task<> openGuild(QString guildId, bool enterChannel = true, bool requestMobile = true);
    void openChannel(const QString &channelId);

private:
    AppState &_state;
};
