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
#include <QTimer>

#include <cmath>
#include <numbers>
#include <utility>

namespace auth_decorations {

const QString kProductName = QStringLiteral("Hadrel Chat");
constexpr int kUnderlineRoom = 12;  // the wave's lowest point (h + 4 + 3.5) plus half the stroke
constexpr qsizetype kWaveStep = 4;  // of the wave's points, every this many is joined when drawn

}  // namespace auth_decorations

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

// The wave's band: an opaque child, so that a frame of the loop paints this small box alone and
// no widget beneath it. It draws what lies beneath from a picture it takes of the window there (at
// its first frame, after it moved, the window was resized or the loop came back from under a
// page, and after something beneath was repainted), then the wave over it. It is opaque only for the frames it
// asks for itself: a repaint that comes from below (a backdrop that changed, a page that went)
// finds it see-through, paints the widgets beneath as they are, and marks the picture stale.
class TolvarUnderline::Wave : public QWidget {
public:
    explicit Wave(TolvarUnderline &owner)
        : QWidget(&owner),
          _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("TolvarUnderlineWave"));
    }

    /// What lies beneath is to be taken again before the next frame.
    void forgetBackdrop() { _backdropStale = true; }

    /// Repaints the band for the next frame of the loop or a held value.
    void frame() {
        if (!isVisible() || size().isEmpty()) {
            update();
            return;
        }
        if (!_backdropCurrent()) _takeBackdrop();
        _ownFrame = true;
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_taking) return;  // the picture of what lies beneath has no wave in it
        _owner._resumeIfUncovered();
        _drawLayer(_owner._value());
        QPainter p(this);
        if (std::exchange(_ownFrame, false)) {
            p.drawImage(0, 0, _backdrop);
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        } else {
            _backdropStale = true;  // painted from below: what lies beneath may have changed
        }
        p.drawImage(0, 0, _layer);
    }
    void hideEvent(QHideEvent *) override {
        _ownFrame = false;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        _backdrop = QImage();
    }

private:
    // The wave of value `v` in its gradient, on a transparent picture of the band. The stroke is
    // laid in one colour and the gradient over it, kept from one picture per size: a stroke drawn
    // with a gradient pen is filled in slices on the painting thread pool, a wake-up of other
    // threads on every frame; one-colour strokes and plain copies stay on this thread.
    void _drawLayer(double v) {
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (pixels.isEmpty()) return;
        if (_shade.size() != pixels || _shade.devicePixelRatio() != dpr) {
            _shade = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _shade.setDevicePixelRatio(dpr);
            QPainter shade(&_shade);
            shade.translate(0, -y());
            shade.fillRect(QRect(0, y(), width(), height()), _owner._shade());
            _layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _layer.setDevicePixelRatio(dpr);
            _layerValue = -1;
        }
        if (v == _layerValue && _layerTop == y()) return;
        _layerValue = v;
        _layerTop = y();
        _layer.fill(Qt::transparent);
        QPainter p(&_layer);
        p.translate(0, -y());
        _owner._strokeWave(p, v);
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.drawImage(0, 0, _shade);
    }

    bool _backdropCurrent() const {
        const QWidget *top = window();
        return !_backdropStale && !_backdrop.isNull() && _backdrop.devicePixelRatio() == devicePixelRatioF() &&
               _backdropAt == mapTo(top, QPoint()) && _backdropWindow == top->size() &&
               _backdrop.deviceIndependentSize().toSize() == size();
    }

    void _takeBackdrop() {
        QWidget *top = window();
        const qreal dpr = devicePixelRatioF();
        QImage picture((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        _backdropAt = mapTo(top, QPoint());
        _backdropWindow = top->size();
        // See-through while the window draws the widgets beneath into the picture.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        _taking = true;
        top->render(&picture, QPoint(), QRegion(QRect(_backdropAt, size())),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
        _taking = false;
        _backdrop = std::move(picture);
        _backdropStale = false;
    }

    TolvarUnderline &_owner;
    QImage _backdrop;       // what lies beneath the band, at the device pixels
    QPoint _backdropAt;     // where the band was in the window when it was taken
    QSize _backdropWindow;  // the window's size then
    bool _backdropStale = false;
    QImage _shade;  // the wave's gradient over the whole band
    QImage _layer;  // the wave alone, of value _layerValue
    double _layerValue = -1;
    int _layerTop = 0;
    bool _ownFrame = false;  // the next paint is a frame this band asked for
    bool _taking = false;    // the band is being left out of its own backdrop
};

TolvarUnderline::TolvarUnderline(double fontSize, QWidget *parent)
    : QWidget(parent),
      _fontSize(fontSize) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The loop's clock wakes the thread only for the frames it draws, 20 a second, where the
    // animations' shared clock ticks at 60.
    _c.setDuration(2 * authm::kUnderlineHalfMs);
    _c.setLoopCount(0);  // for ever
    _c.setEasingCurve(QEasingCurve::Linear);
    _c.setUpdateInterval(authm::kUnderlineFrameMs);
    connect(&_c, &QTimeLine::valueChanged, this, [this] {
        if (++_framesSinceCoverCheck >= authm::kUnderlineCoverCheckFrames) {
            _framesSinceCoverCheck = 0;
            if (hiddenUnderOtherWidgets(*this, _waveBand())) {
                _c.stop();
                _waitsUncovered = true;
                return;
            }
        }
        _wave->frame();
    });
    _wave = new Wave(*this);
    const QFont font = _font();
    const QFontMetricsF metrics(font);
    _textSize = QSizeF(metrics.horizontalAdvance(auth_decorations::kProductName), metrics.height()).toSize();
    _name.setText(auth_decorations::kProductName);
    _name.setTextFormat(Qt::PlainText);
    _name.prepare(QTransform(), font);
    // Where the letters' pixels can be: their tight box on the baseline, a pixel wider all round.
    _ink = metrics.tightBoundingRect(auth_decorations::kProductName)
               .translated(0, metrics.ascent())
               .toAlignedRect()
               .adjusted(-1, -1, 1, 1);
}

QFont TolvarUnderline::_font() const {
    return ts(authm::kLavender, {.size = _fontSize, .weight = authm::kNameWeight}).font();
}

void TolvarUnderline::setValue(double v) {
    _held = v;
    _c.stop();
    update();
    _wave->frame();
}

void TolvarUnderline::resizeEvent(QResizeEvent *) { _wave->setGeometry(_waveBand()); }

void TolvarUnderline::showEvent(QShowEvent *) {
    if (_held < 0 && _c.state() != QTimeLine::Running) _c.start();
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
QSize TolvarUnderline::sizeHint() const { return textSize() + QSize(0, auth_decorations::kUnderlineRoom); }

double TolvarUnderline::_value() const {
    if (_held >= 0) return _held;
    // 0 → 1 over the first half of the run and back over the second.
    return 1 - std::abs(2 * _c.currentValue() - 1);
}

void TolvarUnderline::_strokeWave(QPainter &p, double v) const {
    const QSize text = textSize();
    const QList<QPointF> points = underlinePoints(text.width(), text.height(), v);
    if (points.isEmpty()) return;
    // Every fourth point and the last: the chords stay within a hundredth of a pixel of the wave,
    // and the stroke, drawn on every frame of the loop, has a quarter of the joins.
    QPainterPath path(points.first());
    for (qsizetype i = auth_decorations::kWaveStep; i < points.size(); i += auth_decorations::kWaveStep)
        path.lineTo(points[i]);
    if ((points.size() - 1) % auth_decorations::kWaveStep != 0) path.lineTo(points.last());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(authm::kUnderlineFrom, authm::kUnderlineStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QLinearGradient TolvarUnderline::_shade() const {
    const QSize text = textSize();
    QLinearGradient shade(0, text.height() + 4, text.width(), text.height() + 4);  // left to right
    shade.setColorAt(0, authm::kUnderlineFrom);
    shade.setColorAt(1, authm::kUnderlineTo);
    return shade;
}

void TolvarUnderline::_resumeIfUncovered() {
    // Painted again once what lay over the wave has gone: the loop goes on, over a new picture of
    // what lies beneath (the last one may show the page).
    // The loop starts on the next turn: its first frame takes that picture, which is no work for
    // the middle of a paint.
    if (!std::exchange(_waitsUncovered, false)) return;
    _wave->forgetBackdrop();
    QTimer::singleShot(0, this, [this] {
        if (_held < 0 && isVisible() && _c.state() != QTimeLine::Running) _c.start();
    });
}

void TolvarUnderline::paintEvent(QPaintEvent *event) {
    _resumeIfUncovered();
    // The band is the wave's; the letters' ink does not reach it.
    if (!event->rect().intersects(_ink)) return;
    QPainter p(this);
    p.setFont(_font());
    p.setPen(authm::kLavender);
    p.drawStaticText(QPointF(0, 0), _name);
}
