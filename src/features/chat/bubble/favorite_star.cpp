// The favourite star: its animation, what it shows at a value, and its small widget.

#include "features/chat/bubble/favorite_star.h"

#include "features/chat/bubble/tiles_metrics.h"
#include "features/chat/bubble/tiles_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A five-pointed star in a square of `size` centred on the origin, its joins drawn round.
QPainterPath starPath(double size) {
    // Ten corners, 36° apart, start at the top and alternate between the outer radius (even k, the
    // tips) and the inner one. A size of 20 gives radii of 9.6 and 4.32.
    QPainterPath path;
    const double outer = size * 0.48, inner = outer * 0.45;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? outer : inner;
        const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
        // The top tip reaches farther from the centre than the lower two do, so the star is moved
        // down by 3% of its size to look centred.
        const QPointF pt(r * std::cos(a), r * std::sin(a) + size * 0.03);
        if (k == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

FavoriteStar::FavoriteStar(bool active, double size, QObject *parent)
    : QObject(parent),
      _active(active),
      _size(size) {
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    _c.setDuration(tiles::kStarMs);
    // The curve is applied when the star is drawn, so the value runs linearly.
    _c.setEasingCurve(QEasingCurve::Linear);
    // Set before valueChanged is connected, so construction emits no frame().
    _c.setCurrentTime(active ? tiles::kStarMs : 0);
    connect(&_c, &QVariantAnimation::valueChanged, this, &FavoriteStar::frame);
}

void FavoriteStar::setActive(bool active, bool reducedMotion) {
    if (active == _active) return;
    _active = active;
    // Read before the animation is touched: a stopped animation started backward begins at its
    // full duration, so the old position must be put back after start(). A star switched off at
    // 150 ms then runs from 150 down to 0.
    const int from = _c.currentTime();
    _c.stop();
    _c.setDirection(active ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (reducedMotion) {
        _c.setCurrentTime(active ? tiles::kStarMs : 0);
        // valueChanged comes only when the value differs, so the repaint is requested explicitly.
        Q_EMIT frame();
        return;
    }
    _c.start();
    // Forward starts over from 0; backward from where it stood.
    _c.setCurrentTime(active ? 0 : from);
}

void FavoriteStar::seek(int ms) {
    _c.setCurrentTime(std::clamp(ms, 0, tiles::kStarMs));
    // Reaching either end also stops the animation; a time in between leaves its running state
    // alone.
    if (ms >= tiles::kStarMs || ms <= 0) _c.stop();
}

// Runs from 0 to 1 but overshoots on the way: x = 0.5 gives about 1.09. Callers have to clamp
// where more than 1 is not allowed.
double FavoriteStar::easeOutBack(double x) {
    constexpr double c1 = 1.70158, c3 = c1 + 1;
    const double t = x - 1;
    return 1 + c3 * t * t * t + c1 * t * t;
}

// Depends on its arguments alone. At v = 0.5, forward, size 20: the eased value 1.09 makes the
// outline 0 and the fill 1, the scale 1.41 is cut to 1.4, and the ring has radius 9.5, width 1 and
// opacity 0.45.
StarLook FavoriteStar::look(double v, bool forward, double size) {
    StarLook l;
    const double x = std::clamp(v, 0.0, 1.0);
    const double e = easeOutBack(x);
    const double s = std::sin(std::numbers::pi * x);
    l.outlineOpacity = std::clamp(1 - e, 0.0, 1.0);
    l.fillOpacity = std::clamp(e, 0.0, 1.0);
    l.fillScale = std::clamp((1 + 0.3 * s) * e, 0.0, 1.4);
    l.ring = forward && v > 0 && v < 1;
    l.ringRadius = size / 2 * (0.5 + 0.9 * v);
    l.ringWidth = 2 * (1 - v);
    l.ringOpacity = 0.9 * (1 - v);
    return l;
}

void FavoriteStar::paint(QPainter &p, QPointF centre, double size, const StarLook &look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tiles::kStarBg);
    p.drawEllipse(centre, tiles::kStarButton / 2, tiles::kStarButton / 2);
    if (look.ring && look.ringWidth > 0) {
        QColor ring = tiles::kStarOn;
        ring.setAlphaF(float(look.ringOpacity));
        p.setPen(QPen(ring, look.ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, look.ringRadius, look.ringRadius);
    }
    // The star takes 0.8 of the size, while the ring's radius is based on the full size. The path
    // is built around the origin, so the painter moves to the centre only now, after the circle
    // and ring were drawn in outer coordinates.
    const QPainterPath star = starPath(size * 0.8);
    p.translate(centre);
    if (look.outlineOpacity > 0) {
        p.setOpacity(look.outlineOpacity);
        p.setPen(QPen(bubble::kTileWhite90, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(star);
    }
    if (look.fillOpacity > 0 && look.fillScale > 0) {
        p.setOpacity(look.fillOpacity);
        // Scales about the star's centre and widens the 1.6 stroke with it. The outline is already
        // drawn and keeps its size.
        p.scale(look.fillScale, look.fillScale);
        p.setPen(QPen(tiles::kStarOn, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(tiles::kStarOn);
        p.drawPath(star);
    }
    p.restore();
}

// ---- FavoriteStarButton ------------------------------------------------------------------------

FavoriteStarButton::FavoriteStarButton(bool active, std::function<void()> onTap, double size, QWidget *parent)
    : QWidget(parent),
      _star(active, size),
      _onTap(std::move(onTap)) {
    setFixedSize(int(tiles::kStarButton), int(tiles::kStarButton));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr("В избранное"));
    connect(&_star, &FavoriteStar::frame, this, qOverload<>(&QWidget::update));
}

void FavoriteStarButton::setActive(bool active) {
    const AppState *state = AppState::of(this);
    // Without an AppState the animation runs in full.
    _star.setActive(active, state && state->motionReduced());
    update();
}

QSize FavoriteStarButton::sizeHint() const { return {int(tiles::kStarButton), int(tiles::kStarButton)}; }

void FavoriteStarButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    _star.paint(p, QRectF(rect()).center());
}

void FavoriteStarButton::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the widget cancels the click. The star does not switch itself here; it
    // changes only through setActive.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void FavoriteStarButton::hideEvent(QHideEvent *) {
    // Hidden mid-burst: the star stands at its end state rather than ticking unseen.
    if (_star.running()) _star.seek(_star.forward() ? tiles::kStarMs : 0);
}
