#pragma once
// The call switches of the local preferences: their keys and the values a fresh install has.
// The calls section shows them; the call set-up reads them when a call opens the microphone.

namespace callprefs {
inline constexpr auto kNoise = "call_noise";  // noise suppression of the microphone
inline constexpr auto kEcho = "call_echo";    // echo cancellation of the microphone
inline constexpr auto kAgc = "call_agc";      // automatic gain of the microphone
inline constexpr auto kPtt = "call_ptt";      // push-to-talk in the call window
inline constexpr bool kNoiseDefault = true;
inline constexpr bool kEchoDefault = true;
inline constexpr bool kAgcDefault = true;
inline constexpr bool kPttDefault = false;
}  // namespace callprefs
