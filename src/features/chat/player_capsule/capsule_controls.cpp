/*
 * Draws the sliders, the switch and the seek track, and turns pointer positions into fractions
 * from 0 to 1. The painters compute their geometry from a size and a value alone, and the widgets
 * feed them. A press or drag on a slider reports the new fraction but does not change what is
 * painted; that happens when the owner answers with setValue. The music seek bar closes the same
 * loop through the player: a seek goes out, and the position notifier brings back the change to
 * paint.
 */
#include "features/chat/player_capsule/capsule_controls.h"

#include "features/chat/bubble/voice_tile.h"
#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/tabular_digits.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace capsule {

QString clockText(ClipTime t) {
    // Cuts to whole seconds and turns negative times into 0: 65.9 s becomes 65, which reads
    // "1:05".
    const qint64 s = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(t).count());
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

double sliderValueAt(double at, double length) {
    if (length <= 0) return 0;
    // A drag may continue beyond the widget, so positions outside are pulled to the ends: at
    // length 100, -5 gives 0 and 150 gives 1.
    return std::clamp(at / length, 0.0, 1.0);
}

QFont sized(QFont font, double px, int weight, const char *family) {
    if (family) font.setFamily(QString::fromLatin1(family));
    // QFont rejects pixel sizes of 0 or less, so a tiny size such as 0.3, which rounds to 0,
    // becomes 1.
    font.setPixelSize(std::max(1, int(std::round(px))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

namespace {

double clamped(double v) { return std::clamp(v, 0.0, 1.0); }

// The horizontal bar of the volume and seek painters: `bar` tall, centred, filled to the value.
void paintBar(QPainter &p, QSizeF size, const SliderPaint &s, double bar, std::optional<QPointF> thumb,
              double thumbRadius) {
    // Restored at the end, so the caller's pen, brush and render hints survive.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double top = size.height() / 2 - bar / 2;
    p.setBrush(s.track);
    p.drawRoundedRect(QRectF(0, top, size.width(), bar), bar / 2, bar / 2);
    const double filled = clamped(s.value) * size.width();
    if (filled > 0) {
        p.setBrush(s.active);
        p.drawRoundedRect(QRectF(0, top, filled, bar), bar / 2, bar / 2);
    }
    if (thumb) {
        p.setBrush(s.active);
        p.drawEllipse(*thumb, thumbRadius, thumbRadius);
    }
    p.restore();
}

// Keeps the whole thumb within the bar: at width 100 and radius 4, value 0 puts its centre at 4,
// 0.5 at 50 and 1 at 96. A bar narrower than the thumb gets none, which also keeps the clamp's
// lower bound from exceeding its upper one.
std::optional<QPointF> barThumb(QSizeF size, double value, double radius) {
    const double w = size.width();
    if (w < 2 * radius) return std::nullopt;
    return QPointF(std::clamp(clamped(value) * w, radius, w - radius), size.height() / 2);
}

}  // namespace

std::optional<QPointF> VolumePainter::thumb(QSizeF size) const { return barThumb(size, value, 4); }
void VolumePainter::paint(QPainter &painter, QSizeF size) const { paintBar(painter, size, *this, 3, thumb(size), 4); }

std::optional<QPointF> SeekPainter::thumb(QSizeF size) const { return barThumb(size, value, 6); }
void SeekPainter::paint(QPainter &painter, QSizeF size) const { paintBar(painter, size, *this, 4, thumb(size), 6); }

// The bar grows from the middle towards the value. At height 88, 0.75 gives y = 22 and a fill from
// 22 to 44; 0.25 gives y = 66 and a fill from 44 to 66.
QRectF VSliderPainter::fill(QSizeF size) const {
    const double h = size.height();
    const double y = (1 - clamped(value)) * h;
    return QRectF(size.width() / 2 - 1.5, std::min(y, h / 2), 3, std::abs(y - h / 2));
}

QPointF VSliderPainter::thumb(QSizeF size) const {
    const double h = size.height();
    const double y = (1 - clamped(value)) * h;
    // The inner max keeps the clamp's bounds in order when the height is below 8.
    return QPointF(size.width() / 2, std::clamp(y, 4.0, std::max(4.0, h - 4)));
}

void VSliderPainter::paint(QPainter &p, QSizeF size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double w = size.width(), h = size.height();
    p.setBrush(track);
    p.drawRoundedRect(QRectF(w / 2 - 1.5, 0, 3, h), 1.5, 1.5);
    const QRectF filled = fill(size);
    if (filled.height() > 0) {
        p.setBrush(active);
        p.drawRoundedRect(filled, 1.5, 1.5);
    }
    // The middle mark goes over the fill and under the thumb, which at 0.5 hides all but its ends.
    p.fillRect(QRectF(w / 2 - 6, h / 2 - 0.5, 12, 1), track);
    p.setBrush(active);
    p.drawEllipse(thumb(size), 5, 5);
    p.restore();
}

// ---- HSlider ------------------------------------------------------------------------------------

HSlider::HSlider(TokenSource &tokens, std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _onChanged(std::move(onChanged)) {
    setFixedHeight(int(kHSliderHeight));
    setCursor(Qt::PointingHandCursor);
    watchTokens(this, tokens);
}

// Does not call the callback, so an owner may set the value from within it without starting a
// loop.
void HSlider::setValue(double value) {
    if (value == _value) return;
    _value = value;
    update();
}

QSize HSlider::sizeHint() const { return {100, int(kHSliderHeight)}; }

void HSlider::_setAt(double x) {
    // Reports the value and leaves _value alone; without a setValue from the owner the thumb stays
    // where it was.
    if (_onChanged) _onChanged(sliderValueAt(x, width()));
}

void HSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _setAt(event->position().x());
}

void HSlider::mouseMoveEvent(QMouseEvent *event) {
    // A move event carries no single button, so the held ones are tested through buttons().
    if (event->buttons() & Qt::LeftButton) _setAt(event->position().x());
}

void HSlider::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    VolumePainter{{_value, t.accent, t.borderHi}}.paint(p, size());
}

// ---- VSlider ------------------------------------------------------------------------------------

VSlider::VSlider(TokenSource &tokens, std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _onChanged(std::move(onChanged)) {
    setFixedSize(int(kVSliderWidth), int(kVSliderHeight));
    setCursor(Qt::PointingHandCursor);
    watchTokens(this, tokens);
}

void VSlider::setValue(double value) {
    if (value == _value) return;
    _value = value;
    update();
}

QSize VSlider::sizeHint() const { return {int(kVSliderWidth), int(kVSliderHeight)}; }

void VSlider::_setAt(double y) {
    // Widget y grows downwards while the value grows upwards, hence the inversion: y = 22 of 88
    // gives 1 - 0.25 = 0.75.
    if (_onChanged) _onChanged(1 - sliderValueAt(y, kVSliderHeight));
}

void VSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _setAt(event->position().y());
}

void VSlider::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton) _setAt(event->position().y());
}

void VSlider::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    VSliderPainter{{_value, t.accent, t.borderHi}}.paint(p, size());
}

// ---- Toggle -------------------------------------------------------------------------------------

Toggle::Toggle(TokenSource &tokens, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _onTap(std::move(onTap)) {
    setFixedSize(int(kToggleWidth), int(kToggleHeight));
    setCursor(Qt::PointingHandCursor);
    // One animation from 0 to 1 serves both ways; switching off plays it backwards.
    _slide.setStartValue(0.0);
    _slide.setEndValue(1.0);
    _slide.setDuration(kToggleMs);
    _slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, tokens);
}

void Toggle::setValue(bool on) {
    if (on == _on) return;
    _on = on;
    _slide.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // With reduced motion or while hidden, the thumb jumps to its end position instead of sliding.
    if (_tokens.motionReduced() || !isVisible()) {
        _slide.stop();
        _slide.setCurrentTime(on ? _slide.duration() : 0);
    } else if (_slide.state() != QAbstractAnimation::Running) {
        _slide.start();
    }
    update();
}

double Toggle::thumbPosition() const {
    // At rest the flag decides, not the animation's value, so a switch that has not yet moved also
    // shows its right side.
    if (_slide.state() != QAbstractAnimation::Running) return _on ? 1.0 : 0.0;
    return _slide.currentValue().toDouble();
}

QSize Toggle::sizeHint() const { return {int(kToggleWidth), int(kToggleHeight)}; }

void Toggle::mousePressEvent(QMouseEvent *event) {
    // Acts on the press, not the release, and leaves the state for the owner to change.
    if (event->button() == Qt::LeftButton && _onTap) _onTap();
}

void Toggle::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the outline, 1 wide and centred on its path, stays inside the
    // widget.
    const QRectF track(0.5, 0.5, kToggleWidth - 1, kToggleHeight - 1);
    p.setPen(QPen(_on ? t.accent : t.borderHi, 1));
    p.setBrush(_on ? t.accent : t.pillBg);
    p.drawRoundedRect(track, kToggleHeight / 2, kToggleHeight / 2);
    const double inset = (kToggleHeight - kToggleThumb) / 2;
    // The thumb keeps the same gap on both sides: position 0 gives x = inset, and 1 gives x =
    // kToggleWidth - kToggleThumb - inset.
    const double x = inset + thumbPosition() * (kToggleWidth - kToggleThumb - 2 * inset);
    p.setPen(Qt::NoPen);
    p.setBrush(fixed::kOnColor);
    p.drawEllipse(QRectF(x, inset, kToggleThumb, kToggleThumb));
}

// ---- MusicSeekBar -------------------------------------------------------------------------------

MusicSeekBar::MusicSeekBar(TokenSource &tokens, PlaybackService &player, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _player(&player) {
    setObjectName(QStringLiteral("MusicSeekBar"));
    setFixedHeight(int(kSeekTop + kSeekRow));
    setCursor(Qt::PointingHandCursor);
    connect(&player.position(), &ValueNotifierBase::changed, this, &MusicSeekBar::_onTick);
    connect(&player.duration(), &ValueNotifierBase::changed, this, &MusicSeekBar::_onTick);
    watchTokens(this, tokens);
    // Fills the painted fraction and the clock text before the first paint.
    _onTick();
}

QSize MusicSeekBar::sizeHint() const { return {200, int(kSeekTop + kSeekRow)}; }

double MusicSeekBar::fraction() const {
    if (!_player) return 0;
    const qint64 d = std::chrono::duration_cast<std::chrono::milliseconds>(_player->duration().value()).count();
    const qint64 p = std::chrono::duration_cast<std::chrono::milliseconds>(_player->position().value()).count();
    // An unknown or zero duration counts as the start; 30 s of 120 s gives 0.25.
    return d > 0 ? std::clamp(double(p) / double(d), 0.0, 1.0) : 0.0;
}

QString MusicSeekBar::clock() const {
    if (!_player) return clockText(ClipTime(0));
    const ClipTime d = _player->duration().value();
    // Shows the total length once it is known and the elapsed time until then. A duration under
    // one millisecond counts as unknown.
    return clockText(
        std::chrono::duration_cast<std::chrono::milliseconds>(d).count() > 0 ? d : _player->position().value());
}

// The track gets what the clock text and the gap leave, at least 0, so it narrows when the text
// grows. Painting and seeking both take their width from here, which keeps the pointer and the
// drawn track in step.
QRectF MusicSeekBar::trackRect() const {
    QFont font = this->font();
    font.setPixelSize(11);
    const double clockW = std::ceil(tabularTextWidth(font, _clock));
    return QRectF(0, kSeekTop, std::max(0.0, width() - clockW - kSeekClockGap), kSeekRow);
}

void MusicSeekBar::_onTick() {
    const double f = fraction();
    QString c = clock();
    // Ticks that change neither the fraction nor the text cause no repaint.
    if (f == _painted.value && c == _clock) return;
    // Only what moved: the track between the old and the new thumb, and the clock when its
    // text changed.
    const QRectF track = trackRect();
    const double a = std::min(f, _painted.value) * track.width(), b = std::max(f, _painted.value) * track.width();
    if (f != _painted.value)
        update(QRectF(track.left() + a - 8, track.top(), b - a + 16, track.height()).toAlignedRect());
    if (c != _clock) update(QRectF(track.right(), 0, width() - track.right(), height()).toAlignedRect());
    // Remembers what is being shown. paintEvent draws these stored values and not the player's
    // current ones, so the next tick compares with what was really drawn.
    _painted.value = f;
    _clock = std::move(c);
}

void MusicSeekBar::_seekAt(double x) {
    const double w = trackRect().width();
    // The width test matters because sliderValueAt returns 0 for no length, which would send the
    // player back to the start. The track begins at x = 0, so the pointer needs no offset.
    if (w > 0 && _player) runQuietly(_player->seekFraction(sliderValueAt(x, w)));
}

void MusicSeekBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _seekAt(event->position().x());
}

void MusicSeekBar::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton) _seekAt(event->position().x());
}

void MusicSeekBar::paintEvent(QPaintEvent *) {
    ++_paints;
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    const QRectF track = trackRect();
    // The painter draws from the origin, so it is moved to the track and then back, as the clock
    // below is placed in widget coordinates.
    p.translate(track.topLeft());
    SeekPainter{{_painted.value, t.accent, t.border}}.paint(p, track.size());
    p.translate(-track.topLeft());
    QFont font = p.font();
    font.setPixelSize(int(std::round(11 * t.fontScale)));
    p.setFont(font);
    p.setPen(t.faint);
    drawTabularText(p,
                    QRectF(track.right() + kSeekClockGap, kSeekTop, width() - track.right() - kSeekClockGap, kSeekRow),
                    Qt::AlignRight | Qt::AlignVCenter, _clock);
}

// ---- SeekStrip ----------------------------------------------------------------------------------

SeekStrip::SeekStrip(PlaybackService &player, QWidget *parent)
    : QWidget(parent),
      _player(&player) {
    setObjectName(QStringLiteral("SeekStrip"));
    setCursor(Qt::PointingHandCursor);
}

void SeekStrip::_seekAt(double x) {
    // The strip's whole width stands for the whole clip. A strip without width ignores the pointer
    // instead of seeking to 0.
    if (_player && width() > 0) runQuietly(_player->seekFraction(sliderValueAt(x, width())));
}

void SeekStrip::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _seekAt(event->position().x());
}

void SeekStrip::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton) _seekAt(event->position().x());
}

}  // namespace capsule
