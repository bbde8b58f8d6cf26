#pragma once
// The window's call engine: call state, ringing, the media room of a call.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class CallEngine : public QObject {
    Q_OBJECT
public:
    explicit CallEngine(QObject *parent = nullptr);

    /// Ends any call and stops the engine for good; used when the window closes.
    void terminate();
    bool isTerminated() const { return _terminated; }

Q_SIGNALS:
    void changed();

private:
    bool _terminated = false;
};
