#pragma once
// TiltCard: leans its content towards the pointer in 3-D (at most 7 degrees on each axis, with
// perspective) and springs back with an elastic swing when the pointer leaves, with a glare that
// follows the tilt. The content is drawn through a graphics effect under a projective
// transform from a picture kept between frames, so a tilt repaints no surface of the content;
// a widget of the content that changes while the card leans repaints through kept::update.
// Holds no application data.

#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class TiltEffect;

namespace tilt {
inline constexpr double kMaxDegrees = 7;
inline constexpr double kPerspective = 0.0012;  // the 4x4 matrix's entry (row 3, column 2)
inline constexpr int kBackMs = 650;
inline constexpr double kElasticPeriod = 0.4;
inline constexpr double kGlareRadius = 0.9;  // of the shorter side
inline constexpr double kGlareFrom = 0.01;   // no glare at or below this strength
inline constexpr double kCornerRadius = 20;
inline constexpr double kOverflow = 6;  // room around the content for the leaning corners

/// The tilt of a pointer at `local` over a card of `size`: each axis in -1..1 (clamped).
QPointF tiltAt(QPointF local, QSizeF size);
/// The elastic ease-out of period 0.4; exactly 0 at 0 and 1 at 1.
double elasticOut(double v);
/// Where the content of `size` is drawn at `tilt`: the perspective and the two rotations about
/// the content's centre, as a projective transform of its plane.
QTransform transformFor(QPointF tilt, QSizeF size);
/// The glare's strength: the tilt's length clamped to 0..1.
double glareStrength(QPointF tilt);
}  // namespace tilt

class TiltCard : public QWidget {
public:
    /// Told the current tilt whenever it changes, so the content can follow it.
    using OnTilt = std::function<void(QPointF)>;

    /// Owns `content`, which is laid out `layoutWidth` wide (0: as wide as the card less its
    /// overflow room) and drawn scaled to the card's width.
    TiltCard(QWidget *content, OnTilt onTilt = {}, double layoutWidth = 0, QWidget *parent = nullptr);
    ~TiltCard() override;

    QWidget *content() const { return _content; }
    QPointF tilt() const { return _tilt; }
    /// Whether the spring-back runs.
    bool isSpringingBack() const { return _back.state() == QAbstractAnimation::Running; }
    /// Where the content's rectangle lies in this widget when flat.
    QRectF cardRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    /// How many draws rendered the whole content into the kept picture (tests count with it).
    int wholeContentRenders() const;

    /// Handlers of the pointer, callable from tests and benchmarks.
    void _aim(QPointF local);
    void _release();
    void _onBack();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double _scale() const;
    QSizeF _contentSize(int width) const;
    void _apply();
    void _watch(QWidget *widget);

    QWidget *_content;
    OnTilt _onTilt;
    double _layoutWidth;
    TiltEffect *_effect;
    QVariantAnimation _back;
    QPointF _tilt;
    QPointF _from;
};
