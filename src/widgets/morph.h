#pragma once
// The morph flight: a picture of something flying from one place on screen to another on a
// spring, drawn in a layer over the whole window (playMorphFlight), and globalRectOf, which finds
// where a view is on screen.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QPainter;
class QWidget;

/// Draws the flying picture at progress 0..1 into `rect` (window coordinates).
using MorphPainter = std::function<void(QPainter &painter, double progress, const QRectF &rect)>;

/// Flies from `from` to `to` (global coordinates) over the window of `context`, completing when
/// the spring (mass 1, stiffness 190, damping 24) has settled. Completes at once, drawing
/// nothing, when `reduceMotion` is set, the rectangles are equal or there is no window. The
/// layer takes no input and goes with the flight, also when the window closes first.
QCoro::Task<> playMorphFlight(MorphPainter painter, QPointer<QWidget> context, QRectF from, QRectF to,
                              bool reduceMotion = false);

/// Where `view` is on screen (top-left in global coordinates, and its size); nothing when there
/// is no view or it is not shown (never laid out).
std::optional<QRect> globalRectOf(const QWidget *view);

namespace morph {
/// The spring's position at `seconds` after the start, from 0 towards 1 (it overshoots).
double springAt(double seconds);
/// How long the spring takes to settle, in milliseconds.
int settleMs();
}  // namespace morph
