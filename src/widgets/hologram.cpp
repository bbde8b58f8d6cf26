#include "widgets/hologram.h"

#include "widgets/kept_picture.h"
#include "widgets/membership_card_tokens.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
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

void Hologram::paintSeal(QPainter &p, const QRectF &box, double phase) {
    const double r = std::min(box.width(), box.height()) / 2;
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Qt's conical gradient runs counter-clockwise from its start angle: the stops go in reverse
    // and the start turns against the phase, so the sweep runs clockwise from the phase.
    QConicalGradient sweep(c, -phase * 180 / std::numbers::pi);
    const int count = int(std::size(cardkit::kHoloStops));
    for (int i = 0; i < count; ++i) sweep.setColorAt(1 - double(i) / (count - 1), cardkit::kHoloStops[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(c, r, r);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(holoWhite(cardkit::kHoloRingAlpha / 255.0), 0.6));
    for (int k = 1; k <= 5; ++k) p.drawEllipse(c, r * k / 6, r * k / 6);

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

    p.setPen(QPen(holoWhite(cardkit::kHoloRimAlpha / 255.0), 1));
    p.drawEllipse(c, r - 0.5, r - 0.5);
    p.restore();
}

void Hologram::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintSeal(p, QRectF(0, 0, _size, _size), _phase);
}
