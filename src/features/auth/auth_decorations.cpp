#include "features/auth/auth_decorations.h"

#include "features/auth/auth_metrics.h"
#include "util/colour.h"
#include "util/text_style.h"
#include "widgets/covered_box.h"
#include "widgets/curves.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

const QString kProductName = QStringLiteral("Hadrel Chat");
constexpr int kUnderlineRoom = 12;  // the wave's lowest point (h + 4 + 3.5) plus half the stroke
constexpr qsizetype kWaveStep = 4;  // of the wave's points, every this many is joined when drawn

}  // namespace

LoadingIndicator::LoadingIndicator(QWidget *parent)
    : ArcSpinner({authm::kLoadingBox, authm::kLoadingBox}, withAlpha(authm::kWhite, authm::kLoadingAlpha),
                 authm::kSpinStroke, parent) {}
SmallSpinner::SmallSpinner(QWidget *parent)
    : ArcSpinner({authm::kSmallBox, authm::kSmallBox}, authm::kWhite, authm::kSpinStroke, parent) {}
MiniSpinner::MiniSpinner(QWidget *parent)
    : ArcSpinner({authm::kMiniBox, authm::kMiniBox}, withAlpha(authm::kWhite, authm::kMiniAlpha), authm::kSpinStroke,
                 parent) {}
Spinner::Spinner(QWidget *parent)
    : ArcSpinner({authm::kSpinnerBox, authm::kSpinnerBox}, authm::kWhite, authm::kSpinStroke, parent) {}
SimpleSpinner::SimpleSpinner(QWidget *parent)
    : ArcSpinner(QSize(), authm::kWhite, authm::kSpinStroke, parent) {}

bool cursorShownAt(qint64 elapsedMs) {
    // The value runs 0 → 1 over the first half of the cycle and back over the second; it is above
    // 0.5 from a quarter to three quarters of the cycle (the half-open range keeps it exactly half).
    const qint64 period = 2 * authm::kCursorHalfMs;
    const qint64 phase = ((elapsedMs % period) + period) % period;
    return phase >= period / 4 && phase < 3 * period / 4;
}

TypewriterCursor::TypewriterCursor(bool visible, QWidget *parent)
    : QWidget(parent),
      _visible(visible) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _c.setStartValue(0);
    _c.setEndValue(2 * authm::kCursorHalfMs);
    _c.setDuration(2 * authm::kCursorHalfMs);
    _c.setLoopCount(-1);
    // The cursor only shows or hides: a frame that leaves it as it was repaints nothing.
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] {
        if (shown() == _shownNow) return;
        if (hiddenUnderOtherWidgets(*this, rect())) {
            _c.stop();
            _waitsUncovered = true;
            return;
        }
        _shownNow = shown();
        update();
    });
    setCursorVisible(visible);
}

void TypewriterCursor::setCursorVisible(bool visible) {
    _visible = visible;
    _sync();
    _shownNow = shown();
    updateGeometry();
    update();
}

void TypewriterCursor::_sync() {
    if (_visible && isVisible()) {
        if (_c.state() != QAbstractAnimation::Running) _c.start();
    } else {
        _c.stop();
    }
}

void TypewriterCursor::showEvent(QShowEvent *) { _sync(); }
void TypewriterCursor::hideEvent(QHideEvent *) { _c.stop(); }

bool TypewriterCursor::shown() const { return _visible && cursorShownAt(_c.currentTime()); }

QSize TypewriterCursor::sizeHint() const {
    if (!_visible) return {0, 0};
    const QFontMetricsF metrics(ts(authm::kLavender, {.size = authm::kCursorSize}).font());
    return QSizeF(metrics.horizontalAdvance(QLatin1Char('|')), metrics.height()).toSize();
}

void TypewriterCursor::paintEvent(QPaintEvent *) {
    // Painted again once what lay over it has gone: the blink goes on.
    if (std::exchange(_waitsUncovered, false)) _sync();
    if (!shown()) return;
    QPainter p(this);
    const TextStyle style = ts(withAlpha(authm::kLavender, authm::kCursorAlpha), {.size = authm::kCursorSize});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("|"));
}

QList<QPointF> underlinePoints(double width, double height, double v) {
    QList<QPointF> points;
    if (width <= 0) return points;
    const double e = curves::kEaseInOut.at(v);
    const double length = (authm::kUnderlineMinShare + (1 - authm::kUnderlineMinShare) * e) * width;
    for (int x = 0; x <= length; ++x)
        points.append({double(x), height + authm::kUnderlineGap +
                                      authm::kUnderlineAmplitude *
                                          std::sin(1.8 * std::numbers::pi * x / width + std::numbers::pi * v)});
    return points;
}

TolvarUnderline::TolvarUnderline(double fontSize, QWidget *parent)
    : QWidget(parent),
      _fontSize(fontSize) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _c.setStartValue(0.0);
    _c.setKeyValueAt(0.5, 1.0);
    _c.setEndValue(0.0);
    _c.setDuration(2 * authm::kUnderlineHalfMs);
    _c.setLoopCount(-1);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] {
        if (_lastFrame.isValid() && _lastFrame.elapsed() < authm::kUnderlineFrameMs) return;
        _lastFrame.start();
        if (++_framesSinceCoverCheck >= authm::kUnderlineCoverCheckFrames) {
            _framesSinceCoverCheck = 0;
            if (hiddenUnderOtherWidgets(*this, _waveBand())) {
                _c.stop();
                _waitsUncovered = true;
                return;
            }
        }
        update(_waveBand());
    });
    const QFont font = _font();
    const QFontMetricsF metrics(font);
    _textSize = QSizeF(metrics.horizontalAdvance(kProductName), metrics.height()).toSize();
    _name.setText(kProductName);
    _name.setTextFormat(Qt::PlainText);
    _name.prepare(QTransform(), font);
    // Where the letters' pixels can be: their tight box on the baseline, a pixel wider all round.
    _ink =
        metrics.tightBoundingRect(kProductName).translated(0, metrics.ascent()).toAlignedRect().adjusted(-1, -1, 1, 1);
}

QFont TolvarUnderline::_font() const {
    return ts(authm::kLavender, {.size = _fontSize, .weight = authm::kNameWeight}).font();
}

void TolvarUnderline::setValue(double v) {
    _held = v;
    _c.stop();
    update();
}

void TolvarUnderline::showEvent(QShowEvent *) {
    if (_held < 0 && _c.state() != QAbstractAnimation::Running) _c.start();
}

// Hidden (another step, the signed-in window over the card) the loop stops, and starts again
// when the name shows.
void TolvarUnderline::hideEvent(QHideEvent *) { _c.stop(); }

QSize TolvarUnderline::textSize() const { return _textSize; }

QRect TolvarUnderline::_waveBand() const {
    // The wave's centre line runs h + 4 ± the amplitude; the stroke adds half its width.
    const double reach = authm::kUnderlineAmplitude + authm::kUnderlineStroke / 2 + 1;
    const double centre = _textSize.height() + authm::kUnderlineGap;
    const int top = int(std::floor(centre - reach)), bottom = int(std::ceil(centre + reach));
    return QRect(0, top, width(), bottom - top);
}

// A widget cannot paint outside its box, so the box keeps room below the text for the wave.
QSize TolvarUnderline::sizeHint() const { return textSize() + QSize(0, kUnderlineRoom); }

void TolvarUnderline::paintEvent(QPaintEvent *event) {
    // Painted again once what lay over the wave has gone: the loop goes on.
    if (std::exchange(_waitsUncovered, false) && _held < 0 && isVisible()) _c.start();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize text = textSize();
    const double v = _held >= 0 ? _held : _c.currentValue().toDouble();
    const QList<QPointF> points = underlinePoints(text.width(), text.height(), v);
    if (!points.isEmpty()) {
        // Every fourth point and the last: the chords stay within a hundredth of a pixel of the
        // wave, and the stroke, drawn on every frame of the loop, has a quarter of the joins.
        QPainterPath path(points.first());
        for (qsizetype i = kWaveStep; i < points.size(); i += kWaveStep) path.lineTo(points[i]);
        if ((points.size() - 1) % kWaveStep != 0) path.lineTo(points.last());
        QLinearGradient shade(0, text.height() + 4, text.width(), text.height() + 4);  // left to right
        shade.setColorAt(0, authm::kUnderlineFrom);
        shade.setColorAt(1, authm::kUnderlineTo);
        QPen pen(QBrush(shade), authm::kUnderlineStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(path);
    }
    // A frame of the loop repaints the wave's band, which the letters' ink does not reach.
    if (!event->rect().intersects(_ink)) return;
    p.setFont(_font());
    p.setPen(authm::kLavender);
    p.drawStaticText(QPointF(0, 0), _name);
}
