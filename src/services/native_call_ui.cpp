#include "services/native_call_ui.h"

QCoro::Task<> NativeCallUi::handlePush(CallPushData data) {
    QStringList entries;
    for (auto it = data.cbegin(); it != data.cend(); ++it) entries << it.key() + QLatin1Char('=') + it.value();
    standInCalls.append(QStringLiteral("handlePush:") + entries.join(QLatin1Char('|')));
    co_return;
}
