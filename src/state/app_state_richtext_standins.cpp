// Stand-ins of the operations that taps in message texts call; each goes when its real
// operation (join preview, profile by handle) lands.

#include "state/app_state.h"

void AppState::openJoinPreview(const QString &slug) { standInCalls.append(QStringLiteral("openJoinPreview:") + slug); }

void AppState::openProfileByHandle(const QString &handle) {
    standInCalls.append(QStringLiteral("openProfileByHandle:") + handle);
}
