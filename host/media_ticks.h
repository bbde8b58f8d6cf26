#pragma once
// The media session's timeline arithmetic on Windows: times are counts of 100-nanosecond units,
// time stamps counted from 1601-01-01 UTC. Pure and Qt-free, shared by the Windows half and tests.

#include <cstdint>

namespace host::media_ticks {

inline constexpr std::int64_t kTicksPerMs = 10'000;
/// 1970-01-01 UTC in 100-ns units since 1601-01-01 UTC.
inline constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

/// Position from the timeline's start; the division truncates toward zero.
constexpr std::int64_t positionMs(std::int64_t positionTicks, std::int64_t startTicks) {
    return (positionTicks - startTicks) / kTicksPerMs;
}

/// Milliseconds since 1970 of a system time stamp; 0 when the system gives none (0 or below).
constexpr std::int64_t updatedAtMs(std::int64_t lastUpdatedTicks) {
    return lastUpdatedTicks > 0 ? (lastUpdatedTicks - kUnixEpochTicks) / kTicksPerMs : 0;
}

/// Length of the timeline; each end is truncated to milliseconds before the subtraction.
constexpr std::int64_t durationMs(std::int64_t endTicks, std::int64_t startTicks) {
    return endTicks / kTicksPerMs - startTicks / kTicksPerMs;
}

}  // namespace host::media_ticks
