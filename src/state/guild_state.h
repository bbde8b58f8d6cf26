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

    QList<Guild> guildList;  // joined guilds
    QList<Chat> channels;    // their channels as chat rows, each with its guild id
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

    // Stand-ins until the guilds land (src/state/app_state_drafts_standins.cpp): the operations
    // record their call in the window state's `standInCalls`.
    bool loaded = false;          // the first guild sync has finished
    QList<Chat> standInChannels;  // the channels channelById finds until the guild snapshots land
    /// Makes `guildId` the open guild; with `enterChannel` off only remembers its channel.
    QCoro::Task<> openGuild(QString guildId, bool enterChannel = true, bool requestMobile = true);
    void openChannel(const QString &channelId);
    // Stand-ins until the guilds land (app_state_open_chat_standins.cpp).
    bool stageOpen = false;         // the voice stage view of the open channel is shown
    bool membersSheetOpen = false;  // the member sheet of the open guild is shown
    bool voiceConnected = false;    // the user is in a voice channel
    // The guild surfaces' closes (app_state_surfaces_standins.cpp): each clears its field,
    // notifies the window when it changed and records its call.
    void closeCreate();
    void closeMembersSheet();
    void closeStage();
    void closeSettings();
    /// The guild's members; recorded, answered from `standInMembers`.
    QCoro::Task<QList<GuildMemberInfo>> members(QString guildId);
    QHash<QString, QList<GuildMemberInfo>> standInMembers;
    /// The invite preview of a public guild name; recorded, answered from `standInPreview`.
    QCoro::Task<std::optional<GuildInvitePreview>> previewSlug(QString slug);
    std::optional<GuildInvitePreview> standInPreview;
    /// Joins the guild of a public name or invite; recorded, answers `standInGuildAnswer`.
    QCoro::Task<bool> joinBySlug(QString slug);
    // Stand-ins until the guilds land (src/state/app_state_send_standins.cpp): record their call
    // and answer `standInGuildAnswer`.
    QCoro::Task<bool> deleteGuild(QString guildId);
    QCoro::Task<bool> leaveGuild(QString guildId);
    /// Deletes channel `channelId` of guild `guildId` (app_state_chat_menu_standins.cpp).
    QCoro::Task<bool> deleteChannel(QString guildId, QString channelId);
    bool standInGuildAnswer = true;
    /// Whether the user may manage the channels of `guildId`; recorded, answers
    /// `standInCanManage` (guild_state_manage_standin.cpp).
    bool canManage(const QString &guildId) const;
    bool standInCanManage = false;

private:
    AppState &_state;
};
