#pragma once
// How long an interface sound's throw-away player stays alive once its length is known.

#include <chrono>

/// The length plus 300 ms; 900 ms when the length is zero or unknown.
inline std::chrono::microseconds sfxPlaybackHold(std::chrono::microseconds duration) {
    using namespace std::chrono_literals;
    if (duration <= 0us) return 900ms;
    return duration + 300ms;
}
