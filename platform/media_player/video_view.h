#pragma once
// VideoView: draws a VideoSurface's newest frame, fitted by contain or cover, optionally clipped
// to a circle (round video notes) or to rounded corners. Asks the surface for frames at the size
// the picture takes in device pixels.
//
// While it holds an opaque frame, the view is opaque over the pixels the picture covers whole
// (`coverRegion`, also its mask) and a new frame repaints only those: nothing under the picture
// (the pane, a viewer's backdrop, a poster) and nothing beside it (bands, chrome off the picture)
// paints per frame. The few pixels on a rounded edge that the picture covers only in part are
// left to what lies under the view. Under a graphics effect the view stays clear (the effect
// draws through a picture of its own) and a frame repaints the picture's box.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

class QPainter;

namespace platform {

class VideoSurface;

class VideoView : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Contain, Cover };

    explicit VideoView(QWidget *parent = nullptr);

    /// The surface to draw (not owned); nullptr draws nothing.
    void setSurface(VideoSurface *surface);
    void setFit(Fit fit);
    void setRound(bool round);
    /// Rounded corners of the picture's box (a round view ignores it).
    void setCornerRadius(double radius);
    /// The colour painted under a rounded view's edge (what its parent paints there): a thin
    /// rim of it inside the edge hides the steps of the whole-pixel cover. None: no rim.
    void setEdgeColor(QColor color);
    /// The video's own size, when known: a contained picture is then asked for at its fitted
    /// size, so the bands beside it stay clear and cost nothing; empty: the view's whole box.
    void setVideoSize(QSize size);
    VideoSurface *surface() const { return _surface; }
    /// The pixels the current frame covers whole, which are all a frame repaints; empty while
    /// there is no opaque frame.
    const QRegion &coverRegion() const { return _cover; }

    /// Frames rendered straight into the window's image while painting (see
    /// VideoSurface::setInPlace): a contained picture of whole pixels that nothing clips.
    int inPlaceFrames() const { return _inPlaceFrames; }

    /// Looks again whether the view may be opaque (an ancestor gained or lost a graphics
    /// effect) and repaints.
    void refreshCover();

    /// Where a frame of `frame` size lands inside `box` for `fit` (pure; tests use it).
    static QRectF placement(QSizeF frame, QRectF box, Fit fit);
    /// The whole pixels inside `box` with corners of `radius` (a circle when the radius is half
    /// the side of a square box).
    static QRegion insidePixels(QRectF box, double radius);
    /// Whether an image of `pixels` drawn into `target` lands pixel for pixel on the device.
    static bool landsPixelForPixel(const QPainter &painter, const QRectF &target, QSize pixels);
    /// Draws the `source` pixels of an image that lands pixel for pixel in `target` (where the
    /// whole image goes) a few rows at a time, as the view draws its frame: under a clip of
    /// many rectangles (the view's cover) every fill then stays on the painting thread.
    static void drawInBands(QPainter &painter, const QRectF &target, const QImage &image, const QRect &source);
    /// Copies the pixels of an opaque RGB32 `image` that lands pixel for pixel in `target` into
    /// the painter's raster image, row by row, wherever `region` (in the painter's logical
    /// coordinates) lies over it: what drawing it clipped to `region` gives, without blending
    /// it span by span. False, having copied nothing, where the painter does not paint plainly
    /// onto an image of 32-bit pixels at whole device pixels; the caller then draws it itself.
    static bool copyOpaque(QPainter &painter, const QRectF &target, const QImage &image, const QRegion &region);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _askSize();
    void _onFrame();
    void _refreshCover();
    bool _underEffect() const;
    QRectF _shape() const;
    double _radius() const;
    QRectF _pictureBox() const;
    void _paintRim(QPainter &painter, double radius);
    bool _paintInPlace(QPainter &painter, const QRegion &dirty);
    void _followOverdraw(bool whole, bool renderedAgain);
    bool _wantsInPlace() const;

    // What the cover was last worked out from: a frame of the same size over the same shape
    // covers the same pixels, so a new frame does not work them out again.
    struct CoverInputs {
        QSize frame;
        double frameRatio = 0;
        bool opaque = false;
        bool underEffect = false;
        Fit fit = Fit::Contain;
        QRectF picture;
        QRectF shape;
        double radius = 0;
        bool operator==(const CoverInputs &) const = default;
    };
    // The rim stroked once into an image of the view's size, for the look it was stroked with.
    struct RimKey {
        QSize size;
        double ratio = 0;
        QRectF shape;
        double radius = 0;
        QRgb color = 0;
        bool operator==(const RimKey &) const = default;
    };

    QPointer<VideoSurface> _surface;
    QMetaObject::Connection _frames;
    Fit _fit = Fit::Contain;
    bool _round = false;
    double _cornerRadius = 0;
    QColor _edge;
    QSize _videoSize;
    QSize _askedSize;  // the size frames were last asked for
    QRegion _cover;
    std::optional<CoverInputs> _coverInputs;
    QImage _rim;
    RimKey _rimKey;
    // The picture fills one rectangle of whole pixels, which frames may be rendered into in place.
    bool _inPlace = false;
    // A paint found that the window does not take frames in place (until the view moves on).
    bool _inPlaceRefused = false;
    int _inPlaceFrames = 0;
    // Frames painted whole, with nothing repainting over part of the picture between them,
    // before frames are rendered in place again; and how many have been since the last such
    // repaint.
    static constexpr int kQuietFrames = 2;
    int _quietFrames = kQuietFrames;
};

}  // namespace platform
