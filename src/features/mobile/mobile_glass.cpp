/*
 * Builds glass controls as a transparent widget with a LiquidGlass filling it and the content as a
 * sibling on top. The outer size is the plate plus the shadow's margins, and plateRect takes the
 * same margins off again to line the content up with the visible plate. A resize places glass and
 * content anew. The circle also watches the theme to renew its tint and repaint its icon, while
 * the colour helpers pick a dark or light value from the tokens given.
 */
#include "features/mobile/mobile_glass.h"

#include "features/mobile/mobile_chat_metrics.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/blur.h"
#include "widgets/glass_backdrop.h"
#include "widgets/glass_settings.h"
#include "widgets/svg_icon.h"

#include <QPainter>

#include <functional>
#include <QResizeEvent>

QColor softWhite(const ThemeTokens &tokens) { return tokens.isDark() ? mobilechat::kSoftWhite : tokens.dim; }

QColor glassIcon(const ThemeTokens &tokens) { return tokens.isDark() ? mobilechat::kGlassIcon : tokens.dim; }

QColor onGlass(const ThemeTokens &tokens) {
    return tokens.isDark() ? mobilechat::kOnGlassDark : mobilechat::kOnGlassLight;
}

// ---- GlassCapsule ------------------------------------------------------------------------------

GlassCapsule::GlassCapsule(AppState &state, QWidget *child, Args args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _child(child),
      _args(args) {
    setAttribute(Qt::WA_TranslucentBackground);
    _glass = new LiquidGlass(
        state, state.glass(),
        {.radius = args.radius, .blur = mobilechat::kGlassBlur, .opacity = mobilechat::kCapsuleFill, .shadow = true},
        nullptr, this);
    // The glass covers the whole widget, so it lets the pointer through to the capsule beneath.
    _glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_child) {
        _child->setParent(this);
        _child->raise();
    }
    _layout();
}

void GlassCapsule::setArgs(Args args) {
    _args = args;
    // A copy of the current arguments is changed and set back, so blur, opacity and shadow keep
    // their values.
    BackdropGlassArgs g = _glass->args();
    g.radius = args.radius;
    _glass->setArgs(g);
    // Height, full width and the child feed sizeHint, so a layout holding the capsule must ask for
    // it again.
    updateGeometry();
    _layout();
}

QRectF GlassCapsule::plateRect() const {
    return QRectF(rect()).marginsRemoved(shadowExtent(BackdropGlass::shadowStyle()));
}

QSize GlassCapsule::sizeHint() const {
    const QMarginsF m = shadowExtent(BackdropGlass::shadowStyle());
    // With fullWidth, or without a child, the hint holds just the shadow's width and the parent
    // decides the rest. For a height of 46 and margins of 10 and 14, the hint would be 70 high.
    const double w = _args.fullWidth || !_child ? 0 : _child->sizeHint().width();
    return QSize(int(std::ceil(w + m.left() + m.right())), int(std::ceil(_args.height + m.top() + m.bottom())));
}

void GlassCapsule::resizeEvent(QResizeEvent *) { _layout(); }

void GlassCapsule::_layout() {
    _glass->setGeometry(rect());
    // toAlignedRect rounds outwards, so a plate from 10.5 to 56.5 gives the child 10 to 57 and
    // cuts nothing off.
    if (_child) _child->setGeometry(plateRect().toAlignedRect());
}

// ---- GlassCircle -------------------------------------------------------------------------------

namespace mobile_glass {

// The circle's icon, over the glass (the glass draws its own children through its layer).
class CircleIcon : public QWidget {
public:
    explicit CircleIcon(std::function<void(QPainter &)> paint, QWidget *parent)
        : QWidget(parent),
          _paint(std::move(paint)) {
        // The icon view covers the whole circle, so presses have to pass through it to the
        // GlassCircle.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p);
    }

private:
    std::function<void(QPainter &)> _paint;
};

}  // namespace mobile_glass

GlassCircle::GlassCircle(AppState &state, double size, Icon icon, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _size(size),
      _icon(std::move(icon)) {
    setAttribute(Qt::WA_TranslucentBackground);
    _glass = new LiquidGlass(state, state.glass(),
                             {.radius = size / 2,
                              .blur = mobilechat::kGlassBlur,
                              .opacity = mobilechat::kCircleFill,
                              .tint = state.glass().glassPlate(*state.tokens()),
                              .width = size,
                              .height = size,
                              .shadow = true},
                             nullptr, this);
    _glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The plate's colour follows the theme.
    watchTokens(this, state, [this](const ThemeTokens &t) {
        BackdropGlassArgs g = _glass->args();
        g.tint = _state.glass().glassPlate(t);
        _glass->setArgs(g);
        // The watch is set up before the icon view is created, hence the null test.
        if (_iconView) _iconView->update();
    });
    _iconView = new mobile_glass::CircleIcon([this](QPainter &p) { _paintIcon(p); }, this);
    const QMarginsF m = shadowExtent(BackdropGlass::shadowStyle());
    // Room for the shadow is added around the plate: size 46 with margins of 10 gives a widget 66
    // across.
    setFixedSize(int(std::ceil(size + m.left() + m.right())), int(std::ceil(size + m.top() + m.bottom())));
}

QRectF GlassCircle::plateRect() const {
    return QRectF(rect()).marginsRemoved(shadowExtent(BackdropGlass::shadowStyle()));
}

void GlassCircle::resizeEvent(QResizeEvent *) {
    _glass->setGeometry(rect());
    _iconView->setGeometry(rect());
    _iconView->raise();
}

void GlassCircle::_paintIcon(QPainter &p) {
    // Tokens are read at each paint, so a plain update() is enough to recolour the icon after a
    // theme change.
    const ThemeTokens &t = *_state.tokens();
    const QColor color = t.isDark() ? mobilechat::kChevronDark : t.dim;
    const QRectF plate = plateRect();
    const QRectF icon(plate.center() - QPointF(_icon.size / 2, _icon.size / 2), QSizeF(_icon.size, _icon.size));
    SvgIcon::paintStroked(p, icon, _icon.path, color, _icon.stroke);
}
