#pragma once
// Discussion threads of channel posts of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>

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

    // Readers of the message rows (app_state_bubble_standins.cpp): they answer what
    // `standInPosts` holds for a post id, none otherwise, until the discussions land.
    struct PostComments {
        qint64 count = 0;
        QStringList recentAvatars;
    };
    QHash<QString, PostComments> standInPosts;
    /// Whether post `messageId` of channel `chatId` can be commented.
    bool commentsAvailable(const QString &chatId, const QString &messageId) const;
    qint64 countFor(const QString &chatId, const QString &messageId) const;
    QStringList recentAvatarsFor(const QString &chatId, const QString &messageId) const;
    /// Opens the discussion of the post (recorded in the state's `standInCalls`).
    void openFor(const QString &chatId, const QString &messageId);
    /// Leaves the comments view or the open topic (recorded in the state's `standInCalls`).
    void close();

private:
    AppState &_state;
};
