#pragma once
// Discussion threads of channel posts of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QString>

class AppState;
struct Message;

class DiscussionState : public QObject {
    Q_OBJECT
public:
    explicit DiscussionState(AppState &state, QObject *parent = nullptr);

    // Stand-ins until the discussions land (app_state_shell_standins.cpp): they record their call.
    void onLiveComment(const QString &chatId, const Message &comment);
    void applyCountEnvelope(const QString &chatId, const QString &postId, int commentCount);

private:
    AppState &_state;
};
