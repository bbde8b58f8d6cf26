#pragma once
// The system's incoming-call interface. Stand-in until the call platform hooks land: each
// operation records "name:arg|arg" in `standInCalls`.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

/// A call push's data: "kind" is "call"; the other keys are the call's (id, event, chat,
/// caller, mode, group).
using CallPushData = QMap<QString, QString>;

class NativeCallUi {
public:
    /// Shows or ends the system's call screen for a call push that arrived with no window.
    static QCoro::Task<> handlePush(CallPushData data);

    /// Whether the system's call screen shows `callId` (never on the desktop).
    static bool isShowing(const QString &callId) { return _showing.contains(callId); }

    static inline QStringList standInCalls;

private:
    static inline QSet<QString> _showing;
};
