#pragma once
// The window's facade to the chat, guild and story services: the service clients on the shared
// channel, the account binding and its generation, and the live event stream with its back-off.
// Parts: tolvar_service_impl.cpp (object, account, retry), tolvar_service_impl_stream.cpp (live
// stream and envelope dispatch), tolvar_service_impl_e2ee.cpp (the device-key lease and the
// opening of encrypted messages), tolvar_service_impl_keys.cpp (key publication, history push and
// refetch, pairing) and vault_service.cpp (the key vault's stages and recovery).

#include "services/auth_interceptor.h"
#include "services/decrypt_queue.h"
#include "services/facade_failure.h"
#include "services/rpc_call_options.h"
#include "services/rpc_clients.h"
#include "services/tolvar_service.h"
#include "services/tolvar_service_callbacks.h"

#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/guild.h"
#include "models/message.h"
#include "models/poll.h"
#include "models/story.h"
#include "models/topics.h"

#include "crypto/e2ee_errors.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class RpcStream;
class E2eeMessageCache;
class E2eeService;
class OwnedKeyStore;
class E2eeDirectoryHttp;
class LegacyVaultProgress;
class VaultPairingSession;

namespace platform {
class PreferencesStore;
class SecureStore;
}  // namespace platform

namespace grpc {
class Channel;
}
namespace tolvar {
class Activity;
class AuditEntry;
class Chat;
class E2eeBackupResponse;
class E2eeKeyBundle;
class Envelope;
class GifData;
class Guild;
class GuildBan;
class GuildCategory;
class GuildInvitePreview;
class GuildMember;
class GuildResponse;
class InviteLinkPb;
class JoinVoiceResponse;
class Message;
class OverwritePb;
class PollData;
class Role;
class StoryAuthor;
class StorySlide;
class Topic;
class VoiceState;
}  // namespace tolvar

/// What the facade takes from its surroundings; tests put their own clock, random source and
/// waits here. Every unset member gets its real default.
struct TolvarServiceEnv {
    std::shared_ptr<grpc::Channel> channel{};  // grpcChannel()
    InstallIdProvider installId{};             // none: no install header
    std::shared_ptr<PermanentBan> ban{};       // the window's ban hook, may stay null
    std::function<qint64()> nowMs{};           // milliseconds since the epoch
    std::function<double()> random{};          // uniform in [0, 1)
    RetryWait retryWait{};                     // realRetryWait
    // Where the device keys and the decrypted texts of an account live; tests give two windows
    // (or a window and its restart) the same pair.
    platform::SecureStore *secureStore = nullptr;       // SecureStore::instance()
    platform::PreferencesStore *preferences = nullptr;  // PreferencesStore::instance()
    // The key vault: its web base and roots (serverHttpBase() and the system's), and how long
    // one vault call or device registration may take before it counts as failed.
    QString httpBase{};
    QList<QSslCertificate> httpRoots{};
    std::chrono::milliseconds vaultCallLimit{30'000};
    // How long one gifts call may take before it fails as DEADLINE_EXCEEDED, so that a hung
    // call never leaves a page busy for good.
    std::chrono::milliseconds giftCallLimit{30'000};
};

class TolvarServiceImpl : public QObject, public TolvarService {
public:
    TolvarServiceImpl(bool ownsDeviceKeys, TokenProvider tokenProvider, TolvarServiceCallbacks callbacks,
                      TolvarServiceEnv env = {}, QObject *parent = nullptr);
    /// Cancels the stream, the retry timer and every call in flight: nothing reaches the window after.
    ~TolvarServiceImpl() override;

    QString connectionId() const override { return _connectionId; }
    std::optional<QString> myUserId() const override { return _myUserId; }
    qint64 generation() const override { return _generation; }
    QCoro::Task<> setMyUserId(QString userId) override;

    QCoro::Task<> connect() override;
    QCoro::Task<> reconnect() override;
    bool streamLive() const override;

    bool sendFailedTransiently(const QString &clientMsgId) const override {
        return _transientFailures.contains(clientMsgId);
    }

    const bool ownsDeviceKeys;
    const TokenProvider tokenProvider;

    /// "<microseconds since the epoch, hex>-<random 0..2147483646, hex>".
    static QString _genClientId();
    /// min(2^min(n, 5), 30) s times (0.5 + 0.5 r), in whole milliseconds.
    static std::chrono::milliseconds reconnectDelay(int attempt, double r);

    void _logFail(const QString &operation, const std::exception_ptr &error) const { logFail(operation, error); }

    /// The retry rule of the chat list and the history calls (facade_failure.h).
    template <typename T>
    QCoro::Task<T> _retry(std::function<QCoro::Task<T>()> job) {
        return retryTransient<T>(std::move(job), _env.retryWait);
    }

    // Wire-to-model conversion: pure, never fails on missing parts. An empty wire text reads as
    // none where the model field is optional; 64-bit values pass unchanged.
    // Messages (tolvar_service_impl_convert_message.cpp).
    /// Does not open encrypted texts: the envelope text stays, `serverTextIsPlain` false.
    static Message _messageFromProto(const tolvar::Message &message);
    static PollData _pollFromPb(const tolvar::PollData &poll);
    static GifData _gifFromProto(const tolvar::GifData &gif);
    /// The poll being sent: what the sender chose, without votes, totals or the closed flag.
    static tolvar::PollData _pollToPb(const PollData &poll);
    /// The text before an encrypted envelope followed by the (untranslated) old-message placeholder;
    /// a text without the envelope marker unchanged.
    static QString _sanitizePreview(const QString &text);
    // Chats, topics, invites, stories and activities (tolvar_service_impl_convert_chat.cpp).
    /// `bot` and `saved` are always false; an encrypted pin shows the translated placeholder.
    static Chat _chatFromProto(const tolvar::Chat &chat);
    static TopicInfo _topicFromProto(const tolvar::Topic &topic);
    static InviteLink _inviteFromPb(const tolvar::InviteLinkPb &link);
    static StoryAuthor _storyAuthorFromProto(const tolvar::StoryAuthor &author);
    static StorySlide _storySlideFromProto(const tolvar::StorySlide &slide);
    static Activity _fromPb(const tolvar::Activity &activity);
    static tolvar::Activity _toPb(const Activity &activity);
    // Guild records (tolvar_service_impl_convert_guild.cpp). Guild channels go through
    // _chatFromProto; the last six serve single guild replies.
    static GuildSnapshot _snapshotFromPb(const tolvar::GuildResponse &response);
    static Guild _guildFromPb(const tolvar::Guild &guild);
    static GuildRole _roleFromPb(const tolvar::Role &role);
    static VoiceState _voiceFromPb(const tolvar::VoiceState &state);
    static GuildMemberInfo _memberFromPb(const tolvar::GuildMember &member);
    static GuildCategory _categoryFromPb(const tolvar::GuildCategory &category);
    static GuildBan _banFromPb(const tolvar::GuildBan &ban);
    static AuditEntry _auditEntryFromPb(const tolvar::AuditEntry &entry);
    static Overwrite _overwriteFromPb(const tolvar::OverwritePb &overwrite);
    static GuildInvitePreview _invitePreviewFromPb(const tolvar::GuildInvitePreview &preview);
    static VoiceJoin _voiceJoinFromPb(const tolvar::JoinVoiceResponse &join);

    // end of conversion

    // ---- Send path and history fetch (tolvar_service_impl_send.cpp) ----

    QCoro::Task<std::optional<Message>> sendText(QString chatId, QString text, SendTextOptions options = {}) override;
    QCoro::Task<QList<Chat>> fetchChats(std::optional<qint64> beforeTimeUnix = std::nullopt,
                                        std::optional<int> limit = std::nullopt) override;
    QCoro::Task<HistoryPage> fetchHistory(QString chatId, qint64 beforeSeq = 0, int limit = 0) override;
    QCoro::Task<HistoryPage> lookupHistory(QString chatId, qint64 beforeSeq, int limit, QString query = {},
                                           QString materialKind = {}) override;
    QCoro::Task<> setDraft(QString chatId, QString draft) override;

    /// Classifies a failed send: slow mode and the write lock reach their callbacks; a transient
    /// failure marks `clientMsgId` (when not empty) for sendFailedTransiently; one line is logged.
    void _onSendFailed(const QString &chatId, const QString &clientMsgId, const std::exception_ptr &error);

    // end of send path

    // ---- Chat and message calls (tolvar_service_impl_chats.cpp) ----

    QCoro::Task<> markRead(QString chatId, int count, qint64 upToSeq) override;
    QCoro::Task<> markUnread(QString chatId, bool unread) override;
    QCoro::Task<> sendTyping(QString chatId, QString action = {}) override;
    QCoro::Task<> setChatPrefs(QString chatId, bool archived, bool mute, bool pin) override;
    QCoro::Task<> editMessage(QString chatId, QString messageId, QString text) override;
    QCoro::Task<> deleteMessage(QString chatId, QString messageId) override;
    QCoro::Task<> reactMessage(QString chatId, QString messageId, QString emoji) override;
    QCoro::Task<> pinMessage(QString chatId, QString messageId) override;
    QCoro::Task<> unpinMessage(QString chatId) override;
    QCoro::Task<> clearHistory(QString chatId) override;
    QCoro::Task<bool> forwardMessages(QString fromChatId, QStringList messageIds, QStringList toChatIds,
                                      bool hideCaptions = false, bool hideChannelSignature = false,
                                      bool hideSender = false) override;
    QCoro::Task<std::optional<PollData>> closePoll(QString chatId, QString messageId) override;
    QCoro::Task<std::optional<PollData>> votePoll(QString chatId, QString messageId, QStringList optionIds) override;
    QCoro::Task<std::optional<PollData>> addPollOption(QString chatId, QString messageId, QString text) override;
    QCoro::Task<> submitTimedText(QString chatId, QString text, TimedTextOptions options = {}) override;
    QCoro::Task<> cancelScheduledText(QString id) override;
    QCoro::Task<QList<ScheduledText>> scheduledTexts(QString chatId) override;
    QCoro::Task<> recordPostViews(QString chatId, QStringList messageIds) override;
    QCoro::Task<ReactionVotersPage> messagePeople(QString chatId, QString messageId, QString afterUserId,
                                                  QString emoji) override;
    QCoro::Task<HistoryPage> getThread(QString chatId, QString rootMessageId, qint64 beforeSeq = 0,
                                       int limit = 50) override;
    QCoro::Task<QList<UserResult>> searchUsers(QString query) override;
    QCoro::Task<QList<GroupResult>> searchGroups(QString query) override;
    QCoro::Task<QList<MessageHit>> searchMessages(QString query) override;
    QCoro::Task<std::optional<UserResult>> getUser(QString userId) override;
    QCoro::Task<Chat> createChat(QString userId) override;
    QCoro::Task<std::optional<TranslationResult>> translateText(QString text, QString targetLang) override;
    QCoro::Task<std::optional<LinkPreview>> unfurlLink(QString url) override;
    QCoro::Task<QList<GifData>> listFavoriteGifs() override;
    QCoro::Task<bool> toggleFavoriteGif(GifData gif) override;
    QCoro::Task<> setActivity(Activity activity) override;

    // end of chat and message calls

    // ---- Chat administration calls (tolvar_service_impl_admin.cpp) ----

    QCoro::Task<std::optional<QList<ChatMember>>> getChatMembers(QString chatId, QString query,
                                                                 QString filter = QStringLiteral("all")) override;
    QCoro::Task<std::optional<ChatAdminState>> getChatAdminState(QString chatId) override;
    QCoro::Task<std::optional<QString>> setChatUsername(QString chatId, QString username) override;
    QCoro::Task<> setChatInfo(QString chatId, QString name, QString description) override;
    QCoro::Task<> setChatAvatar(QString chatId, QString avatarUrl) override;
    QCoro::Task<> setChatSettings(QString chatId, int slowmodeSeconds, int autodeleteDays, bool historyVisible,
                                  bool signMessages, bool callsDisabled, bool membersHidden,
                                  bool readersVisible) override;
    QCoro::Task<> setDefaultPermissions(QString chatId, qint64 perms) override;
    QCoro::Task<> banMember(QString chatId, QString userId) override;
    QCoro::Task<> unbanMember(QString chatId, QString userId) override;
    QCoro::Task<> restrictMember(QString chatId, QString userId, qint64 perms, qint64 untilMs,
                                 bool lift = false) override;
    QCoro::Task<> setMemberRole(QString chatId, QString userId, bool admin, qint64 rights = 0,
                                QString title = QString(), bool anon = false) override;
    QCoro::Task<> setMemberTag(QString chatId, QString userId, QString label, quint32 rgb) override;
    QCoro::Task<> transferOwnership(QString chatId, QString userId) override;
    QCoro::Task<> addMembers(QString chatId, QStringList userIds) override;
    QCoro::Task<std::optional<QString>> removeMember(QString chatId, QString userId) override;
    QCoro::Task<QList<AdminActionEntry>> getRecentActions(QString chatId) override;
    QCoro::Task<Chat> createGroup(QString name, QString description, QStringList memberIds, QString kind) override;
    QCoro::Task<bool> deleteOwnedGroup(QString chatId) override;
    QCoro::Task<QList<InviteLink>> listInviteLinks(QString chatId) override;
    QCoro::Task<std::optional<InviteLink>> createInviteLink(QString chatId, qint64 expiresAt, int usageLimit) override;
    QCoro::Task<> revokeInviteLink(QString chatId, QString token) override;
    QCoro::Task<std::optional<InvitePreview>> previewInvite(QString token) override;
    QCoro::Task<std::optional<Chat>> joinByInvite(QString token) override;

    // end of administration calls

    // ---- Story calls (tolvar_service_impl_stories.cpp) ----

    QCoro::Task<QList<StoryAuthor>> getStories() override;
    StoryQuota storyQuota() const override { return _storyQuota; }
    QCoro::Task<std::optional<StoryAuthor>> getUserStories(QString userId) override;
    QCoro::Task<std::optional<StoryAuthor>> getStoryArchive() override;
    QCoro::Task<std::optional<StorySlide>> publishStory(StoryPublish publish) override;
    QCoro::Task<> viewStory(QString authorId, QString slideId) override;
    QCoro::Task<bool> reactStory(QString slideId, QString emoji) override;
    QCoro::Task<bool> reportStory(QString slideId, QString reason) override;
    QCoro::Task<bool> setStoryPinned(QString slideId, bool pinned) override;
    QCoro::Task<bool> deleteStory(QString slideId) override;
    QCoro::Task<std::optional<QList<StoryViewerInfo>>> getStoryViewers(QString slideId) override;
    QCoro::Task<std::optional<QStringList>> getCloseFriends() override;
    QCoro::Task<bool> setCloseFriends(QStringList userIds) override;

    /// The account changed: the story quota of the previous one no longer applies.
    void _resetStoryState();

    // end of story calls

    // ---- Gifts calls (tolvar_service_impl_gifts.cpp) ----

    QCoro::Task<GiftsHome> getGiftsHome() override;
    QCoro::Task<WalletResponse> getWallet() override;
    QCoro::Task<QList<GiftItem>> listMyGifts() override;
    QCoro::Task<QList<GiftItem>> listUserGifts(QString userId) override;
    QCoro::Task<GiftCollection> getGiftCollection(QString id) override;
    QCoro::Task<GiftItem> getGift(QString id) override;
    QCoro::Task<BuyGiftResponse> buyGift(QString collectionId, qint64 price, QString key) override;
    QCoro::Task<qint64> transferGift(QString itemId, QString toUserId, QString message, QString key,
                                     QString toChannelId) override;
    QCoro::Task<GiftTrade> getTrade(QString id) override;
    QCoro::Task<QList<GiftTrade>> listTrades() override;
    QCoro::Task<GiftTrade> createTrade(CreateTradeRequest request) override;
    QCoro::Task<AcceptTradeResponse> acceptTrade(QString id) override;
    QCoro::Task<GiftTrade> declineTrade(QString id) override;
    QCoro::Task<GiftTrade> cancelTrade(QString id) override;
    QCoro::Task<PaidReactionResult> sendPaidReaction(QString chatId, QString messageId, QString key) override;
    QCoro::Task<WalletResponse> getChannelWallet(QString chatId) override;

    // end of gifts calls

    // ---- Topic, discussion, statistics and suggestion calls (tolvar_service_impl_topics.cpp) ----

    QCoro::Task<> setTopicsEnabled(QString chatId, bool enabled, bool adminsOnly) override;
    QCoro::Task<std::optional<TopicsPage>> listTopics(QString chatId) override;
    QCoro::Task<TopicInfo> createTopic(QString chatId, QString title, QString icon) override;
    QCoro::Task<TopicInfo> updateTopic(QString chatId, QString topicId, QString title, QString icon,
                                       bool closed) override;
    QCoro::Task<> deleteTopic(QString chatId, QString topicId) override;
    QCoro::Task<> markTopicRead(QString chatId, QString topicId, qint64 seq) override;
    QCoro::Task<> setDiscussionGroup(QString chatId, QString groupId) override;
    QCoro::Task<std::optional<DiscussionInfo>> getDiscussion(QString chatId, QString postId) override;
    QCoro::Task<ChannelStatistics> channelStatistics(QString chatId, qint64 beforeSeq, int days) override;
    QCoro::Task<QList<SuggestionPost>> listSuggestions(QString chatId) override;
    QCoro::Task<> suggestPost(QString chatId, QString text) override;
    QCoro::Task<> approveSuggestion(QString chatId, QString suggestionId, bool hideChannelSignature) override;
    QCoro::Task<> rejectSuggestion(QString chatId, QString suggestionId) override;

    // end of topic calls

    // ---- Guild and voice calls (tolvar_service_impl_guilds.cpp) ----
    QCoro::Task<QList<Guild>> fetchGuilds() override;
    QCoro::Task<std::optional<GuildSnapshot>> getGuild(QString guildId) override;
    QCoro::Task<QList<GuildMemberInfo>> getGuildMembers(QString guildId, QString query) override;
    QCoro::Task<std::optional<GuildSnapshot>> joinGuildBySlug(QString slug) override;
    QCoro::Task<std::optional<GuildInvitePreview>> previewGuildInvite(QString slug) override;
    QCoro::Task<std::optional<GuildSnapshot>> createGuild(QString name, QString templateId) override;
    QCoro::Task<std::optional<Guild>> updateGuild(QString guildId, GuildFields fields) override;
    QCoro::Task<bool> deleteGuild(QString guildId) override;
    QCoro::Task<bool> leaveGuild(QString guildId) override;
    QCoro::Task<std::optional<QString>> setGuildUsername(QString guildId, QString username) override;
    QCoro::Task<std::optional<InviteLink>> createGuildInvite(QString guildId, qint64 expiresAt,
                                                             int usageLimit) override;
    QCoro::Task<std::optional<GuildCategory>> createGuildCategory(QString guildId, QString name) override;
    QCoro::Task<std::optional<GuildCategory>> renameGuildCategory(QString guildId, QString categoryId,
                                                                  QString name) override;
    QCoro::Task<bool> deleteGuildCategory(QString guildId, QString categoryId) override;
    QCoro::Task<std::optional<Chat>> createGuildChannel(QString guildId, QString name, QString kind,
                                                        QString parentId) override;
    QCoro::Task<std::optional<Chat>> updateGuildChannel(QString guildId, QString channelId, QString name,
                                                        QString parentId, QString topic,
                                                        std::optional<QString> avatarUrl = std::nullopt) override;
    QCoro::Task<bool> deleteGuildChannel(QString guildId, QString channelId) override;
    QCoro::Task<> reorderChannels(QString guildId, QList<ChannelPlacement> placements) override;
    QCoro::Task<QList<Overwrite>> getChannelOverwrites(QString guildId, QString channelId) override;
    QCoro::Task<> setChannelOverwrite(QString guildId, QString channelId, qint64 allow, qint64 deny, QString targetId,
                                      QString targetType) override;
    QCoro::Task<std::optional<GuildRole>> createRole(QString guildId, QString name, QString color,
                                                     qint64 perms) override;
    QCoro::Task<std::optional<GuildRole>> updateRole(QString guildId, QString roleId, RoleFields fields) override;
    QCoro::Task<bool> deleteRole(QString guildId, QString roleId) override;
    QCoro::Task<> setMemberRoles(QString guildId, QString userId, QStringList roleIds) override;
    QCoro::Task<> banGuildMember(QString guildId, QString userId, QString reason) override;
    QCoro::Task<> kickGuildMember(QString guildId, QString userId, QString reason) override;
    QCoro::Task<> timeoutMember(QString guildId, QString userId, qint64 untilMs, QString reason) override;
    QCoro::Task<> unbanGuildMember(QString guildId, QString userId) override;
    QCoro::Task<QList<GuildBan>> listGuildBans(QString guildId) override;
    QCoro::Task<QList<AuditEntry>> getGuildAuditLog(QString guildId) override;
    QCoro::Task<std::optional<VoiceJoin>> joinVoice(QString guildId, QString channelId) override;
    QCoro::Task<> leaveVoice(QString guildId, QString channelId) override;
    QCoro::Task<> updateVoiceState(QString guildId, QString channelId, VoiceFlags flags) override;

    // end of guild calls

    // ---- Device-key lease and opening of encrypted messages (tolvar_service_impl_e2ee.cpp) ----

    /// Takes the device-key lease of the bound account when this facade may (a main window) and
    /// holds none yet. A failure is logged and leaves the window without device keys.
    QCoro::Task<> _ensureDeviceOwner();
    /// Opens the encrypted texts of a history page in place: cached texts first, then the rest
    /// on the decrypt queue in ascending sequence. An empty list when the account changed.
    QCoro::Task<QList<Message>> _decryptList(QList<Message> messages);
    /// Runs `job` after every job queued before it has settled; the job's errors reach the caller.
    template <typename T>
    QCoro::Task<T> _onDecryptQueue(std::function<QCoro::Task<T>()> job) {
        return _decryptQueue.run<T>(std::move(job));
    }
    /// A live envelope with its message's encrypted text opened (or the placeholder).
    QCoro::Task<tolvar::Envelope> _decryptEnvelope(tolvar::Envelope envelope);
    /// The plaintext of one live text, or the placeholder. Never fails.
    QCoro::Task<QString> _decryptText(QString messageId, QString peerUserId, QString text, bool edited);
    static void _applyOpenedToProto(tolvar::Message &message, const QString &plaintext);
    /// The other user of a direct chat "dm_<a>_<b>" of the bound user; none otherwise.
    std::optional<QString> _peerOf(const QString &chatId) const;
    void _rememberUndecryptable(const QString &messageId);
    /// Placeholders are shown that a resync may replace: now, or once the device is published.
    void _needsE2eeRepaint();
    /// Waits (at most 20 s) for a running key restore; whether the device is published.
    QCoro::Task<bool> _awaitE2eeRestore();
    bool _vaultUnlocked() const;
    /// The envelope service when this window holds the lease (made on first use), else null.
    std::shared_ptr<E2eeService> _serviceIfOwned();
    /// The second pass of _decryptList, run on the decrypt queue.
    QCoro::Task<QList<Message>> _openMissing(QList<Message> messages, QList<qsizetype> missing,
                                             std::shared_ptr<E2eeMessageCache> cache,
                                             std::shared_ptr<E2eeService> service);

    std::shared_ptr<OwnedKeyStore> _ownedKeys;  // the device-key lease, null without one
    std::shared_ptr<E2eeService> _e2eeService;  // null until the keys are first used
    std::shared_ptr<E2eeMessageCache> _messageCache;
    DecryptQueue _decryptQueue;
    QSet<QString> _undecryptable;  // ids that failed to open; at most kUndecryptableLimit
    bool _devicePublished = false;
    bool _repaintPending = false;
    std::shared_ptr<SettledSignal> _restoreFuture;  // the running key restore, if any
    RecoveryStage _recoveryStage = RecoveryStage::unavailable;
    static constexpr qsizetype kUndecryptableLimit = 2000;

    // end of encrypted messages

    // ---- Key publication and the key vault (tolvar_service_impl_keys.cpp, vault_service.cpp) ----

    /// The window's envelope service over the lease, made once. Throws e2ee::StateError "This
    /// window does not own device keys" without a lease.
    E2eeService &e2ee();
    /// Inspects the server vault, restores it when this device holds its secret, then uploads and
    /// registers the device's keys. Single flight: a second caller awaits the run in flight.
    /// Failures end in stage `unavailable`; nothing is thrown.
    QCoro::Task<> publishE2eeKeys() override;
    /// "/tolvar.ChatService/UploadKeys" with the bundle; StateError "Account changed" unbound.
    QCoro::Task<> uploadKeyBundle(QJsonObject bundle);
    static tolvar::E2eeKeyBundle _bundleToPb(const QJsonObject &bundle);
    /// A 4 s debounce of the history push while the vault is unlocked.
    void _scheduleVaultPush();
    /// One push at a time: a request during a push runs once after it.
    QCoro::Task<> _pushHistoryDelta();
    /// At most one refetch per 12 s, 800 ms after it is asked for.
    void _scheduleVaultRefetch();
    QCoro::Task<> _refetchVault(qint64 generation, std::shared_ptr<E2eeMessageCache> cache);
    RpcCallOptions _vaultOptions() const;
    /// The user id as the vault-owner header carries it: bytes outside printable ASCII, and
    /// "%", percent-encoded.
    static QByteArray _vaultOwnerHeader(const QString &userId);

    // Recovery (all run on the vault queue; the bool answers are false on every failure).
    /// The recovery code of the prepared secret (the same until the stage changes). StateError
    /// "Recovery setup unavailable" outside stage `setup` or without the lease.
    QCoro::Task<QString> prepareRecoveryCode() override;
    QCoro::Task<bool> confirmRecoveryCode(QString code) override;
    QCoro::Task<bool> unlockWithRecoveryCode(QString code) override;
    QCoro::Task<bool> unlockE2eeBackup(QString password) override;
    /// Starts deriving the legacy backup key after a password sign-in of the bound account.
    void setE2eeAccountKey(QString password, QString userId) override;
    int legacyTotalRecords() const override;
    int legacyOpenedRecords() const override;

    // Device pairing.
    QCoro::Task<QString> makeDeviceRequest() override;
    QCoro::Task<QString> approveDeviceRequest(QString token, QString fingerprint) override;
    QCoro::Task<bool> acceptDeviceApproval(QString token) override;
    void cancelDeviceRequest() override;

    /// Tests only: what a finished device publication does to this state (the service made,
    /// the owner bound, published, the undecryptable ids forgotten, a pending repaint run once).
    QCoro::Task<> _finishPublicationForTest();

    RecoveryStage recoveryStage() const override { return _recoveryStage; }
    bool vaultFull() const override { return _vaultFull; }
    std::optional<int> setupVaultVersion() const override { return _setupVaultVersion; }
    bool hasLocalHistory() const override { return _hasLocalHistory; }
    void setOnRecoveryStage(std::function<void()> listener) override { _onRecoveryStage = std::move(listener); }

    bool _vaultFull = false;
    std::optional<int> _setupVaultVersion;
    bool _hasLocalHistory = false;
    /// Run on every change to a stage other than `ready`.
    std::function<void()> _onRecoveryStage;
    /// Each push and refetch request, in order ("push", "refetch"), for the tests.
    QStringList vaultRequests;

    // The vault service's own members (vault_service.cpp).
    template <typename T>
    QCoro::Task<T> _queueVault(std::function<QCoro::Task<T>(qint64)> action) {
        const qint64 generation = _generation;
        QPointer<TolvarServiceImpl> self(this);
        std::function<QCoro::Task<T>()> job = [self, generation, action = std::move(action)]() {
            return _vaultStep<T>(self, generation, action);
        };
        return _vaultQueue.run<T>(std::move(job));
    }
    template <typename T>
    static QCoro::Task<T> _vaultStep(QPointer<TolvarServiceImpl> self, qint64 generation,
                                     std::function<QCoro::Task<T>(qint64)> action) {
        if (!self || self->_generation != generation) throw e2ee::StateError("Account changed");
        co_return co_await action(generation);
    }
    /// _checkOwner, then the action on the queue; any error gives false.
    QCoro::Task<bool> _runVaultAction(std::function<QCoro::Task<bool>(qint64)> action);
    void _checkOwner(qint64 generation) const;
    bool _ownsAt(qint64 generation) const { return generation == _generation && _ownedKeys; }
    QCoro::Task<tolvar::E2eeBackupResponse> _fetchVault(qint64 generation);
    QCoro::Task<bool> _inspectVault(qint64 generation);
    struct AdoptExpectations {
        std::optional<QHash<QString, QString>> entries{};
        std::optional<QJsonObject> identity{};
        std::optional<qint64> requestGeneration{};
    };
    QCoro::Task<bool> _adoptVault(tolvar::E2eeBackupResponse response, QByteArray secret, qint64 generation,
                                  AdoptExpectations expect);
    QCoro::Task<bool> _commitVault(QString code, qint64 generation);
    QCoro::Task<bool> _unlockVault(QByteArray secret, qint64 generation, std::optional<qint64> requestGeneration);
    QCoro::Task<bool> _finishRecovery(tolvar::E2eeBackupResponse response, QByteArray secret, qint64 generation,
                                      AdoptExpectations expect);
    void _setRecoveryStage(RecoveryStage stage);
    /// On an account switch: timers stopped, the pairing request cancelled, every vault field
    /// back to its start (stage `unavailable`, an empty queue).
    void _resetVaultState();
    void _clearLegacyProgress();
    QHash<QString, QString> _openHistory(const tolvar::E2eeBackupResponse &response, qint64 generation,
                                         const QByteArray &secret, const QSet<QString> &skip = {}) const;
    QCoro::Task<int> _importEntries(QHash<QString, QString> texts, qint64 generation);
    QList<std::pair<QString, QByteArray>> _sealEntries(const QHash<QString, QString> &texts, const QByteArray &secret,
                                                       qint64 generation) const;
    static QByteArray _writeProof(const QByteArray &secret, const QString &userId);
    /// A copy of a valid identity bundle; FormatError "Invalid backup identity" or "Invalid
    /// backup counters" otherwise.
    static QJsonObject _identity(const QJsonValue &value);
    /// Uploads and registers the device, then marks it published and starts the history push.
    /// Upload and registration failures change nothing and reach the caller.
    QCoro::Task<> _publishRestoredDevice(qint64 generation);
    QCoro::Task<std::shared_ptr<LegacyVaultProgress>> _readLegacy(tolvar::E2eeBackupResponse response,
                                                                  qint64 generation);
    QCoro::Task<std::optional<QByteArray>> _storedLegacyKey(qint64 generation);
    QCoro::Task<bool> _runPublishE2eeKeys(qint64 generation);
    QCoro::Task<bool> _pushOnce();
    QCoro::Task<bool> _acceptApproval(qint64 generation, std::shared_ptr<VaultPairingSession> session,
                                      qint64 requestGeneration, QString token);
    QCoro::Task<bool> _unlockByCode(qint64 generation, QString code);
    QCoro::Task<bool> _unlockLegacy(qint64 generation, QString password);
    /// On the decrypt queue: every ratchet session deleted, then the vault's identity imported.
    QCoro::Task<bool> _replaceIdentity(qint64 generation, QJsonObject identity);

    DecryptQueue _vaultQueue;
    std::optional<QByteArray> _vaultSecret;
    std::optional<QByteArray> _preparedSecret;
    std::shared_ptr<LegacyVaultProgress> _legacyProgress;
    QList<QByteArray> _legacyKeys;
    std::shared_ptr<SettledSignal> _pendingLegacyKeyDone;  // a derivation in flight, if any
    std::shared_ptr<std::optional<QByteArray>> _pendingLegacyKey;
    QSet<QString> _vaultKnown;  // names of the cache entries known to be in the server vault
    qint64 _pairingGeneration = 0;
    std::shared_ptr<VaultPairingSession> _pairingSession;
    QTimer *_pairingTimer = nullptr;
    bool _historyLocked = false;
    std::shared_ptr<SettledSignal> _publication;  // the publication in flight
    // The user, device id and bundle last uploaded and registered for the bound account: a
    // later publication of the same keys (a restore, then the start-up load) sends nothing.
    QString _publishedKeys;
    QTimer *_pushTimer = nullptr;
    QTimer *_refetchTimer = nullptr;
    std::optional<qint64> _lastRefetchMs;
    bool _pushRunning = false;
    bool _pushAgain = false;
    std::unique_ptr<E2eeDirectoryHttp> _directory;

    // end of key publication and the key vault

    // Live stream internals, public for the facade's tests.
    void _scheduleReconnect(const std::exception_ptr &error);
    void _onEnvelope(const tolvar::Envelope &envelope, bool editWasEncrypted);
    bool _keepsDraftLocal(const QString &chatId) const;
    /// The pending retry's delay, none when no retry is pending.
    std::optional<std::chrono::milliseconds> _pendingRetryDelay() const;
    /// Runs the pending retry now, as if its timer fired.
    void _fireRetryTimer();
    int _attemptCount() const { return _attempt; }

protected:
    ChatServiceClient &_chatClient() { return *_chat; }

private:
    void _handleEnvelope(tolvar::Envelope envelope, qint64 generation);
    /// The decrypt job of one live envelope: opens its texts, then dispatches it while the
    /// account is still the one it arrived for. False when it was dropped.
    QCoro::Task<bool> _openLiveEnvelope(tolvar::Envelope envelope, qint64 generation, bool messageIsEncrypted,
                                        bool editWasEncrypted);
    void _cancelSubscription();

    TolvarServiceCallbacks _callbacks;
    TolvarServiceEnv _env;
    QString _connectionId;
    std::optional<QString> _myUserId;
    qint64 _generation = 0;

    std::unique_ptr<ChatServiceClient> _chat;
    std::unique_ptr<GuildServiceClient> _guilds;
    std::unique_ptr<StoriesServiceClient> _stories;
    std::unique_ptr<GiftsServiceClient> _gifts;

    std::unique_ptr<RpcStream> _subscription;
    QTimer *_retryTimer = nullptr;  // child of this object; null when no retry is pending
    int _attempt = 0;
    std::optional<qint64> _connectedAtMs;
    bool _isConnecting = false;
    bool _wasOpenedBefore = false;
    QString _subscriptionToken;
    qint64 _subscriptionGeneration = -1;

    QSet<QString> _transientFailures;

    // State of the send path.

    // end of send path state

    // State of the chat and message calls.

    // end of chat call state

    // State of the administration calls.

    // end of administration state

    // State of the story calls.

    StoryQuota _storyQuota;  // of the bound account's last stories feed

    // end of story state

    // State of the topic calls.

    // end of topic state

    // State of the guild calls.

    // end of guild state
};
