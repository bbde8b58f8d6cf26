#pragma once
// Comment discussions of channel posts of one window: the discussion of each post fetched, the
// live comment counts and recent commenters, which discussion is open and which channel to go
// back to, and linking a channel's discussion group. Owned by the window's AppState (made on
// first use), UI thread only; every change is published through AppState::notify.

#include <QObject>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "models/lookup.h"

#include <optional>

class AppState;
struct Chat;
struct Message;

class DiscussionState : public QObject {
    Q_OBJECT
public:
    explicit DiscussionState(AppState &state, QObject *parent = nullptr);

    // Keyed by `_key`: the channel's id, "|" and the post's id.
    QHash<QString, DiscussionInfo> infos;
    QHash<QString, qint64> counts;
    QHash<QString, QStringList> avatars;
    std::optional<DiscussionInfo> active;  // the discussion whose comments are open
    std::optional<QString> originChatId;   // the channel it was opened from

    static QString _key(const QString &chatId, const QString &postId) { return chatId + QLatin1Char('|') + postId; }

    /// Empties the caches and forgets the open discussion; no notification.
    void clear();
    /// Another chat became the open one: the open discussion ends unless the chat is its group.
    void onChatChanged(const QString &chatId);
    /// The discussion group of the open comment thread; empty when none is open.
    QString openGroupChatId() const { return active ? active->groupId : QString(); }

    // Live events.
    void applyCountEnvelope(const QString &chatId, const QString &postId, qint64 commentCount);
    void onLiveComment(const QString &chatId, const Message &comment);

    /// Closes the comments view and stays in the group (or leaves the open topic).
    void drop();
    /// Closes the comments view (or the open topic) and goes back to the channel.
    void close();

    /// The groups the user owns that can become a channel's discussion group, in list order.
    QList<Chat> linkableGroups() const;
    /// Links `groupId` to the channel, or unlinks with an empty id; reports in a toast.
    QCoro::Task<> setGroup(QString chatId, QString groupId);
    /// Whether the post shows a comments bar.
    bool commentsAvailable(const Chat &chat, const Message &message) const;
    /// The same for post `messageId` of the chat `chatId` (not a system message).
    bool commentsAvailable(const QString &chatId, const QString &messageId) const;
    qint64 countFor(const QString &chatId, const QString &messageId) const;
    QStringList recentAvatarsFor(const QString &chatId, const QString &messageId) const;
    /// Opens the comments of the post in its discussion group. Only the latest of overlapping
    /// opens acts after its waits.
    QCoro::Task<> openFor(QString chatId, QString messageId);
    /// Puts the post's copy into the group's timeline at its place, unless it is there.
    void _placeRoot(const DiscussionInfo &info);

private:
    void _forgetOpen();

    AppState &_state;
    quint64 _openToken = 0;  // rises at every openFor
};
