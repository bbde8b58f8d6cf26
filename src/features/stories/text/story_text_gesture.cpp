/*
 * Turns cumulative gesture readings into a new element value. Scale and rotation apply to the base
 * taken at the start, while movement is added to the element passed in, so the caller must store
 * each result before the next update or that movement is lost.
 */
#include "features/stories/text/story_text_gesture.h"

#include "features/stories/stories_metrics.h"

#include <algorithm>

void StoryTextGesture::start(int index, const StoryTextElement &element) {
    _active = index;
    _baseScale = element.scale;
    _baseRotation = element.rotation;
    _lastFocal.reset();
}

std::optional<StoryTextElement> StoryTextGesture::update(int index, const QList<StoryTextElement> &elements,
                                                         QSizeF canvas, QPointF focal, double scale, double rotation) {
    namespace m = stories_metrics;
    if (_active != index || index < 0 || index >= elements.size()) return std::nullopt;
    const StoryTextElement &current = elements.at(index);
    double dx = 0;
    double dy = 0;
    // Pixels become a fraction of the canvas: 36 px across a 360-wide canvas is 0.1. A canvas
    // without area gives no movement, which avoids dividing by zero.
    if (_lastFocal && canvas.width() > 0 && canvas.height() > 0) {
        dx = (focal.x() - _lastFocal->x()) / canvas.width();
        dy = (focal.y() - _lastFocal->y()) / canvas.height();
    }
    _lastFocal = focal;
    StoryTextElement moved = current;
    moved.x = std::clamp(current.x + dx, m::kTextMinPos, m::kTextMaxPos);
    moved.y = std::clamp(current.y + dy, m::kTextMinPos, m::kTextMaxPos);
    moved.scale = std::clamp(_baseScale * scale, m::kTextMinScale, m::kTextMaxScale);
    moved.rotation = _baseRotation + rotation;
    return moved;
}

void StoryTextGesture::end() {
    _active.reset();
    _lastFocal.reset();
}
