#pragma once
// The move, scale and turn of one placed text element under a gesture, as pure steps: the text
// overlay feeds it from a mouse drag, two touch points, a trackpad pinch or the wheel.

#include "models/story.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

class StoryTextGesture {
public:
    /// A gesture begins on element `index`; its scale and rotation are the base of the updates.
    void start(int index, const StoryTextElement &element);
    /// One update: `focal` is the gesture's focal point (screen coordinates), `scale` and
    /// `rotation` (radians) are cumulative since the start. Gives the moved element, or nothing
    /// when the update is not for the active element or the index is no longer in `elements`.
    /// Movement follows the focal point from the previous update (the first never moves) and is
    /// kept within 0.05 … 0.95; the scale within 0.4 … 3.
    std::optional<StoryTextElement> update(int index, const QList<StoryTextElement> &elements, QSizeF canvas,
                                           QPointF focal, double scale, double rotation);
    void end();

    std::optional<int> active() const { return _active; }

private:
    std::optional<int> _active;
    double _baseScale = 1;
    double _baseRotation = 0;
    std::optional<QPointF> _lastFocal;
};
