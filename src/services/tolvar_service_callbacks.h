#pragma once
// The live events the facade reports to its window, one function per event. The bootstrap sets
// every one; an unset function is skipped. Called on the UI thread only.

#include <QList>
#include <QString>

#include <functional>

struct Activity;
struct Message;
struct PollData;
struct Reaction;
struct VoiceState;

namespace tolvar {
class CallEvent;
}

struct TolvarServiceCallbacks {
    /// A new or changed message of any envelope type not listed below, converted but not opened.
    std::function<void(const QString &chatId, const Message &message)> onMessage;
    std::function<void(const QString &chatId, const QString &typingUser, const QString &typingUserId,
                       const QString &typingAction)>
        onTyping;
    std::function<void(const QString &chatId, const QString &draft)> onDraft;
    std::function<void(const QString &storyEvent, const QString &storyAuthorId, const QString &storySlideId)> onStory;
    std::function<void(const QString &chatId)> onTopics;
    std::function<void(const QString &chatId, const Message &comment)> onComment;
    std::function<void(const QString &chatId, const QString &topicId, const QString &readerId, qint64 readSeq)>
        onTopicRead;
    std::function<void(const QString &chatId, const QString &messageId, qint64 paidReactionCount)> onPaidReaction;
    std::function<void(const QString &chatId, const QString &postId, int commentCount)> onComments;
    std::function<void(const QString &chatId, const QString &readerId, qint64 readSeq, int readCount)> onRead;
    std::function<void(const QString &chatId, const QString &messageId)> onDelete;
    std::function<void(const QString &chatId, const QString &messageId)> onModHide;
    std::function<void(const QString &chatId, const QString &messageId, const QString &text, bool isPlain)> onEdit;
    /// The reactions in wire order (no voter names) and the packed reactor roster of the envelope.
    std::function<void(const QString &chatId, const QString &messageId, const QList<Reaction> &reacts,
                       const QString &roster)>
        onReact;
    std::function<void(const QString &chatId, const QString &messageId, const PollData &poll)> onPoll;
    std::function<void(const QString &userId, bool isOnline, qint64 lastSeenAt)> onPresence;
    std::function<void(const QString &userId, const Activity &activity)> onActivity;
    /// Message id for "pin", the empty text for "unpin".
    std::function<void(const QString &chatId, const QString &messageId)> onPin;
    std::function<void(const QString &chatId, const QString &targetUserId, const QString &action)> onModeration;
    std::function<void()> onStaffReport;
    std::function<void()> onStaffNotice;
    std::function<void(qint64 readSeq)> onStaffQueue;
    std::function<void(const QString &guildId, const QString &guildEvent)> onGuild;
    std::function<void(const VoiceState &state)> onVoice;
    /// The wire event as received; only services/ and the call engine's .cpp files look inside.
    std::function<void(const tolvar::CallEvent &call)> onCall;
    std::function<void(const QString &chatId, int seconds)> onSlowmode;
    std::function<void()> onWriteLocked;
    /// The live stream was opened again (not the first time), or decrypted texts became available.
    std::function<void()> onReconnected;
    std::function<void()> onPermanentBan;
};
