#pragma once
// FavoriteStar: the round star in the corner of a GIF that shows whether it is a favourite and
// bursts when it becomes one. The star holds the animation (420 ms, ease-out-back); the GIF tile
// of a message row and FavoriteStarButton (the GIF grid's small widget) paint it. The caller
// decides what a tap does and hands the new state back through setActive.

#include <QObject>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPainter;

/// What the star shows at an animation value v (0 … 1).
struct StarLook {
    double outlineOpacity = 1;
    double fillOpacity = 0;
    double fillScale = 0;
    bool ring = false;  // the spark ring: only while running forward, 0 < v < 1
    double ringRadius = 0, ringWidth = 0, ringOpacity = 0;
};

class FavoriteStar : public QObject {
    Q_OBJECT
public:
    /// Created active: the filled star at once, no burst.
    explicit FavoriteStar(bool active, double size = 20, QObject *parent = nullptr);

    /// A new state: becoming active runs forward from 0 (ring and pop), becoming inactive runs
    /// back from where it is. With `reducedMotion` it jumps to the end.
    void setActive(bool active, bool reducedMotion = false);
    bool active() const { return _active; }
    double value() const { return _c.currentValue().toDouble(); }
    bool forward() const { return _c.direction() == QAbstractAnimation::Forward; }
    bool running() const { return _c.state() == QAbstractAnimation::Running; }
    double size() const { return _size; }
    /// Moves the animation to `ms` (tests, samples).
    void seek(int ms);

    static double easeOutBack(double x);
    static StarLook look(double v, bool forward, double size);
    /// The 32 × 32 dark circle with the star of `size` centred in it.
    static void paint(QPainter &p, QPointF centre, double size, const StarLook &look);
    void paint(QPainter &p, QPointF centre) const { paint(p, centre, _size, look(value(), forward(), _size)); }

Q_SIGNALS:
    void frame();

private:
    QVariantAnimation _c;
    bool _active = false;
    double _size = 20;
};

/// The star as a small widget (the GIF grid): 32 × 32, `onTap` on a click.
class FavoriteStarButton : public QWidget {
    Q_OBJECT
public:
    FavoriteStarButton(bool active, std::function<void()> onTap, double size = 20, QWidget *parent = nullptr);
    void setActive(bool active);
    FavoriteStar &star() { return _star; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FavoriteStar _star;
    std::function<void()> _onTap;
};
