#pragma once
// Forum topics of the chats of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QHash>
#include <QString>

#include "models/topics.h"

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

    // Stand-ins until the topics land (app_state_open_chat_standins.cpp): calls are recorded in
    // the state's `standInCalls`, reads answer from the fields below.
    /// Another chat became the open one.
    void onChatChanged(const QString &chatId);
    /// Starts loading the topic list of `chatId`.
    void load(const QString &chatId);
    /// The loaded topic list of `chatId`, or none.
    std::optional<TopicsPage> pageFor(const QString &chatId) const;
    /// The general topic of the open chat is shown.
    bool inGeneral() const;
    /// The chat of the open topic; empty when none is open.
    QString openTopicChatId() const;
    /// The open topic (or the open general topic) does not take the user's messages.
    bool closedForMe() const;
    QHash<QString, TopicsPage> standInPages;
    bool showList = false;  // the topic list replaces the message list of the open forum
    bool standInInGeneral = false;
    QString standInTopicChatId;
    bool standInClosedForMe = false;

private:
    AppState &_state;
};
