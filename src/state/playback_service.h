#pragma once
// The window's player of voice notes, round videos and music.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class PlaybackService : public QObject {
    Q_OBJECT
public:
    explicit PlaybackService(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};
