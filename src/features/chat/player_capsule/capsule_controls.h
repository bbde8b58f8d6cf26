#pragma once
// The player capsule's small drawn controls: a horizontal and a vertical 0..1 slider, an on/off
// toggle, the music seek bar with its clock, the invisible seek strip of voice notes and round
// videos, and the painters of the sliders and the seek bar. They keep no values of their own:
// the owner sets them at each rebuild, and every change leaves through a callback or goes
// straight to the PlaybackService. Used by the capsule, the speed menu and the equaliser panel.

#include "state/playback_service.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class TokenSource;

namespace capsule {

/// "m:ss" with uncapped minutes (4000 s read "66:40"), for the seek bar's clock.
QString clockText(ClipTime t);

/// The value a slider sends for a pointer at `at` along `length` (0..1; 0 for no length).
double sliderValueAt(double at, double length);
/// `font` at `px` pixels (rounded, at least 1) and `weight`, in `family` when one is given.
QFont sized(QFont font, double px, int weight, const char *family = nullptr);

/// A track with a filled part and a round thumb; the three painters differ in their geometry.
struct SliderPaint {
    double value = 0;  // clamped to 0..1 when painted
    QColor active;
    QColor track;

    bool operator==(const SliderPaint &) const = default;
    /// Whether a painter holding `next` must paint again (the value or a colour changed).
    bool shouldRepaint(const SliderPaint &next) const { return !(*this == next); }
};

/// The volume and speed sliders: a 3-high bar and a thumb of radius 4 from 8 wide.
struct VolumePainter : SliderPaint {
    std::optional<QPointF> thumb(QSizeF size) const;
    void paint(QPainter &painter, QSizeF size) const;
};

/// The music seek track: a 4-high bar and a thumb of radius 6 from 12 wide.
struct SeekPainter : SliderPaint {
    std::optional<QPointF> thumb(QSizeF size) const;
    void paint(QPainter &painter, QSizeF size) const;
};

/// The equaliser band: a 3-wide bar filled from its middle, a middle mark and a thumb.
struct VSliderPainter : SliderPaint {
    /// The filled part (empty at 0.5).
    QRectF fill(QSizeF size) const;
    QPointF thumb(QSizeF size) const;
    void paint(QPainter &painter, QSizeF size) const;
};

/// A horizontal 0..1 slider, as wide as it is given and 22 tall. Presses and drags send values.
class HSlider : public QWidget {
public:
    HSlider(TokenSource &tokens, std::function<void(double)> onChanged, QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return _value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void _setAt(double x);

    TokenSource &_tokens;
    std::function<void(double)> _onChanged;
    double _value = 0;
};

/// A vertical 0..1 slider, 26 × 88: its top is 1, its bottom 0.
class VSlider : public QWidget {
public:
    VSlider(TokenSource &tokens, std::function<void(double)> onChanged, QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return _value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void _setAt(double y);

    TokenSource &_tokens;
    std::function<void(double)> _onChanged;
    double _value = 0;
};

/// An on/off switch 36 × 20 whose thumb slides over 140 ms; a tap calls `onTap`, the owner
/// flips the value.
class Toggle : public QWidget {
public:
    Toggle(TokenSource &tokens, std::function<void()> onTap, QWidget *parent = nullptr);
    void setValue(bool on);
    bool value() const { return _on; }
    QSize sizeHint() const override;
    /// Where the thumb is, 0 (off) to 1 (on).
    double thumbPosition() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    std::function<void()> _onTap;
    bool _on = false;
    QVariantAnimation _slide;
};

/// The music seek bar: 6 above a 28 row holding the seek track and the clock. It follows the
/// service's position and duration notifiers on its own.
class MusicSeekBar : public QWidget {
public:
    MusicSeekBar(TokenSource &tokens, PlaybackService &player, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    /// What it shows now: the track's fraction and the clock.
    double fraction() const;
    QString clock() const;
    QRectF trackRect() const;
    int paints() const { return _paints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void _seekAt(double x);
    void _onTick();

    TokenSource &_tokens;
    QPointer<PlaybackService> _player;
    SeekPainter _painted;
    QString _clock;
    int _paints = 0;
};

/// Fills the area its owner gives it and draws nothing; presses and horizontal drags seek.
class SeekStrip : public QWidget {
public:
    explicit SeekStrip(PlaybackService &player, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void _seekAt(double x);
    QPointer<PlaybackService> _player;
};

}  // namespace capsule
