#include "widgets/morph.h"

#include "util/log.h"
#include "widgets/motion_metrics.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {

// Settled: within a thousandth of the end, moving slower than a thousandth per second.
constexpr double kTolerance = 1e-3;

struct SpringShape {
    double zeta;    // damping ratio
    double omega;   // natural frequency
    double omegaD;  // damped frequency
};

SpringShape springShape() {
    const double omega = std::sqrt(motion::kSpringStiffness / motion::kSpringMass);
    const double zeta = motion::kSpringDamping / (2 * std::sqrt(motion::kSpringStiffness * motion::kSpringMass));
    return {zeta, omega, omega * std::sqrt(1 - zeta * zeta)};
}

double springVelocity(double t) {
    const SpringShape s = springShape();
    // d/dt of 1 - e^(-z w t) (cos wd t + (z w / wd) sin wd t)
    return std::exp(-s.zeta * s.omega * t) * (s.omega * s.omega / s.omegaD) * std::sin(s.omegaD * t);
}

qreal springCurve(qreal progress) { return morph::springAt(progress * morph::settleMs() / 1000.0); }

// The flight's layer over the window: draws the painter at the interpolated rectangle.
class FlightLayer : public QWidget {
public:
    FlightLayer(QWidget *window, MorphPainter painter, QRectF from, QRectF to)
        : QWidget(window),
          _painter(std::move(painter)),
          _from(from),
          _to(to) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(window->rect());
        _anim.setStartValue(0.0);
        _anim.setEndValue(1.0);
        _anim.setDuration(morph::settleMs());
        QEasingCurve curve;
        curve.setCustomType(&springCurve);
        _anim.setEasingCurve(curve);
        connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    QVariantAnimation &animation() { return _anim; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_painter) return;
        const double p = std::clamp(_anim.currentValue().toDouble(), 0.0, 1.0);
        const QRectF r(_from.topLeft() + (_to.topLeft() - _from.topLeft()) * p,
                       _from.size() + (_to.size() - _from.size()) * p);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _painter(painter, p, r);
    }

private:
    MorphPainter _painter;
    QRectF _from;
    QRectF _to;
    QVariantAnimation _anim;
};

// Resumes the flight when its animation ends or its layer is destroyed with the window.
class FlightEnd : public QObject {
    Q_OBJECT
public:
    explicit FlightEnd(FlightLayer *layer) {
        connect(&layer->animation(), &QVariantAnimation::finished, this, &FlightEnd::ended, Qt::QueuedConnection);
        connect(layer, &QObject::destroyed, this, &FlightEnd::ended, Qt::QueuedConnection);
    }
Q_SIGNALS:
    void ended();
};

}  // namespace

double morph::springAt(double t) {
    if (t <= 0) return 0;
    const SpringShape s = springShape();
    return 1 - std::exp(-s.zeta * s.omega * t) *
                   (std::cos(s.omegaD * t) + (s.zeta * s.omega / s.omegaD) * std::sin(s.omegaD * t));
}

int morph::settleMs() {
    static const int ms = [] {
        // Step until the spring stays settled; a millisecond grid is fine enough for a flight.
        for (int t = 1; t < 10000; ++t) {
            const double sec = t / 1000.0;
            if (std::abs(springAt(sec) - 1) < kTolerance && std::abs(springVelocity(sec)) < kTolerance * 10) return t;
        }
        return 10000;
    }();
    return ms;
}

QCoro::Task<> playMorphFlight(MorphPainter painter, QPointer<QWidget> context, QRectF from, QRectF to,
                              bool reduceMotion) {
    if (reduceMotion || from == to || !context || !context->window()) co_return;
    QPointer<QWidget> window = context->window();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QPointer<FlightLayer> layer =
        new FlightLayer(window, std::move(painter), from.translated(-origin), to.translated(-origin));
    FlightEnd end(layer);
    layer->show();
    layer->raise();
    // Start after the current frame, so the first drawn step is the start.
    QTimer frame;
    frame.setSingleShot(true);
    frame.start(0);
    co_await frame;
    if (layer) {
        layer->animation().start();
        co_await qCoro(&end, &FlightEnd::ended);
    }
    if (layer) layer->deleteLater();
}

std::optional<QRect> globalRectOf(const QWidget *view) {
    if (!view || !view->isVisible()) return std::nullopt;
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
}

#include "morph.moc"
