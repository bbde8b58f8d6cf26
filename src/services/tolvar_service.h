#pragma once
// The facade of one window to the chat, guild and story services, as state sees it. The real
// facade is TolvarServiceImpl; state tests may put a fake in its place. No wire types here.

#include "models/activity.h"
#include "models/chat.h"
#include "models/chat_admin.h"
#include "models/message.h"
#include "models/story.h"
#include "models/topics.h"
#include "services/facade_records.h"

#include <QCoro/QCoroTask>
#include <QString>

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

    // end of send path

    // ---- Chat and message calls ----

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
    virtual QCoro::Task<std::optional<PollData>> votePoll(QString chatId, QString messageId,
                                                          QStringList optionIds) = 0;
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

    // end of chat and message calls

    // ---- Chat administration calls ----

    // end of administration calls

    // ---- Story calls ----

    // end of story calls

    // ---- Topic, discussion, statistics and suggestion calls ----

    // end of topic calls

    // ---- Guild and voice calls ----

    // end of guild calls
};
