#pragma once
// The window's call engine: call state, ringing, the media room of a call.
// Owned by the window's AppState, UI thread only.

#include <QObject>
#include <QCoro/QCoroTask>
#include <QStringList>

class CallEngine : public QObject {
    Q_OBJECT
public:
    explicit CallEngine(QObject *parent = nullptr);

    /// Ends any call and stops the engine for good; used when the window closes.
    void terminate();
    bool isTerminated() const { return _terminated; }

    // Stand-ins until the calls land (app_state_shell_standins.cpp).
    QStringList standInCalls;  // one entry per stand-in call
    QCoro::Task<> resync();
    /// Shows a ringing call again through the call platform.
    void reshowIncoming();
    bool hasCurrentCall() const { return false; }

Q_SIGNALS:
    void changed();

private:
    bool _terminated = false;
};
