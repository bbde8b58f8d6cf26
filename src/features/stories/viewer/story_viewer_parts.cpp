/*
 * Implements the pieces laid over a story's media: one turns pointer input into taps, holds and
 * flings, the others paint progress, placed texts, a shade and tappable chips. Pointer samples run
 * from press through move to release, which asks the layout rules what the gesture means and
 * reports it through a callback. The progress row is told its state by its caller and keeps one
 * animated bar over the current segment, replacing it when the key changes. The layers that only
 * paint let mouse events through to whatever lies beneath them.
 */
#include "features/stories/viewer/story_viewer_parts.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/text/story_text_placement.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// ---- StoryFlip ------------------------------------------------------------------------------

StoryFlip::StoryFlip(QWidget *parent)
    : QWidget(parent) {
    _clock.start();
    _hold.setSingleShot(true);
    _hold.setInterval(stories_metrics::kViewerHoldMs);
    connect(&_hold, &QTimer::timeout, this, [this] { _holdFired(); });
}

// Starts a gesture from scratch: the flags and samples of the previous one are dropped, and the
// hold timer is restarted. From here the press becomes a hold if the timer fires first, a drag if
// the pointer leaves the slop first, or a tap if neither happens before release.
void StoryFlip::press(QPointF at, qint64 ms) {
    _down = true;
    _holding = false;
    _dragging = false;
    _start = at;
    _samples = {{ms, at}};
    _hold.start();
}

void StoryFlip::move(QPointF at, qint64 ms) {
    if (!_down) return;
    _samples.append({ms, at});
    // Only the last stretch of the drag counts for its velocity.
    while (_samples.size() > 2 && _samples.first().ms < ms - 4 * stories_metrics::kViewerFlingWindowMs)
        _samples.removeFirst();
    // The first decision stands until release: a hold that later moves does not turn into a drag,
    // and a drag keeps the axis it began with.
    if (_dragging || _holding) return;
    const QPointF delta = at - _start;
    if (std::hypot(delta.x(), delta.y()) > stories_metrics::kViewerTapSlop) {
        _dragging = true;
        // Equal distances count as horizontal. A first step of (5, 40) makes the drag vertical, so
        // only a downward fling can come of it.
        _vertical = std::abs(delta.y()) > std::abs(delta.x());
        _hold.stop();
    }
}

// Averages the speed between the oldest sample inside the window ending at `ms` and the newest
// sample. Moving 20 px in 50 ms gives 20 × 1000 / 50 = 400 px/s. If the pointer rested longer than
// the window before release, only the release sample is left, the span is 0 and the result is
// zero, so no fling follows.
QPointF StoryFlip::velocityAt(qint64 ms) const {
    const qint64 from = ms - stories_metrics::kViewerFlingWindowMs;
    const Sample *first = nullptr;
    for (const Sample &s : _samples) {
        if (s.ms >= from) {
            first = &s;
            break;
        }
    }
    if (!first || _samples.isEmpty()) return {};
    const Sample &last = _samples.last();
    const qint64 span = last.ms - first->ms;
    if (span <= 0) return {};
    return (last.at - first->at) * (1000.0 / double(span));
}

void StoryFlip::release(QPointF at, qint64 ms) {
    if (!_down) return;
    // The release point goes through move first, so it counts as the newest velocity sample, and a
    // jump past the slop that no move event reported still becomes a drag instead of a tap.
    move(at, ms);
    _down = false;
    _hold.stop();
    // Ending a hold only reports its end; it is neither a tap nor a fling, so letting go does not
    // also change the slide.
    if (_holding) {
        _holding = false;
        if (onHoldEnd) onHoldEnd();
        return;
    }
    if (!_dragging) {
        if (onTap) onTap(classifyStoryTap(at.x(), width()));
        return;
    }
    const StoryFling fling = classifyStoryFling(velocityAt(ms), _vertical);
    _samples.clear();
    if (fling != StoryFling::None && onFling) onFling(fling);
}

void StoryFlip::_holdFired() {
    if (!_down || _dragging) return;
    _holding = true;
    if (onHoldStart) onHoldStart();
}

void StoryFlip::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton) press(event->position(), _now());
}

void StoryFlip::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    move(event->position(), _now());
}

void StoryFlip::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton) release(event->position(), _now());
}

// ---- StoryFillBar ---------------------------------------------------------------------------

StoryFillBar::StoryFillBar(std::chrono::milliseconds duration, bool paused, QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    // At least 1 ms, so a bar that has run out has a current time above 0, which is how value()
    // tells it from one that never started.
    _animation.setDuration(int(std::max<qint64>(1, duration.count())));
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (!paused) _animation.start();
}

double StoryFillBar::value() const {
    // A bar created paused has not started its animation yet, so it reads as empty here without
    // asking the animation for a value.
    if (_animation.state() == QAbstractAnimation::Stopped && _animation.currentTime() == 0) return 0;
    return _animation.currentValue().toDouble();
}

void StoryFillBar::setPaused(bool paused) {
    switch (_animation.state()) {
    case QAbstractAnimation::Running:
        if (paused) _animation.pause();
        break;
    case QAbstractAnimation::Paused:
        if (!paused) _animation.resume();
        break;
    case QAbstractAnimation::Stopped:
        // Made paused (the slide waited), or run to its end.
        if (!paused && value() < 1) _animation.start();
        break;
    }
}

void StoryFillBar::paintEvent(QPaintEvent *) {
    const double w = width() * std::clamp(value(), 0.0, 1.0);
    if (w <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(story_tokens::segmentFill());
    const double r = height() / 2.0;
    p.drawRoundedRect(QRectF(0, 0, w, height()), r, r);
}

// ---- StorySegments --------------------------------------------------------------------------

StorySegments::StorySegments(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The gaps are taken off the width first and the rest is shared equally. With a width of 100, a
// gap of 4 and 4 segments, each is (100 − 12) / 4 = 22 wide and segment 2 starts at 52. When the
// gaps use up the whole width, the segment width is held at 0.
QRectF StorySegments::segmentRect(int i) const {
    if (_count <= 0) return {};
    const double gap = stories_metrics::kViewerSegmentGap;
    const double w = (width() - gap * (_count - 1)) / _count;
    return {i * (w + gap), 0, std::max(0.0, w), double(height())};
}

void StorySegments::setState(int count, int index, const QString &key, std::chrono::milliseconds duration,
                             bool paused) {
    // Compared before the fields are overwritten, since afterwards a change could no longer be
    // seen.
    const bool moved = count != _count || index != _index;
    _count = count;
    _index = index;
    // A new key restarts progress with a fresh bar. With the same key the running bar is kept and
    // only paused or resumed, so repeated calls do not reset it and `duration` is not read again.
    if (key != _key || !_fill) {
        _key = key;
        delete _fill;
        _fill = new StoryFillBar(duration, paused, this);
        _fill->setGeometry(segmentRect(index).toAlignedRect());
        _fill->show();
    } else {
        _fill->setPaused(paused);
    }
    if (moved) {
        _fill->setGeometry(segmentRect(index).toAlignedRect());
        update();
    }
}

void StorySegments::resizeEvent(QResizeEvent *) {
    if (_fill) _fill->setGeometry(segmentRect(_index).toAlignedRect());
}

void StorySegments::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = height() / 2.0;
    for (int i = 0; i < _count; ++i) {
        // The current segment is painted as an empty track like the later ones; its progress is
        // the child bar drawn on top.
        p.setBrush(i < _index ? story_tokens::segmentFill() : story_tokens::segmentTrack());
        p.drawRoundedRect(segmentRect(i), r, r);
    }
}

// ---- StoryTextLayer -------------------------------------------------------------------------

StoryTextLayer::StoryTextLayer(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

StoryScaleClamp StoryTextLayer::scaleClamp() {
    return {stories_metrics::kViewerTextMinScale, stories_metrics::kViewerTextMaxScale};
}

void StoryTextLayer::setElements(QList<StoryTextElement> elements) {
    if (elements == _elements) return;
    _elements = std::move(elements);
    update();
}

// Uses the same layer size and scale limits as paintEvent, so the box describes the text as it is
// painted. `i` must be a valid index into the elements.
StoryTextBox StoryTextLayer::boxOf(int i) const { return storyTextBox(_elements.at(i), QSizeF(size()), scaleClamp()); }

void StoryTextLayer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const StoryTextElement &element : _elements)
        paintStoryTextElement(p, element, QSizeF(size()), false, scaleClamp());
}

// ---- StoryTopShade --------------------------------------------------------------------------

StoryTopShade::StoryTopShade(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StoryTopShade::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, story_tokens::topShade());
    // Fading to the same colour at alpha 0 changes only the opacity down the layer, not the hue.
    QColor clear = story_tokens::topShade();
    clear.setAlpha(0);
    shade.setColorAt(1, clear);
    p.fillRect(rect(), shade);
}

// ---- StoryAreaChip --------------------------------------------------------------------------

StoryAreaChip::StoryAreaChip(StoryArea area, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _area(std::move(area)),
      _label(storyAreaLabel(_area)),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
}

// The width is the label plus padding, capped at a share of the card; paintEvent elides a label
// that the cap cuts short. Rounding up keeps a label that fits from losing a fraction of a pixel
// and being elided. The font must match the one in paintEvent.
QSizeF StoryAreaChip::chipSize(double cardWidth) const {
    namespace m = stories_metrics;
    const QFontMetricsF fm(textFont(m::kViewerChipPx, 700));
    const double w =
        std::min(fm.horizontalAdvance(_label) + 2 * m::kViewerChipPadX, cardWidth * m::kViewerChipMaxShare);
    return {std::ceil(w), std::ceil(fm.height() + 2 * m::kViewerChipPadY)};
}

void StoryAreaChip::paintEvent(QPaintEvent *) {
    namespace m = stories_metrics;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(story_tokens::chip());
    const double r = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
    const QFont font = textFont(m::kViewerChipPx, 700);
    p.setFont(font);
    p.setPen(story_tokens::chipText());
    const QRectF text = QRectF(rect()).adjusted(m::kViewerChipPadX, 0, -m::kViewerChipPadX, 0);
    p.drawText(text, Qt::AlignCenter, QFontMetricsF(font).elidedText(_label, Qt::ElideRight, text.width()));
}

void StoryAreaChip::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void StoryAreaChip::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // A tap needs both the press and the release of the left button on the chip; sliding off
    // before letting go cancels it.
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    // The callback runs last, after the pressed flag is reset, so no chip state is touched once it
    // returns.
    if (tapped && _onTap) _onTap();
}
