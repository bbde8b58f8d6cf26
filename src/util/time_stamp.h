#pragma once
// The short local time stamp of lists and cards ("dd.MM HH:mm"), shared by the moderation screens
// and the chat administration pages.

#include <QString>
#include <QTimeZone>

namespace time_stamp {

/// `epochMs` in `zone` as day and month joined by a point, a blank, then hour and minute joined by
/// a colon, two digits each ("07.03 09:05"); "" below 1, which stands for "no time".
QString shortStamp(qint64 epochMs, const QTimeZone &zone);
/// The same in the system's local time zone.
QString shortStamp(qint64 epochMs);

}  // namespace time_stamp
