#pragma once
// What a staff member's rights open on the desk: its modes and the gates of the chat measures,
// the dossier and the verification badge. A staff administrator passes every gate.

#include "models/moderation_vocabulary.h"

#include <QStringList>

namespace moderation {

/// The desk's modes in the order the mode bar shows them: "queue" always, "appeals" with the
/// restrict or ban bit, "journal" with the journal bit. A single mode means no mode bar.
inline QStringList staffModes(bool isAdmin, qint64 mask) {
    QStringList modes{QStringLiteral("queue")};
    if (isAdmin || (mask & (kStaffCapRestrict | kStaffCapBan)) != 0) modes << QStringLiteral("appeals");
    if (isAdmin || (mask & kStaffCapJournal) != 0) modes << QStringLiteral("journal");
    return modes;
}

/// Unlisting, closing and deleting a chat.
inline bool staffMayUseChatMeasures(bool isAdmin, qint64 mask) { return isAdmin || (mask & kStaffCapChats) != 0; }
inline bool staffMayReadDossier(bool isAdmin, qint64 mask) { return isAdmin || (mask & kStaffCapDossier) != 0; }
inline bool staffMaySetBadge(bool isAdmin, qint64 mask) { return isAdmin || (mask & kStaffCapBadge) != 0; }

}  // namespace moderation
