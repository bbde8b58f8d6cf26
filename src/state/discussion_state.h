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
    // Stand-ins until the discussions land (app_state_open_chat_standins.cpp).
    /// Another chat became the open one; recorded.
    void onChatChanged(const QString &chatId);
    /// The discussion group of the open comment thread; empty when none is open.
    QString openGroupChatId() const { return standInGroupChatId; }
    QString standInGroupChatId;

private:
    AppState &_state;
};
