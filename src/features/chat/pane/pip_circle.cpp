// PipCircle: see pip_circle.h.

#include "features/chat/pane/pip_circle.h"

#include "features/chat/pane/pip_circle_tokens.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "theme/theme_tokens.h"
#include "widgets/blur.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kGlideMs = 200;
constexpr double kRingInset = 2.5;
constexpr double kRingStroke = 3;
constexpr double kPauseDisc = 38;
constexpr double kCirclePauseIcon = 15;
constexpr double kCrossArea = 40;
constexpr double kCrossDisc = 26;
constexpr double kCrossIcon = 11;
constexpr double kShadowDown = 6;
constexpr double kShadowBlur = 18;

const QString kPlayMark = QStringLiteral("M7 4.5 19 12 7 19.5Z");
namespace pip_circle_view {
const QString kCross = QStringLiteral("M18 6 6 18M6 6l12 12");
}  // namespace pip_circle_view

QRectF circleBox() { return QRectF(pip_circle::kRoom, pip_circle::kRoom, pip_circle::kSize, pip_circle::kSize); }

// The progress ring: repainted by the playback position alone.
class ArcLayer : public QWidget {
public:
    ArcLayer(const PipCircle &circle, QWidget *parent)
        : QWidget(parent),
          _circle(circle) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const double fraction = _circle.fraction();
        if (!(fraction > 0)) return;
        // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees.
        const int span = -int(std::lround(std::min(1.0, fraction) * 360 * 16));
        QPainter p(this);
        const double dpr = devicePixelRatioF();
        const QSize pixels(int(std::ceil(width() * dpr - 1e-6)), int(std::ceil(height() * dpr - 1e-6)));
        const QRectF target(QPointF(0, 0), QSizeF(pixels) / dpr);
        if (!platform::VideoView::landsPixelForPixel(p, target, pixels)) return strokeRing(p, span);
        // Every frame repaints the ring with the picture under it. Stroked straight onto the
        // picture, a long arc is blended on Qt's thread pool, whose wake-up costs more than the
        // frame; the ring is stroked into a picture of its own when its angle moves, alone onto
        // clear pixels (no blending there, so on this thread), and drawn from there in bands.
        if (_picture.size() != pixels || _picture.devicePixelRatio() != dpr || span != _span) {
            _span = span;
            _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            _picture.setDevicePixelRatio(dpr);
            _picture.fill(Qt::transparent);
            QPainter ring(&_picture);
            ring.setCompositionMode(QPainter::CompositionMode_Source);
            strokeRing(ring, span);
        }
        platform::VideoView::drawInBands(p, target, _picture, _picture.rect());
    }

private:
    void strokeRing(QPainter &p, int span) const {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(pip_circle::kRing, kRingStroke);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect()).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);
        p.drawArc(ring, 90 * 16, span);
    }

    const PipCircle &_circle;
    QImage _picture;
    int _span = 0;
};

// The close cross's disc: the strong panel colour with a light border and the dimmed cross.
void paintCross(QPainter &p, const QRectF &disc, const ThemeTokens &t) {
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    QRectF icon(QPointF(0, 0), QSizeF(kCrossIcon, kCrossIcon));
    icon.moveCenter(disc.center());
    SvgIcon::paint(p, icon,
                   SvgIconArgs{.path = pip_circle_view::kCross, .size = kCrossIcon, .color = t.dim, .strokeWidth = 2});
}

QRectF crossDisc() {
    const QRectF box = circleBox();
    return QRectF(box.right() - kCrossDisc, box.top(), kCrossDisc, kCrossDisc);
}

// The pause mark over the picture, on the picture's view.
class Face : public QWidget {
public:
    explicit Face(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool paused = false;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!paused) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QRectF disc(QPointF(0, 0), QSizeF(kPauseDisc, kPauseDisc));
        disc.moveCenter(box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(pip_circle::kPauseFill);
        p.drawEllipse(disc);
        QRectF icon(QPointF(0, 0), QSizeF(kCirclePauseIcon, kCirclePauseIcon));
        icon.moveCenter(box.center() + QPointF(2, 0));
        SvgIcon::paint(
            p, icon,
            SvgIconArgs{.path = kPlayMark, .size = kCirclePauseIcon, .color = pip_circle::kWhite, .fill = true});
    }
};

// The close cross, over the picture's edge. Opaque over its whole pixels (the circle under it
// paints the same disc for the edge), so that a frame under it repaints the picture alone.
class CrossMark : public QWidget {
public:
    CrossMark(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMask(platform::VideoView::insidePixels(QRectF(0, 0, kCrossDisc, kCrossDisc), kCrossDisc / 2));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        p.fillRect(rect(), t.panelStrong);
        paintCross(p, QRectF(rect()), t);
    }

private:
    AppState &_state;
};

}  // namespace

// ---- Geometry ---------------------------------------------------------------------------------

namespace pip_circle {

std::array<QPointF, 4> corners(QSizeF pane, double top, double bottom) {
    const double right = pane.width() - kSize - kSide;
    const double low = pane.height() - bottom - kSize;
    return {QPointF(kSide, top), QPointF(right, top), QPointF(kSide, low), QPointF(right, low)};
}

QPointF clampPos(QPointF p, QSizeF pane, double top, double bottom) {
    const double maxX = std::max(kSide, pane.width() - kSize - kSide);
    const double maxY = std::max(top, pane.height() - bottom - kSize);
    return QPointF(std::clamp(p.x(), kSide, maxX), std::clamp(p.y(), top, maxY));
}

int nearestCorner(QPointF p, QSizeF pane, double top, double bottom) {
    const std::array<QPointF, 4> points = corners(pane, top, bottom);
    int best = 0;
    double bestD = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF d = points[size_t(i)] - p;
        const double d2 = d.x() * d.x() + d.y() * d.y();
        if (i == 0 || d2 < bestD) {
            best = i;
            bestD = d2;
        }
    }
    return best;
}

}  // namespace pip_circle

// ---- The view ---------------------------------------------------------------------------------

PipCircle::PipCircle(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("PipCircle"));
    setCursor(Qt::PointingHandCursor);
    _view = new platform::VideoView(this);
    _view->setRound(true);
    _view->setFit(platform::VideoView::Fit::Cover);
    _view->setEdgeColor(pip_circle::kBlack);
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring and the pause mark lie on the picture's view: with nothing over the picture but
    // the opaque cross, a frame or a position step repaints the view and them, and nothing of
    // the pane under the circle.
    _view->setGeometry(circleBox().toRect());
    _ring = new ArcLayer(*this, _view);
    _face = new Face(_view);
    for (QWidget *layer : {_ring, _face}) layer->setGeometry(_view->rect());
    _cross = new CrossMark(state, this);
    _cross->setGeometry(crossDisc().toRect());
    _glide.setDuration(kGlideMs);
    _glide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _at = v.toPointF();
        _place();
    });
    connect(&state, &AppState::changed, this, &PipCircle::_refresh);
    hide();
    _refresh();
}

PlaybackService *PipCircle::_pb() const { return _followed.data(); }

void PipCircle::_follow() {
    // The window's one player: its changes do not reach AppState's, so the circle follows both.
    PlaybackService *pb = &_state.playback();
    if (pb == _followed) return;
    _followed = pb;
    connect(pb, &PlaybackService::changed, this, &PipCircle::_refresh);
    // The ring lies inside the picture: repainting only there, through the opaque picture under
    // it, leaves the pane under the circle be.
    connect(&pb->position(), &ValueNotifierBase::changed, _ring, [this] {
        const QRegion &cover = _view->coverRegion();
        if (cover.isEmpty()) _ring->update();
        else _view->update(cover);
    });
}

bool PipCircle::shown() const {
    const PlaybackService *pb = _pb();
    if (!pb || !pb->pipVisible() || _state.hideInlineVideo()) return false;
    return pb->nowPlaying && pb->nowPlaying->kind == PlaybackKind::circle && pb->videoController();
}

double PipCircle::fraction() const {
    const PlaybackService *pb = _pb();
    return pb ? pb->fraction() : 0.0;
}

QPointF PipCircle::target() const {
    if (_drag) return pip_circle::clampPos(*_drag, _pane, _top, _bottom);
    const PlaybackService *pb = _pb();
    const int corner = pb ? std::clamp(pb->pipCorner, 0, 3) : 3;
    return pip_circle::clampPos(pip_circle::corners(_pane, _top, _bottom)[size_t(corner)], _pane, _top, _bottom);
}

void PipCircle::setArea(QSizeF pane, double top, double bottom) {
    if (pane == _pane && top == _top && bottom == _bottom) return;
    const bool first = _pane.isEmpty();
    _pane = pane;
    _top = top;
    _bottom = bottom;
    _moveTo(target(), !first);
}

void PipCircle::_refresh() {
    _follow();
    const bool on = shown();
    PlaybackService *pb = _pb();
    _view->setSurface(on ? pb->videoController() : nullptr);
    auto *face = static_cast<Face *>(_face);
    if (const bool paused = pb && !pb->playing; paused != face->paused) {
        face->paused = paused;
        face->update();
    }
    const ThemeTokens &t = *_state.tokens();
    if (const std::array<QRgb, 3> look{t.panelStrong.rgba(), t.borderHi.rgba(), t.dim.rgba()}; look != _crossLook) {
        _crossLook = look;
        _cross->update();
        update();
    }
    if (!on) _drag.reset(), _dragging = false, _pressAt.reset();
    if (on && !isVisible()) {
        _glide.stop();
        _at = target();
        _place();
    } else if (on) {
        _moveTo(target(), true);
    }
    setVisible(on);
}

void PipCircle::_moveTo(QPointF to, bool animate) {
    if (to == _at && _glide.state() != QAbstractAnimation::Running) return;
    _glide.stop();
    if (!animate || _drag || !isVisible() || _state.motionReduced()) {
        _at = to;
        _place();
        return;
    }
    _glide.setStartValue(_at);
    _glide.setEndValue(to);
    _glide.start();
}

void PipCircle::_place() {
    setGeometry(QRectF(_at - QPointF(pip_circle::kRoom, pip_circle::kRoom),
                       QSizeF(pip_circle::kSize + 2 * pip_circle::kRoom, pip_circle::kSize + 2 * pip_circle::kRoom))
                    .toRect());
}

// ---- Gestures ---------------------------------------------------------------------------------

void PipCircle::dragStart() {
    _glide.stop();
    _drag = _at;
}

void PipCircle::dragUpdate(QPointF delta) {
    if (!_drag) return;
    _drag = pip_circle::clampPos(*_drag + delta, _pane, _top, _bottom);
    _moveTo(*_drag, false);
}

void PipCircle::dragEnd() {
    if (!_drag) return;
    const int corner = pip_circle::nearestCorner(*_drag, _pane, _top, _bottom);
    _drag.reset();
    // The service keeps the corner, so the next round video rests there too.
    if (PlaybackService *pb = _pb()) pb->setPipCorner(corner);
    _moveTo(target(), true);
}

void PipCircle::dragCancel() {
    _drag.reset();
    _moveTo(target(), true);
}

void PipCircle::tap(QPointF local) {
    const QRectF box = circleBox();
    const QRectF cross(box.right() - kCrossArea, box.top(), kCrossArea, kCrossArea);
    if (cross.contains(local)) {
        if (PlaybackService *pb = _pb()) pb->stop();
        return;
    }
    _state.jumpToPlaybackMessage();
}

void PipCircle::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !circleBox().contains(event->position())) return event->ignore();
    _pressAt = event->globalPosition();
    _dragging = false;
}

void PipCircle::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressAt) return;
    const QPointF global = event->globalPosition();
    if (!_dragging) {
        if ((global - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
        _dragging = true;
        dragStart();
    }
    dragUpdate(global - *_pressAt);
    _pressAt = global;
}

void PipCircle::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressAt || event->button() != Qt::LeftButton) return;
    _pressAt.reset();
    if (_dragging) {
        _dragging = false;
        dragEnd();
        return;
    }
    tap(event->position());
}

void PipCircle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = circleBox();
    if (!_state.adaptiveQuality().effectsReduced())
        paintBoxShadow(
            p, box, pip_circle::kSize / 2,
            BoxShadow{.color = pip_circle::kShadow, .offset = QPointF(0, kShadowDown), .blurRadius = kShadowBlur});
    p.setPen(Qt::NoPen);
    p.setBrush(pip_circle::kBlack);
    p.drawEllipse(box);
    // The cross's disc under the cross itself, for its smooth edge.
    paintCross(p, crossDisc(), *_state.tokens());
}
