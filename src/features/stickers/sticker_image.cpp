/*
 * Shows one sticker in a square box and runs a clock for it while it moves. Drawing goes through
 * the shared StickerRenderer: paintEvent passes it the clock and learns from the result whether
 * the sticker is animated, and _sync starts or stops the clock from that answer. A first paint
 * therefore has to happen before the clock can run. When the renderer reports a digest as ready, a
 * widget showing that data repaints.
 */
#include "features/stickers/stickers.h"

#include "state/app_state.h"
#include "theme/theme_tokens.h"

#include <QPainter>

#include <cmath>

StickerImage::StickerImage(CustomSticker sticker, double box, bool animate, QWidget *parent)
    : QWidget(parent),
      _sticker(std::move(sticker)),
      _box(box),
      _animate(animate) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    _digest = StickerRenderer::instance().digestOf(_sticker.data);
    // One loop of a second, repeated; the frame is picked from the time since it started.
    _play.setStartValue(0.0);
    _play.setEndValue(1.0);
    _play.setDuration(1000);
    _play.setLoopCount(-1);
    connect(&_play, &QVariantAnimation::valueChanged, this, [this] {
        // Finished loops count as whole seconds, so the time runs on past the end of a loop: 250
        // ms into the third loop, currentLoop is 2 and the clock reads 2250.
        _clockMs = qint64(_play.currentLoop()) * 1000 + _play.currentLoopTime();
        update();
    });
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this](const QByteArray &digest) {
        if (digest == _digest) update();
    });
}

QSize StickerImage::sizeHint() const { return {int(std::ceil(_box)), int(std::ceil(_box))}; }

void StickerImage::setSticker(CustomSticker sticker) {
    _sticker = std::move(sticker);
    _digest = StickerRenderer::instance().digestOf(_sticker.data);
    // The new sticker is taken as still until a paint reports otherwise, so _sync stops a clock
    // left running for the old one.
    _animated = false;
    update();
    _sync();
}

void StickerImage::setAnimate(bool animate) {
    if (_animate == animate) return;
    _animate = animate;
    update();
    _sync();
}

void StickerImage::setMedia(MediaCache *media) {
    _media = media;
    update();
}

void StickerImage::setGlyphColor(QColor colour) {
    _glyph = colour;
    update();
}

void StickerImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor glyph = _glyph;
    if (!glyph.isValid()) {
        const AppState *state = AppState::of(this);
        glyph = state ? state->tokens()->text : palette().color(QPalette::WindowText);
    }
    const AppState *state = AppState::of(this);
    const bool reduced = state && state->motionReduced();
    const auto result = StickerRenderer::instance().paint(p, QRectF(0, 0, _box, _box), _sticker, _animate && !reduced,
                                                          _clockMs, glyph, _media);
    if (result.animated != _animated) {
        _animated = result.animated;
        _sync();
    }
}

void StickerImage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _sync();
}

void StickerImage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _sync();
}

void StickerImage::_sync() {
    const AppState *state = AppState::of(this);
    const bool run = isVisible() && _animate && _animated && !(state && state->motionReduced());
    if (run && _play.state() != QAbstractAnimation::Running) _play.start();
    if (!run && _play.state() == QAbstractAnimation::Running) _play.stop();
}
