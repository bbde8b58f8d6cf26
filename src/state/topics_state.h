#pragma once
// Forum topics of the chats of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QString>

class AppState;

class TopicsState : public QObject {
    Q_OBJECT
public:
    explicit TopicsState(AppState &state, QObject *parent = nullptr);

    // Stand-ins until the topics land (app_state_shell_standins.cpp): they record their call.
    void onEnvelope(const QString &chatId);
    void onRead(const QString &chatId, const QString &topicId, const QString &readerId, qint64 readSeq);

private:
    AppState &_state;
};
