#pragma once
// The read marks a window tells the server: each chat's mark goes out at most once per interval
// and carries the newest position read, so a burst of live messages into the open chat costs one
// request per interval instead of one per message. Owned by the window's AppState.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace platform {
class PreferencesStore;
}

class ReadMarks : public QObject {
public:
    /// One chat's mark: `count` messages loaded, read up to `upToSeq` (0: everything).
    struct Mark {
        QString chatId;
        int count = 0;
        qint64 upToSeq = 0;
        bool operator==(const Mark &) const = default;
    };
    using Send = std::function<void(const Mark &)>;

    ReadMarks(std::chrono::milliseconds interval, Send send, QObject *parent = nullptr);

    /// The user has read `mark.chatId`. The first mark of a chat that sent none within the
    /// interval goes at once; later ones wait for the interval to end and merge into one.
    void read(const Mark &mark);
    /// Sends the chat's waiting mark now (the chat is being left).
    void flush(const QString &chatId);
    /// Sends every waiting mark now.
    void flushAll();
    /// Forgets every waiting mark and when each chat last sent one (the account is gone).
    void clear();
    /// The marks still waiting, in no particular order.
    QList<Mark> pending() const;

    /// Keeps the waiting marks of `userId` in `prefs` over a restart (nothing when none wait).
    void keep(platform::PreferencesStore &prefs, const QString &userId) const;
    /// Takes the kept marks out of `prefs`: those of `userId`; another user's are dropped.
    static QList<Mark> takeKept(platform::PreferencesStore &prefs, const QString &userId);

private:
    struct Entry {
        qint64 sentAtMs = -1;  // by `_clock`; -1: none sent yet
        bool waiting = false;
        Mark mark;
    };
    void _send(Entry &entry);
    void _sendDue();
    void _arm();
    qint64 _nowMs() const { return _clock.elapsed(); }

    qint64 _intervalMs;
    Send _sendMark;
    QHash<QString, Entry> _chats;
    QElapsedTimer _clock;
    QTimer _timer;
};
