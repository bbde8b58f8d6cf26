#pragma once
// The activity card's clock arithmetic, apart from the view. Start and end times come from
// another user's client: every difference saturates, and a reversed or unrepresentable span
// counts as no length, so extreme values give an empty bar instead of a nonsense one.

#include <QString>

struct Activity;

namespace activitycard {

/// A music or video position without a known length is held within 0 … 2^31 ms.
inline constexpr qint64 kOpenPositionLimitMs = qint64(1) << 31;

/// end − start when the end is later and the difference fits, else 0.
qint64 lengthMs(qint64 startedAt, qint64 endsAt);
/// now − start, within 0 … the length (0 … 2^31 without a length).
qint64 positionMs(qint64 startedAt, qint64 endsAt, qint64 nowMs);
/// position / length within 0 … 1; 0 without a length.
double fraction(qint64 startedAt, qint64 endsAt, qint64 nowMs);
/// Whole minutes since a start of at least 1; 0 without a start or before it.
qint64 minutesSince(qint64 startedAt, qint64 nowMs);
/// The value the card redraws on: for music and video the elapsed whole seconds when the
/// length is known, else -1; for other kinds the minutes since the start, or -1 without one.
qint64 tickValue(const Activity &activity, qint64 nowMs);
/// Whether the card's clock can ever show something new (else it need not tick at all).
bool hasClock(const Activity &activity);
/// "3:07": whole minutes, ":" and two-digit seconds; a negative count shows as 0:00.
QString fmt(qint64 seconds);

}  // namespace activitycard
