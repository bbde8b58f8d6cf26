// The build setting of the call probe's address, kept in its own file so that changing it
// recompiles this file alone. Development builds take HADREL_DEV_CALL_MEDIA over it, so that a
// local run probes the local media server.

#include "features/settings/settings_internal.h"

#include <QtGlobal>

#ifndef HADREL_CALL_MEDIA_WS
#define HADREL_CALL_MEDIA_WS ""
#endif

namespace settings {

QString callMediaAddress() {
#ifndef NDEBUG
    const QString development = qEnvironmentVariable("HADREL_DEV_CALL_MEDIA");
    if (!development.isEmpty()) return development;
#endif
    return QStringLiteral(HADREL_CALL_MEDIA_WS);
}

}  // namespace settings
