// Stand-ins of what the settings document calls before their own topics land: the call screens'
// palette. Each records its call in `standInCalls` and does the least its callers rely on; each
// goes when its real version merges.

#include "state/app_state.h"

void AppState::_syncCallAccent() {
    const QString brand = appearance.accent ? appearance.accent->name(QColor::HexArgb) : QStringLiteral("#ff7c5cff");
    const QString entry = QStringLiteral("_syncCallAccent:") + brand;
    if (standInCalls.isEmpty() || standInCalls.constLast() != entry) standInCalls.append(entry);
}
