#include "widgets/hologram.h"

#include "widgets/kept_picture.h"
#include "widgets/membership_card_tokens.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>
#include <iterator>
#include <numbers>

namespace {

QColor holoWhite(double alpha) {
    QColor c = cardkit::kWhite;
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

Hologram::Hologram(double size, double phase, QWidget *parent)
    : QWidget(parent),
      _size(size),
      _phase(phase) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

QSize Hologram::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void Hologram::setPhase(double phase) {
    if (phase == _phase) return;
    _phase = phase;
    kept::update(this);
}

void Hologram::setSize(double size) {
    if (size == _size) return;
    _size = size;
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    kept::update(this);
}

namespace {

constexpr double kRingPen = 0.6;
constexpr double kRimPen = 1;

// The seal's four layers, bottom to top. The rings and the rim do not change with the phase.
void sealSweep(QPainter &p, QPointF c, double r, double phase) {
    // Qt's conical gradient runs counter-clockwise from its start angle: the stops go in reverse
    // and the start turns against the phase, so the sweep runs clockwise from the phase.
    QConicalGradient sweep(c, -phase * 180 / std::numbers::pi);
    const int count = int(std::size(cardkit::kHoloStops));
    for (int i = 0; i < count; ++i) sweep.setColorAt(1 - double(i) / (count - 1), cardkit::kHoloStops[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(c, r, r);
}

void sealRings(QPainter &p, QPointF c, double r) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(holoWhite(cardkit::kHoloRingAlpha / 255.0), kRingPen));
    for (int k = 1; k <= 5; ++k) p.drawEllipse(c, r * k / 6, r * k / 6);
}

void sealBand(QPainter &p, QPointF c, double r, double phase) {
    QPainterPath disc;
    disc.addEllipse(c, r, r);
    p.save();
    p.setClipPath(disc, Qt::IntersectClip);
    const double s = std::sin(phase);
    QLinearGradient band(c + QPointF((s - 1) * r, -r), c + QPointF((s + 1) * r, r));
    band.setColorAt(0.35, holoWhite(0));
    band.setColorAt(0.5, holoWhite(cardkit::kHoloBandAlpha));
    band.setColorAt(0.65, holoWhite(0));
    p.fillRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), band);
    p.restore();
}

void sealRim(QPainter &p, QPointF c, double r) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(holoWhite(cardkit::kHoloRimAlpha / 255.0), kRimPen));
    p.drawEllipse(c, r - 0.5, r - 0.5);
}

}  // namespace

void Hologram::paintSeal(QPainter &p, const QRectF &box, double phase) {
    const double r = std::min(box.width(), box.height()) / 2;
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    sealSweep(p, c, r, phase);
    sealRings(p, c, r);
    sealBand(p, c, r, phase);
    sealRim(p, c, r);
    p.restore();
}

// A phase-independent layer in device pixels. Drawn on a transparent picture and laid over the
// seal with the same source-over blend, it gives the very pixels the strokes would: each pixel
// of a layer is touched by one stroke only, and the picture keeps the strokes' place within a
// device pixel.
struct Hologram::Layer {
    QImage picture;
    QTransform placed;  // the device transform it was drawn for, less its whole-pixel offset
};

Hologram::~Hologram() = default;

void Hologram::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QTransform device = p.deviceTransform();
    // Under a rotation or a projection the layers could not be laid pixel for pixel.
    if (device.type() > QTransform::TxScale) {
        paintSeal(p, QRectF(0, 0, _size, _size), _phase);
        return;
    }
    const double r = _size / 2;
    const QPointF c(r, r);
    const QPointF origin = device.map(QPointF(0, 0));
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const QTransform placed = device * QTransform::fromTranslate(-whole.x(), -whole.y());
    const QSize pixels =
        device.mapRect(QRectF(0, 0, _size, _size)).translated(-whole).toAlignedRect().size() + QSize(2, 2);
    const double scale = std::max(std::abs(device.m11()), std::abs(device.m22()));
    const auto layer = [&](std::unique_ptr<Layer> &kept, double penWidth, void (*paint)(QPainter &, QPointF, double)) {
        // A pen no wider than a device pixel takes the painter's thin-line path, which blends
        // some pixels twice: a kept picture of it would differ by a unit of rounding.
        if (penWidth * scale <= 1) {
            kept.reset();
            paint(p, c, r);
            return;
        }
        if (!kept || kept->placed != placed || kept->picture.size() != pixels) {
            kept = std::make_unique<Layer>(Layer{QImage(pixels, QImage::Format_ARGB32_Premultiplied), placed});
            kept->picture.fill(Qt::transparent);
            QPainter lp(&kept->picture);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setTransform(placed);
            paint(lp, c, r);
        }
        // Laid in device pixels at the whole-pixel offset: the painter's own scale undone.
        p.save();
        bool invertible = false;
        const QTransform base = p.worldTransform().inverted(&invertible) * device;
        if (invertible) {
            p.setWorldTransform(QTransform::fromTranslate(whole.x(), whole.y()) * base.inverted());
            p.drawImage(QPointF(0, 0), kept->picture);
        }
        p.restore();
    };
    p.setRenderHint(QPainter::Antialiasing);
    sealSweep(p, c, r, _phase);
    layer(_rings, kRingPen, &sealRings);
    sealBand(p, c, r, _phase);
    layer(_rim, kRimPen, &sealRim);
}
