#pragma once
// Spoiler runs of a painted paragraph: SpoilerText holds one run's reveal state, SpoilerPainter
// draws the veil of twinkling particles over one line fragment of it. The paragraph that paints
// the text owns the twinkle animation and passes its phase in.

#include "features/chat/richtext/rich_text_metrics.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariantAnimation>

class QPainter;

struct SpoilerParticle {
    QPointF centre;  // relative to the box's top-left corner
    double radius = 0;
    double opacity = 0;
};

/// The veil of one box at a twinkle phase in [0, 1) and a reveal progress t (after easing).
class SpoilerPainter {
public:
    SpoilerPainter(double phase, double t, QColor colour)
        : _phase(phase),
          _t(t),
          _colour(colour) {}

    /// Particles when the style has no colour.
    static QColor defaultColour() { return QColor::fromRgb(richtext::kSpoilerDefaultRgb); }
    /// clamp(w × h / 26, 6, 520), rounded.
    static int particleCount(double w, double h);

    /// The opacity of the veil rectangle; 0 draws none.
    double veilOpacity() const;
    /// The particles drawn over a box of `size`, in drawing order; none for an empty box or at
    /// t >= 1. Every call draws the same places: the generator starts from the same seed.
    QList<SpoilerParticle> particles(QSizeF size) const;
    void paint(QPainter &p, const QRectF &box) const;

    /// Whether a painter with these values draws something different.
    bool differsFrom(const SpoilerPainter &other) const {
        return _phase != other._phase || _t != other._t || _colour != other._colour;
    }

private:
    double _phase;
    double _t;
    QColor _colour;
};

/// One spoiler run [start, end) of a paragraph's text. Hidden until the first tap; the reveal
/// runs 420 ms (ease-out) and a revealed spoiler stays revealed while the object lives.
class SpoilerText : public QObject {
    Q_OBJECT
public:
    SpoilerText(int start, int end, QObject *parent = nullptr);

    int start() const { return _start; }
    int end() const { return _end; }
    bool revealed() const { return _revealed; }
    /// The reveal progress after the easing: 0 hidden, 1 fully shown.
    double progress() const;
    /// Whether the veil still shows (hidden or revealing).
    bool veiled() const { return progress() < 1.0; }

    /// The tap: starts the reveal once (at once when `instant`); later taps do nothing.
    void onTap(bool instant);

Q_SIGNALS:
    /// The reveal progress moved; the painter repaints this spoiler.
    void updated();

private:
    int _start;
    int _end;
    bool _revealed = false;
    QVariantAnimation _reveal;
};
