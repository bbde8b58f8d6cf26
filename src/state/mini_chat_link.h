#pragma once
// The main window's side of an open mini chat sub-window: it answers the window's "tolvar_mini"
// calls ("send" through the mini chat's send path, only for the chat the window was started
// with; "close" drops the window's handle) and pushes to its "tolvar_mini_push" the user's right
// to post when it changes and the chat's last messages when its timeline changes, at most once
// per turn of the event loop. Lives in MiniChatController::link while the window is open.

#include "state/timeline_change.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

class AppState;

class MiniChatLink : public QObject {
    Q_OBJECT
public:
    /// How many of the chat's last messages the window is given.
    static constexpr int kShownMessages = 50;

    /// Answers "tolvar_mini" for `chatId` while it lives; `answering()` is false when another
    /// window of the process answers that name already.
    MiniChatLink(AppState &state, QString chatId, QObject *parent = nullptr);
    ~MiniChatLink() override;

    bool answering() const { return _answering; }
    const QString &chatId() const { return _chatId; }

    /// The window's start arguments: {"w": "mini", "chatId", "name", "canPost", "messages",
    /// "accent"}.
    static QJsonObject startArguments(AppState &state, const QString &chatId);
    /// The last `kShownMessages` shown messages of the chat as [{"out", "sender", "text"}].
    static QJsonArray messagesJson(AppState &state, const QString &chatId);
    /// The right to post in the chat as the window shows it.
    static bool canPost(AppState &state, const QString &chatId);

    /// The handler of "tolvar_mini".
    QCoro::Task<QVariant> _answer(QString method, QVariant arguments);
    /// How many pushes of each kind were sent (for tests).
    int permissionPushes() const { return _permissionPushes; }
    int messagePushes() const { return _messagePushes; }

private:
    void _onChanged();
    void _onTimeline(const TimelineChange &change);
    void _pushMessages();
    static QCoro::Task<> _push(QString method, QVariant arguments);

    AppState &_s;
    QString _chatId;
    bool _answering = false;
    bool _lastCanPost = false;
    bool _messagesPending = false;
    int _permissionPushes = 0;
    int _messagePushes = 0;
};
