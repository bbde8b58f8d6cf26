#pragma once
// Forum topics of the chats of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QString>

#include <optional>

struct Message;

class AppState;

class TopicsState : public QObject {
    Q_OBJECT
public:
    explicit TopicsState(AppState &state, QObject *parent = nullptr);

    // Stand-ins until the topics land (app_state_shell_standins.cpp): they record their call.
    void onEnvelope(const QString &chatId);
    void onRead(const QString &chatId, const QString &topicId, const QString &readerId, qint64 readSeq);
    // Stand-ins until the topics land (app_state_timeline_standins.cpp): each records its call
    // in the state's `standInCalls`.
    /// An incoming message of `chatId`: marks its topic read or raises its unread count.
    void onIncoming(const QString &chatId, const Message &message);
    /// Whether a forum topic is open.
    bool inTopic() const;
    /// The peer's read sequence of the topic `message` belongs to in `chatId`; none until the
    /// topics land.
    std::optional<qint64> peerReadSeqFor(const QString &chatId, const Message &message) const;

private:
    AppState &_state;
};
