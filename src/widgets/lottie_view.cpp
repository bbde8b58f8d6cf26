/*
 * Loads a Lottie asset and drives its frame number with a looping variant animation. Each new
 * number schedules a repaint, and the paint takes that frame from a cache, rendering it on first
 * use. Showing, hiding and reduced motion all decide whether the loop runs, so a hidden view costs
 * no ticks.
 */
#include "widgets/lottie_view.h"

#include "util/assets.h"

#include <QPainter>

#include <rlottie.h>

#include <cmath>

LottieView::LottieView(QString assetKey, int size, bool reducedMotion, QWidget *parent)
    : QWidget(parent),
      _size(size),
      _reduced(reducedMotion) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (const std::optional<QByteArray> bytes = Assets::bytes(assetKey)) {
        _animation = rlottie::Animation::loadFromData(bytes->toStdString(), assetKey.toStdString(), "", false);
        if (_animation) _frames = int(_animation->totalFrame());
    }
    if (_frames > 0) {
        const double rate = _animation->frameRate() > 0 ? _animation->frameRate() : 30;
        // 45 frames at 30 per second give 1500 ms. The floor of 1 keeps a very short clip from
        // getting a zero duration.
        _play.setDuration(std::max(1, int(std::lround(_frames / rate * 1000))));
        _play.setStartValue(0);
        _play.setEndValue(_frames - 1);
        _play.setLoopCount(-1);
        connect(&_play, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            const int frame = value.toInt();
            // The animation can tick more often than the frame number changes; such ticks need no
            // repaint.
            if (frame == _frame) return;
            _frame = frame;
            update();
        });
    }
}

LottieView::~LottieView() = default;

void LottieView::setReducedMotion(bool reduced) {
    if (reduced == _reduced) return;
    _reduced = reduced;
    _sync();
}

void LottieView::showEvent(QShowEvent *) { _sync(); }
void LottieView::hideEvent(QHideEvent *) { _play.stop(); }

void LottieView::_sync() {
    if (_frames <= 1 || _reduced || !isVisible()) {
        _play.stop();
        // Reduced motion goes back to the first frame, while a plain hide leaves the current one.
        if (_reduced && _frame != 0) {
            _frame = 0;
            update();
        }
        return;
    }
    if (_play.state() != QAbstractAnimation::Running) _play.start();
}

const QImage &LottieView::_render(int frame) {
    const int px = int(std::ceil(_size * devicePixelRatioF()));
    // Moving to a screen with another pixel ratio drops every cached frame: size 25 at ratio 1.5
    // needs 38 pixels, at ratio 2 it needs 50.
    if (px != _cachedPx) {
        _cache.clear();
        _cachedPx = px;
    }
    auto it = _cache.find(frame);
    if (it != _cache.end()) return *it;
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The surface writes straight into the image's own memory, so the image must outlive the
    // render call.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(px), size_t(px),
                             size_t(image.bytesPerLine()));
    _animation->renderSync(size_t(frame), surface);
    image.setDevicePixelRatio(devicePixelRatioF());
    return *_cache.insert(frame, image);
}

void LottieView::paintEvent(QPaintEvent *) {
    if (!_animation) return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), _render(_frame));
}
