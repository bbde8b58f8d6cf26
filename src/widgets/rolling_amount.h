#pragma once
// RollingAmount: an amount of money that rolls to a new value (520 ms, ease-out cubic), drawn
// with tabular figures so the width does not jitter while it rolls. Also the kit's helper that
// draws a text with tabular figures. Holds no application data.

#include "util/text_style.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPainter;
class TokenSource;

namespace rolling {
inline constexpr int kRollMs = 520;
}

/// The width of `text` in `font` with every digit as wide as the widest one.
double tabularWidth(const QFont &font, const QString &text);
/// Draws `text` from `origin` (on the baseline) with tabular figures.
void drawTabular(QPainter &p, QPointF origin, const QFont &font, const QString &text);

class RollingAmount : public QWidget {
public:
    using Format = std::function<QString(qint64)>;

    /// `tokens`, when given, is asked whether motion is reduced each time a roll would start.
    RollingAmount(qint64 value, Format format, TextStyle style, bool animate, TokenSource *tokens = nullptr,
                  QWidget *parent = nullptr);

    qint64 value() const { return _value; }
    /// Rolls from the value on screen to `value` (animated), or shows it at once.
    void setValue(qint64 value);
    void setAnimate(bool animate);
    void setStyle(TextStyle style);
    /// The text on screen now.
    QString shownText() const;
    bool isRolling() const { return _roll.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _shown() const;

    qint64 _value;
    Format _format;
    TextStyle _style;
    bool _animate;
    TokenSource *_tokens;
    QVariantAnimation _roll;
};
