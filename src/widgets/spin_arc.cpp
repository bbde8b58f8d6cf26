/*
 * Draws an open arc whose start angle follows a progress value, and turns it with a looping
 * animation. Both painters go through paintSpinArc, which takes its angles from spinArcGeometry.
 * ArcSpinner supplies the progress from its animation while shown, or from a held value that
 * overrides it.
 */
#include "widgets/spin_arc.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {
// Leaves room for the half of the stroke outside the ellipse; strokes up to 4 wide stay inside the
// box.
constexpr double kInset = 2;
// In radians, about 252 degrees, which leaves a gap of about 108.
constexpr double kSweep = 4.4;
constexpr int kTurnMs = 900;
}  // namespace

// Since y grows downwards, a growing angle moves clockwise. In a 22 x 22 box, progress 0 gives
// (20, 11) and 0.25 gives (11, 20).
QPointF SpinArc::startPoint() const {
    const QPointF c = ellipse.center();
    return {c.x() + ellipse.width() / 2 * std::cos(startRadians),
            c.y() + ellipse.height() / 2 * std::sin(startRadians)};
}

SpinArc spinArcGeometry(const QRectF &box, double progress) {
    return {box.adjusted(kInset, kInset, -kInset, -kInset), progress * 2 * std::numbers::pi, kSweep};
}

void paintSpinArc(QPainter &painter, const QRectF &box, double progress, double strokeWidth, const QColor &color) {
    const SpinArc arc = spinArcGeometry(box, progress);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles counter-clockwise in sixteenths of a degree; the arc turns clockwise.
    const auto sixteenths = [](double radians) {
        // A quarter turn becomes -90 * 16 = -1440, and the 4.4 sweep becomes -4034.
        return static_cast<int>(std::lround(-radians * 180 / std::numbers::pi * 16));
    };
    painter.drawArc(arc.ellipse, sixteenths(arc.startRadians), sixteenths(arc.sweepRadians));
    painter.restore();
}

void update_banner::SpinPainter::paint(QPainter &painter, const QSizeF &size) const {
    paintSpinArc(painter, QRectF(QPointF(0, 0), size), progress, 2.0, color);
}

ArcSpinner::ArcSpinner(QSize box, QColor tint, double strokeWidth, QWidget *parent)
    : QWidget(parent),
      _box(box),
      _tint(tint),
      _stroke(strokeWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!_box.isEmpty()) setFixedSize(_box);
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    _c.setDuration(kTurnMs);
    _c.setLoopCount(-1);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// A negative _held, its initial value, leaves the animation in charge.
double ArcSpinner::progress() const { return _held >= 0 ? _held : _c.currentValue().toDouble(); }

// The held value also keeps showEvent from restarting the animation. Stopping it emits no value
// change, hence the explicit update.
void ArcSpinner::setProgress(double progress) {
    _held = progress;
    _c.stop();
    update();
}

QSize ArcSpinner::sizeHint() const { return _box.isEmpty() ? QSize(22, 22) : _box; }

void ArcSpinner::showEvent(QShowEvent *) {
    if (_held < 0 && _c.state() != QAbstractAnimation::Running) _c.start();
}

void ArcSpinner::hideEvent(QHideEvent *) { _c.stop(); }

void ArcSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintSpinArc(p, QRectF(rect()), progress(), _stroke, _tint);
}
