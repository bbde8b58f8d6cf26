/*
 * Each answer here is computed from the arguments and the shared metrics alone, so calls can come
 * in any order. The gesture layer passes in release positions and velocities, while a chip takes
 * its text from here. No widget is read or changed.
 */
#include "features/stories/viewer/story_viewer_layout.h"

#include "features/stories/stories_metrics.h"

#include <QUrl>

#include <algorithm>

StoryCardGeometry storyCardGeometry(QSizeF window, double bottomInset) {
    namespace m = stories_metrics;
    const double W = window.width();
    const double H = window.height();
    // The outer max keeps the clamp's upper bound from falling below its lower one. An inset
    // taller than the window leaves a room of 1, so the card never gets a zero height.
    const double room = std::clamp(H - bottomInset, 1.0, std::max(1.0, H));
    StoryCardGeometry g;
    g.compact = W < m::kViewerCompactBelow;
    double w = g.compact ? W : m::kViewerCardWidth;
    // A short window would cut the header and the footer off: the card never grows past the
    // room above the inset.
    double h = g.compact ? room : std::min(m::kViewerCardHeight, room);
    // Whichever side is too long for the aspect gives way. A 1000 × 800 window starts from 430 ×
    // 760; 430 wide would need about 764 of height, so the width drops to 427.5 and the card lands
    // at (286.25, 20). A compact 400 × 800 window keeps its width and the height shrinks to about
    // 711.
    if (h < w / m::kViewerCardAspect) w = m::kViewerCardAspect * h;
    else h = w / m::kViewerCardAspect;
    g.radius = g.compact ? 0 : m::kViewerCardRadius;
    g.card = QRectF((W - w) / 2, (room - h) / 2, w, h);
    return g;
}

StoryTap classifyStoryTap(double x, double width) {
    return x < stories_metrics::kViewerBackShare * width ? StoryTap::Back : StoryTap::Forward;
}

StoryFling classifyStoryFling(QPointF velocity, bool vertical) {
    namespace m = stories_metrics;
    if (vertical) return velocity.y() > m::kViewerCloseFling ? StoryFling::Close : StoryFling::None;
    if (velocity.x() > m::kViewerStepFling) return StoryFling::Back;
    if (velocity.x() < -m::kViewerStepFling) return StoryFling::Forward;
    return StoryFling::None;
}

QString storyAreaLabel(const StoryArea &area) {
    const bool link = area.kind == QLatin1String("link");
    QString label = area.label;
    if (label.isEmpty()) {
        if (link) {
            const QUrl url(area.url, QUrl::StrictMode);
            label = url.isValid() ? url.host() : area.url;
        } else {
            label = QStringLiteral("@");
        }
    }
    return link ? QStringLiteral("\U0001F517 ") + label : label;
}

QPointF storyAreaPlacement(const StoryArea &area, QSizeF card, QSizeF chip) {
    return {area.x * (card.width() - chip.width()), area.y * (card.height() - chip.height())};
}
