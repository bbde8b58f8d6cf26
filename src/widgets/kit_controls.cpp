/*
 * Paints a group of small settings controls with QPainter and turns mouse input into callbacks. A
 * setter stores the new state and, where the change is animated, starts a QVariantAnimation; its
 * valueChanged signal asks for a repaint, and paintEvent works out positions and colours from the
 * animation's progress at that moment. Geometry comes from helpers such as cellRect and trackRect,
 * which painting and hit testing share, so what is drawn and what reacts stay aligned. The
 * segmented control only reports a tap and leaves the selection to its owner, while the slider
 * stores the dragged value itself before reporting it.
 */
#include "widgets/kit_controls.h"

#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/blur.h"
#include "widgets/curves.h"
#include "widgets/kit_style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kPlateRadius = 0.27;
constexpr double kPlateIcon = 0.6;

constexpr QSizeF kSwitchTrack(51, 31);
constexpr double kSwitchRadius = 16;
constexpr double kSwitchPad = 2;
// The thumb plus the pad above and below fills the track height: 27 + 2 * 2 = 31. Changing one of
// the three values moves the thumb off its even margin.
constexpr double kSwitchThumb = 27;
// The second value, 1.35, lies above 1, which carries the thumb slightly past its end before it
// settles.
constexpr CubicCurve kSwitchThumbCurve{0.3, 1.35, 0.5, 1.0};

constexpr double kSegHeight = 36;
constexpr double kSegPad = 2;
constexpr double kSegRadius = 10;
// Equals kSegRadius minus kSegPad (10 - 2), so the thumb's corners run parallel to the track's
// corners.
constexpr double kSegThumbRadius = 8;
constexpr double kSegLabelPad = 6;
constexpr double kSegLabelSize = 13.5;

constexpr double kSliderStartIcon = 17;
constexpr double kSliderEndIcon = 22;
constexpr double kSliderPad = 12;
constexpr double kSliderTrack = 4;
constexpr double kSliderThumbRadius = 13;
constexpr double kSliderHeight = 40;

// The shadow goes down first so that the disc covers its middle. Passing half the box's side as
// the corner radius makes the shadow round like the disc.
void paintThumb(QPainter &p, QPointF centre, double radius, const BoxShadow &shadow) {
    const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    paintBoxShadow(p, box, radius, shadow);
    p.setPen(Qt::NoPen);
    p.setBrush(fixed::kThumb);
    p.drawEllipse(box);
}

}  // namespace

// ---- KitPlate -------------------------------------------------------------------------------

KitPlate::KitPlate(QString iconPath, QColor color, double size, QWidget *parent)
    : QWidget(parent),
      _icon(std::move(iconPath)),
      _color(color),
      _size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A fractional size is rounded up by sizeHint, so a plate of 28.5 gets a 29 x 29 widget and is
    // not cut off.
    setFixedSize(sizeHint());
}

QSize KitPlate::sizeHint() const {
    const int side = int(std::ceil(_size));
    return {side, side};
}

void KitPlate::paintEvent(QPaintEvent *) {
    // The plate never changes once made: it is painted once per pixel ratio and then copied.
    const double ratio = devicePixelRatioF();
    // The ratio is part of the check because a window can move to a screen with another scale,
    // where the old pixels would look blurred or coarse.
    if (_picture.isNull() || _picture.devicePixelRatio() != ratio) {
        // The pixmap is sized in device pixels: a plate of 30 at ratio 1.5 needs 45. Once its
        // ratio is set, painting into it uses logical units again, so paint gets the plain _size.
        const int side = int(std::ceil(_size * ratio));
        _picture = QPixmap(side, side);
        _picture.setDevicePixelRatio(ratio);
        _picture.fill(Qt::transparent);
        // This painter lives only in the block, so it has finished with the pixmap before the
        // pixmap is drawn below.
        QPainter into(&_picture);
        paint(into, QRectF(0, 0, _size, _size), _icon, _color);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, _picture);
}

// Works on a painter owned by the caller, hence the save and restore around the changed state.
// Radius, icon size and icon position all derive from the box's width, so a box that is not square
// gets an icon sized by its width alone.
void KitPlate::paint(QPainter &p, const QRectF &box, const QString &icon, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double size = box.width();
    const auto [top, bottom] = kitPlateFill(color);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath shape;
    shape.addRoundedRect(box, kPlateRadius * size, kPlateRadius * size);
    p.fillPath(shape, g);
    const double s = kPlateIcon * size;
    SvgIcon::paint(p, QRectF(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s)),
                   {.path = icon,
                    .size = s,
                    .color = fixed::kOnColor,
                    .strokeWidth = 2,
                    .fill = false,
                    .viewBox = QStringLiteral("0 0 24 24")});
    p.restore();
}

// ---- KitSwitch ------------------------------------------------------------------------------

KitSwitch::KitSwitch(TokenSource &tokens, bool value, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _value(value) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    for (QVariantAnimation *a : {&_color, &_thumb}) {
        // Both animations keep the fixed range 0 to 1, with 0 as off; setValue changes only the
        // direction in which they run.
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        connect(a, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    _color.setDuration(kColorMs);
    _color.setEasingCurve(curves::kEaseOut.toEasing());
    // No easing is set here because thumbPosition reads the elapsed time and applies its own
    // curve.
    _thumb.setDuration(kThumbMs);
    // Jumps straight to the resting state, so a new switch does not animate into place. The
    // durations must be set first: setCurrentTime limits the time to the duration, and the default
    // of 250 ms would cut the thumb's 260.
    _color.setCurrentTime(value ? kColorMs : 0);
    _thumb.setCurrentTime(value ? kThumbMs : 0);
    watchTokens(this, _tokens);
}

// An unchanged value returns early, so an owner may pass its state again without restarting a
// running animation.
void KitSwitch::setValue(bool value) {
    if (value == _value) return;
    _value = value;
    for (QVariantAnimation *a : {&_color, &_thumb}) kitRunTowards(*a, value, _tokens);
}

double KitSwitch::thumbPosition() const {
    // The raw time share, curved here: the overshooting curve bends the way back too.
    const double t = _thumb.duration() > 0 ? double(_thumb.currentTime()) / _thumb.duration() : 1.0;
    // On the way to off the time share falls from 1 to 0, so the curve is mirrored and the
    // overshoot lands at the left end. At rest both forms agree with the state: on gives curve(1)
    // = 1, off gives 1 - curve(1) = 0.
    return _value ? kSwitchThumbCurve.at(t) : 1 - kSwitchThumbCurve.at(1 - t);
}

void KitSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens.tokens();
    const QColor track = lerpColor(t.kitSwitchOff, t.accent, _color.currentValue().toDouble());
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(QPointF(0, 0), kSwitchTrack), kSwitchRadius, kSwitchRadius);
    // The free travel is 51 - 4 - 27 = 20, so the thumb's centre moves from x = 15.5 when off to
    // 35.5 when on.
    const double travel = kSwitchTrack.width() - 2 * kSwitchPad - kSwitchThumb;
    const double x = kSwitchPad + travel * thumbPosition() + kSwitchThumb / 2;
    paintThumb(p, QPointF(x, kSwitchTrack.height() / 2), kSwitchThumb / 2,
               BoxShadow{fixed::kSwitchThumbShadow, QPointF(0, 2), 3, 0});
}

// ---- KitSegmentedBase -----------------------------------------------------------------------

KitSegmentedBase::KitSegmentedBase(TokenSource &tokens, QStringList labels, int selected,
                                   std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _labels(std::move(labels)),
      _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(kSegHeight));
    setCursor(Qt::PointingHandCursor);
    // Set in the body because count() needs _labels in place, and before the slide values, which
    // depend on it. A negative index becomes -1 and one that is too large becomes the last: 5 with
    // three labels gives 2.
    _selected = selected < 0 ? -1 : std::clamp(selected, 0, std::max(0, count() - 1));
    _slide.setDuration(kSlideMs);
    _slide.setEasingCurve(QEasingCurve::OutCubic);
    _slide.setStartValue(thumbAlignment());
    _slide.setEndValue(thumbAlignment());
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, _tokens);
}

// Spreads the options evenly over -1 to 1: three options give -1, 0 and 1. The early 0.0 also
// avoids dividing by zero with a single option.
double KitSegmentedBase::thumbAlignment() const {
    const int n = count();
    return n <= 1 || _selected < 0 ? 0.0 : 2.0 * _selected / (n - 1) - 1;
}

void KitSegmentedBase::setSelected(int index) {
    index = index < 0 ? -1 : std::clamp(index, 0, std::max(0, count() - 1));
    if (index == _selected) return;
    if (index < 0 || _selected < 0) {
        // No thumb to slide from or to: it disappears or appears in place.
        _selected = index;
        _slide.stop();
        _slide.setStartValue(thumbAlignment());
        _slide.setEndValue(thumbAlignment());
        update();
        return;
    }
    // Read before _selected changes and before the slide stops, since either would lose the place
    // where the thumb is now. A change in mid-slide therefore continues from the visible position
    // instead of jumping.
    const double from =
        _slide.state() == QAbstractAnimation::Running ? _slide.currentValue().toDouble() : thumbAlignment();
    _selected = index;
    _slide.stop();
    _slide.setStartValue(from);
    _slide.setEndValue(thumbAlignment());
    kitRunTowards(_slide, true, _tokens);
    update();
}

QRectF KitSegmentedBase::cellRect(int index) const {
    const QRectF inner = QRectF(rect()).adjusted(kSegPad, kSegPad, -kSegPad, -kSegPad);
    const double w = inner.width() / std::max(1, count());
    return QRectF(inner.left() + index * w, inner.top(), w, inner.height());
}

// Maps the alignment to a left edge. With a widget 304 wide and three options, inner is 300 and a
// cell 100, so alignment 1 gives 2 + 1 * 200 = 202, the left edge of cellRect(2). During a slide
// the animated value replaces the resting one.
QRectF KitSegmentedBase::thumbRect() const {
    const QRectF inner = QRectF(rect()).adjusted(kSegPad, kSegPad, -kSegPad, -kSegPad);
    const double w = inner.width() / std::max(1, count());
    const double x =
        _slide.state() == QAbstractAnimation::Running ? _slide.currentValue().toDouble() : thumbAlignment();
    return QRectF(inner.left() + (x + 1) / 2 * (inner.width() - w), inner.top(), w, inner.height());
}

QSize KitSegmentedBase::sizeHint() const {
    // Measured at weight 600, which the selected label uses, so the hint leaves room for whichever
    // option is selected.
    const QFontMetricsF m(ts(QColor(), {.size = kSegLabelSize, .weight = 600}).font());
    double widest = 0;
    for (const QString &l : _labels) widest = std::max(widest, m.horizontalAdvance(l));
    // With a widest label of 50 and three options this gives (50 + 12) * 3 + 4 = 190.
    return {int(std::ceil((widest + 2 * kSegLabelPad) * std::max(1, count()) + 2 * kSegPad)), int(kSegHeight)};
}

// Accepting the press makes this widget receive the matching release; an ignored press would pass
// to the parent instead.
void KitSegmentedBase::mousePressEvent(QMouseEvent *event) { event->accept(); }

void KitSegmentedBase::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    for (int i = 0; i < count(); ++i) {
        // A release in the outer padding or outside the widget matches no cell and reports
        // nothing. QRectF::contains includes the edges, so a point on a shared boundary goes to
        // the lower index.
        if (!cellRect(i).contains(event->position())) continue;
        // A tap on the selected segment does nothing.
        if (i != _selected && _onTap) _onTap(i);
        return;
    }
}

void KitSegmentedBase::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens.tokens();
    p.setPen(Qt::NoPen);
    p.setBrush(t.kitSegmentTrack);
    p.drawRoundedRect(QRectF(rect()), kSegRadius, kSegRadius);
    // With no labels _selected can still be 0, so leaving here keeps a thumb from being drawn over
    // an empty track.
    if (count() == 0) return;
    p.setBrush(t.kitSegmentThumb);
    if (_selected >= 0) p.drawRoundedRect(thumbRect(), kSegThumbRadius, kSegThumbRadius);
    for (int i = 0; i < count(); ++i) {
        const TextStyle style = ts(t.text, {.size = kSegLabelSize, .weight = i == _selected ? 600 : 500});
        const QFont font = style.font();
        const QRectF cell = cellRect(i).adjusted(kSegLabelPad, 0, -kSegLabelPad, 0);
        // One line, shrunk to fit.
        QFont fitted = font;
        const double natural = QFontMetricsF(font).horizontalAdvance(_labels.at(i));
        if (natural > cell.width() && natural > 0) fitted.setPointSizeF(font.pointSizeF() * cell.width() / natural);
        p.setFont(fitted);
        p.setPen(style.color);
        p.drawText(cell, Qt::AlignCenter, _labels.at(i));
    }
}

// ---- KitSlider ------------------------------------------------------------------------------

KitSlider::KitSlider(TokenSource &tokens, double value, double min, double max, std::function<void(double)> onChanged,
                     QString startIcon, QString endIcon, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _value(value),
      _min(min),
      _max(std::max(min, max)),
      _onChanged(std::move(onChanged)),
      _startIcon(std::move(startIcon)),
      _endIcon(std::move(endIcon)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(kSliderHeight));
    watchTokens(this, _tokens);
}

// Stores the value as given, even outside the range; shownValue limits it when it is read.
void KitSlider::setValue(double value) {
    _value = value;
    update();
}

// The constructor raises _max to at least _min, which std::clamp requires of its bounds.
double KitSlider::shownValue() const { return std::clamp(_value, _min, _max); }

QSize KitSlider::sizeHint() const { return {240, int(kSliderHeight)}; }

// At a width of 240 the track runs from 29 to 206. In a very narrow widget the width stops at 0
// rather than turning negative.
QRectF KitSlider::trackRect() const {
    const double left = kSliderStartIcon + kSliderPad;
    const double right = width() - kSliderEndIcon - kSliderPad;
    return QRectF(left, (height() - kSliderTrack) / 2, std::max(0.0, right - left), kSliderTrack);
}

QPointF KitSlider::thumbCenter() const {
    const QRectF track = trackRect();
    // An empty range, where _min equals _max, puts the thumb at the left end instead of dividing
    // by zero.
    const double share = _max > _min ? (shownValue() - _min) / (_max - _min) : 0.0;
    return {track.left() + share * track.width(), track.center().y()};
}

// Turns a pointer position into a value: with the track from 29 to 206 and a range of 0 to 10, x =
// 117.5 gives a share of 0.5 and the value 5. Positions past the ends are held at the ends.
void KitSlider::_dragTo(double x) {
    const QRectF track = trackRect();
    const double share = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    const double value = _min + share * (_max - _min);
    // Compares with the raw stored value, so a stored 15 in a range of 0 to 10 is still reported
    // as 10 when dragged to the right end.
    if (value == _value) return;
    _value = value;
    update();
    // Called last, so a callback that reads shownValue or calls setValue works on the new value.
    if (_onChanged) _onChanged(value);
}

void KitSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Set before _dragTo, so isPressed is already true inside the change callback.
    _pressed = true;
    _dragTo(event->position().x());
}

void KitSlider::mouseMoveEvent(QMouseEvent *event) {
    if (_pressed) _dragTo(event->position().x());
}

void KitSlider::mouseReleaseEvent(QMouseEvent *) {
    if (!_pressed) return;
    // Cleared before the callback, which therefore sees the slider as released; the repaint brings
    // back the resting shadow.
    _pressed = false;
    update();
    if (_onReleased) _onReleased();
}

void KitSlider::setOnReleased(std::function<void()> onReleased) { _onReleased = std::move(onReleased); }

void KitSlider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens.tokens();
    const QColor soft = kitSoftText(t);
    const double cy = height() / 2.0;
    SvgIcon::paint(p, QRectF(0, cy - kSliderStartIcon / 2, kSliderStartIcon, kSliderStartIcon),
                   {.path = _startIcon,
                    .size = kSliderStartIcon,
                    .color = soft,
                    .strokeWidth = 2,
                    .fill = false,
                    .viewBox = QStringLiteral("0 0 24 24")});
    SvgIcon::paint(p, QRectF(width() - kSliderEndIcon, cy - kSliderEndIcon / 2, kSliderEndIcon, kSliderEndIcon),
                   {.path = _endIcon,
                    .size = kSliderEndIcon,
                    .color = soft,
                    .strokeWidth = 2,
                    .fill = false,
                    .viewBox = QStringLiteral("0 0 24 24")});
    const QRectF track = trackRect();
    const QPointF thumb = thumbCenter();
    p.setPen(Qt::NoPen);
    p.setBrush(t.kitSliderTrack);
    p.drawRoundedRect(track, kSliderTrack / 2, kSliderTrack / 2);
    p.setBrush(t.accent);
    // The accent part ends at the thumb's centre, and its end is hidden because the thumb is
    // painted last.
    p.drawRoundedRect(QRectF(track.left(), track.top(), thumb.x() - track.left(), track.height()), kSliderTrack / 2,
                      kSliderTrack / 2);
    // The shadow's offset is half of this: 1 at rest and 1.5 while pressed, which makes the thumb
    // seem to lift.
    const double elevation = _pressed ? 3 : 2;
    paintThumb(p, thumb, kSliderThumbRadius,
               BoxShadow{fixed::kSliderThumbShadow, QPointF(0, elevation / 2), 2 * elevation, 0});
}
