#pragma once
// The sign-in screens' small self-animating views: five busy spinners of different boxes and
// tints, the blinking cursor after a typed-out hint, and the product name with its wavy underline.
// Their geometry and timing are pure functions that tests check.

#include "widgets/spin_arc.h"

#include <QList>
#include <QPointF>
#include <QStaticText>
#include <QTimeLine>
#include <QVariantAnimation>
#include <QWidget>

class QLinearGradient;
class QPainter;

/// The card's loading step: 32 × 32, white at 0.8.
class LoadingIndicator : public ArcSpinner {
public:
    explicit LoadingIndicator(QWidget *parent = nullptr);
};
/// A busy button: 22 × 22, white.
class SmallSpinner : public ArcSpinner {
public:
    explicit SmallSpinner(QWidget *parent = nullptr);
};
/// The news panel while loading: 16 × 16, white at 0.5.
class MiniSpinner : public ArcSpinner {
public:
    explicit MiniSpinner(QWidget *parent = nullptr);
};
/// The form fields' submit button while busy: 22 × 22, white.
class Spinner : public ArcSpinner {
public:
    explicit Spinner(QWidget *parent = nullptr);
};
/// The e-mail challenge's pill while busy: the parent's box, white.
class SimpleSpinner : public ArcSpinner {
public:
    explicit SimpleSpinner(QWidget *parent = nullptr);
};

/// Whether the typed-hint cursor shows `elapsedMs` after it started: its controller runs 0 → 1 in
/// 600 ms and back, and the cursor shows while the value is above 0.5.
bool cursorShownAt(qint64 elapsedMs);

/// "|" after a typed hint, blinking 600 ms on, 600 ms off; an empty box while not visible.
class TypewriterCursor : public QWidget {
public:
    explicit TypewriterCursor(bool visible, QWidget *parent = nullptr);
    void setCursorVisible(bool visible);
    bool shown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _sync();
    bool _visible;
    bool _shownNow = false;        // shown() at the last frame; the cursor repaints only when it flips
    bool _waitsUncovered = false;  // stopped under a page over it until painted again
    QVariantAnimation _c;
};

/// The points of the wavy underline under a text box w × h at controller value v in [0, 1]: one per
/// whole x from 0 while x <= L, L = (0.15 + 0.85·easeInOut(v))·w.
QList<QPointF> underlinePoints(double width, double height, double v);

/// "Hadrel Chat" in the heading face with the moving wavy underline below its text box. The wave
/// moves in an opaque child over the band below the letters, which paints what lies beneath it
/// from a picture of its own: a frame of the loop repaints that band alone, never the widgets
/// under it.
class TolvarUnderline : public QWidget {
public:
    explicit TolvarUnderline(double fontSize, QWidget *parent = nullptr);
    /// Holds the underline at `v` (tests and still pictures).
    void setValue(double v);
    /// The name's text box; the underline lies below it.
    QSize textSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Wave;
    QFont _font() const;
    /// The band the wave moves in: the only part a frame of the loop repaints.
    QRect _waveBand() const;
    /// The wave's value now: the held one, else the loop's.
    double _value() const;
    /// Strokes the wave of value `v` in the name's coordinates, in one colour.
    void _strokeWave(QPainter &p, double v) const;
    /// The colours along the wave, in the name's coordinates.
    QLinearGradient _shade() const;
    void _resumeIfUncovered();
    double _fontSize;
    QSize _textSize;    // the name's box in the heading face
    QStaticText _name;  // shaped once
    QRect _ink;         // the letters' pixels lie within
    QTimeLine _c;       // runs only while the view is shown and not covered
    double _held = -1;
    Wave *_wave;                   // the child over the band
    bool _waitsUncovered = false;  // stopped under a page over the wave until painted again
    int _framesSinceCoverCheck = 0;
};
