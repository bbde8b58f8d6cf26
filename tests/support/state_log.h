#pragma once
// The lines of the window state's log category ("hadrel.state") while a StateLog lives, oldest
// first: for tests that check what a failure logged (or that nothing was).

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace testing_support {

class StateLog {
public:
    StateLog() {
        lines().clear();
        _previous = qInstallMessageHandler(&StateLog::handle);
    }
    ~StateLog() { qInstallMessageHandler(_previous); }
    StateLog(const StateLog &) = delete;
    StateLog &operator=(const StateLog &) = delete;
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    /// Whether a captured line begins with `prefix`.
    static bool has(const QString &prefix) {
        return std::any_of(lines().begin(), lines().end(),
                           [&prefix](const QString &l) { return l.startsWith(prefix); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message) {
        if (QLatin1String(context.category) == QLatin1String("hadrel.state")) lines().append(message);
    }
    QtMessageHandler _previous = nullptr;
};

}  // namespace testing_support
