#pragma once
// The signed-in user's guilds in one window: the guild list, each guild's last full load, the
// guild and channel on screen, the per-account navigation memory, the user's rights, the guild
// panels' flags and every guild write. Owned by the window's AppState (`guilds()`), UI thread
// only. It has no change signal of its own: every visible change ends with AppState::notify.
//
// Part files: guild_state.cpp (construction, lookups, panel flags), guild_state_sync.cpp (sync,
// refresh, live events), guild_state_nav.cpp (navigation and its memory), guild_state_perms.cpp
// (rights and name colours) and guild_state_ops.cpp (the writes).

#include "models/chat.h"
#include "models/guild.h"
#include "models/chat_admin.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <utility>

class AppState;
class LiveKitRoom;

/// The guild snapshots by guild id, kept in insertion order (a channel id held by two guilds is
/// found in the one stored first). Every insert or removal moves `revision`; replacing a stored
/// snapshot keeps its place.
class GuildSnapshots {
public:
    const GuildSnapshot *find(const QString &guildId) const;
    GuildSnapshot *find(const QString &guildId);
    bool contains(const QString &guildId) const { return find(guildId) != nullptr; }
    /// Stores `snapshot` under `guildId`, in place of the one stored there.
    void insert(const QString &guildId, GuildSnapshot snapshot);
    /// Whether there was one.
    bool remove(const QString &guildId);
    void clear();
    qsizetype size() const { return _items.size(); }
    bool isEmpty() const { return _items.isEmpty(); }
    quint64 revision() const { return _revision; }
    /// The stored snapshots in insertion order, with their guild ids.
    const QList<std::pair<QString, GuildSnapshot>> &items() const { return _items; }
    /// The same to change in place; nothing may add or drop a channel through it (the channel
    /// index would go stale): a new channel list goes through insert.
    QList<std::pair<QString, GuildSnapshot>> &itemsInPlace() { return _items; }

private:
    QList<std::pair<QString, GuildSnapshot>> _items;
    quint64 _revision = 0;
};

class GuildState : public QObject {
    Q_OBJECT
public:
    explicit GuildState(AppState &app, QObject *parent = nullptr);
    ~GuildState() override;

    // ---- Fields ------------------------------------------------------------------------
    AppState &app;
    QList<Guild> guildList;  // the user's guilds in server order
    QSet<QString> archivedIds;
    GuildSnapshots snapshots;
    std::optional<QString> activeGuildId;  // none: chats mode
    bool loaded = false;                   // the first guild sync has finished
    bool createOpen = false;
    bool createJoin = false;  // the create modal opens on its join page
    bool membersSheetOpen = false;
    std::optional<QString> settingsGuildId;
    QString settingsSection;
    std::optional<QString> selectedRoleId;
    QHash<QString, QString> lastChannel;      // guild id -> channel last opened there
    QHash<QString, QSet<QString>> collapsed;  // guild id -> collapsed category ids
    bool navRestored = false;                 // the saved navigation was restored this session
    QString chatBeforeGuild;                  // the chat open when guild mode was entered
    /// Who is in which voice channel: channel id -> the channel's states in arrival order, one
    /// per user.
    QHash<QString, QList<VoiceState>> voiceStates;
    std::optional<QString> voiceChannelId;  // the user's own voice connection
    std::optional<QString> voiceGuildId;
    bool selfMuted = false;
    bool selfDeafened = false;
    bool streaming = false;
    LiveKitRoom *voiceRoom = nullptr;  // the media room of the voice connection
    bool stageOpen = false;
    bool memberListVisible = true;
    /// Role cache for name colours: guild id -> user id -> role ids.
    QHash<QString, QHash<QString, QStringList>> memberRoles;
    qint64 memberRolesVersion = 0;  // moves whenever a member's roles were changed here

    // ---- Stand-ins until the voice connection lands (guild_state_standins.cpp) ---------
    // Each records its name in `standInCalls`.
    /// Leaves the voice channel the user is connected to.
    QCoro::Task<> leaveVoice();
    /// Marks the user as streaming in the voice channel (and pushes the voice state).
    void markVoiceStreaming();
    QStringList standInCalls;

    // ---- Construction and reset --------------------------------------------------------
    /// Back to the initial state at sign-out, keeping `loaded`, `settingsSection`,
    /// `chatBeforeGuild` and `memberRolesVersion`. Does not notify.
    void clear();

    // ---- Loading and live updates (guild_state_sync.cpp) --------------------------------
    /// Fetches the guild list and every guild's snapshot (in parallel, one notification), then
    /// restores the saved navigation once per account.
    QCoro::Task<> sync();
    /// Loads one guild and merges it with what this client knows; nothing on no answer.
    QCoro::Task<> refreshGuild(QString guildId, bool notify = true);
    /// A live "guild" event: "deleted" and "left" drop the guild, "created" syncs, the rest
    /// refreshes the guild.
    QCoro::Task<> onGuildEvent(QString guildId, QString kind);
    /// A live "voice" event: a user sits in one voice channel at a time.
    void onVoiceState(const VoiceState &state);
    /// The list after a fetch: the fetched guilds, or `old` when there was no answer.
    static QList<Guild> guildsAfterFetch(const QList<Guild> &old, const std::optional<QList<Guild>> &fetched);
    /// The channels of a new load with the counters this client knows better: a channel read
    /// here (unread 0 at the same activity time) or open in front stays at 0, and the read
    /// mark never goes back.
    static QList<Chat> mergeChannels(const QList<Chat> &old, QList<Chat> fresh, const QString &openInFront);

    // ---- Navigation (guild_state_nav.cpp) ----------------------------------------------
    QCoro::Task<> openGuild(QString guildId, bool enterChannel = true, bool requestMobile = true);
    void openChannel(const QString &channelId, bool requestMobile = true);
    /// Back to chats mode and the chat open before.
    void exitGuild();
    void toggleCatCollapsed(const QString &guildId, const QString &categoryId);

    // ---- Lookups -----------------------------------------------------------------------
    std::optional<Guild> guildById(const QString &id) const;
    /// The guild channel `id` (ids beginning "gch_"), first by snapshot then channel order.
    std::optional<Chat> channelById(const QString &id) const;
    /// The same record to change in place (live counters); null when none. Valid until the
    /// snapshots change.
    Chat *mutableChannelById(const QString &id);
    std::optional<Guild> guildOfChannel(const QString &channelId) const;
    const GuildSnapshot *activeSnapshot() const;
    QList<Guild> visibleGuilds() const;
    QList<Guild> archivedGuilds() const;
    qint64 guildUnread(const QString &guildId) const;
    qint64 guildMentions(const QString &guildId) const;
    bool guildMuted(const QString &guildId) const;
    QList<VoiceState> voiceIn(const QString &channelId) const;
    /// The guild's members (empty without an answer); caches their roles for name colours.
    QCoro::Task<QList<GuildMemberInfo>> members(QString guildId);

    // ---- Rights and name colours (guild_state_perms.cpp) -------------------------------
    qint64 myGuildPerms(const QString &guildId) const;
    bool canGuild(const QString &guildId, qint64 bits) const;
    bool canManage(const QString &guildId) const;
    bool canManageRoles(const QString &guildId) const;
    bool canManageGuild(const QString &guildId) const;
    bool canInvite(const QString &guildId) const;
    std::optional<QColor> memberColor(const QString &guildId, const QStringList &roleIds) const;
    std::optional<QColor> memberColorCached(const QString &guildId, const QString &userId) const;
    /// A guild colour text: exactly "#" and six hexadecimal digits, else none.
    static std::optional<QColor> _hex(const QString &text);

    // ---- Panel flags (each notifies) ---------------------------------------------------
    void openSettings(const QString &guildId, const QString &section = {});
    void closeSettings();
    void setSettingsSection(const QString &section);
    void selectRole(const QString &roleId);
    void openCreate(bool join = false);
    void closeCreate();
    /// openCreate once the menu that asked has closed (at once when motion is reduced).
    void openCreateAfterMenu();
    void openMembersSheet();
    void closeMembersSheet();
    void toggleMemberList();
    void closeStage();

    // ---- Writes (guild_state_ops.cpp) --------------------------------------------------
    QCoro::Task<bool> createGuild(QString name, QString templateId);
    QCoro::Task<bool> joinBySlug(QString slug);
    QCoro::Task<std::optional<GuildInvitePreview>> previewSlug(QString slug);
    QCoro::Task<bool> deleteGuild(QString guildId);
    QCoro::Task<bool> leaveGuild(QString guildId);
    void archiveGuild(const QString &guildId);
    void unarchiveGuild(const QString &guildId);
    void toggleGuildMute(const QString &guildId);
    QCoro::Task<bool> renameGuild(QString guildId, QString name);
    QCoro::Task<bool> setDescription(QString guildId, QString text);
    QCoro::Task<bool> setGuildIcon(QString guildId, QByteArray bytes, QString ext);
    /// None on success, else "taken", "invalid" or "error".
    QCoro::Task<std::optional<QString>> setUsername(QString guildId, QString slug);
    QCoro::Task<bool> createCategory(QString guildId, QString name);
    QCoro::Task<bool> renameCategory(QString guildId, QString categoryId, QString name);
    QCoro::Task<bool> deleteCategory(QString guildId, QString categoryId);
    /// `kind` is "text", "voice" or "news"; `categoryId` empty for none.
    QCoro::Task<bool> createChannel(QString guildId, QString name, QString kind, QString categoryId);
    QCoro::Task<bool> renameChannel(QString guildId, QString channelId, QString name);
    /// No bytes remove the avatar.
    QCoro::Task<bool> setChannelAvatar(QString guildId, QString channelId, std::optional<QByteArray> bytes,
                                       QString ext = QStringLiteral("png"));
    QCoro::Task<bool> deleteChannel(QString guildId, QString channelId);
    /// Puts the channel last in category `categoryId`.
    QCoro::Task<> moveChannel(QString guildId, QString channelId, QString categoryId);
    /// Shown at once, rolled back when the server refuses.
    QCoro::Task<> reorderChannels(QString guildId, QString categoryId, QStringList orderedChannelIds);
    QCoro::Task<QList<Overwrite>> channelOverwrites(QString guildId, QString channelId);
    QCoro::Task<> setChannelOverwrite(QString guildId, QString channelId, qint64 denyBits, QString roleId);
    QCoro::Task<bool> createRole(QString guildId, QString name, qint64 perms);
    /// Shown at once, rolled back when the server gives no answer.
    QCoro::Task<bool> updateRole(QString guildId, GuildRole role);
    QCoro::Task<bool> deleteRole(QString guildId, QString roleId);
    QCoro::Task<bool> setMemberRoles(QString guildId, QString userId, QStringList roleIds);
    QCoro::Task<> banMember(QString guildId, QString userId);
    QCoro::Task<> kickMember(QString guildId, QString userId);
    QCoro::Task<> timeoutMember(QString guildId, QString userId, qint64 untilMs);
    QCoro::Task<> unbanMember(QString guildId, QString userId);
    QCoro::Task<QList<GuildBan>> bans(QString guildId);
    QCoro::Task<QList<AuditEntry>> auditLog(QString guildId);
    QCoro::Task<std::optional<InviteLink>> createInvite(QString guildId);

    /// Awaits a write whose failure is an exception; a failure (or none, without a facade) logs
    /// "[GuildState] <name> failed: <error>", shows "Не удалось сохранить" and gives false.
    QCoro::Task<bool> _mutate(QString name, std::optional<QCoro::Task<>> request);
    /// Awaits a write that reports success (none without a facade), then reloads the guild;
    /// true when both happened for the same account.
    QCoro::Task<bool> _refreshAfter(QString guildId, std::optional<QCoro::Task<bool>> write);
    /// The same, dropping the guild (deleted or left) instead of reloading it.
    QCoro::Task<bool> _dropAfter(QString guildId, std::optional<QCoro::Task<bool>> write);
    /// Sends the profile of `edited` (UpdateGuild), then reloads the guild; a refusal gives false,
    /// with "Не удалось сохранить" shown when `toastOnRefusal`.
    QCoro::Task<bool> _saveGuildProfile(QString guildId, Guild edited, bool toastOnRefusal);

    // Internal steps, public for the part files' helpers.
    void _persistNav();
    void _persistCollapsed();
    void _persistArchived();
    QCoro::Task<> _restoreNav();
    /// Drops the guild after it was deleted or left here or elsewhere.
    void _dropGuild(const QString &guildId);
    /// Resets the user's own voice fields (the media room lands with the voice connection).
    void _teardownVoice();
    void _absorbVoiceStates(const QList<VoiceState> &states);
    /// Stores a snapshot the server gave for a new or joined guild and lists its guild.
    void _adoptSnapshot(const GuildSnapshot &snapshot);

private:
    struct ChannelAt {
        qsizetype snapshot = -1;
        qsizetype channel = -1;
    };
    const ChannelAt *_channelAt(const QString &id) const;
    void _notify();

    mutable QHash<QString, ChannelAt> _channelIndex;
    mutable quint64 _indexRevision = ~quint64(0);
    QTimer _createTimer;
};
