#pragma once
// The window's player of voice notes, round videos and music.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

struct Message;

class PlaybackService : public QObject {
    Q_OBJECT
public:
    explicit PlaybackService(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Until the player lands: `isCurrent` answers for the message whose id is
    // `standInCurrentId`, and `stop` records "stop" in `standInCalls` and forgets it.
    /// Whether `m` is the clip now playing; false when idle.
    bool isCurrent(const Message &m) const;
    /// Stops playback; nothing when idle.
    void stop();
    QString standInCurrentId;
    QStringList standInCalls;

private:
    bool _disposed = false;
};
