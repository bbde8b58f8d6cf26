#pragma once
// The story viewer's pure rules: where the card sits in the window, what a tap or a fling on the
// card does, and how an interactive area's chip is labelled and placed.

#include "models/story.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct StoryCardGeometry {
    QRectF card;  // in window coordinates
    double radius = 0;
    bool compact = false;
};

/// The card in a window of `window` size with `bottomInset` taken by an on-screen keyboard.
/// Below 700 wide the card fills the window's width (no corners); otherwise it is 430 × 760.
/// Either way it keeps 9:16 and is no taller than the room above the inset, centred in it.
StoryCardGeometry storyCardGeometry(QSizeF window, double bottomInset = 0);

enum class StoryTap { Back, Forward };
/// A tap released at `x` on a layer `width` wide: back left of 0.35 × width, else forward.
StoryTap classifyStoryTap(double x, double width);

enum class StoryFling { None, Close, Back, Forward };
/// What a drag that ends with `velocity` (logical px/s) along its `vertical` or horizontal axis
/// does: faster than 700 down closes; faster than 180 to the right goes back, to the left
/// forward. Every threshold is exclusive; upwards never closes.
StoryFling classifyStoryFling(QPointF velocity, bool vertical);

/// An area's chip text: its label; else a link's host (the address itself when it does not
/// parse); else "@". Links are prefixed "🔗 ".
QString storyAreaLabel(const StoryArea &area);
/// The chip's top-left corner for a chip of `chip` size on a card of `card` size: x = 0 puts it
/// on the left edge, 0.5 centres it, 1 puts it on the right edge; y likewise.
QPointF storyAreaPlacement(const StoryArea &area, QSizeF card, QSizeF chip);
