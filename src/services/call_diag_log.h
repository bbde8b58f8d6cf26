#pragma once
// The call diagnostics log: a network probe of the media server and the log file's folder.
// Stand-in until the calls land: each operation records "name:arg|arg" in `standInCalls`; the
// probe answers `scriptedSummary` ("" by default, which the caller shows as a failed check).

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class CallDiagLog {
public:
    /// Probes `address` and answers a one-line summary, or "" when the probe could not run.
    static QCoro::Task<QString> probe(QString address, QString reason);
    /// Opens the system file explorer with the call log file selected.
    static void openFolder();

    static inline QStringList standInCalls;
    static inline QString scriptedSummary;
};
