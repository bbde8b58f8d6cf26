#pragma once
// The photo crop dialog's pieces inside features/profile (its tests, benchmark and fuzz target
// use them too): the frame geometry as pure values, the background encoding jobs and the dialog.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QSlider;

namespace photocrop {

inline constexpr double kFrameSide = 280;  // the longer side of the frame
inline constexpr double kMinScale = 1;
inline constexpr double kMaxScale = 4;
inline constexpr double kWheelFactor = 0.002;  // scale per pixel of wheel movement
inline constexpr int kGifLargestSide = 512;
inline constexpr qint64 kGifPixelBudget = 64LL * 1024 * 1024;  // over all frames of a GIF
inline constexpr int kJpegQuality = 88;
inline constexpr double kBannerCorner = 28;

/// The frame and where the picture lies in it. All sizes are frame pixels unless said.
struct Geometry {
    double aspect = 1;  // width over height
    bool round = true;
    int srcW = 0, srcH = 0;  // the first frame's pixel size; 0 until decoded
    double scale = 1;        // user zoom over the cover scale, 1..4
    QPointF offset;          // of the picture's centre from the frame's centre

    double cropW() const;
    double cropH() const;
    /// 1 until decoded, else the smallest scale at which the picture covers the frame.
    double coverScale() const;
    /// 512 for a round frame, 1024 otherwise; the output's longer side.
    double maxSide() const;
    double outW() const;
    double outH() const;
    /// `o` limited so that the picture still covers the whole frame; unchanged until decoded.
    QPointF clampedOffset(QPointF o) const;
    /// The zoom limited to 1..4, then the given offset (else the current one) clamped again.
    void setScale(double value, std::optional<QPointF> newOffset = std::nullopt);
    /// The framed part in source pixels, each value rounded, limited to the source.
    QRect sourceCropRect() const;
};

/// Raw RGBA pixels, 4 bytes a pixel, rows top to bottom.
struct RgbaJob {
    QByteArray bytes;
    int width = 0;
    int height = 0;
};
/// A GIF file and the rectangle of it to keep, in source pixels.
struct GifCropJob {
    QByteArray bytes;
    int x = 0, y = 0, width = 0, height = 0;
    int largestSide = kGifLargestSide;
    qint64 pixelBudget = kGifPixelBudget;  // screen pixels over all frames
};

/// JPEG at quality 88. Throws std::runtime_error when the pixels do not fill width x height.
QByteArray encodeRgbaAsJpg(RgbaJob job);
/// The GIF cropped frame by frame (each frame composed on the logical screen first), shrunk to
/// the largest side, with its delays and loop count. Throws std::runtime_error("undecodable gif")
/// for bytes that are no GIF, an empty rectangle, or frames over the pixel budget.
QByteArray cropGifFrames(GifCropJob job);

/// The still output: the framed part at outW x outH, drawn from `source` under the geometry's
/// transform; a frame that is not round is clipped to a rectangle with 28 px corners.
QImage renderStill(const QImage &source, const Geometry &g);

/// The first frame of `bytes` (decoded under an allocation limit), its frame count, and a copy
/// brought down to what the frame shows at zoom 4 and pixel ratio `dpr`. Null image: undecodable.
struct Decoded {
    QImage preview;
    int srcW = 0, srcH = 0;
    int frames = 1;
};
Decoded decodeForFrame(const QByteArray &bytes, double cropW, double cropH, double dpr);
/// The whole still output as file bytes: a JPEG for a round frame, else a PNG. Throws
/// std::runtime_error when the source does not decode or an encoder fails.
QByteArray renderOutput(QByteArray bytes, Geometry g);

/// The dialog: the card over the scrim, the frame with the picture, the zoom slider and the
/// three buttons. `finished` carries the bytes, or none.
class PhotoCrop : public QWidget {
public:
    PhotoCrop(AppState &state, QByteArray bytes, bool round, double aspect, QWidget *parent = nullptr);
    ~PhotoCrop() override;

    const Geometry &geometry() const { return _g; }
    bool isBusy() const { return _busy; }
    bool hasFailed() const { return _failed; }
    bool isAnimated() const;
    int frameCount() const { return _frames; }
    /// The card's rectangle; a press outside it dismisses the dialog.
    QRect cardRect() const;
    QWidget *frameView() const { return _frame; }
    QSlider *slider() const { return _slider; }
    /// The decoded picture the frame draws (null until decoded): at most what zoom 4 shows.
    const QImage &previewImage() const;
    /// Whether "Готово" takes a tap now.
    bool canSave() const { return !_busy && _g.srcW > 0 && !_failed; }

    void reset();
    void setScale(double value, std::optional<QPointF> offset = std::nullopt);
    void gestureStart(QPointF focal);
    void gestureUpdate(QPointF focal, double scaleFactor);
    void wheel(double deltaY);
    void save();
    void cancel();

    /// The dialog's outcome once it has one (also when no navigator shows it).
    std::function<void(std::optional<QByteArray>)> onFinished;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> _decode();
    QCoro::Task<> _save();
    void _finish(std::optional<QByteArray> result);
    void _refresh();
    void _refreshZoom();
    void _placeCard();

    AppState &_state;
    QByteArray _bytes;
    Geometry _g;
    int _frames = 1;
    bool _busy = false;
    bool _failed = false;
    bool _done = false;
    bool _barrierPressed = false;
    double _startScale = 1;
    QPointF _startOffset;
    QPointF _startFocal;
    QWidget *_card;
    QWidget *_hint;
    QWidget *_frame;
    QSlider *_slider;
    QWidget *_saveButton;
    QVariantAnimation _fade;  // 0..1 over 220 ms when shown
    friend class CropFrame;
};

}  // namespace photocrop
