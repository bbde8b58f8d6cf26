/*
 * Draws gift faces in two ways: as widgets that load their own pictures, and through
 * paintGiftFace, which paints one still face with a caller's painter. The image widgets start
 * loading when first shown, try the asset cache first and otherwise wait in a coroutine, which
 * takes the result only if the widget still lives and still wants that name. A GiftFace paints its
 * backdrop and stacks a pattern spray and a figure on it; a live one puts the figure inside a
 * FloatingFigure, which moves and tilts it. paintGiftFace never waits: it paints what is cached,
 * requests the rest and relies on a later repaint. Widget animations run only while shown and when
 * reduced motion is off.
 */
#include "features/gifts/gift_face.h"

#include "app/window_media.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_metrics.h"
#include "features/gifts/gift_tokens.h"
#include "features/gifts/pattern_spray.h"
#include "services/gift_assets.h"
#include "services/media_image.h"
#include "tolvar_app.h"
#include "util/colour.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>

#include <cmath>
#include <numbers>

namespace gift_face {

constexpr double kBobHeight = 1.1;  // the floating figure's box, times its size
// The shadow numbers are shares of the figure's size, or of the shadow itself for shrink and
// flatness. For size 250 the shadow starts as a circle 170 across, centred at (125, 246.25), and
// is then squashed to 22.1 high.
constexpr double kShadowLeft = 0.16;
constexpr double kShadowTop = 0.645;
constexpr double kShadowSize = 0.68;
constexpr double kShadowShrink = 0.16;
constexpr double kShadowFlat = 0.13;
constexpr double kShadowOpacity = 0.9;
constexpr double kShadowFade = 0.35;

/// Whether a copy carries a backdrop of its own.
bool hasBackdrop(const GiftItem &item) { return !item.backdrop.colors.isEmpty(); }

/// Draws `image` into `box` by `fit`.
void drawFitted(QPainter &painter, const QRectF &box, const QImage &image, GiftFit fit) {
    // A picture that has not arrived yet is null, so this both leaves the place empty and keeps
    // the divisions below from dividing by zero.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    const double sx = box.width() / image.width();
    const double sy = box.height() / image.height();
    // For a 200×100 image in a 100×100 box the ratios are 0.5 and 1: cover takes 1 and draws
    // 200×100, contain takes 0.5 and draws 100×50, both centred.
    const double s = fit == GiftFit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF drawn(image.width() * s, image.height() * s);
    const QRectF target(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    painter.save();
    // Only cover can overflow the box, so only cover needs the clip; the restore below gives the
    // caller its own clip back.
    if (fit == GiftFit::cover) painter.setClipRect(box);
    painter.drawImage(target, image);
    painter.restore();
}

void paintBackdrop(QPainter &painter, const QRectF &box, const GiftItem &item, int radius, const QColor &neutral) {
    // A copy without backdrop colours passes null, leaving the gradient to be made with the
    // neutral colour.
    const GiftBackdrop backdrop = giftBackdrop(hasBackdrop(item) ? &item.backdrop : nullptr, radius, neutral);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdrop.gradient(box));
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

/// The still model's provider of a face: its ".p.webp" decoded at 320.
giftassets::GiftProvider stillProvider(const QString &model) {
    return giftassets::_giftProvider(giftAsset(giftAnimAsset(model, 0, true)), gift_metrics::kStillDecode);
}

// The arguments are held by value, guarded ones as QPointer, because the caller's paint has long
// returned when the picture arrives. The result itself is dropped: the repaint looks it up in the
// cache again. A failure requests no repaint, so a broken picture can't set off an endless round
// of painting and asking.
QCoro::Task<> askImage(QPointer<GiftAssets> assets, giftassets::GiftProvider provider, QPointer<QWidget> requester) {
    if (!assets) co_return;
    try {
        co_await assets->image(std::move(provider));
    } catch (...) {
        co_return;  // the face keeps its empty place
    }
    if (requester) requester->update();
}

QCoro::Task<> askMotif(QPointer<GiftAssets> assets, QString name, int px, QPointer<QWidget> requester) {
    if (!assets) co_return;
    const QImage motif = co_await assets->motif(std::move(name), px);
    // A null motif asks for no repaint, since painting again would only send the same request once
    // more.
    if (requester && !motif.isNull()) requester->update();
}

}  // namespace gift_face

// ---- Sheen ----------------------------------------------------------------------------------------

Sheen::Sheen(int band, int periodMs, int alpha, QWidget *parent)
    : QWidget(parent),
      _band(band),
      _alpha(alpha) {
    // The sheen lies over other widgets, so clicks have to pass through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _cycle.setStartValue(0.0);
    _cycle.setEndValue(1.0);
    _cycle.setDuration(std::max(1, periodMs));
    _cycle.setLoopCount(-1);
    connect(&_cycle, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The band crosses during the first kSheenCross share of the cycle and then rests beyond the right
// edge until the next loop. With width 200 and band 60 it starts at −60, is at 100 halfway through
// the crossing and ends at 260, so it is out of view at both ends and the loop shows no jump.
double Sheen::bandLeft(double v, double width, double band) {
    const double e =
        QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp(v / gift_metrics::kSheenCross, 0.0, 1.0));
    return -band + e * (width + 2 * band);
}

void Sheen::showEvent(QShowEvent *) {
    // Under reduced motion the cycle never starts, and paintEvent draws nothing unless it is
    // running.
    if (!giftMotionReduced(this)) _cycle.start();
}

void Sheen::hideEvent(QHideEvent *) { _cycle.stop(); }

void Sheen::paintEvent(QPaintEvent *) {
    if (!running()) return;
    const double left = bandLeft(_cycle.currentValue().toDouble(), width(), _band);
    // The gradient spans just the band, clear at both edges and strongest in the middle, so it has
    // to be rebuilt for each position.
    QLinearGradient gradient(left, 0, left + _band, 0);
    const QColor white = QColor::fromRgba(gift_tokens::kWhite);
    gradient.setColorAt(0, withAlpha(white, 0));
    gradient.setColorAt(0.5, withAlpha(white, std::clamp(_alpha, 0, 255) / 255.0));
    gradient.setColorAt(1, withAlpha(white, 0));
    QPainter painter(this);
    painter.fillRect(QRectF(left, 0, _band, height()), gradient);
}

// ---- Images ---------------------------------------------------------------------------------------

GiftImage::GiftImage(QString name, QSize size, GiftFit fit, double decodePx, QWidget *parent)
    : QWidget(parent),
      _name(std::move(name)),
      _size(size),
      _fit(fit),
      _decodePx(decodePx) {
    setFixedSize(size);
}

void GiftImage::setName(const QString &name) {
    if (name == _name) return;
    _name = name;
    // Clearing the failure lets paintEvent go back from the neutral fill to the picture; the old
    // one stays until the new name's arrives.
    _failed = false;
    // Before the first show only the name is stored, and showEvent then loads the latest one.
    if (_started) _load();
}

void GiftImage::showEvent(QShowEvent *) {
    // Later shows keep the picture already loaded, so hiding and showing again costs no request.
    if (_started) return;
    _started = true;
    _load();
}

void GiftImage::_load() {
    const giftassets::GiftProvider provider =
        giftassets::_giftProvider(giftAsset(_name), giftassets::_decodeBucket(_decodePx));
    // A name that gives no address counts as failed at once, without a request.
    if (provider.image.url.isEmpty()) {
        _failed = true;
        update();
        return;
    }
    if (GiftAssets *assets = giftAssetsFor(this)) {
        // A cached picture is taken right here, so it can be painted without waiting for a
        // coroutine.
        if (const auto frames = assets->cached(provider)) {
            _picture = frames->first();
            update();
            return;
        }
    }
    _fetch(_name);
}

// The name travels as a copy, so that the answer can be compared with the name wanted when it
// arrives.
QCoro::Task<> GiftImage::_fetch(QString name) {
    QPointer self(this);
    QPointer<GiftAssets> assets(giftAssetsFor(this));
    if (!assets) co_return;
    QImage picture;
    try {
        const auto frames =
            co_await assets->image(giftassets::_giftProvider(giftAsset(name), giftassets::_decodeBucket(_decodePx)));
        if (frames) picture = frames->first();
    } catch (...) {}
    // The widget may have been destroyed or renamed during the wait. If the name went from A to B,
    // a late answer for A is dropped here and can't replace B's picture or mark B as failed.
    if (!self || self->_name != name) co_return;
    self->_failed = picture.isNull();
    // An error and an empty result both end as a null picture; the old one is kept but hidden, as
    // paintEvent checks _failed first.
    if (!picture.isNull()) self->_picture = std::move(picture);
    self->update();
}

void GiftImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (_failed) {
        painter.fillRect(rect(), gift_tokens::palette(giftLightTheme(this)).neutral);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    gift_face::drawFitted(painter, rect(), _picture, _fit);
}

FeatherIcon::FeatherIcon(int size, QWidget *parent)
    : GiftImage(QStringLiteral("feather.webp"), QSize(size, size), GiftFit::contain,
                std::round(gift_metrics::kFeatherDecode * size), parent) {}

FeatherAmount::FeatherAmount(qint64 amount, QFont font, QColor colour, int iconSize, int gap, QWidget *parent)
    : QWidget(parent),
      _text(fmtFeathers(amount)),
      _font(std::move(font)),
      _colour(colour),
      _gap(gap),
      _icon(new FeatherIcon(iconSize, this)) {
    // sizeHint measures the icon and the text, so the size can be fixed only once the members are
    // set.
    setFixedSize(sizeHint());
}

QSize FeatherAmount::sizeHint() const {
    const QFontMetrics metrics(_font);
    // An icon 16 wide, a gap of 4 and a text of 30 give a width of 50; the taller of icon and text
    // gives the height.
    return {_icon->width() + _gap + metrics.horizontalAdvance(_text), std::max(_icon->height(), metrics.height())};
}

void FeatherAmount::resizeEvent(QResizeEvent *) { _icon->move(0, (height() - _icon->height()) / 2); }

void FeatherAmount::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(_font);
    painter.setPen(_colour);
    // The rectangle reaches past the right edge by the icon and gap, which is harmless because the
    // text is aligned left and the widget clips it.
    painter.drawText(QRect(_icon->width() + _gap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

// ---- Animated model -------------------------------------------------------------------------------

GiftAnim::GiftAnim(QString name, int size, bool still, QWidget *parent)
    : QWidget(parent),
      _name(std::move(name)),
      _size(size),
      _still(still) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _clock.setStartValue(0);
    _clock.setEndValue(1);
    _clock.setLoopCount(-1);
    connect(&_clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void GiftAnim::setName(const QString &name) {
    if (name == _name) return;
    _name = name;
    // Once shown, a new name loads at once; before that the first show does it.
    if (_started) _load();
    else update();
}

void GiftAnim::setTilt(double degrees) {
    if (degrees == _tilt) return;
    _tilt = degrees;
    update();
}

void GiftAnim::showEvent(QShowEvent *) {
    if (!_started) {
        _started = true;
        _load();
    }
    _syncClock();
}

void GiftAnim::hideEvent(QHideEvent *) { _syncClock(); }

void GiftAnim::_load() {
    // An empty name clears the figure, unlike a name without an address, which leaves the previous
    // one in place.
    if (_name.isEmpty()) {
        _frames.reset();
        _syncClock();
        update();
        return;
    }
    // The asset is picked by size in device pixels: a figure of 100 on a screen with ratio 2 asks
    // for 200.
    const std::optional<QString> address = giftAsset(giftAnimAsset(_name, _size * devicePixelRatioF(), _still));
    if (!address) return;
    if (GiftAssets *assets = giftAssetsFor(this)) {
        // Still pictures are decoded at a fixed size, animated ones carry no decode size. _fetch
        // builds its provider the same way, and the two must stay alike for the cache lookup to
        // find what was fetched.
        const giftassets::GiftProvider provider{GiftAssetImage{*address},
                                                _still ? std::optional<int>(gift_metrics::kStillDecode) : std::nullopt};
        if (auto frames = assets->cached(provider)) {
            _frames = std::move(frames);
            _syncClock();
            update();
            return;
        }
    }
    _fetch(_name, *address);
}

QCoro::Task<> GiftAnim::_fetch(QString name, QString address) {
    QPointer self(this);
    QPointer<GiftAssets> assets(giftAssetsFor(this));
    if (!assets) co_return;
    const giftassets::GiftProvider provider{GiftAssetImage{address},
                                            _still ? std::optional<int>(gift_metrics::kStillDecode) : std::nullopt};
    std::shared_ptr<const MediaFrames> frames;
    try {
        frames = co_await assets->image(provider);
    } catch (...) {}
    // The previous picture stays until the new name's arrives; a failure leaves it as it is.
    if (!self || self->_name != name || !frames) co_return;
    self->_frames = std::move(frames);
    // New frames may have other delays or none, so the clock has to be set again after each change
    // of _frames.
    self->_syncClock();
    self->update();
}

// Brings the clock in line with the frames, visibility and motion setting; it can be called at any
// time, and must be called after any of these changes here.
void GiftAnim::_syncClock() {
    const bool animated = _frames && _frames->isAnimated() && !_frames->delaysMs.isEmpty();
    const bool run = animated && isVisible() && !giftMotionReduced(this);
    if (!run) {
        _clock.stop();
        return;
    }
    int total = 0;
    // Each delay counts as at least 10 ms, so 5, 40 and 40 make 90. frameIndex uses the same
    // floor, and the two must change together.
    for (const int delay : _frames->delaysMs) total += std::max(10, delay);
    // A clock already running with the right length is left alone, so a repeated call doesn't
    // throw the figure back to its first frame.
    if (_clock.state() == QAbstractAnimation::Running && _clock.duration() == total) return;
    _clock.stop();
    _clock.setDuration(std::max(1, total));
    _clock.start();
}

int GiftAnim::frameIndex() const {
    // With the clock stopped, as under reduced motion, the first frame stands for the whole
    // animation.
    if (!_frames || !_frames->isAnimated() || _clock.state() != QAbstractAnimation::Running) return 0;
    int at = _clock.currentTime();
    for (int i = 0; i < _frames->delaysMs.size(); ++i) {
        at -= std::max(10, _frames->delaysMs[i]);
        // The delay list may be longer than the frame list, so the index is held to the last
        // frame.
        if (at < 0) return std::min(i, int(_frames->frames.size()) - 1);
    }
    return int(_frames->frames.size()) - 1;
}

void GiftAnim::paintEvent(QPaintEvent *) {
    if (!_frames || _frames->frames.isEmpty()) return;
    QPainter painter(this);
    // Figures are drawn without smoothing, as their frames were made for this size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (_tilt != 0) {
        // Moving the origin to the centre and back makes the figure turn about its middle instead
        // of its top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(_tilt);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    gift_face::drawFitted(painter, rect(), _frames->frames.at(frameIndex()), GiftFit::contain);
}

// ---- Floating figure ------------------------------------------------------------------------------

FloatingFigure::FloatingFigure(QWidget *child, int size, bool shadow, double lift, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _size(size),
      _shadow(shadow),
      _lift(lift) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_child) {
        // The figure becomes a child of this widget, which then owns it and moves it in _step.
        _child->setParent(this);
        _child->setGeometry(0, 0, size, size);
    }
    _cycle.setStartValue(0.0);
    _cycle.setEndValue(1.0);
    _cycle.setDuration(gift_metrics::kFloatPeriodMs);
    _cycle.setLoopCount(-1);
    connect(&_cycle, &QVariantAnimation::valueChanged, this, [this] { _step(); });
}

// The extra tenth leaves room below the figure for its shadow: size 125 gives 137.5, rounded up to
// 138.
QSize FloatingFigure::sizeHint() const { return {_size, int(std::ceil(_size * gift_face::kBobHeight))}; }

double FloatingFigure::_k() const {
    if (!running()) return 0;
    // Goes smoothly from 0 at the start of a cycle to 1 in the middle and back to 0, so the loop
    // has no visible seam. Without a running cycle it is 0, the resting place.
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * _cycle.currentValue().toDouble());
}

void FloatingFigure::showEvent(QShowEvent *) {
    if (!giftMotionReduced(this)) _cycle.start();
}

void FloatingFigure::hideEvent(QHideEvent *) {
    // The stop has to come first: _k then returns 0 and _step puts the figure back at rest.
    _cycle.stop();
    _step();
}

void FloatingFigure::_step() {
    const double k = _k();
    if (_child) {
        // With a lift of 8, k = 0.5 puts the figure 4 px up with no tilt, and k = 1 puts it 8 px
        // up, tilted by 1 degree; at k = 0 the tilt is −1. Only a GiftAnim child tilts, any other
        // child just moves.
        _child->move(0, int(std::round(-_lift * k)));
        if (auto *anim = dynamic_cast<GiftAnim *>(_child.data())) anim->setTilt((k - 0.5) * 2);
    }
    if (_shadow) update();
}

void FloatingFigure::paintEvent(QPaintEvent *) {
    if (!_shadow) return;
    const double k = _k();
    const double s = _size;
    const QRectF circle(gift_face::kShadowLeft * s, gift_face::kShadowTop * s, gift_face::kShadowSize * s,
                        gift_face::kShadowSize * s);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow fades from 0.9 to 0.55 and narrows as the figure rises, which makes the figure
    // look further from the ground.
    painter.setOpacity(gift_face::kShadowOpacity - gift_face::kShadowFade * k);
    painter.translate(circle.center());
    // Scaling about the circle's centre flattens the gradient together with the shape. For size
    // 250 the shadow is 170 × 22.1 at rest and 142.8 × 18.6 at the top.
    painter.scale(1 - gift_face::kShadowShrink * k, gift_face::kShadowFlat * (1 - gift_face::kShadowShrink * k));
    QRadialGradient gradient(QPointF(0, 0), circle.width() / 2);
    gradient.setColorAt(0, QColor::fromRgba(gift_tokens::kFigureShadow));
    gradient.setColorAt(1, withAlpha(QColor::fromRgba(gift_tokens::kBlack), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), circle.width() / 2, circle.height() / 2);
}

// ---- Face -----------------------------------------------------------------------------------------

int giftFigureTop(const GiftFaceStyle &style) {
    // Without a top of its own the figure gets a fixed share of the free height above it.
    return style.figureTop.value_or(int(std::round((style.height - style.figureSize) * gift_metrics::kFaceFigureTop)));
}

GiftFace::GiftFace(GiftItem item, GiftFaceStyle style, QWidget *parent)
    : QWidget(parent),
      _item(std::move(item)),
      _style(style) {
    setFixedSize(style.width, style.height);
    const int top = giftFigureTop(style);
    // The spray is created before the figure, because later siblings lie on top.
    if (!_item.pattern.asset.isEmpty()) {
        const double scale = style.fill ? 1.0 : style.width / gift_metrics::kFaceWidthPx;
        _spray = new PatternSpray(_item.pattern.asset, scale, style.fill, style.live, this);
        // The spray is as large as the face but centred on the figure: with height 300, figure 160
        // and top 40 it sits at 40 + 80 − 150 = −30. paintGiftFace repeats this sum, so change
        // both together.
        _spray->setGeometry(0, top + style.figureSize / 2 - style.height / 2, style.width, style.height);
    }
    const int left = (style.width - style.figureSize) / 2;
    if (style.live) {
        // Created without a parent, as FloatingFigure adopts it on the next statement.
        _figure = new GiftAnim(_item.model.asset, style.figureSize, false);
        auto *floating = new FloatingFigure(_figure, style.figureSize, true,
                                            style.figureSize / 250.0 * gift_metrics::kFaceLiftPer250, this);
        floating->move(left, top);
    } else {
        _figure = new GiftAnim(_item.model.asset, style.figureSize, true, this);
        _figure->move(left, top);
    }
    if (style.radius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), style.radius, style.radius);
        // The rounded backdrop doesn't clip the children, so the mask cuts the spray and figure at
        // the corners as well.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void GiftFace::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    gift_face::paintBackdrop(painter, rect(), _item, _style.radius, gift_tokens::palette(giftLightTheme(this)).neutral);
}

void paintGiftFace(QPainter &painter, const QRectF &box, const GiftItem &item, const GiftFaceStyle &style,
                   GiftAssets *assets, QWidget *requester) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(box, style.radius, style.radius);
    // Keeps the spray and figure inside the rounded corners, as the mask does in GiftFace.
    painter.setClipPath(clip);
    gift_face::paintBackdrop(painter, box, item, style.radius, gift_tokens::palette(giftLightTheme(requester)).neutral);
    const double top = box.top() + giftFigureTop(style);
    const double dpr = requester ? requester->devicePixelRatioF() : 1.0;
    if (assets && !item.pattern.asset.isEmpty()) {
        const double scale = style.fill ? 1.0 : style.width / gift_metrics::kFaceWidthPx;
        const int px = giftassets::_motifPx(style.fill, scale, dpr);
        if (const std::optional<QImage> motif = assets->cachedMotif(item.pattern.asset, px)) {
            painter.save();
            // The shift applies to the spray alone; the restore after it lets the figure be placed
            // in the caller's coordinates again.
            painter.translate(box.left(), top + style.figureSize / 2.0 - style.height / 2.0);
            SprayPainter{*motif, scale, style.fill, std::nullopt}.paint(painter, box.size());
            painter.restore();
        } else {
            // Asked on each paint until the motif is cached; its arrival updates the requester,
            // whose next paint finds it.
            gift_face::askMotif(assets, item.pattern.asset, px, requester);
        }
    }
    if (assets && !item.model.asset.isEmpty()) {
        // The still model is used even for a live style, since one painted pass has no clock to
        // move a figure.
        const giftassets::GiftProvider still = gift_face::stillProvider(item.model.asset);
        if (const auto frames = assets->cached(still)) {
            const QRectF figure(box.left() + (box.width() - style.figureSize) / 2, top, style.figureSize,
                                style.figureSize);
            gift_face::drawFitted(painter, figure, frames->first(), GiftFit::contain);
        } else if (!still.image.url.isEmpty()) {
            gift_face::askImage(assets, still, requester);
        }
    }
    painter.restore();
}
