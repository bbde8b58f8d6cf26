#include "platform/media_player/video_view.h"

#include "platform/media_player/video_surface.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Whole pixels only: a coordinate a hair past a pixel edge still counts as on it.
constexpr double kHair = 1e-6;
// The smooth rim inside a rounded edge, in logical pixels.
constexpr double kRim = 1.5;
// Rows per fill where the paint is clipped to many rectangles (see VideoView::drawInBands).
constexpr int kBandRows = 32;

bool nearWhole(double v) { return std::abs(v - std::round(v)) < kHair; }

// The rim of `color` just inside the rounded `shape`.
void strokeRim(QPainter &painter, const QRectF &shape, double radius, const QColor &color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, kRim));
    painter.setBrush(Qt::NoBrush);
    const QRectF rim = shape.adjusted(kRim / 2, kRim / 2, -kRim / 2, -kRim / 2);
    painter.drawRoundedRect(rim, radius - kRim / 2, radius - kRim / 2);
}

}  // namespace

VideoView::VideoView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VideoView::setSurface(VideoSurface *surface) {
    if (surface == _surface) return;
    QObject::disconnect(_frames);
    if (_surface) _surface->setInPlace(false);
    _surface = surface;
    _inPlaceRefused = false;
    _coverInputs.reset();
    if (surface) _frames = connect(surface, &VideoSurface::frameReady, this, &VideoView::_onFrame);
    _askSize();
    _refreshCover();
    update();
}

void VideoView::setFit(Fit fit) {
    if (fit == _fit) return;
    _fit = fit;
    _askSize();
    _refreshCover();
    update();
}

void VideoView::setRound(bool round) {
    if (round == _round) return;
    _round = round;
    _refreshCover();
    update();
}

void VideoView::setCornerRadius(double radius) {
    if (radius == _cornerRadius) return;
    _cornerRadius = radius;
    _refreshCover();
    update();
}

void VideoView::setEdgeColor(QColor color) {
    if (color == _edge) return;
    _edge = color;
    update();
}

void VideoView::setVideoSize(QSize size) {
    if (size == _videoSize) return;
    _videoSize = size;
    _askSize();
    _refreshCover();
    update();
}

QRectF VideoView::placement(QSizeF frame, QRectF box, Fit fit) {
    if (frame.isEmpty() || box.isEmpty()) return {};
    const QSizeF scaled =
        frame.scaled(box.size(), fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

QRegion VideoView::insidePixels(QRectF box, double radius) {
    if (box.isEmpty()) return {};
    const int top = int(std::ceil(box.top() - kHair));
    const int bottom = int(std::floor(box.bottom() + kHair));
    const double r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
    if (r <= 0) {
        const int left = int(std::ceil(box.left() - kHair));
        const int right = int(std::floor(box.right() + kHair));
        return right > left && bottom > top ? QRegion(left, top, right - left, bottom - top) : QRegion();
    }
    QRegion inside;
    for (int y = top; y < bottom; ++y) {
        // A pixel row lies inside where both of its edges do: the shape is convex.
        double left = box.left(), right = box.right();
        for (const double edge : {double(y), double(y + 1)}) {
            double dy = 0;
            if (edge < box.top() + r) dy = box.top() + r - edge;
            else if (edge > box.bottom() - r) dy = edge - (box.bottom() - r);
            if (dy <= 0) continue;
            const double dx = r - std::sqrt(std::max(0.0, r * r - dy * dy));
            left = std::max(left, box.left() + dx);
            right = std::min(right, box.right() - dx);
        }
        const int l = int(std::ceil(left - kHair));
        const int rr = int(std::floor(right + kHair));
        if (rr > l) inside += QRect(l, y, rr - l, 1);
    }
    return inside;
}

bool VideoView::landsPixelForPixel(const QPainter &painter, const QRectF &target, QSize pixels) {
    const QTransform &device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale) return false;
    const QRectF d = device.mapRect(target);
    return std::abs(d.width() - pixels.width()) < kHair && std::abs(d.height() - pixels.height()) < kHair &&
           nearWhole(d.left()) && nearWhole(d.top());
}

// Under a clip of many rectangles every fill is blended span by span, one span per row and
// rectangle, and Qt hands a fill of more than about a hundred spans to its thread pool, whose
// wake-up costs more than the copy itself; bands keep each fill on the painting thread. Pixel
// for pixel, the bands meet without a seam.
void VideoView::drawInBands(QPainter &painter, const QRectF &target, const QImage &image, const QRect &source) {
    const double sx = target.width() / image.width(), sy = target.height() / image.height();
    for (int y = source.top(); y <= source.bottom(); y += kBandRows) {
        const QRect band(source.left(), y, source.width(), std::min(kBandRows, source.bottom() + 1 - y));
        painter.drawImage(QRectF(target.left() + band.left() * sx, target.top() + band.top() * sy, band.width() * sx,
                                 band.height() * sy),
                          image, band);
    }
}

bool VideoView::copyOpaque(QPainter &painter, const QRectF &target, const QImage &image, const QRegion &region) {
    if (image.format() != QImage::Format_RGB32 || painter.opacity() != 1.0 || painter.hasClipping()) return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver &&
        painter.compositionMode() != QPainter::CompositionMode_Source)
        return false;
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const QImage &canvas = *static_cast<const QImage *>(device);
    if (canvas.format() != QImage::Format_RGB32 && canvas.format() != QImage::Format_ARGB32_Premultiplied) return false;
    if (!landsPixelForPixel(painter, target, image.size())) return false;
    const QTransform &toDevice = painter.deviceTransform();
    // Every rectangle of the region must land on whole device pixels too, or the copy would
    // cover pixels the painter leaves to antialiasing.
    QList<QRect> rects;
    rects.reserve(region.rectCount());
    for (const QRect &r : region) {
        const QRectF d = toDevice.mapRect(QRectF(r));
        if (!nearWhole(d.left()) || !nearWhole(d.top()) || !nearWhole(d.right()) || !nearWhole(d.bottom()))
            return false;
        rects.append(d.toRect());
    }
    const QRectF placedF = toDevice.mapRect(target);
    const QRect placed(int(std::lround(placedF.left())), int(std::lround(placedF.top())), image.width(),
                       image.height());
    const QRect bounds = placed & canvas.rect();
    // The painter writes straight into the image's pixels; so does the copy (a const view of
    // them: asking for writable bits could detach the image from the painter).
    auto *pixels = const_cast<uchar *>(canvas.constBits());
    const qsizetype stride = canvas.bytesPerLine();
    for (const QRect &r : std::as_const(rects)) {
        const QRect d = r & bounds;
        if (d.isEmpty()) continue;
        const int sx = d.left() - placed.left();
        for (int y = d.top(); y <= d.bottom(); ++y) {
            // As drawing does, the pixels go as they are (a decoder may leave their top byte 0).
            std::memcpy(pixels + y * stride + d.left() * 4, image.constScanLine(y - placed.top()) + sx * 4,
                        size_t(d.width()) * 4);
        }
    }
    return true;
}

QRectF VideoView::_shape() const {
    const QRectF box = rect();
    if (!_round) return box;
    const double side = std::min(box.width(), box.height());
    return QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

double VideoView::_radius() const {
    const QRectF shape = _shape();
    if (_round) return shape.width() / 2;
    return std::clamp(_cornerRadius, 0.0, std::min(shape.width(), shape.height()) / 2);
}

QRectF VideoView::_pictureBox() const {
    if (_fit == Fit::Contain && !_videoSize.isEmpty()) return placement(QSizeF(_videoSize), rect(), Fit::Contain);
    return rect();
}

void VideoView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _inPlaceRefused = false;
    _coverInputs.reset();
    _askSize();
    _refreshCover();
}

void VideoView::_askSize() {
    if (!_surface) return;
    _askedSize = (_pictureBox().size() * devicePixelRatioF()).toSize();
    _surface->setTargetSize(_askedSize);
}

void VideoView::refreshCover() {
    _refreshCover();
    update();
}

void VideoView::_onFrame() {
    _refreshCover();
    // Only the picture changes: the bands beside a contained picture stay as they are.
    if (!_cover.isEmpty()) update(_cover);
    else if (const QImage &frame = _surface->heldFrame(); !frame.isNull())
        update(placement(QSizeF(frame.size()) / frame.devicePixelRatioF(), _pictureBox(), _fit)
                   .intersected(QRectF(rect()))
                   .toAlignedRect());
    else update();
}

bool VideoView::_underEffect() const {
    for (const QWidget *w = this; w; w = w->parentWidget()) {
        if (w->graphicsEffect()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

void VideoView::_refreshCover() {
    CoverInputs in;
    if (const QImage *frame = _surface ? &_surface->heldFrame() : nullptr; frame && !frame->isNull()) {
        in.frame = frame->size();
        in.frameRatio = frame->devicePixelRatioF();
        in.opaque = !frame->hasAlphaChannel();
    }
    in.underEffect = _underEffect();
    in.fit = _fit;
    in.picture = _pictureBox();
    in.shape = _shape();
    in.radius = _radius();
    if (_coverInputs == in) return;
    _coverInputs = in;
    QRegion cover;
    // Under a graphics effect the widgets are drawn through the effect's own picture of them,
    // which an opaque view that paints alone would bypass: there the view stays clear.
    if (!in.frame.isEmpty() && in.opaque && !in.underEffect) {
        const QRectF placed = placement(QSizeF(in.frame) / in.frameRatio, in.picture, in.fit) & in.shape;
        cover = insidePixels(placed, 0);
        if (in.radius > 0) cover &= insidePixels(in.shape, in.radius);
    }
    _inPlace = false;
    if (!cover.isEmpty() && cover.rectCount() == 1 && in.frameRatio == 1 && in.radius <= 0) {
        // A plain picture: the frame fills one rectangle of whole pixels, all of it shown, with
        // no rim over it.
        const QRectF placed = placement(QSizeF(in.frame), in.picture, in.fit);
        _inPlace = QRectF(cover.boundingRect()) == placed;
    }
    if (_surface) _surface->setInPlace(_wantsInPlace());
    if (cover == _cover) return;
    _cover = cover;
    setAttribute(Qt::WA_OpaquePaintEvent, !_cover.isEmpty());
    if (_cover.isEmpty()) clearMask();
    else setMask(_cover);
}

bool VideoView::_paintInPlace(QPainter &painter, const QRegion &dirty) {
    // The frame waits in the engine: rendered straight into the window's image where it lands,
    // it needs no image of its own and no copy. Only where the painter paints plainly onto an
    // image of 32-bit pixels that the whole picture lands on pixel for pixel, and the paint
    // covers all of it (the engine writes every pixel of the picture).
    if (!_wantsInPlace() || !_surface->framePending()) return false;
    const QImage &held = _surface->heldFrame();
    const QRectF at = placement(QSizeF(held.size()), _pictureBox(), _fit);
    if (!(_cover - dirty).isEmpty() || painter.opacity() != 1.0 || painter.hasClipping()) return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver &&
        painter.compositionMode() != QPainter::CompositionMode_Source)
        return false;
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine && engine->type() == QPaintEngine::Raster ? engine->paintDevice() : nullptr;
    // A picture of the view (grab, render) is drawn from the frame's image, as before.
    QBackingStore *store = window()->backingStore();
    if (!device || !store || device != store->paintDevice()) return false;
    // A frame rendered before the view's last resize comes at the size asked for before: it is
    // drawn from its image, and the next one comes at the new size.
    if (held.size() != _askedSize) return false;
    const QImage *canvas = device->devType() == QInternal::Image ? static_cast<const QImage *>(device) : nullptr;
    const bool plain =
        canvas &&
        (canvas->format() == QImage::Format_RGB32 || canvas->format() == QImage::Format_ARGB32_Premultiplied) &&
        landsPixelForPixel(painter, at, held.size());
    const QRectF placedF = plain ? painter.deviceTransform().mapRect(at) : QRectF();
    const QRect placed(int(std::lround(placedF.left())), int(std::lround(placedF.top())), held.width(), held.height());
    if (!plain || !canvas->rect().contains(placed)) {
        // This window does not take the frame in place: frames come as images again.
        _inPlaceRefused = true;
        _surface->setInPlace(false);
        return false;
    }
    // The painter writes straight into the image's pixels; so does the engine (a const view of
    // them: asking for writable bits could detach the image from the painter).
    auto *pixels = const_cast<uchar *>(canvas->constBits());
    const qsizetype stride = canvas->bytesPerLine();
    if (!_surface->renderInPlace(pixels + placed.top() * stride + placed.left() * 4, stride)) return false;
    ++_inPlaceFrames;
    return true;
}

// While something over the picture repaints between frames (the chrome fading, a hover), each
// such repaint would render the frame again, and might show the engine's next frame before its
// time in part of the picture: frames come as images while that goes on, and in place again
// after a few frames painted whole.
void VideoView::_followOverdraw(bool whole, bool renderedAgain) {
    if (!whole) {
        _quietFrames = 0;
        _surface->setInPlace(false);
        // The frame rendered again may be newer than the rest of the picture shows. (An update
        // asked for while painting would be lost with the region being painted.)
        if (renderedAgain)
            QMetaObject::invokeMethod(
                this, [this] { update(_cover); }, Qt::QueuedConnection);
        return;
    }
    if (_quietFrames < kQuietFrames) ++_quietFrames;
    if (_wantsInPlace()) _surface->setInPlace(true);
}

bool VideoView::_wantsInPlace() const { return _inPlace && !_inPlaceRefused && _quietFrames >= kQuietFrames; }

void VideoView::paintEvent(QPaintEvent *event) {
    if (!_surface || _surface->heldFrame().isNull()) return;
    QPainter painter(this);
    if (_paintInPlace(painter, event->region())) return;
    const bool rendersAgain = !_surface->frameInImage();
    const QImage &frame = _surface->frame();
    if (_inPlace) _followOverdraw((_cover - event->region()).isEmpty(), rendersAgain);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_cover.isEmpty()) {
        // A frame with its own transparency: no cover, so the edge is clipped smoothly.
        if (const double r = _radius(); r > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(_shape(), r, r);
            painter.setClipPath(shape);
        }
    }
    const QSizeF frameSize = QSizeF(frame.size()) / frame.devicePixelRatioF();
    const QRectF at = placement(frameSize, _pictureBox(), _fit);
    if (!_cover.isEmpty() && event->region().rectCount() > 1 && landsPixelForPixel(painter, at, frame.size())) {
        // Under a clip of many rectangles Qt blends an image span by span; the opaque frame's
        // rows are copied straight into the window's image where it allows that.
        if (!copyOpaque(painter, at, frame, event->region() & _cover)) drawInBands(painter, at, frame, frame.rect());
    } else {
        painter.drawImage(at, frame);
    }
    const double r = _radius();
    if (_cover.isEmpty() || r <= 0 || !_edge.isValid()) return;
    _paintRim(painter, r);
}

void VideoView::_paintRim(QPainter &painter, double r) {
    // The cover ends in whole-pixel steps on a rounded edge; a smooth rim of the colour under
    // the view runs inside it, so the picture meets the edge smoothly. Where the view lands
    // pixel for pixel the rim is stroked once into an image and drawn from there: the same
    // coverage blended the same way, without stroking the outline anew for every frame.
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr - kHair)), int(std::ceil(height() * dpr - kHair)));
    const QRectF target(QPointF(0, 0), QSizeF(pixels) / dpr);
    if (!landsPixelForPixel(painter, target, pixels)) return strokeRim(painter, _shape(), r, _edge);
    const RimKey key{pixels, dpr, _shape(), r, _edge.rgba()};
    if (_rim.isNull() || !(key == _rimKey)) {
        _rimKey = key;
        _rim = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _rim.setDevicePixelRatio(dpr);
        _rim.fill(Qt::transparent);
        QPainter rim(&_rim);
        strokeRim(rim, key.shape, r, _edge);
    }
    // Only the rows near the corners and the columns along the sides hold any of the rim.
    const QRect s = QRectF(key.shape.topLeft() * dpr, key.shape.size() * dpr).toAlignedRect() & _rim.rect();
    const int bend = int(std::ceil(r * dpr)) + 2;
    const int side = int(std::ceil(kRim * dpr)) + 2;
    if (2 * bend >= s.height() || 2 * side >= s.width()) return drawInBands(painter, target, _rim, s);
    drawInBands(painter, target, _rim, QRect(s.left(), s.top(), s.width(), bend));
    drawInBands(painter, target, _rim, QRect(s.left(), s.bottom() + 1 - bend, s.width(), bend));
    const int top = s.top() + bend, rows = s.height() - 2 * bend;
    drawInBands(painter, target, _rim, QRect(s.left(), top, side, rows));
    drawInBands(painter, target, _rim, QRect(s.right() + 1 - side, top, side, rows));
}

}  // namespace platform
