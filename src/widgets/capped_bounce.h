#pragma once
// The bouncing scroll rule whose pull past the top is capped: a drag further past the start is
// damped linearly with how far the content is already pulled, so the overscroll at the top
// stops at 160 px. Pure functions; the views that bounce apply them to their own drags.

namespace bounce {

/// The share of a drag past the top that moves the content in the plain bounce.
inline constexpr double kOverscrollFriction = 0.5;
/// Where the pull past the top stops.
inline constexpr double kPullCapPx = 160;

/// The extra damping of a further pull when the content is already `pulledPx` past its start:
/// clamp(1 - pulledPx / 160, 0, 1); 1 while not pulled.
double cappedPullFactor(double pulledPx);

/// How far the content moves for a drag of `dragPx` (positive pulls down, past the top) when it
/// is already `pulledPx` (>= 0) past its start. Inside the content and on the way back towards
/// it the drag moves the content one to one; pulling further is damped by the plain friction and
/// the cap.
double cappedBounceUserOffset(double pulledPx, double dragPx);

}  // namespace bounce
