#pragma once
// Durations, offsets and curves of the shared motion views (milliseconds, logical pixels).

namespace motion {

inline constexpr int kRevealMs = 280;       // MotionReveal's run
inline constexpr int kRevealStepMs = 40;    // delay per list index
inline constexpr int kRevealMaxIndex = 12;  // so no item waits more than 480 ms
inline constexpr double kRevealDy = 10;
inline constexpr double kRevealDx = 0;
inline constexpr double kRevealOpacityGain = 1.35;  // fully opaque about three quarters in

inline constexpr int kOverlayShowMs = 190;
inline constexpr int kOverlayHideMs = 150;
inline constexpr double kOverlayDialogScale = 0.96;

inline constexpr int kPulseMs = 1100;  // one way of SkeletonPulse
inline constexpr double kPulseLow = 0.55;

// The spring of a morph flight.
inline constexpr double kSpringMass = 1;
inline constexpr double kSpringStiffness = 190;
inline constexpr double kSpringDamping = 24;

}  // namespace motion
