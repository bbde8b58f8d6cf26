#pragma once
// The facade of one window to the chat, guild and story services, as state sees it. The real
// facade is TolvarServiceImpl; state tests may put a fake in its place. No wire types here.

#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/guild.h"
#include "models/message.h"
#include "models/story.h"
#include "models/topics.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TolvarService {
public:
    virtual ~TolvarService() = default;

    /// Made once per facade; sent as the client id of the stream and of message-changing calls.
    virtual QString connectionId() const = 0;
    /// The bound account, none when none is bound.
    virtual std::optional<QString> myUserId() const = 0;
    /// Rises with every account switch; a result of an older generation is dropped.
    virtual qint64 generation() const = 0;

    /// Binds the facade to account `userId` (empty: none). Never throws.
    virtual QCoro::Task<> setMyUserId(QString userId) = 0;

    /// Opens the live stream when none is open and a token exists.
    virtual QCoro::Task<> connect() = 0;
    /// Replaces the live stream unless it already belongs to this generation and token.
    virtual QCoro::Task<> reconnect() = 0;
    /// A live stream exists (open or being opened).
    virtual bool streamLive() const = 0;

    /// The most recent send of `clientMsgId` failed transiently (it may be sent again).
    virtual bool sendFailedTransiently(const QString &clientMsgId) const = 0;

    // ---- Send path and history fetch ----

    // end of send path

    // ---- Chat and message calls ----

    // end of chat and message calls

    // ---- Chat administration calls ----

    // end of administration calls

    // ---- Story calls ----

    // end of story calls

    // ---- Topic, discussion, statistics and suggestion calls ----

    // end of topic calls

    // ---- Guild and voice calls ----
    // Stateless wrappers of the guild service. Their results are returned as received, whatever
    // account is bound by then; each comment says what a failure becomes.

    /// The fields updateGuild sends. Every one is sent: fill in the current value of what stays.
    struct GuildFields {
        QString name{};
        QString description{};
        QString iconUrl{};
        QString bannerUrl{};
        QString accent{};
        QString systemChannelId{};
    };
    /// The fields updateRole sends, all of them.
    struct RoleFields {
        QString name{};
        QString color{};
        qint64 perms = 0;
        bool hoist = false;
        bool mentionable = false;
    };
    /// One channel's new place in its guild; a field left out is not sent.
    struct ChannelPlacement {
        std::optional<QString> channelId{};
        std::optional<QString> parentId{};  // the category; none for a channel outside categories
        std::optional<int> position{};
    };
    /// The user's own state in a voice channel.
    struct VoiceFlags {
        bool muted = false;
        bool deafened = false;
        bool streaming = false;
    };

    /// The user's guilds in the server's order. A failure is logged and rethrown.
    virtual QCoro::Task<QList<Guild>> fetchGuilds() = 0;
    /// None on any failure (logged).
    virtual QCoro::Task<std::optional<GuildSnapshot>> getGuild(QString guildId) = 0;
    /// Empty on any failure (logged).
    virtual QCoro::Task<QList<GuildMemberInfo>> getGuildMembers(QString guildId, QString query) = 0;
    /// The joined guild; none on any failure (logged).
    virtual QCoro::Task<std::optional<GuildSnapshot>> joinGuildBySlug(QString slug) = 0;
    /// None on any failure (not logged).
    virtual QCoro::Task<std::optional<GuildInvitePreview>> previewGuildInvite(QString slug) = 0;
    /// The new guild. Throws ServiceRefused with the server's text when it refused with one;
    /// none on any other failure.
    virtual QCoro::Task<std::optional<GuildSnapshot>> createGuild(QString name, QString templateId) = 0;
    /// None on any failure (logged).
    virtual QCoro::Task<std::optional<Guild>> updateGuild(QString guildId, GuildFields fields) = 0;
    /// False on any failure (logged).
    virtual QCoro::Task<bool> deleteGuild(QString guildId) = 0;
    virtual QCoro::Task<bool> leaveGuild(QString guildId) = 0;
    /// None on success, else "taken" (the slug is someone else's), "invalid" or "error". Never throws.
    virtual QCoro::Task<std::optional<QString>> setGuildUsername(QString guildId, QString username) = 0;
    /// `expiresAt` in Unix ms and `usageLimit`: 0 for none. None on any failure (logged).
    virtual QCoro::Task<std::optional<InviteLink>> createGuildInvite(QString guildId, qint64 expiresAt,
                                                                     int usageLimit) = 0;
    /// None or false on any failure (logged).
    virtual QCoro::Task<std::optional<GuildCategory>> createGuildCategory(QString guildId, QString name) = 0;
    virtual QCoro::Task<std::optional<GuildCategory>> renameGuildCategory(QString guildId, QString categoryId,
                                                                          QString name) = 0;
    virtual QCoro::Task<bool> deleteGuildCategory(QString guildId, QString categoryId) = 0;
    /// `kind` is "text", "voice" or "news". None on any failure (logged).
    virtual QCoro::Task<std::optional<Chat>> createGuildChannel(QString guildId, QString name, QString kind,
                                                                QString parentId) = 0;
    /// `avatarUrl` none leaves the avatar as it is; an empty address removes it. None on any
    /// failure (logged).
    virtual QCoro::Task<std::optional<Chat>> updateGuildChannel(QString guildId, QString channelId, QString name,
                                                                QString parentId, QString topic,
                                                                std::optional<QString> avatarUrl = std::nullopt) = 0;
    virtual QCoro::Task<bool> deleteGuildChannel(QString guildId, QString channelId) = 0;
    /// A failure is logged and rethrown.
    virtual QCoro::Task<> reorderChannels(QString guildId, QList<ChannelPlacement> placements) = 0;
    /// Empty on any failure (not logged).
    virtual QCoro::Task<QList<Overwrite>> getChannelOverwrites(QString guildId, QString channelId) = 0;
    /// `targetType` "role" for a role. A failure is logged and rethrown.
    virtual QCoro::Task<> setChannelOverwrite(QString guildId, QString channelId, qint64 allow, qint64 deny,
                                              QString targetId, QString targetType) = 0;
    /// None on any failure (logged).
    virtual QCoro::Task<std::optional<GuildRole>> createRole(QString guildId, QString name, QString color,
                                                             qint64 perms) = 0;
    virtual QCoro::Task<std::optional<GuildRole>> updateRole(QString guildId, QString roleId, RoleFields fields) = 0;
    /// False on any failure (not logged).
    virtual QCoro::Task<bool> deleteRole(QString guildId, QString roleId) = 0;
    /// `roleIds` is the member's whole new set. These five log and rethrow a failure.
    virtual QCoro::Task<> setMemberRoles(QString guildId, QString userId, QStringList roleIds) = 0;
    virtual QCoro::Task<> banGuildMember(QString guildId, QString userId, QString reason) = 0;
    virtual QCoro::Task<> kickGuildMember(QString guildId, QString userId, QString reason) = 0;
    /// `untilMs` in Unix milliseconds.
    virtual QCoro::Task<> timeoutMember(QString guildId, QString userId, qint64 untilMs, QString reason) = 0;
    virtual QCoro::Task<> unbanGuildMember(QString guildId, QString userId) = 0;
    /// Empty on any failure (not logged).
    virtual QCoro::Task<QList<GuildBan>> listGuildBans(QString guildId) = 0;
    virtual QCoro::Task<QList<AuditEntry>> getGuildAuditLog(QString guildId) = 0;
    /// The channel's media room, asked for with the connection id. None on any failure (logged).
    virtual QCoro::Task<std::optional<VoiceJoin>> joinVoice(QString guildId, QString channelId) = 0;
    /// These two log a failure and complete normally.
    virtual QCoro::Task<> leaveVoice(QString guildId, QString channelId) = 0;
    virtual QCoro::Task<> updateVoiceState(QString guildId, QString channelId, VoiceFlags flags) = 0;

    // end of guild calls
};
