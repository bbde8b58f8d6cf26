/*
 * Paints and drives three tappable controls: a colour swatch, a theme tile with a miniature, and a
 * wrapper that shades the area behind its child while pressed. Each holds an animation whose value
 * the paint code uses as a level from 0 to 1, and a value change does no more than ask for a
 * repaint. Tapping a swatch or tile only runs the callback; its selected state changes through
 * setSelected, which also starts the animation. The start of the animation means unselected for
 * those two but fully shaded for the wrapper.
 */
#include "widgets/kit_choice.h"

#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_form.h"
#include "widgets/kit_style.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr auto kCheckPath = "M20 6 9 17l-5-5";

constexpr double kSwatchPad = 3;
constexpr double kSwatchRing = 2;
constexpr double kSwatchCheck = 18;

constexpr QSizeF kTileFrame(66, 92);
constexpr double kTilePad = 2.5;
constexpr double kTileRadius = 14;
constexpr double kTileBorder = 2.5;
constexpr double kMiniRadius = 10;
constexpr double kLabelGap = 8;
constexpr double kLabelSize = 13.5;
constexpr double kRadioGap = 6;
constexpr double kRadio = 22;
constexpr double kRadioBorder = 1.5;
constexpr double kRadioCheck = 15;

// Scales the colour's own alpha instead of replacing it: alpha 0.5 with t at 0.5 gives 0.25. The
// clamp keeps a t outside 0 to 1 from producing an invalid alpha.
QColor faded(QColor c, double t) {
    c.setAlphaF(float(c.alphaF() * std::clamp(t, 0.0, 1.0)));
    return c;
}

// The path is written for a 24 by 24 view box and is stroked, not filled. Fading is left to the
// caller, which sets the painter's opacity first.
void paintCheck(QPainter &p, QPointF centre, double size) {
    SvgIcon::paint(p, QRectF(centre - QPointF(size / 2, size / 2), QSizeF(size, size)),
                   {.path = QString::fromLatin1(kCheckPath),
                    .size = size,
                    .color = fixed::kOnColor,
                    .strokeWidth = 3,
                    .fill = false,
                    .viewBox = QStringLiteral("0 0 24 24")});
}

// Fills the whole rectangle and relies on the clip already set on the painter for its shape. Bar
// sizes are fixed pixels and do not scale with the box.
void paintMiniature(QPainter &p, const QRectF &box, bool dark, const QColor &accent) {
    const fixed::Miniature &look = dark ? fixed::kMiniatureDark : fixed::kMiniatureLight;
    p.fillRect(box, look.base);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 14), look.bar);
    const QColor grey = look.grey;
    const QRectF inner = box.adjusted(7, 7, -7, -7);
    struct Bar {
        double width;
        bool right;
        bool accent;
    };
    const Bar bars[] = {{34, false, false}, {28, true, true}, {22, false, false}};
    // Three bars of 9 and two gaps of 4 make 35, so starting that far up puts the last bar's lower
    // edge on the inner bottom.
    double y = inner.bottom() - (3 * 9 + 2 * 4);
    p.setPen(Qt::NoPen);
    for (const Bar &b : bars) {
        const double x = b.right ? inner.right() - b.width : inner.left();
        p.setBrush(b.accent ? accent : grey);
        p.drawRoundedRect(QRectF(x, y, b.width, 9), 5, 5);
        y += 9 + 4;
    }
}

// Parks the animation at one end without running it, so a control created as selected shows its
// full mark at once. The duration has to be set before the time, because setCurrentTime caps the
// time at the duration.
void setUpToggle(QVariantAnimation &anim, int ms, bool on) {
    anim.setStartValue(0.0);
    anim.setEndValue(1.0);
    anim.setDuration(ms);
    anim.setCurrentTime(on ? ms : 0);
}

}  // namespace

// ---- KitSwatch ------------------------------------------------------------------------------

KitSwatch::KitSwatch(TokenSource &tokens, QColor color, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _color(color),
      _selected(selected),
      _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setUpToggle(_anim, kAnimMs, selected);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void KitSwatch::setSelected(bool selected) {
    // Returning early on an unchanged value keeps repeated calls from restarting the animation.
    if (selected == _selected) return;
    _selected = selected;
    kitRunTowards(_anim, selected, _tokens);
}

// Accepting the press keeps it from passing to the parent and brings the release here even when
// the pointer has moved out, which is why the release handler checks the position.
void KitSwatch::mousePressEvent(QMouseEvent *event) { event->accept(); }

void KitSwatch::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void KitSwatch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _anim.currentValue().toDouble();
    const QRectF box(0, 0, 38, 38);
    p.setPen(QPen(faded(_color, t), kSwatchRing));
    p.setBrush(Qt::NoBrush);
    // A pen straddles its path, so moving the path in by half the pen keeps the 2-pixel ring
    // inside the box. The disc below starts 5 pixels in, which leaves a gap of 3 and a diameter of
    // 28.
    p.drawEllipse(box.adjusted(kSwatchRing / 2, kSwatchRing / 2, -kSwatchRing / 2, -kSwatchRing / 2));
    const double inset = kSwatchRing + kSwatchPad;
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    if (t > 0) {
        p.setOpacity(t);
        paintCheck(p, box.center(), kSwatchCheck);
    }
}

// ---- KitThemeTile ---------------------------------------------------------------------------

KitThemeTile::Miniature KitThemeTile::miniatureFor(const QString &mode) {
    // A mode that matches neither name falls back to light.
    if (mode == QLatin1String("system")) return Miniature::system;
    if (mode == QLatin1String("dark")) return Miniature::dark;
    return Miniature::light;
}

KitThemeTile::KitThemeTile(TokenSource &tokens, QString mode, QString label, bool selected, QColor accent,
                           std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _mode(std::move(mode)),
      _label(std::move(label)),
      _selected(selected),
      _accent(accent),
      _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    // sizeHint measures the label, so this has to come after the label is stored; the size is then
    // fixed.
    setFixedSize(sizeHint());
    setUpToggle(_anim, kAnimMs, selected);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, _tokens);
}

QSize KitThemeTile::sizeHint() const {
    // Measured at weight 600, the one used when selected, so the tile has room for the bolder
    // label and keeps its size on selection. The fixed parts add up to 92 + 8 + 6 + 22 = 128, to
    // which the line height is added.
    const QFontMetricsF m(ts(QColor(), {.size = kLabelSize, .weight = 600}).font());
    const double w = std::max(kTileFrame.width(), m.horizontalAdvance(_label));
    return {int(std::ceil(w)), int(std::ceil(kTileFrame.height() + kLabelGap + m.height() + kRadioGap + kRadio))};
}

void KitThemeTile::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    kitRunTowards(_anim, selected, _tokens);
    // The label's weight and colour switch at once with the flag, not with the animation, so a
    // repaint is asked for here as well.
    update();
}

void KitThemeTile::mousePressEvent(QMouseEvent *event) { event->accept(); }

void KitThemeTile::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void KitThemeTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens.tokens();
    const double sel = _anim.currentValue().toDouble();
    const QRectF frame((width() - kTileFrame.width()) / 2, 0, kTileFrame.width(), kTileFrame.height());

    // The miniature, clipped to its own corners and outlined by a hairline.
    const QRectF mini = frame.adjusted(kTilePad + kTileBorder, kTilePad + kTileBorder, -kTilePad - kTileBorder,
                                       -kTilePad - kTileBorder);
    // Padding and border take 5 pixels from each side, so the 66 by 92 frame leaves 56 by 82 for
    // the miniature.
    QPainterPath miniShape;
    miniShape.addRoundedRect(mini, kMiniRadius, kMiniRadius);
    p.save();
    p.setClipPath(miniShape);
    const Miniature kind = miniature();
    paintMiniature(p, mini, kind == Miniature::dark, _accent);
    if (kind == Miniature::system) {
        // In system mode the light look is already painted; the dark one goes over the triangle
        // below the diagonal from top right to bottom left. Intersecting the clips keeps the
        // rounded corners.
        QPainterPath lowerRight;
        lowerRight.moveTo(mini.topRight());
        lowerRight.lineTo(mini.bottomRight());
        lowerRight.lineTo(mini.bottomLeft());
        lowerRight.closeSubpath();
        p.setClipPath(lowerRight, Qt::IntersectClip);
        paintMiniature(p, mini, true, _accent);
    }
    // The clip has to go before the outlines are drawn, or it would cut off the outer half of the
    // hairline and the whole selection frame.
    p.restore();
    p.setPen(QPen(kitHairline(t), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(miniShape);
    p.setPen(QPen(faded(_accent, sel), kTileBorder));
    const double half = kTileBorder / 2;
    // The path's radius shrinks with its inset, 14 - 1.25 = 12.75, so the outer edge of the stroke
    // has the full radius of 14.
    p.drawRoundedRect(frame.adjusted(half, half, -half, -half), kTileRadius - half, kTileRadius - half);

    // Label and radio mark.
    const TextStyle style =
        ts(_selected ? t.text : kitSoftText(t), {.size = kLabelSize, .weight = _selected ? 600 : 400});
    p.setFont(style.font());
    p.setPen(style.color);
    const QFontMetricsF m(style.font());
    const double labelTop = frame.bottom() + kLabelGap;
    p.drawText(QRectF(0, labelTop, width(), m.height()), Qt::AlignHCenter | Qt::AlignTop, _label);
    const QRectF radio((width() - kRadio) / 2, labelTop + m.height() + kRadioGap, kRadio, kRadio);
    const QRectF ring = radio.adjusted(kRadioBorder / 2, kRadioBorder / 2, -kRadioBorder / 2, -kRadioBorder / 2);
    // The ring blends from hairline to accent while the fill gains alpha, so an unselected radio
    // is an empty ring.
    p.setPen(QPen(lerpColor(kitHairline(t), _accent, sel), kRadioBorder));
    p.setBrush(faded(_accent, sel));
    p.drawEllipse(ring);
    if (sel > 0) {
        // This opacity stays on the painter, so anything drawn after the check would be faded too.
        p.setOpacity(sel);
        paintCheck(p, radio.center(), kRadioCheck);
    }
}

// ---- KitPressable ---------------------------------------------------------------------------

KitPressable::KitPressable(TokenSource &tokens, std::function<void()> onTap, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _onTap(std::move(onTap)),
      _child(child) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    if (_child) {
        _child->setParent(this);
        // Otherwise the child would be the one to receive presses made over it.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _child->show();
    }
    // The value runs backwards, from full fill to none, and is parked at its end so that the
    // control starts unshaded.
    _fade.setStartValue(1.0);
    _fade.setEndValue(0.0);
    _fade.setDuration(kFadeMs);
    _fade.setCurrentTime(kFadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, _tokens);
}

QSize KitPressable::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }
// Height for width is passed through from the child, so a wrapped text can still wrap in a layout.
bool KitPressable::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }
int KitPressable::heightForWidth(int width) const { return _child ? _child->heightForWidth(width) : 0; }

void KitPressable::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

void KitPressable::_setPressed(bool pressed) {
    if (pressed == _pressed) return;
    _pressed = pressed;
    // Stops a fade left over from an earlier release, which would otherwise drain the fill while
    // the new press is held.
    _fade.stop();
    if (pressed) {
        _fade.setCurrentTime(0);  // the fill shows at once
    } else {
        kitRunTowards(_fade, true, _tokens);  // and fades out on release
    }
    update();
}

void KitPressable::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton) _setPressed(true);
}

void KitPressable::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Read before _setPressed clears the flag; the callback then runs last, with the fade already
    // requested.
    const bool tapped = _pressed && rect().contains(event->position().toPoint());
    _setPressed(false);
    if (tapped && _onTap) _onTap();
}

// Leaving cancels the press, so a later release is no tap; without a press, _setPressed returns at
// once.
void KitPressable::leaveEvent(QEvent *) { _setPressed(false); }

void KitPressable::paintEvent(QPaintEvent *) {
    const double level = fillLevel();
    if (level <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens.tokens();
    QColor fill = t.kitPressFill;
    // The token's own alpha is the ceiling: 0.2 at level 0.5 paints at 0.1.
    fill.setAlphaF(float(fill.alphaF() * level));
    // Inside a group card (directly, or as the surface of a kit row) the fill keeps to the
    // card's rounded corners.
    const QWidget *host = parentWidget();
    const auto *card = dynamic_cast<const KitGroupCard *>(host);
    // Looks one level further up for the row case; if no card is found there either, the fill
    // stays a plain rectangle.
    if (!card && host) card = dynamic_cast<const KitGroupCard *>(host->parentWidget());
    if (card) {
        QPainterPath shape;
        // Moves the card's outline into this widget's coordinates: for a row 48 pixels down the
        // card it shifts up by 48. Only rows that reach the card's corners are rounded by it.
        shape.addRoundedRect(QRectF(card->rect()).translated(-mapTo(card, QPoint(0, 0))), card->radius(),
                             card->radius());
        p.setClipPath(shape);
    }
    // A parent paints before its children, so the fill lies behind the child's content.
    p.fillRect(rect(), fill);
}
