/*
 * Formats an epoch time in milliseconds as a short stamp; the overload without a zone passes on
 * the system's.
 */
#include "util/time_stamp.h"

#include <QDateTime>

namespace time_stamp {

QString shortStamp(qint64 epochMs, const QTimeZone &zone) {
    if (epochMs < 1) return {};
    return QDateTime::fromMSecsSinceEpoch(epochMs, zone).toString(QStringLiteral("dd.MM HH:mm"));
}

QString shortStamp(qint64 epochMs) { return shortStamp(epochMs, QTimeZone::systemTimeZone()); }

}  // namespace time_stamp
