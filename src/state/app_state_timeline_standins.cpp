// Stand-ins for the operations the timeline core calls before their own topics land: sounds,
// desktop notifications, the trades revision, topic counters and the
// composer's focus. Each records "name:arg|arg" in `standInCalls`; those whose result matters do
// the least their callers rely on.

#include "state/app_state.h"

#include "models/message.h"
#include "state/value_notifier.h"

#include <QStringBuilder>

namespace {

QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

}  // namespace

void AppState::bumpTrades() { standInCalls.append(QStringLiteral("bumpTrades")); }

void AppState::notifyShow(const QString &title, const QString &body, const QString &chatId) {
    standInCalls.append(QStringLiteral("NotifyService.show:") + joined({title, body, chatId}));
}

void AppState::notifyCancel(const QString &chatId) {
    standInCalls.append(QStringLiteral("NotifyService.cancel:") + chatId);
}
