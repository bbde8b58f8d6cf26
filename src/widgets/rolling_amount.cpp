/*
 * Shows a formatted number and animates it from the old value to the new one. _value is the target
 * from the moment it is set; _shown gives the animation's value during a run and the target
 * otherwise, and painting goes through it. Stopping the animation is therefore enough to jump to
 * the target. The two free functions give every digit the same advance, and the widget uses one
 * for its size hint and the other for painting.
 */
#include "widgets/rolling_amount.h"

#include "theme/watch_tokens.h"
#include "widgets/kept_picture.h"

#include <QFontMetricsF>
#include <QHideEvent>
#include <QPainter>

#include <cmath>

double tabularWidth(const QFont &font, const QString &text) {
    const QFontMetricsF metrics(font);
    // The widest of the ten digits sets the cell for all of them; drawTabular measures the same
    // way, so both agree on the width.
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    double width = 0;
    for (const QChar c : text) width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    return width;
}

void drawTabular(QPainter &p, QPointF origin, const QFont &font, const QString &text) {
    const QFontMetricsF metrics(font);
    double digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    p.setFont(font);
    double x = origin.x();
    for (const QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        if (c.isDigit()) {
            // Centres the digit in its cell: with a cell of 10, a digit 6 wide starts 2 further
            // right.
            p.drawText(QPointF(x + (digit - advance) / 2, origin.y()), QString(c));
            x += digit;
        } else {
            p.drawText(QPointF(x, origin.y()), QString(c));
            x += advance;
        }
    }
}

RollingAmount::RollingAmount(qint64 value, Format format, TextStyle style, bool animate, TokenSource *tokens,
                             QWidget *parent)
    : QWidget(parent),
      _value(value),
      _format(std::move(format)),
      _style(std::move(style)),
      _animate(animate),
      _tokens(tokens) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _roll.setDuration(rolling::kRollMs);
    _roll.setEasingCurve(QEasingCurve::OutCubic);
    // On first display the tween sits at its target: nothing rolls.
    _roll.setStartValue(double(value));
    _roll.setEndValue(double(value));
    connect(&_roll, &QVariantAnimation::valueChanged, this, [this] { kept::update(this); });
}

double RollingAmount::_shown() const {
    return _roll.state() == QAbstractAnimation::Running ? _roll.currentValue().toDouble() : double(_value);
}

QString RollingAmount::shownText() const { return _format(qint64(std::llround(_shown()))); }

void RollingAmount::setValue(qint64 value) {
    if (value == _value) return;
    // Must come before the next two lines, since _shown depends on both _value and the running
    // state. Interrupted at 150 on the way from 100 to 200, a new value of 300 rolls from 150.
    const double from = _shown();
    _value = value;
    _roll.stop();
    // Without tokens the _animate flag alone decides. When no roll starts, the stopped animation
    // already makes _shown return the new value.
    if (_animate && !(_tokens && _tokens->motionReduced())) {
        _roll.setStartValue(from);
        _roll.setEndValue(double(value));
        _roll.start();
    }
    kept::update(this);
}

void RollingAmount::setAnimate(bool animate) {
    _animate = animate;
    // Switching off in mid-roll jumps to the target; switching on affects only later changes of
    // the value.
    if (!animate && isRolling()) {
        _roll.stop();
        kept::update(this);
    }
}

void RollingAmount::setStyle(TextStyle style) {
    if (style == _style) return;
    _style = std::move(style);
    updateGeometry();
    kept::update(this);
}

void RollingAmount::hideEvent(QHideEvent *event) {
    _roll.stop();  // a hidden amount shows its target when it comes back
    QWidget::hideEvent(event);
}

QSize RollingAmount::sizeHint() const {
    const QFontMetricsF metrics(_style.font());
    // The style's height is a multiple of the font size; without one the font's own line height
    // applies. paintEvent computes the same line.
    const double line = _style.height ? *_style.height * _style.size : metrics.height();
    // Measures the target, not the number passing by, so the hint stays the same during a roll.
    return {int(std::ceil(tabularWidth(_style.font(), _format(_value)))), int(std::ceil(line))};
}

void RollingAmount::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(_style.color);
    const QFont font = _style.font();
    const QFontMetricsF metrics(font);
    const double line = _style.height ? *_style.height * _style.size : metrics.height();
    // Splits the spare height evenly above and below the text: a line of 24 with metrics of 20 and
    // an ascent of 16 puts the baseline at 18.
    const double baseline = (line - metrics.height()) / 2 + metrics.ascent();
    drawTabular(p, QPointF(0, baseline), font, shownText());
}
