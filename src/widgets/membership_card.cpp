/*
 * Paints a card surface in layers behind one content child. A paint event goes to drawSurface,
 * which clips to the rounded corners and gives RasterCache a key and a callback; the callback,
 * _surface, lays down body, rings, hairlines, light and edges in that order, each over the last.
 * The finish colours the body and its glow, the seed places the rings, and the remaining layers
 * use fixed white and black.
 */
#include "widgets/membership_card.h"

#include "widgets/membership_card_tokens.h"
#include "widgets/raster_cache.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

int &cardSurfacePaints() {
    static int count = 0;
    return count;
}

QColor cardMix(const QColor &a, const QColor &b, double t) {
    const auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

QColor cardWhite(int alpha) {
    QColor c = cardkit::kWhite;
    c.setAlpha(alpha);
    return c;
}

QColor cardWhiteF(double alpha) {
    QColor c = cardkit::kWhite;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QPainterPath cardOutline(QSizeF size, double inset, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset), radius, radius);
    return path;
}

void paintCardBody(QPainter &p, double w, double h, const CardFinish &f) {
    QLinearGradient body(QPointF(0, h), QPointF(w, 0));
    body.setColorAt(0, f.base);
    body.setColorAt(0.62, f.mid);
    // The far end is the body colour moved 35% of the way to the glow colour, so the glow painted
    // next blends into it.
    body.setColorAt(1, cardMix(f.mid, f.glow, 0.35));
    p.fillRect(QRectF(0, 0, w, h), body);

    const QPointF glowCentre(0.92 * w, 0.05 * h);
    const double glowRadius = 0.75 * w;
    QRadialGradient glow(glowCentre, glowRadius);
    QColor inner = f.glow;
    // This replaces any alpha the finish's glow colour came with; the outer stop keeps the same
    // colour at alpha 0, so the glow fades out without a visible rim.
    inner.setAlphaF(float(cardkit::kGlowAlpha));
    QColor outer = f.glow;
    outer.setAlphaF(0);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(glowCentre, glowRadius, glowRadius);
}

void paintCardRings(QPainter &p, double w, double h, int seed) {
    const QPointF fraction = MembershipCard::ringCentre(seed);
    const QPointF centre(fraction.x() * w, fraction.y() * h);
    QPen pen(cardWhite(cardkit::kRingAlpha), 0.7);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < cardkit::kRings; ++i) {
        QPainterPath ring;
        for (int j = 0; j < cardkit::kRingPoints; ++j) {
            // The first and last points share one angle, 0 and a full turn, so 241 points make 240
            // steps of 1.5 degrees.
            const double theta = double(j) / (cardkit::kRingPoints - 1) * 2 * std::numbers::pi;
            // Ring 0 swings between radii 11 and 17; ring 33 has a mean radius of 218.6 and swings
            // by about 7. The factor of theta must stay a whole number, or the wave would not meet
            // itself where the ring closes. The 0.33 * i term turns each ring's waves a little
            // against the one before.
            const double r = 14 + 6.2 * i + std::sin(9 * theta + 0.33 * i) * (3 + 0.12 * i);
            const QPointF point = centre + QPointF(r * std::cos(theta), r * std::sin(theta));
            if (j == 0) ring.moveTo(point);
            else ring.lineTo(point);
        }
        ring.closeSubpath();
        p.drawPath(ring);
    }
}

void paintCardHairlines(QPainter &p, double w, double h) {
    for (double y = 0.55 * h; y < h; y += 3.2) {
        // Opacity climbs from 0 at 55% of the height towards kHairlineMax at the bottom; halfway
        // down the band it is 0.025.
        p.setPen(QPen(cardWhiteF((y - 0.55 * h) / (0.45 * h) * cardkit::kHairlineMax), 0.5));
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
}

void paintCardLight(QPainter &p, double w, double h) {
    // Sheen: from the top-left corner to alignment (0.2, 0.3).
    QLinearGradient sheen(QPointF(0, 0), QPointF(0.6 * w, 0.65 * h));
    sheen.setColorAt(0, cardWhite(cardkit::kSheenAlpha));
    sheen.setColorAt(1, cardWhite(0));
    p.fillRect(QRectF(0, 0, w, h), sheen);

    const QRectF band(0, 0.55 * h, w, 0.45 * h);
    QLinearGradient shade(band.topLeft(), band.bottomLeft());
    QColor clear = cardkit::kBlack;
    clear.setAlpha(0);
    QColor dark = cardkit::kBlack;
    dark.setAlpha(cardkit::kShadeAlpha);
    shade.setColorAt(0, clear);
    shade.setColorAt(1, dark);
    p.fillRect(band, shade);
}

void paintCardEdges(QPainter &p, double w, double h) {
    // Half a unit of inset keeps the one-unit stroke inside the card, where the corner clip would
    // otherwise cut its outer half. The radius shrinks by the same amount so both curves share a
    // centre.
    const QPainterPath border = cardOutline(QSizeF(w, h), 0.5, cardkit::kRadius - 0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(cardWhite(cardkit::kBorderAlpha), 1));
    p.drawPath(border);

    p.save();
    // The highlight strokes the whole border again, and this clip leaves just the top edge and its
    // corners; the height equals the corner radius. The restore below lifts the clip.
    p.setClipRect(QRectF(0, 0, w, 20));
    QLinearGradient highlight(QPointF(0, 0), QPointF(w, 2));
    highlight.setColorAt(0, cardWhite(0));
    highlight.setColorAt(0.5, cardWhite(cardkit::kHighlightAlpha));
    highlight.setColorAt(1, cardWhite(0));
    p.setPen(QPen(QBrush(highlight), 1.2));
    p.drawPath(border);
    p.restore();
}

}  // namespace

MembershipCard::MembershipCard(CardFinish finish, int seed, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _finish(std::move(finish)),
      _seed(seed),
      _child(child) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Reparenting hands the child's lifetime to the card, so the caller must not delete it as its
    // own.
    if (_child) _child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A width of 340 gives 340 / 1.586 = 214.4, rounded to 214.
int MembershipCard::heightForWidth(int width) const { return int(std::round(width / cardkit::kAspect)); }

QSize MembershipCard::sizeHint() const { return {340, heightForWidth(340)}; }

// Whatever changes the painted picture must be part of this key, or a cached surface would be
// shown for a different card. Colours are written with their alpha, so finishes that differ only
// in transparency stay apart. Size and scale are passed to the cache separately.
QString MembershipCard::surfaceKey(const CardFinish &finish, int seed) {
    return QStringLiteral("surface|%1|%2|%3|%4")
        .arg(finish.base.name(QColor::HexArgb), finish.mid.name(QColor::HexArgb), finish.glow.name(QColor::HexArgb))
        .arg(seed);
}

QPointF MembershipCard::ringCentre(int seed) {
    // The generator's raw outputs over 2^32, not a distribution: distributions differ between
    // standard libraries, and a seed must draw the same card on every build.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seed));
    // Two statements fix which output goes to x and which to y; as arguments of one call their
    // order would be open. The centre lies from 0.78 up to 0.86 across and from 0.62 up to 0.72
    // down.
    const double d = double(generator()) / 4294967296.0;
    const double e = double(generator()) / 4294967296.0;
    return {0.78 + 0.08 * d, 0.62 + 0.1 * e};
}

int MembershipCard::surfacePaintCount() { return cardSurfacePaints(); }

// Fills the full rectangle with square corners; drawSurface does the rounding. The save and
// restore pair keeps pen, brush and hints from leaking to the caller.
void MembershipCard::_surface(QPainter &canvas, QSizeF size, const CardFinish &finish, int seed) {
    ++cardSurfacePaints();
    const double w = size.width();
    const double h = size.height();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    paintCardBody(canvas, w, h, finish);
    paintCardRings(canvas, w, h, seed);
    paintCardHairlines(canvas, w, h);
    paintCardLight(canvas, w, h);
    paintCardEdges(canvas, w, h);
    canvas.restore();
}

void MembershipCard::drawSurface(QPainter &canvas, QSizeF size, const CardFinish &finish, int seed, double scale) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip the caller has already set. The clip is applied to the canvas and
    // not in the callback, so it also shapes a picture drawn from the cache.
    canvas.setClipPath(cardOutline(size, 0, cardkit::kRadius), Qt::IntersectClip);
    RasterCache::draw(
        canvas, size, surfaceKey(finish, seed), [finish, seed](QPainter &p, QSizeF s) { _surface(p, s, finish, seed); },
        scale);
    canvas.restore();
}

void MembershipCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    drawSurface(p, size(), _finish, _seed, devicePixelRatioF());
}

void MembershipCard::resizeEvent(QResizeEvent *event) {
    // On a 340 by 214 card the child gets 300 by 178 at (20, 18). Geometry is set here alone, so a
    // child's own move or resize lasts until the card's next resize.
    if (_child)
        _child->setGeometry(rect().adjusted(int(cardkit::kInsetX), int(cardkit::kInsetY), -int(cardkit::kInsetX),
                                            -int(cardkit::kInsetY)));
    QWidget::resizeEvent(event);
}
