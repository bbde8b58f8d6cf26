#pragma once
// The window's facade to the chat, guild and story services: the service clients on the shared
// channel, the account binding and its generation, and the live event stream with its back-off.
// Parts: tolvar_service_impl.cpp (object, account, retry), tolvar_service_impl_stream.cpp (live
// stream and envelope dispatch).

#include "services/auth_interceptor.h"
#include "services/facade_failure.h"
#include "services/rpc_clients.h"
#include "services/tolvar_service.h"
#include "services/tolvar_service_callbacks.h"

#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/message.h"
#include "models/poll.h"
#include "models/story.h"
#include "models/topics.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class RpcStream;

namespace grpc {
class Channel;
}
namespace tolvar {
class Activity;
class Chat;
class Envelope;
class GifData;
class InviteLinkPb;
class Message;
class PollData;
class StoryAuthor;
class StorySlide;
class Topic;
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

    // Wire-to-model conversion: pure, never fails on missing parts.
    // Messages (tolvar_service_impl_convert_message.cpp).
    static Message _messageFromProto(const tolvar::Message &message);
    static PollData _pollFromPb(const tolvar::PollData &poll);
    static GifData _gifFromProto(const tolvar::GifData &gif);
    static tolvar::PollData _pollToPb(const PollData &poll);
    static QString _sanitizePreview(const QString &text);
    // Chats, topics, invites, stories and activities (tolvar_service_impl_convert_chat.cpp).
    static Chat _chatFromProto(const tolvar::Chat &chat);
    static TopicInfo _topicFromProto(const tolvar::Topic &topic);
    static InviteLink _inviteFromPb(const tolvar::InviteLinkPb &link);
    static StoryAuthor _storyAuthorFromProto(const tolvar::StoryAuthor &author);
    static StorySlide _storySlideFromProto(const tolvar::StorySlide &slide);
    static Activity _fromPb(const tolvar::Activity &activity);
    static tolvar::Activity _toPb(const Activity &activity);
    // Guild records (tolvar_service_impl_convert_guild.cpp).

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

    // end of administration calls

    // ---- Story calls (tolvar_service_impl_stories.cpp) ----

    // end of story calls

    // ---- Topic, discussion, statistics and suggestion calls (tolvar_service_impl_topics.cpp) ----

    // end of topic calls

    // ---- Guild and voice calls (tolvar_service_impl_guilds.cpp) ----

    // end of guild calls

    // The device-key lease and the decrypt queue arrive with end-to-end encryption; until then the
    // facade behaves as a window that holds no lease.
    QCoro::Task<> _ensureDeviceOwner();
    bool _holdsDeviceKeys() const { return false; }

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
    void _cancelSubscription();

    TolvarServiceCallbacks _callbacks;
    TolvarServiceEnv _env;
    QString _connectionId;
    std::optional<QString> _myUserId;
    qint64 _generation = 0;

    std::unique_ptr<ChatServiceClient> _chat;
    std::unique_ptr<GuildServiceClient> _guilds;
    std::unique_ptr<StoriesServiceClient> _stories;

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

    // end of story state

    // State of the topic calls.

    // end of topic state

    // State of the guild calls.

    // end of guild state
};
