#pragma once
// The pure rules of the voice and round video tiles, on QtCore alone (the fuzz build runs them):
// a stated length in seconds, the number and heights of a waveform's bars, the clock and the time
// left, and the scrub angle around a round note's frame.

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tilerules {

using Micros = std::chrono::microseconds;

/// "m:ss" in seconds; anything but exactly two parts is 0, an unreadable part counts as 0.
int secs(const QString &dur);
/// What fits beside the button (and the transcribe button), fewer for larger text; 8 … 40.
int barCount(double windowWidth, bool transcribable, double textScale, int seconds);
/// n bar heights in 0.16 … 1; samples that are not finite count as 0, all are clamped to 0 … 1;
/// no samples: the built-in pattern.
QList<double> bars(const std::optional<QList<double>> &wave, int n);
/// Whole minutes, ":" and two-digit seconds.
QString clock(Micros position);
/// The time left while `mine` with a duration, clamped to 0 … 99:59; else `dur`.
QString fmtLeft(bool mine, Micros position, Micros duration, const QString &dur);
/// The fraction a point (x, y) of a frame of `size` points to: 0 at the top, clockwise.
double scrubFraction(double x, double y, double size);

}  // namespace tilerules
