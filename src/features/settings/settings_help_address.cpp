// The build setting of the call probe's address, kept in its own file so that changing it
// recompiles this file alone.

#include "features/settings/settings_internal.h"

#ifndef HADREL_CALL_MEDIA_WS
#define HADREL_CALL_MEDIA_WS ""
#endif

namespace settings {

QString callMediaAddress() { return QStringLiteral(HADREL_CALL_MEDIA_WS); }

}  // namespace settings
