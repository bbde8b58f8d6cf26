// Stand-ins for the operations the timeline core calls before their own topics land: sounds,
// the trades revision, topic counters and the composer's focus. Each records "name:arg|arg" in
// `standInCalls`; those whose result matters do the least their callers rely on.

#include "state/app_state.h"

#include "models/message.h"
#include "state/value_notifier.h"

#include <QStringBuilder>

void AppState::bumpTrades() { standInCalls.append(QStringLiteral("bumpTrades")); }
