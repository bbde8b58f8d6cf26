/*
 * Veils hidden text with twinkling dots and tracks how far its reveal has come. A tap takes
 * SpoilerText from hidden through its animation to shown, and each step emits updated(), after
 * which the owner reads progress() and builds a SpoilerPainter from it for the next paint. The
 * painter keeps nothing between paints: the fixed seed, the box size, the phase and the progress
 * determine each dot.
 */
#include "features/chat/richtext/spoiler_text.h"

#include "features/chat/richtext/rich_text_metrics.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr std::uint64_t kSeed = 1337;

// xorshift64*: a small generator of our own, so that every platform draws the same particles.
class ParticleRandom {
public:
    // The + 1 makes seed 0 start from state 1; a zero state would stay zero for ever.
    explicit ParticleRandom(std::uint64_t seed)
        : _state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double next() {
        _state ^= _state >> 12;
        _state ^= _state << 25;
        _state ^= _state >> 27;
        const std::uint64_t v = _state * 0x2545F4914F6CDD1Dull;
        return double(v >> 11) * (1.0 / 9007199254740992.0);  // 53 bits into [0, 1)
    }

private:
    std::uint64_t _state;
};

}  // namespace

int SpoilerPainter::particleCount(double w, double h) {
    // A box of 100 × 20 gives 2000 / 26 = 76.9, so 77 dots.
    return int(std::lround(std::clamp(w * h / richtext::kSpoilerAreaPerParticle, double(richtext::kSpoilerMinParticles),
                                      double(richtext::kSpoilerMaxParticles))));
}

double SpoilerPainter::veilOpacity() const { return std::clamp(richtext::kSpoilerVeilAlpha * (1 - _t), 0.0, 1.0); }

QList<SpoilerParticle> SpoilerPainter::particles(QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0 || _t >= 1) return {};
    const int count = particleCount(w, h);
    QList<SpoilerParticle> out;
    out.reserve(count);
    ParticleRandom random(kSeed);
    const double drift = 2 * richtext::kSpoilerDriftPx * _t;
    for (int k = 0; k < count; ++k) {
        // All three numbers are drawn before a faint dot is skipped, so a skipped dot does not
        // shift the places of those after it.
        const double x = random.next();
        const double y = random.next();
        const double s = random.next();
        // The sine repeats with each whole phase, so the twinkle runs from 1 back to 0 without a
        // jump.
        const double wave = std::sin(2 * std::numbers::pi * (_phase + s)) * 0.5 + 0.5;
        const double opacity = std::clamp((wave * 0.75 + 0.25) * (1 - _t), 0.0, 1.0) * 0.9;
        if (opacity <= 0.01) continue;
        out.append({QPointF(x * w + (x - 0.5) * drift, y * h + (y - 0.5) * drift), 0.8 + 0.5 * s, opacity});
    }
    return out;
}

void SpoilerPainter::paint(QPainter &p, const QRectF &box) const {
    if (box.width() <= 0 || box.height() <= 0 || _t >= 1) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (const double a = veilOpacity(); a > 0) {
        QColor veil = _colour;
        veil.setAlphaF(float(a));
        p.setBrush(veil);
        p.drawRoundedRect(box, richtext::kSpoilerVeilRadius, richtext::kSpoilerVeilRadius);
    }
    for (const SpoilerParticle &dot : particles(box.size())) {
        QColor c = _colour;
        c.setAlphaF(float(dot.opacity));
        p.setBrush(c);
        p.drawEllipse(box.topLeft() + dot.centre, dot.radius, dot.radius);
    }
    p.restore();
}

SpoilerText::SpoilerText(int start, int end, QObject *parent)
    : QObject(parent),
      _start(start),
      _end(end) {
    _reveal.setStartValue(0.0);
    _reveal.setEndValue(1.0);
    _reveal.setDuration(richtext::kSpoilerRevealMs);
    connect(&_reveal, &QVariantAnimation::valueChanged, this, [this] { Q_EMIT updated(); });
    connect(&_reveal, &QAbstractAnimation::finished, this, [this] { Q_EMIT updated(); });
}

double SpoilerText::progress() const {
    if (!_revealed) return 0;
    // An instant reveal never starts the animation; it is stopped with its time at the end, which
    // counts as 1 here.
    if (_reveal.state() != QAbstractAnimation::Running && _reveal.currentTime() >= _reveal.duration()) return 1;
    static const QEasingCurve ease(QEasingCurve::OutCubic);
    return ease.valueForProgress(std::clamp(_reveal.currentValue().toDouble(), 0.0, 1.0));
}

void SpoilerText::onTap(bool instant) {
    if (_revealed) return;
    // Set before the animation moves, because progress() reports 0 to listeners as long as this is
    // false.
    _revealed = true;
    if (instant) {
        _reveal.setCurrentTime(_reveal.duration());
        Q_EMIT updated();
        return;
    }
    _reveal.start();
}
