#pragma once
// The membership card: a bank-card-shaped box with a painted surface (gradient body, glow,
// contour rings, hairlines, sheen, shade, border and highlight) and a content child. The surface
// is costly, so it is rasterised once per finish, seed and pixel size through RasterCache. Holds
// no application data; the donation certificate of the settings is its user.

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

class QPainter;

/// The three colours of a card surface.
struct CardFinish {
    QColor base;  // darkest, at the bottom-left corner
    QColor mid;   // main body colour
    QColor glow;  // the top-right glow and the far end of the body
    bool operator==(const CardFinish &) const = default;
};

namespace cardkit {
inline constexpr double kAspect = 1.586;  // width : height
inline constexpr double kRadius = 20;
inline constexpr double kInsetX = 20;
inline constexpr double kInsetY = 18;
inline constexpr int kRings = 34;
inline constexpr int kRingPoints = 241;
}  // namespace cardkit

class MembershipCard : public QWidget {
public:
    /// `child` (may be null) is owned by the card and laid out inside its content insets.
    MembershipCard(CardFinish finish, int seed, QWidget *child = nullptr, QWidget *parent = nullptr);

    const CardFinish &finish() const { return _finish; }
    int seed() const { return _seed; }
    QWidget *child() const { return _child; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    /// Paints the surface through RasterCache onto (0, 0)..size of `canvas` at `scale` device
    /// pixels per logical pixel, clipped to the card's corners.
    static void drawSurface(QPainter &canvas, QSizeF size, const CardFinish &finish, int seed, double scale);
    /// The cache key of a surface: "surface", the finish and the seed.
    static QString surfaceKey(const CardFinish &finish, int seed);
    /// Paints the surface directly (the costly routine the cache calls), in logical pixels.
    static void _surface(QPainter &canvas, QSizeF size, const CardFinish &finish, int seed);
    /// How many times _surface has painted in this process (tests and benchmarks count with it).
    static int surfacePaintCount();
    /// The centre of the contour rings as fractions of the width and the height; the same seed
    /// gives the same centre on every build (the first two outputs of std::mt19937).
    static QPointF ringCentre(int seed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CardFinish _finish;
    int _seed;
    QWidget *_child;
};
