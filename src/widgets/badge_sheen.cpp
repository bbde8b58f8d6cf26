/*
 * Draws a badge that now and then plays one run of halo, shine and corner sparkle. Showing the
 * widget starts a wait on the clock, the end of the wait starts the animation, and its end starts
 * the next wait; hiding or reduced motion stops whichever is under way. The paint functions keep
 * no state and work from the progress alone. Starts and stops both raise _generation, so a finish
 * that arrives after a stop is ignored.
 */
#include "util/colour.h"
#include "widgets/badge_sheen.h"

#include "theme/fixed_tokens.h"
#include "widgets/asset_image.h"
#include "widgets/curves.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

namespace {

constexpr double kBeatScale = 0.07;
constexpr double kSparkBox = 9;
constexpr double kInnerPoint = 0.22;
constexpr double kDotRadius = 0.16;
constexpr double kPi = 3.14159265358979323846;

// Maps t linearly from a..b to 0..1 and holds the ends outside that range: interval(0.1, 0, 0.2)
// is 0.5. a and b must differ.
double interval(double t, double a, double b) { return std::clamp((t - a) / (b - a), 0.0, 1.0); }

// Qt timers behind the SheenClock interface; each lives as a child of the sheen.
class QtSheenClock : public SheenClock {
public:
    explicit QtSheenClock(QObject *context)
        : _context(context) {}
    int schedule(int ms, std::function<void()> fire) override {
        auto *timer = new QTimer(_context);
        timer->setSingleShot(true);
        const int handle = ++_next;
        QObject::connect(timer, &QTimer::timeout, _context, [this, handle, fire = std::move(fire)] {
            // Dropped from the map before fire() runs, because fire() may schedule the next timer.
            cancel(handle);
            fire();
        });
        _timers.insert(handle, timer);
        timer->start(ms);
        return handle;
    }
    void cancel(int handle) override {
        // take() gives null for an unknown handle, so cancelling twice does nothing. deleteLater
        // is needed because this also runs inside the timer's own timeout signal.
        if (QTimer *timer = _timers.take(handle)) timer->deleteLater();
    }

private:
    QObject *_context;
    QHash<int, QTimer *> _timers;
    int _next = 0;
};

}  // namespace

void paintSparkle(QPainter &p, const QRectF &box, const QColor &color) {
    const QPointF c = box.center();
    const double r = box.width() / 2;
    QPainterPath star;
    for (int k = 0; k < 4; ++k) {
        // Starts at the top and goes round in quarter turns, each outer point followed by an inner
        // one 45 degrees further on. For a box 9 wide the outer radius is 4.5 and the inner 0.99.
        const double a = k * kPi / 2 - kPi / 2;
        const QPointF outer(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        const QPointF inner(c.x() + kInnerPoint * r * std::cos(a + kPi / 4),
                            c.y() + kInnerPoint * r * std::sin(a + kPi / 4));
        if (k == 0) star.moveTo(outer);
        else star.lineTo(outer);
        star.lineTo(inner);
    }
    star.closeSubpath();
    p.fillPath(star, fixed::kSparkle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, kDotRadius * r, kDotRadius * r);
}

void paintBadgeBeat(QPainter &p, const QRectF &square, double t, const QColor &color, const QImage &badge) {
    const double rise = curves::kEaseOut.at(interval(t, 0, 0.2));
    const double fall = curves::kEaseIn.at(interval(t, 0.72, 1));
    // Climbs until t = 0.2, holds at 1, and falls from 0.72 to 0 at the end of the run.
    const double glow = rise * (1 - fall);
    const double sweep = curves::kEaseInOut.at(interval(t, 0.16, 0.62));
    const double spark = interval(t, 0.46, 0.86);
    const QPointF centre = square.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // (a) the halo
    QRadialGradient halo(centre, square.width() / 2);
    halo.setColorAt(0.42, withClampedAlpha(color, 0));
    halo.setColorAt(0.72, withClampedAlpha(color, 0.9));
    halo.setColorAt(1.0, withClampedAlpha(color, 0));
    p.setOpacity(0.25 + 0.75 * glow);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(square);
    p.setOpacity(1);

    // (b) the badge, beating, with the shine crossing its opaque pixels
    const double scale = 1 + kBeatScale * glow;
    p.save();
    // Moving the centre to the origin and back makes the badge grow about its middle, up to 1.07
    // times its size.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    p.drawImage(square, badge);
    if (sweep > 0 && sweep < 1 && !badge.isNull()) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels to stay sharp on dense screens: a square of 20 at ratio 2 gives a
        // 40 by 40 image.
        const QSize px = (square.size() * dpr).toSize();
        QImage shine(px, QImage::Format_ARGB32_Premultiplied);
        shine.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is drawn below.
            QPainter s(&shine);
            s.setRenderHint(QPainter::SmoothPixmapTransform);
            s.drawImage(QRectF(QPointF(0, 0), QSizeF(px)), badge);
            // SourceIn keeps the gradient only where the badge just drawn has alpha, so its
            // transparent corners get no shine.
            s.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // Moves the band from -1.4 to 1.4, where -1 and 1 are the image's edges. At sweep 0.5
            // the shift is 0, and the gradient runs from a quarter of the width at the top to 0.6
            // of it at the bottom.
            const double sw = 2.8 * sweep - 1.4;
            const auto at = [&](double ax, double ay) {
                return QPointF((ax + 1) / 2 * px.width(), (ay + 1) / 2 * px.height());
            };
            QLinearGradient g(at(sw - 0.5, -1), at(sw + 0.2, 1));
            g.setColorAt(0, withClampedAlpha(color, 0));
            g.setColorAt(0.34, withClampedAlpha(color, 0.15));
            g.setColorAt(0.46, withClampedAlpha(color, 0.7));
            g.setColorAt(0.52, fixed::kSheen);
            g.setColorAt(0.6, withClampedAlpha(color, 0.45));
            g.setColorAt(0.8, withClampedAlpha(color, 0));
            s.fillRect(shine.rect(), g);
        }
        p.drawImage(square, shine);
    }
    p.restore();

    // (c) the corner spark, kept inside the badge's square
    if (spark > 0 && spark < 1) {
        const double s = 0.35 + 0.75 * curves::kEaseOutBack.at(spark);
        // Fully opaque up to 0.4, then fading linearly to nothing: spark 0.7 gives 0.5.
        const double opacity = spark < 0.4 ? 1.0 : std::clamp(1 - (spark - 0.4) / 0.6, 0.0, 1.0);
        // Half a box in from the corner, so at scale 1 the box touches the right and bottom edges.
        const QPointF c = square.bottomRight() - QPointF(kSparkBox / 2, kSparkBox / 2);
        p.setOpacity(opacity);
        p.translate(c);
        p.rotate(0.9 * spark * 180 / kPi);
        p.scale(s, s);
        paintSparkle(p, QRectF(-kSparkBox / 2, -kSparkBox / 2, kSparkBox, kSparkBox), color);
    }
    p.restore();
}

// ---- BadgeSheen -----------------------------------------------------------------------------

BadgeSheen::BadgeSheen(BadgeSheenArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)),
      _image(assetImage(_args.asset)),
      _phase(_args.phase.value_or(int(qHash(quintptr(this)) % 10000))) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (_args.clock) {
        // A clock passed in is not owned and must outlive the widget, whose destructor may still
        // cancel on it.
        _clock = _args.clock;
    } else {
        _ownClock = std::make_unique<QtSheenClock>(this);
        _clock = _ownClock.get();
    }
    const int side = int(std::ceil(_args.size));
    setFixedSize(side, side);
    _ctrl.setStartValue(0.0);
    _ctrl.setEndValue(1.0);
    _ctrl.setDuration(kRunMs);
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&_ctrl, &QVariantAnimation::finished, this, [this] { _onRunFinished(_runGeneration); });
}

BadgeSheen::~BadgeSheen() {
    // The pending callback captures this, so it must not fire once the widget is gone.
    if (_timer) _clock->cancel(*_timer);
}

QSize BadgeSheen::sizeHint() const {
    const int side = int(std::ceil(_args.size));
    return {side, side};
}

bool BadgeSheen::_paused() const { return _reduced || !isVisible(); }

void BadgeSheen::_startTimer(int ms) {
    _timer = _clock->schedule(ms, [this] { _play(); });
}

void BadgeSheen::_sync() {
    if (_paused()) {
        _stop();
        return;
    }
    // A pending wait or a running animation is left alone, so repeated calls do not stack timers.
    // The phase sets the first wait, which lets badges with different phases start apart.
    if (!_timer && !isRunning()) _startTimer(_phase % kFirstWindowMs);
}

void BadgeSheen::_play() {
    // This wait has fired, so its handle is cleared first; left set, _sync would take it for one
    // still pending.
    _timer.reset();
    if (_paused()) {
        _stop();
        return;
    }
    _runGeneration = ++_generation;
    _ctrl.stop();
    _ctrl.setCurrentTime(0);
    _ctrl.start();
}

void BadgeSheen::_onRunFinished(quint64 generation) {
    // _stop raises _generation beyond the number of the run, so a stopped run ends here and
    // schedules nothing.
    if (generation != _generation || _paused()) return;
    _ctrl.stop();
    _ctrl.setCurrentTime(0);
    // Depends only on the phase and constants, so one badge pauses equally long after each run.
    _startTimer(_phase % kPauseWindowMs + kPauseBaseMs);
    update();
}

void BadgeSheen::_stop() {
    ++_generation;
    if (_timer) {
        _clock->cancel(*_timer);
        _timer.reset();
    }
    if (isRunning()) _ctrl.stop();
    _ctrl.setCurrentTime(0);
    update();
}

void BadgeSheen::setMotionReduced(bool reduced) {
    if (reduced == _reduced) return;
    _reduced = reduced;
    // Both take effect after the current frame, as a rebuild would.
    QTimer::singleShot(0, this, [this] {
        // Reads the flag when the deferred call runs, so after two quick changes both calls act on
        // the last value.
        if (_reduced) {
            if (_timer || isRunning()) _stop();
        } else {
            _sync();
        }
    });
}

void BadgeSheen::showEvent(QShowEvent *) { _sync(); }

void BadgeSheen::hideEvent(QHideEvent *) { _stop(); }

void BadgeSheen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRectF square(0, 0, _args.size, _args.size);
    const double t = progress();
    // At rest the plain image is drawn directly, because paintBadgeBeat would show the halo at a
    // quarter opacity even at t = 0.
    if (t <= 0 || t >= 1) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(square, _image);
        return;
    }
    paintBadgeBeat(p, square, t, _args.glow, _image);
}
