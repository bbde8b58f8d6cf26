#pragma once
// The attachments of a desk case: which addresses are videos, and opening a video in an outside
// player. Only web addresses leave the application; anything else stays inside with a warning.

#include <QString>

namespace moderation {

/// Whether `address` names a video by its extension (mp4, webm, mov, mkv, m4v, avi, 3gp; any
/// case), read before the first "?".
bool staffMediaIsVideo(const QString &address);

/// Opens the case's video at `address` in the system's player: a path gets the service's web
/// base (`base`, or the standard one when empty) in front, a full address stays as it is, and
/// only an http or https address is handed over. False, with a warning naming `caseId`, when
/// nothing was opened.
bool openStaffCaseVideo(const QString &caseId, const QString &address, const QString &base = QString());

}  // namespace moderation
