#include "services/call_diag_log.h"

QCoro::Task<QString> CallDiagLog::probe(QString address, QString reason) {
    standInCalls.append(QStringLiteral("probe:") + address + QLatin1Char('|') + reason);
    co_return scriptedSummary;
}

void CallDiagLog::openFolder() { standInCalls.append(QStringLiteral("openFolder")); }
