/*
 * Draws tilted copies of a motif, moved by one looping value from 0 to 1. sprayCopy works out a
 * copy's place and look from its table row and that value, SprayPainter draws the copies, and
 * PatternSpray holds the image and the cycle. The motif is loaded on the first show and again when
 * the name changes, from the cache if it is there and otherwise by a coroutine.
 */
#include "features/gifts/pattern_spray.h"

#include "app/window_media.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_metrics.h"
#include "services/gift_assets.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pattern_spray {

// One copy at rest: x and y place its centre relative to the layer's centre, size is its width and
// rotation is in degrees.
struct Row {
    double x, y, size, rotation;
};

// Fill mode: shares of the layer's width (x, size) and height (y) from its centre.
constexpr std::array<Row, kFillCopies> kFill{{
    {-0.38, -0.29, 0.127, -12},
    {-0.43, 0.035, 0.104, 10},
    {-0.35, 0.31, 0.116, -6},
    {0.36, -0.31, 0.116, 12},
    {0.42, 0.0, 0.127, -14},
    {0.335, 0.3, 0.104, 8},
    {0.0, -0.405, 0.092, -8},
}};

// Pixel mode: logical pixels of a 390-wide face from its centre, times the scale.
constexpr std::array<Row, kPixelCopies> kPixel{{
    {-150, -108, 40, -12},
    {-118, -36, 28, 10},
    {-160, 42, 44, -6},
    {-132, 108, 32, 14},
    {-82, -134, 26, 8},
    {-8, -142, 22, -10},
    {-170, -74, 22, 4},
    {-100, 74, 22, -16},
    {70, -136, 32, 12},
    {140, -100, 42, -14},
    {110, -50, 30, 8},
    {162, -18, 26, 6},
    {160, 56, 38, -10},
    {166, 114, 28, 12},
}};

constexpr double kCycleSeconds = gift_metrics::kSprayPeriodMs / 1000.0;
constexpr double kSway = 4.5;  // sideways, times the drift factor
constexpr double kBob = 6;     // upwards, times the drift factor
constexpr double kBobPhase = 0.6;
constexpr double kPulseSeconds = 3;
constexpr double kSwaySeconds = 4.2;
// Phase shift from one copy to the next, in turns, so that the copies do not pulse or sway in
// step.
constexpr double kPulseStep = 0.137;
constexpr double kSwayStep = 0.174;

}  // namespace pattern_spray

SprayCopy sprayCopy(int index, bool fill, QSizeF size, double scale, std::optional<double> v) {
    namespace ps = pattern_spray;
    // The index must lie within the chosen table; at() throws std::out_of_range otherwise.
    const ps::Row row = fill ? ps::kFill.at(index) : ps::kPixel.at(index);
    const double w = size.width();
    const double h = size.height();
    const double m = ps::kCycleSeconds * v.value_or(0);
    // Limits the drift on very small or large faces: a scale of 0.3 sways by 4.5 × 0.5 = 2.25 px,
    // and a scale of 2 by 4.5 × 1.6 = 7.2 px.
    const double a = std::clamp(scale, 0.5, 1.6);
    // Turns table units into pixels. In fill mode on a layer 200 wide, the first row's centre is
    // at 100 - 0.38 × 200 = 24 before the sway, and its width is 0.127 × 200 = 25.4.
    const double ux = fill ? w : scale;
    const double uy = fill ? h : scale;
    const double twoPi = 2 * std::numbers::pi;
    // The pulse runs from 0 to 1, which gives a scale of 0.92 to 1 and an opacity of 0.6 to 1. A
    // still spray takes 1, its full size and opacity.
    const double o = v ? 0.5 + 0.5 * std::sin(twoPi * (ps::kPulseStep * index + m / ps::kPulseSeconds)) : 1.0;
    // At 0 there is no sideways shift, but kBobPhase still lifts a still copy by 6 × sin(0.6),
    // about 3.4 px at a drift factor of 1.
    const double t = v ? twoPi * (ps::kSwayStep * index + m / ps::kSwaySeconds) : 0.0;
    SprayCopy copy;
    // The absolute value keeps the bob at or above the row's own height, never below it.
    copy.centre = {row.x * ux + w / 2 + ps::kSway * a * std::sin(t),
                   row.y * uy + h / 2 - ps::kBob * a * std::abs(std::sin(t + ps::kBobPhase))};
    copy.width = row.size * ux;
    copy.rotation = row.rotation;
    copy.scale = 0.92 + 0.08 * o;
    copy.opacity = 0.6 + 0.4 * o;
    return copy;
}

void SprayPainter::paint(QPainter &painter, QSizeF size) const {
    // Also keeps the aspect ratio below from dividing by zero.
    if (motif.isNull() || motif.width() <= 0) return;
    const int copies = fill ? pattern_spray::kFillCopies : pattern_spray::kPixelCopies;
    const double aspect = double(motif.height()) / motif.width();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < copies; ++i) {
        const SprayCopy copy = sprayCopy(i, fill, size, scale, v);
        painter.save();
        // With the origin moved to the copy's centre and the image drawn around it, rotation and
        // pulse leave the centre in place.
        painter.translate(copy.centre);
        painter.rotate(copy.rotation);
        painter.scale(copy.scale, copy.scale);
        // Replaces the painter's opacity rather than multiplying it; the restore below brings the
        // earlier value back for the next copy.
        painter.setOpacity(copy.opacity);
        const double h = copy.width * aspect;
        painter.drawImage(QRectF(-copy.width / 2, -h / 2, copy.width, h), motif);
        painter.restore();
    }
    painter.restore();
}

PatternSpray::PatternSpray(QString asset, double scale, bool fill, bool animate, QWidget *parent)
    : QWidget(parent),
      _asset(std::move(asset)),
      _scale(scale),
      _fill(fill),
      _animate(animate) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _cycle.setStartValue(0.0);
    _cycle.setEndValue(1.0);
    _cycle.setDuration(gift_metrics::kSprayPeriodMs);
    _cycle.setLoopCount(-1);
    // Only this layer repaints on a tick; the face around it stays as it is.
    connect(&_cycle, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PatternSpray::setAsset(const QString &asset) {
    if (asset == _asset) return;
    _asset = asset;
    _motif = QImage();
    update();
    // Before the first show only the name is kept, and showEvent loads it.
    if (_shownOnce) _load();
}

void PatternSpray::setScale(double scale) {
    if (scale == _scale) return;
    _scale = scale;
    update();
}

void PatternSpray::setFill(bool fill) {
    if (fill == _fill) return;
    _fill = fill;
    update();
}

void PatternSpray::setAnimate(bool animate) {
    if (animate == _animate) return;
    _animate = animate;
    _syncCycle();
    update();
}

void PatternSpray::showEvent(QShowEvent *) {
    if (!_shownOnce) {
        _shownOnce = true;
        _load();
    }
    _syncCycle();
}

void PatternSpray::hideEvent(QHideEvent *) { _syncCycle(); }

// Safe to call repeatedly: a running cycle is not restarted. Reduced motion is read only here, so
// a change to it takes effect at the next show, hide or setAnimate.
void PatternSpray::_syncCycle() {
    const bool run = _animate && isVisible() && !giftMotionReduced(this);
    if (run && _cycle.state() != QAbstractAnimation::Running) _cycle.start();
    if (!run && _cycle.state() != QAbstractAnimation::Stopped) _cycle.stop();
}

void PatternSpray::_load() {
    if (_asset.isEmpty()) return;
    const int px = giftassets::_motifPx(_fill, _scale, devicePixelRatioF());
    if (GiftAssets *assets = giftAssetsFor(this)) {
        // A cached motif is set at once, without going through the coroutine.
        if (const std::optional<QImage> motif = assets->cachedMotif(_asset, px)) {
            _motif = *motif;
            update();
            return;
        }
    }
    _fetch(_asset, px);
}

// The name is taken by value because the coroutine keeps it across the wait, while _asset may
// change. The widget may also be destroyed meanwhile, so after the wait it is reached only through
// the QPointer.
QCoro::Task<> PatternSpray::_fetch(QString name, int px) {
    QPointer self(this);
    QPointer<GiftAssets> assets(giftAssetsFor(this));
    if (!assets) co_return;
    QImage motif = co_await assets->motif(name, px);
    // Only while the name is still this layer's: a slower load of an earlier name lands late.
    if (!self || self->_asset != name || motif.isNull()) co_return;
    self->_motif = std::move(motif);
    self->update();
}

void PatternSpray::paintEvent(QPaintEvent *) {
    if (_motif.isNull()) return;
    QPainter painter(this);
    // Stays empty when the cycle is stopped, so the layer draws the still spray and not the
    // cycle's last position.
    std::optional<double> v;
    if (_cycle.state() == QAbstractAnimation::Running) v = _cycle.currentValue().toDouble();
    SprayPainter{_motif, _scale, _fill, v}.paint(painter, size());
}
