/*
 * Turns a start, an end and a current time into the numbers an activity's clock shows: span,
 * position, bar fraction, minutes and a redraw value. Position and fraction build on lengthMs,
 * where 0 stands for no usable span, and on differences that saturate. Each function depends on
 * its arguments alone, so there is no state and no order of calls.
 */
#include "features/chat/activity_card/activity_card_rules.h"

#include "models/activity.h"

#include <algorithm>
#include <limits>

namespace activitycard {

namespace {

// a − b, held at the ends of the 64-bit range instead of overflowing.
qint64 saturatingDiff(qint64 a, qint64 b) {
    qint64 out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    // Subtraction overflows only with operands of opposite sign, so the sign of b tells the side:
    // a negative b pushes the result past the maximum.
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

}  // namespace

qint64 lengthMs(qint64 startedAt, qint64 endsAt) {
    if (endsAt <= startedAt) return 0;
    qint64 out = 0;
    return __builtin_sub_overflow(endsAt, startedAt, &out) ? 0 : out;
}

qint64 positionMs(qint64 startedAt, qint64 endsAt, qint64 nowMs) {
    const qint64 length = lengthMs(startedAt, endsAt);
    return std::clamp(saturatingDiff(nowMs, startedAt), qint64(0), length > 0 ? length : kOpenPositionLimitMs);
}

double fraction(qint64 startedAt, qint64 endsAt, qint64 nowMs) {
    const qint64 length = lengthMs(startedAt, endsAt);
    if (length == 0) return 0;
    return std::clamp(double(positionMs(startedAt, endsAt, nowMs)) / double(length), 0.0, 1.0);
}

qint64 minutesSince(qint64 startedAt, qint64 nowMs) {
    if (startedAt < 1) return 0;
    return std::max<qint64>(0, saturatingDiff(nowMs, startedAt) / 60'000);
}

qint64 tickValue(const Activity &activity, qint64 nowMs) {
    if (activity.isMedia()) {
        if (lengthMs(activity.startedAt, activity.endsAt) == 0) return -1;
        return positionMs(activity.startedAt, activity.endsAt, nowMs) / 1000;
    }
    if (activity.startedAt < 1) return -1;
    return minutesSince(activity.startedAt, nowMs);
}

bool hasClock(const Activity &activity) {
    // Has to match the cases where tickValue returns -1.
    return activity.isMedia() ? lengthMs(activity.startedAt, activity.endsAt) > 0 : activity.startedAt >= 1;
}

QString fmt(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace activitycard
