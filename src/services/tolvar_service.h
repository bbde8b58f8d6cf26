#pragma once
// The facade of one window to the chat, guild and story services, as state sees it. The calls
// come in families, one interface each, so that a state object or a test needs only the ones it
// uses; TolvarService is all of them together, and the real facade, TolvarServiceImpl,
// implements it. tests/fakes has an in-memory fake per family. No wire types here.

#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/gifts.h"
#include "models/guild.h"
#include "models/lookup.h"
#include "models/message.h"
#include "models/story.h"
#include "models/topics.h"
#include "services/facade_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The account binding and the live stream.
class TolvarSessionCalls {
public:
    virtual ~TolvarSessionCalls() = default;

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
};

/// The send path and the history fetch.
class TolvarSendCalls {
public:
    virtual ~TolvarSendCalls() = default;

    /// The most recent send of `clientMsgId` failed transiently (it may be sent again).
    virtual bool sendFailedTransiently(const QString &clientMsgId) const = 0;

    /// Sends one message. Never fails: none when the send failed (sendFailedTransiently tells
    /// whether it may be sent again) or the account changed while it was on its way.
    virtual QCoro::Task<std::optional<Message>> sendText(QString chatId, QString text,
                                                         SendTextOptions options = {}) = 0;
    /// One page of the chat list, older than `beforeTimeUnix` when given. The page size is the
    /// server's fixed 50 rows whatever `limit` says. Retried; the last failure is thrown.
    virtual QCoro::Task<QList<Chat>> fetchChats(std::optional<qint64> beforeTimeUnix = std::nullopt,
                                                std::optional<int> limit = std::nullopt) = 0;
    /// lookupHistory without a query. beforeSeq 0: the newest page; limit 0: the server's default.
    virtual QCoro::Task<HistoryPage> fetchHistory(QString chatId, qint64 beforeSeq = 0, int limit = 0) = 0;
    /// A history page with encrypted texts opened as far as this window can. Retried; the last
    /// failure is thrown; an answer that arrives after an account switch gives the empty page.
    virtual QCoro::Task<HistoryPage> lookupHistory(QString chatId, qint64 beforeSeq, int limit, QString query = {},
                                                   QString materialKind = {}) = 0;
    /// Pushes the chat's draft unless the chat keeps drafts on this device. Never throws.
    virtual QCoro::Task<> setDraft(QString chatId, QString draft) = 0;
};

/// Calls on chats and messages: read state, message changes, polls, lookups and search.
class TolvarChatCalls {
public:
    virtual ~TolvarChatCalls() = default;

    // Read state, typing and chat preferences: failures are logged and the call completes.
    virtual QCoro::Task<> markRead(QString chatId, int count, qint64 upToSeq) = 0;
    virtual QCoro::Task<> markUnread(QString chatId, bool unread) = 0;
    virtual QCoro::Task<> sendTyping(QString chatId, QString action = {}) = 0;
    virtual QCoro::Task<> setChatPrefs(QString chatId, bool archived, bool mute, bool pin) = 0;

    // Message changes: failures are logged and thrown.
    /// Also fails when the account changed while the edit was on its way.
    virtual QCoro::Task<> editMessage(QString chatId, QString messageId, QString text) = 0;
    virtual QCoro::Task<> deleteMessage(QString chatId, QString messageId) = 0;
    virtual QCoro::Task<> reactMessage(QString chatId, QString messageId, QString emoji) = 0;
    virtual QCoro::Task<> pinMessage(QString chatId, QString messageId) = 0;
    virtual QCoro::Task<> unpinMessage(QString chatId) = 0;
    virtual QCoro::Task<> clearHistory(QString chatId) = 0;

    /// True when the server took the forward; false on any failure.
    virtual QCoro::Task<bool> forwardMessages(QString fromChatId, QStringList messageIds, QStringList toChatIds,
                                              bool hideCaptions = false, bool hideChannelSignature = false,
                                              bool hideSender = false) = 0;

    /// The poll as the server now has it; none when the answer holds none or the call failed.
    virtual QCoro::Task<std::optional<PollData>> closePoll(QString chatId, QString messageId) = 0;
    virtual QCoro::Task<std::optional<PollData>> votePoll(QString chatId, QString messageId, QStringList optionIds) = 0;
    virtual QCoro::Task<std::optional<PollData>> addPollOption(QString chatId, QString messageId, QString text) = 0;

    /// Sends a self-destructing text, or schedules one when `publishAt` is set. Throws the call's
    /// failure, or ServiceRefused when the server neither queued nor sent the scheduled text.
    virtual QCoro::Task<> submitTimedText(QString chatId, QString text, TimedTextOptions options = {}) = 0;
    virtual QCoro::Task<> cancelScheduledText(QString id) = 0;
    /// Throws the call's failure, or a runtime error when the account changed meanwhile.
    virtual QCoro::Task<QList<ScheduledText>> scheduledTexts(QString chatId) = 0;
    virtual QCoro::Task<> recordPostViews(QString chatId, QStringList messageIds) = 0;
    /// One page of 40 people behind a message's reactions (of `emoji` only, when not empty).
    virtual QCoro::Task<ReactionVotersPage> messagePeople(QString chatId, QString messageId, QString afterUserId,
                                                          QString emoji) = 0;
    /// A comment thread page, texts as delivered; the empty page on any failure.
    virtual QCoro::Task<HistoryPage> getThread(QString chatId, QString rootMessageId, qint64 beforeSeq = 0,
                                               int limit = 50) = 0;

    // Lookups and search. Those that give an empty result on failure say so.
    /// One leading "@" of `query` is not sent. Throws the call's failure.
    virtual QCoro::Task<QList<UserResult>> searchUsers(QString query) = 0;
    /// Empty on any failure.
    virtual QCoro::Task<QList<GroupResult>> searchGroups(QString query) = 0;
    /// Up to 50 hits; empty on any failure and when the account changed meanwhile.
    virtual QCoro::Task<QList<MessageHit>> searchMessages(QString query) = 0;
    /// None on any failure.
    virtual QCoro::Task<std::optional<UserResult>> getUser(QString userId) = 0;
    /// The direct chat with `userId`, new or existing. Throws the call's failure.
    virtual QCoro::Task<Chat> createChat(QString userId) = 0;
    /// None for an encrypted text (nothing is sent) and for a failed translation; a result that
    /// is not ok when the server is unreachable.
    virtual QCoro::Task<std::optional<TranslationResult>> translateText(QString text, QString targetLang) = 0;
    /// None on any failure and when the page has no title, description or image.
    virtual QCoro::Task<std::optional<LinkPreview>> unfurlLink(QString url) = 0;
    /// Empty on any failure.
    virtual QCoro::Task<QList<GifData>> listFavoriteGifs() = 0;
    /// True when the GIF is now a favourite. Throws the call's failure.
    virtual QCoro::Task<bool> toggleFavoriteGif(GifData gif) = 0;
    /// Publishes what the user is doing; failures are ignored.
    virtual QCoro::Task<> setActivity(Activity activity) = 0;
};

/// Chat administration: members, rights, settings, groups and invite links.
class TolvarAdminCalls {
public:
    virtual ~TolvarAdminCalls() = default;

    /// The chat's members matching `query` ("" for all); `filter` "all" unless the caller narrows
    /// it. None on any failure (an empty list is a real answer).
    virtual QCoro::Task<std::optional<QList<ChatMember>>> getChatMembers(QString chatId, QString query,
                                                                         QString filter = QStringLiteral("all")) = 0;
    /// The user's own rights and the chat's settings; none on any failure.
    virtual QCoro::Task<std::optional<ChatAdminState>> getChatAdminState(QString chatId) = 0;
    /// None on success, else "taken", "invalid" or "error". Never throws.
    virtual QCoro::Task<std::optional<QString>> setChatUsername(QString chatId, QString username) = 0;
    virtual QCoro::Task<> setChatInfo(QString chatId, QString name, QString description) = 0;
    virtual QCoro::Task<> setChatAvatar(QString chatId, QString avatarUrl) = 0;
    virtual QCoro::Task<> setChatSettings(QString chatId, int slowmodeSeconds, int autodeleteDays, bool historyVisible,
                                          bool signMessages, bool callsDisabled, bool membersHidden,
                                          bool readersVisible) = 0;
    /// `perms`: the default member permission bits.
    virtual QCoro::Task<> setDefaultPermissions(QString chatId, qint64 perms) = 0;
    virtual QCoro::Task<> banMember(QString chatId, QString userId) = 0;
    virtual QCoro::Task<> unbanMember(QString chatId, QString userId) = 0;
    /// `until`: Unix ms; `lift` ends an existing restriction.
    virtual QCoro::Task<> restrictMember(QString chatId, QString userId, qint64 perms, qint64 untilMs,
                                         bool lift = false) = 0;
    virtual QCoro::Task<> setMemberRole(QString chatId, QString userId, bool admin, qint64 rights = 0,
                                        QString title = QString(), bool anon = false) = 0;
    /// `rgb`: 0xRRGGBB.
    virtual QCoro::Task<> setMemberTag(QString chatId, QString userId, QString label, quint32 rgb) = 0;
    virtual QCoro::Task<> transferOwnership(QString chatId, QString userId) = 0;
    virtual QCoro::Task<> addMembers(QString chatId, QStringList userIds) = 0;
    /// None on success, "owner" when the member owns the chat, else "error". Never throws.
    virtual QCoro::Task<std::optional<QString>> removeMember(QString chatId, QString userId) = 0;
    /// Empty on any failure.
    virtual QCoro::Task<QList<AdminActionEntry>> getRecentActions(QString chatId) = 0;
    /// `kind`: "group" or "channel". Throws ServiceRefused with the server's explanation when it
    /// sent one, else the failure itself.
    virtual QCoro::Task<Chat> createGroup(QString name, QString description, QStringList memberIds, QString kind) = 0;
    /// False on any failure.
    virtual QCoro::Task<bool> deleteOwnedGroup(QString chatId) = 0;
    /// Empty on any failure.
    virtual QCoro::Task<QList<InviteLink>> listInviteLinks(QString chatId) = 0;
    /// `expiresAt`: Unix ms, 0 = never; `usageLimit` 0 = unlimited. None on any failure.
    virtual QCoro::Task<std::optional<InviteLink>> createInviteLink(QString chatId, qint64 expiresAt,
                                                                    int usageLimit) = 0;
    virtual QCoro::Task<> revokeInviteLink(QString chatId, QString token) = 0;
    /// None on any failure.
    virtual QCoro::Task<std::optional<InvitePreview>> previewInvite(QString token) = 0;
    /// The joined chat; none on any failure.
    virtual QCoro::Task<std::optional<Chat>> joinByInvite(QString token) = 0;
};

/// Stories: the feed, publishing, reactions, viewers and close friends.
class TolvarStoryCalls {
public:
    virtual ~TolvarStoryCalls() = default;

    /// The stories feed; also replaces storyQuota(). Throws on failure (the quota stays).
    virtual QCoro::Task<QList<StoryAuthor>> getStories() = 0;
    /// What the last stories feed of the bound account said about publishing.
    virtual StoryQuota storyQuota() const = 0;
    /// None on any failure.
    virtual QCoro::Task<std::optional<StoryAuthor>> getUserStories(QString userId) = 0;
    /// The user's own archive; none on any failure.
    virtual QCoro::Task<std::optional<StoryAuthor>> getStoryArchive() = 0;
    /// The created slide, none when the reply carries none. Throws on failure.
    virtual QCoro::Task<std::optional<StorySlide>> publishStory(StoryPublish publish) = 0;
    virtual QCoro::Task<> viewStory(QString authorId, QString slideId) = 0;
    /// The next four: true when done, false on any failure.
    virtual QCoro::Task<bool> reactStory(QString slideId, QString emoji) = 0;
    virtual QCoro::Task<bool> reportStory(QString slideId, QString reason) = 0;
    virtual QCoro::Task<bool> setStoryPinned(QString slideId, bool pinned) = 0;
    virtual QCoro::Task<bool> deleteStory(QString slideId) = 0;
    /// None on any failure.
    virtual QCoro::Task<std::optional<QList<StoryViewerInfo>>> getStoryViewers(QString slideId) = 0;
    /// None on any failure.
    virtual QCoro::Task<std::optional<QStringList>> getCloseFriends() = 0;
    /// False on any failure.
    virtual QCoro::Task<bool> setCloseFriends(QStringList userIds) = 0;
};

/// Forum topics, discussions, channel statistics and suggested posts.
class TolvarTopicCalls {
public:
    virtual ~TolvarTopicCalls() = default;

    virtual QCoro::Task<> setTopicsEnabled(QString chatId, bool enabled, bool adminsOnly) = 0;
    /// None on any failure and when the account changed meanwhile.
    virtual QCoro::Task<std::optional<TopicsPage>> listTopics(QString chatId) = 0;
    virtual QCoro::Task<TopicInfo> createTopic(QString chatId, QString title, QString icon) = 0;
    virtual QCoro::Task<TopicInfo> updateTopic(QString chatId, QString topicId, QString title, QString icon,
                                               bool closed) = 0;
    virtual QCoro::Task<> deleteTopic(QString chatId, QString topicId) = 0;
    /// Never fails: a failure is dropped without a trace.
    virtual QCoro::Task<> markTopicRead(QString chatId, QString topicId, qint64 seq) = 0;
    virtual QCoro::Task<> setDiscussionGroup(QString chatId, QString groupId) = 0;
    /// None when the post has no discussion and on any failure.
    virtual QCoro::Task<std::optional<DiscussionInfo>> getDiscussion(QString chatId, QString postId) = 0;
    /// `beforeSeq` 0 asks for the newest page; the result's nextBeforeSeq is the next cursor.
    virtual QCoro::Task<ChannelStatistics> channelStatistics(QString chatId, qint64 beforeSeq, int days) = 0;
    virtual QCoro::Task<QList<SuggestionPost>> listSuggestions(QString chatId) = 0;
    virtual QCoro::Task<> suggestPost(QString chatId, QString text) = 0;
    /// Publishes the suggestion, without the channel's signature when `hideChannelSignature`.
    virtual QCoro::Task<> approveSuggestion(QString chatId, QString suggestionId, bool hideChannelSignature) = 0;
    virtual QCoro::Task<> rejectSuggestion(QString chatId, QString suggestionId) = 0;
};

/// Guilds and voice channels.
class TolvarGuildCalls {
public:
    virtual ~TolvarGuildCalls() = default;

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
};

/// How far the encrypted history of the account can be recovered; decided by the key vault.
enum class RecoveryStage { setup, legacyPassword, locked, ready, unavailable };

/// The gifts service: the gifts home, collections and copies, the feather wallet, buying and
/// transferring copies, trade offers and paid reactions. Every call throws the RPC failure
/// unchanged; none retries (the gifts gateway decides that).
class TolvarGiftsCalls {
public:
    virtual ~TolvarGiftsCalls() = default;

    virtual QCoro::Task<GiftsHome> getGiftsHome() = 0;
    virtual QCoro::Task<WalletResponse> getWallet() = 0;
    virtual QCoro::Task<QList<GiftItem>> listMyGifts() = 0;
    virtual QCoro::Task<QList<GiftItem>> listUserGifts(QString userId) = 0;
    virtual QCoro::Task<GiftCollection> getGiftCollection(QString id) = 0;
    virtual QCoro::Task<GiftItem> getGift(QString id) = 0;
    /// `price` is the collection's price as the client last read it.
    virtual QCoro::Task<BuyGiftResponse> buyGift(QString collectionId, qint64 price, QString key) = 0;
    /// To a person (`toChannelId` empty) or a channel (`toUserId` empty); the new balance.
    virtual QCoro::Task<qint64> transferGift(QString itemId, QString toUserId, QString message, QString key,
                                             QString toChannelId) = 0;
    virtual QCoro::Task<GiftTrade> getTrade(QString id) = 0;
    virtual QCoro::Task<QList<GiftTrade>> listTrades() = 0;
    virtual QCoro::Task<GiftTrade> createTrade(CreateTradeRequest request) = 0;
    virtual QCoro::Task<AcceptTradeResponse> acceptTrade(QString id) = 0;
    virtual QCoro::Task<GiftTrade> declineTrade(QString id) = 0;
    virtual QCoro::Task<GiftTrade> cancelTrade(QString id) = 0;
    virtual QCoro::Task<PaidReactionResult> sendPaidReaction(QString chatId, QString messageId, QString key) = 0;
    virtual QCoro::Task<WalletResponse> getChannelWallet(QString chatId) = 0;
};

/// Key publication and the key vault: the calls the account controller and the recovery panel
/// make. The bool answers are false on every failure; the text answers throw a state error with
/// a fixed text when the stage does not allow them.
class TolvarVaultCalls {
public:
    virtual ~TolvarVaultCalls() = default;

    virtual RecoveryStage recoveryStage() const = 0;
    /// The server refused the last history upload as full.
    virtual bool vaultFull() const = 0;
    /// The version of the vault found when the stage became `setup` (0 for none), if any.
    virtual std::optional<int> setupVaultVersion() const = 0;
    /// This device keeps opened texts of the account.
    virtual bool hasLocalHistory() const = 0;
    /// Records of an older password-protected vault, in all and opened so far (0 without one).
    virtual int legacyTotalRecords() const = 0;
    virtual int legacyOpenedRecords() const = 0;
    /// Called on every change to a stage other than `ready`; an empty function removes it.
    virtual void setOnRecoveryStage(std::function<void()> listener) = 0;

    /// Inspects the vault and publishes this device's keys; single flight; never throws.
    virtual QCoro::Task<> publishE2eeKeys() = 0;
    /// Starts deriving the older vault's key after a password sign-in of the bound account.
    virtual void setE2eeAccountKey(QString password, QString userId) = 0;

    /// The recovery code of a new vault secret, the same until the stage changes.
    virtual QCoro::Task<QString> prepareRecoveryCode() = 0;
    /// True when `code` is the prepared one and the new vault was written.
    virtual QCoro::Task<bool> confirmRecoveryCode(QString code) = 0;
    virtual QCoro::Task<bool> unlockWithRecoveryCode(QString code) = 0;
    /// True when the older vault opened further with `password`.
    virtual QCoro::Task<bool> unlockE2eeBackup(QString password) = 0;

    /// The pairing request of this device (stage `locked` only).
    virtual QCoro::Task<QString> makeDeviceRequest() = 0;
    /// The approval of another device's request (stage `ready` only).
    virtual QCoro::Task<QString> approveDeviceRequest(QString token, QString fingerprint) = 0;
    virtual QCoro::Task<bool> acceptDeviceApproval(QString token) = 0;
    /// Abandons this device's pending request; nothing when there is none.
    virtual void cancelDeviceRequest() = 0;
};

/// Every family together: the one facade of a window (AppState::service).
class TolvarService : public TolvarSessionCalls,
                      public TolvarSendCalls,
                      public TolvarChatCalls,
                      public TolvarAdminCalls,
                      public TolvarStoryCalls,
                      public TolvarTopicCalls,
                      public TolvarGuildCalls,
                      public TolvarGiftsCalls,
                      public TolvarVaultCalls {
public:
    ~TolvarService() override = default;
};
