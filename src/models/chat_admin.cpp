/*
 * Decides which permission bits apply to the user and whether an invitation link still works at a
 * given Unix time in ms; the overloads without an argument use the system clock.
 */
#include "models/chat_admin.h"

#include <QDateTime>

qint64 ChatAdminState::effectivePerms(qint64 nowMs) const {
    // This comes before the server's bits, so they no longer count once the restriction ends. An
    // end of 1000 is already over at nowMs 1000.
    if (myRestrictedUntil > 0 && nowMs >= myRestrictedUntil) return defaultPerms;
    if (myEffectivePerms) return *myEffectivePerms;
    return myRestrictedUntil != 0 ? 0 : defaultPerms;
}

qint64 ChatAdminState::effectivePerms() const { return effectivePerms(QDateTime::currentMSecsSinceEpoch()); }

bool InviteLink::usable(qint64 nowMs) const {
    if (revoked) return false;
    if (expiresAt != 0 && nowMs >= expiresAt) return false;
    return usageLimit == 0 || uses < usageLimit;
}

bool InviteLink::usable() const { return usable(QDateTime::currentMSecsSinceEpoch()); }
