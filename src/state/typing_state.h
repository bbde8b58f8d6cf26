#pragma once
// Who is typing where: the narrow notifier the chat views listen to.
// Keys are (chat id, empty). Each entry expires 3 s after its last report.
// Owned by the window's AppState, UI thread only.

#include "state/keyed_notifier.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class QTimer;

class TypingState : public KeyedNotifier {
    Q_OBJECT
public:
    /// The change flags of `changed(key, flags)`.
    enum Change : quint32 {
        Started = 1u << 0,
        Stopped = 1u << 1,
    };

    /// How long an entry lives after its last report.
    static constexpr std::chrono::milliseconds ttl{3000};

    explicit TypingState(QObject *parent = nullptr);
    ~TypingState() override;

    /// `name` does `action` in `chatId` ("" or any unknown action is typing); a newer action
    /// replaces the older and restarts the entry's 3 s. Nothing once disposed.
    void record(const QString &chatId, const QString &name, const QString &action);
    /// Removes the entry and notifies, also when it was already gone. Nothing once disposed.
    void _expire(const QString &chatId, const QString &name);
    /// The typing line of `chatId`: the names in the order they started, a space and the verb;
    /// none when nobody types there.
    std::optional<QString> label(const QString &chatId) const;
    /// Cancels every timer and empties the state; notifies the chats it emptied.
    void clear();
    /// Marks the state disposed and cancels every timer without notifying.
    void dispose();

    /// The running expiry timer of an entry, or null.
    QTimer *timerFor(const QString &chatId, const QString &name) const;
    /// The verb of an action for one or several people.
    static QString _verb(const QString &action, bool plural);

private:
    using Entries = QList<std::pair<QString, QString>>;        // (name, action) in insertion order
    QHash<QString, Entries> _typing;                           // chat id -> entries
    QHash<QString, QHash<QString, QPointer<QTimer>>> _timers;  // chat id -> name -> timer (child)
};
