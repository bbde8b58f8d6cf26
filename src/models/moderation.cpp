/*
 * Derives a person's label and a case's claim state from the stored fields.
 */
#include "models/moderation.h"

QString DeskParty::label() const {
    QString handle = username.trimmed();
    if (handle.startsWith(u'@')) handle.remove(0, 1);
    // A username of just "@" is empty by now and falls through to the name.
    if (!handle.isEmpty()) return u'@' + handle;
    return name.trimmed();
}

bool DeskCase::claimedNow(qint64 nowMs) const {
    return !claimedBy.isEmpty() && nowMs < claimedUntil && status != u"closed";
}
