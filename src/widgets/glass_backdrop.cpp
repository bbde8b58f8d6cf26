/*
 * Captures what a source widget paints, blurs it and draws the part that lies behind a translucent
 * surface. A surface's paint event calls BackdropGroup::behind(), which returns a kept blurred
 * image, or makes a new one when the revision, sigma or pixel ratio no longer fits, with the
 * rectangle to draw from it. invalidate() drops the kept images and emits changed(), which
 * BackdropGlass and BackdropBlurLayer answer by scheduling a repaint, so their next capture
 * happens while painting.
 */
#include "widgets/glass_backdrop.h"

#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/blur.h"
#include "widgets/child_slot.h"
#include "widgets/glass_settings.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kMinRequestedOpacity = 0.3;
constexpr double kBorderWidth = 0.5;
// Beyond three sigmas a Gaussian adds nothing visible: capture that much around a surface so
// its blurred edges show what lies next to it.
constexpr double kSigmaReach = 3.0;

// Rounds outward to whole pixels: x 1 and width 3 at a ratio of 1.5 span 1.5 to 6 and become 1 to
// 6.
QRect toDevice(const QRectF &r, qreal dpr) {
    return QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
}

}  // namespace

// ---- BackdropGroup --------------------------------------------------------------------------

BackdropGroup::BackdropGroup(QWidget *source)
    : QObject(source),
      _source(source) {
    if (source) source->installEventFilter(this);
}

// An entry is stale once its revision differs from the counter. A default Entry has revision 0
// while the counter starts at 1, so a reset one is stale too. The signal comes last: a slot that
// calls behind() at once finds no old capture.
void BackdropGroup::invalidate() {
    ++_revision;
    _shared = {};
    _own.clear();
    Q_EMIT changed();
}

// The shared entry relies on this, since behind() does not compare its rectangle with the source's
// current size. The base class's answer is passed on so that the source still gets its resize
// event.
bool BackdropGroup::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _source && event->type() == QEvent::Resize) invalidate();
    return QObject::eventFilter(watched, event);
}

// Goes through global coordinates, so the surface need not be a descendant of the source.
QRect BackdropGroup::_rectInSource(const QWidget *surface) const {
    const QPoint topLeft = _source->mapFromGlobal(surface->mapToGlobal(QPoint(0, 0)));
    return QRect(topLeft, surface->size());
}

QImage BackdropGroup::_capture(const QRect &sourceRect, qreal dpr) {
    // Sized in device pixels: 200 x 50 logical at a ratio of 2 gives 400 x 100. The ratio set
    // below lets render() go on painting in logical coordinates.
    QImage image((QSizeF(sourceRect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // The source's own painting only: the glass surfaces among its children are not behind
    // themselves, and leaving children out keeps the capture from recursing into them.
    _source->render(&image, QPoint(), QRegion(sourceRect), QWidget::DrawWindowBackground);
    ++_captures;
    return image;
}

BackdropPiece BackdropGroup::behind(const QWidget *surface, double sigma, bool grouped) {
    if (!_source || !surface || sigma <= 0) return {};
    const qreal dpr = surface->devicePixelRatioF();
    const QRect rect = _rectInSource(surface);
    const QRect bounds = _source->rect();
    if (!rect.intersects(bounds)) return {};

    Entry *entry = nullptr;
    if (grouped) {
        entry = &_shared;
        // One entry serves all grouped surfaces, so they share work only while they ask for the
        // same sigma at the same pixel ratio; a different request replaces the capture.
        if (entry->revision != _revision || entry->sigma != sigma || entry->dpr != dpr) {
            *entry = Entry{_revision, bounds, sigma, dpr, {}, bounds};
            // The image is in device pixels, so the logical sigma is scaled to match: 14 at a
            // ratio of 2 blurs by 28.
            entry->blurred = gaussianBlur(_capture(bounds, dpr), sigma * dpr);
            ++_blurs;
        }
    } else {
        auto it = _own.find(surface);
        if (it == _own.end()) {
            it = _own.insert(surface, Entry{});
            connect(surface, &QObject::destroyed, this, [this, surface] { _own.remove(surface); });
        }
        entry = &it.value();
        // Unlike the shared entry, this one also depends on the surface's rectangle, as the
        // capture reaches only a margin beyond it.
        if (entry->revision != _revision || entry->rect != rect || entry->sigma != sigma || entry->dpr != dpr) {
            // Sigma 10 gives a margin of 30: a 200 x 50 surface at (100, 100) captures 260 x 110
            // from (70, 70), cut to the source's bounds.
            const int margin = int(std::ceil(kSigmaReach * sigma));
            const QRect covered = rect.adjusted(-margin, -margin, margin, margin) & bounds;
            *entry = Entry{_revision, rect, sigma, dpr, {}, covered};
            entry->blurred = gaussianBlur(_capture(covered, dpr), sigma * dpr);
            ++_blurs;
        }
    }
    // In that example the surface starts at (30, 30) in the capture, or (60, 60) at a ratio of 2.
    // For a surface that sticks out of the source, the rectangle reaches past the image.
    const QRectF inCovered = QRectF(rect.translated(-entry->covered.topLeft()));
    return {entry->blurred, QRectF(toDevice(inCovered, dpr))};
}

// ---- BackdropGlass --------------------------------------------------------------------------

BoxShadow BackdropGlass::shadowStyle() { return BoxShadow{fixed::kGlassShadow, QPointF(0, 4), 16, 0}; }

BackdropGlass::Look BackdropGlass::lookFor(const BackdropGlassArgs &args, const GlassSettings &glass, bool dark) {
    Look look;
    const bool live = glass.useLiveBlur();
    look.sigma = live ? args.blur : 0;
    // A request can only raise the alpha: with a plate alpha of 0.875, asking for 0.4 leaves 0.875
    // and asking for 0.9 gives 0.9. The threshold keeps an unset opacity of 0 away from
    // fillAlpha(), which would answer with its own default.
    look.plateAlpha = args.opacity >= kMinRequestedOpacity ? std::max(glass.plateAlpha(), glass.fillAlpha(args.opacity))
                                                           : glass.plateAlpha();
    // A tint is used with its own alpha; plateAlpha does not affect it.
    look.plate = args.tint ? *args.tint : glassPlateColor(dark, look.plateAlpha);
    look.border = dark ? fixed::kGlassBorderDark : fixed::kGlassBorderLight;
    look.shadow = args.shadow && live;
    return look;
}

BackdropGlass::BackdropGlass(TokenSource &tokens, GlassSettings &glass, BackdropGlassArgs args, QWidget *child,
                             QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _glass(glass) {
    setAttribute(Qt::WA_TranslucentBackground);
    watchTokens(this, _tokens);
    // A repaint is enough, because look() is computed afresh at each paint and no geometry depends
    // on these settings.
    connect(&_glass, &GlassSettings::transparencyChanged, this, [this] { update(); });
    connect(&_glass, &GlassSettings::blurChanged, this, [this] { update(); });
    // Arguments come first, so that the child is laid out with the right padding and shadow
    // margins.
    setArgs(std::move(args));
    setChild(child);
}

void BackdropGlass::setArgs(BackdropGlassArgs args) {
    _args = std::move(args);
    // Without this, a glass moved to another group would go on repainting for the old one.
    disconnect(_groupConnection);
    if (_args.group) _groupConnection = connect(_args.group, &BackdropGroup::changed, this, [this] { update(); });
    _applyFixedSize();
    _layoutChild();
    updateGeometry();
    update();
}

void BackdropGlass::setChild(QWidget *child) {
    if (!widgets::replaceChild(this, _child, child)) return;
    _layoutChild();
    updateGeometry();
}

BackdropGlass::Look BackdropGlass::look() const { return lookFor(_args, _glass, _tokens.tokens()->isDark()); }

QMarginsF BackdropGlass::_outerMargins() const {
    // Room for the shadow is kept whenever a shadow is asked for, so that turning blur off or on
    // never moves the plate.
    return _args.shadow ? shadowExtent(shadowStyle()) : QMarginsF();
}

QRectF BackdropGlass::plateRect() const { return QRectF(rect()).marginsRemoved(_outerMargins()); }

void BackdropGlass::_applyFixedSize() {
    const QMarginsF m = _outerMargins();
    if (_args.width) setFixedWidth(int(std::ceil(*_args.width + m.left() + m.right())));
    if (_args.height) setFixedHeight(int(std::ceil(*_args.height + m.top() + m.bottom())));
}

// Takes off the padding and border width that sizeHint() adds, so at its hinted size the child
// gets about the room it asked for.
void BackdropGlass::_layoutChild() {
    if (!_child) return;
    const QMarginsF padding = _args.padding.value_or(QMarginsF());
    const QRectF inner =
        plateRect().marginsRemoved(padding).adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
    _child->setGeometry(inner.toRect());
}

QSize BackdropGlass::sizeHint() const {
    const QMarginsF m = _outerMargins();
    const QMarginsF padding = _args.padding.value_or(QMarginsF());
    // A widget without a size hint reports -1 x -1, which counts as empty here.
    const QSize content = _child ? _child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    // A 100-wide child with 8 of padding on each side gives 100 + 16 + 1 = 117. An explicit width
    // replaces that whole sum, but the shadow margins are still added.
    const double w = _args.width.value_or(content.width() + padding.left() + padding.right() + 2 * kBorderWidth);
    const double h = _args.height.value_or(content.height() + padding.top() + padding.bottom() + 2 * kBorderWidth);
    return {int(std::ceil(w + m.left() + m.right())), int(std::ceil(h + m.top() + m.bottom()))};
}

void BackdropGlass::resizeEvent(QResizeEvent *) { _layoutChild(); }

void BackdropGlass::moveEvent(QMoveEvent *) {
    // A new place shows another part of the backdrop.
    if (_args.group && look().sigma > 0) update();
}

// Paints from back to front: shadow, blurred backdrop, plate, border. When no backdrop is
// available, the plate is drawn without it.
void BackdropGlass::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = this->look();
    const QRectF plate = plateRect();
    if (look.shadow) paintBoxShadow(p, plate, _args.radius, shadowStyle());

    QPainterPath shape;
    shape.addRoundedRect(plate, _args.radius, _args.radius);
    // Skipped entirely, not drawn with sigma 0, when live blur is off.
    if (look.sigma > 0 && _args.group) {
        const BackdropPiece piece = _args.group->behind(this, look.sigma, _args.grouped);
        if (!piece.isNull()) {
            p.save();
            p.setClipPath(shape);
            // The piece covers the whole widget; the plate is clipped out of it.
            p.drawImage(QRectF(rect()), piece.image, piece.source);
            p.restore();
        }
    }
    p.fillPath(shape, look.plate);
    // A stroke is centred on its outline, so moving it in by half its width, 0.25, keeps it inside
    // the plate; the radius shrinks equally to follow the same curve.
    const double half = kBorderWidth / 2;
    p.setPen(QPen(look.border, kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plate.adjusted(half, half, -half, -half), std::max(0.0, _args.radius - half),
                      std::max(0.0, _args.radius - half));
}

// ---- liveBackdropBlur -----------------------------------------------------------------------

namespace {

// Paints the blurred backdrop over its whole rectangle and stretches the child across it, so the
// blur shows wherever the child is transparent. Both pointers are guarded, since child or group
// may be deleted first; without a group only the child appears.
class BackdropBlurLayer : public QWidget {
public:
    BackdropBlurLayer(QWidget *child, BackdropGroup *group, bool grouped)
        : _child(child),
          _group(group),
          _grouped(grouped) {
        setAttribute(Qt::WA_TranslucentBackground);
        child->setParent(this);
        // Reparenting hides a widget, so it has to be shown again.
        child->show();
        if (group) connect(group, &BackdropGroup::changed, this, [this] { update(); });
    }

    QSize sizeHint() const override { return _child ? _child->sizeHint() : QSize(); }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (_child) _child->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override {
        if (!_group) return;
        const BackdropPiece piece = _group->behind(this, kLiveBackdropSigma, _grouped);
        if (piece.isNull()) return;
        QPainter p(this);
        p.drawImage(QRectF(rect()), piece.image, piece.source);
    }

private:
    QPointer<QWidget> _child;
    QPointer<BackdropGroup> _group;
    bool _grouped;
};

}  // namespace

// The choice is made once, at the call: a later change of the settings neither adds nor removes
// the layer.
QWidget *liveBackdropBlur(QWidget *child, GlassSettings &glass, BackdropGroup *group, bool grouped) {
    if (!child || !glass.useLiveBlur()) return child;
    return new BackdropBlurLayer(child, group, grouped);
}
