#include "features/mobile/mobile_kit.h"

#include "features/mobile/mobile_metrics.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The accent with its alpha replaced.
QColor accentAt(const ThemeTokens &tokens, double alpha) {
    QColor c = tokens.accent;
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

MobileTokens::MobileTokens(const ThemeTokens &tokens)
    : mHover(tokens.isDark() ? mobilem::kHoverDark : mobilem::kHoverLight),
      mAccentSoft(accentAt(tokens, tokens.isDark() ? mobilem::kAccentSoftDark : mobilem::kAccentSoftLight)),
      mCardBg(tokens.isDark() ? mobilem::kCardDark : mobilem::kCardLight),
      mInputBg(tokens.isDark() ? mobilem::kInputDark : mobilem::kInputLight) {}

double mobileTopInset(const QWidget *) { return 0; }

TapFill::TapFill(QWidget *child, Args args, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _args(std::move(args)) {
    if (_child) {
        _child->setParent(this);
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_args.width) setFixedWidth(*_args.width);
    if (_args.height) setFixedHeight(*_args.height);
    _fade.setDuration(mobilem::kTapFillMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize TapFill::sizeHint() const {
    const QSize inner = _child ? _child->sizeHint() : QSize();
    const QMargins pad = _args.padding.value_or(QMargins());
    return {_args.width.value_or(inner.width() + pad.left() + pad.right()),
            _args.height.value_or(inner.height() + pad.top() + pad.bottom())};
}

void TapFill::resizeEvent(QResizeEvent *) {
    if (!_child) return;
    const QSize inner = _child->sizeHint();
    if (!_args.padding && (_args.width || _args.height)) {
        _child->setGeometry((width() - inner.width()) / 2, (height() - inner.height()) / 2, inner.width(),
                            inner.height());
    } else {
        const QMargins pad = _args.padding.value_or(QMargins());
        _child->setGeometry(rect().marginsRemoved(pad));
    }
}

void TapFill::_set(bool pressed) {
    if (_pressed == pressed) return;
    _pressed = pressed;
    _fade.stop();
    _fade.setStartValue(_fade.currentValue().isValid() ? _fade.currentValue().toDouble() : 0.0);
    _fade.setEndValue(pressed ? 1.0 : 0.0);
    _fade.start();
}

void TapFill::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _set(true);
    if (_args.onDown) _args.onDown();
}

void TapFill::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const bool wasPressed = _pressed;
    _set(false);
    if (wasPressed && rect().contains(event->position().toPoint()) && _args.onTap) _args.onTap();
}

void TapFill::leaveEvent(QEvent *) { _set(false); }

void TapFill::paintEvent(QPaintEvent *) {
    const double v = _fade.currentValue().isValid() ? _fade.currentValue().toDouble() : 0.0;
    if (v <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _args.fill;
    fill.setAlphaF(fill.alphaF() * v);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), _args.radius, _args.radius);
}

mobileappbar::IconBtn::IconBtn(const ThemeTokens &tokens, QString icon, std::function<void()> onTap, QWidget *parent)
    : TapFill(new SvgIcon({.path = std::move(icon),
                           .size = mobilem::kAppBarIcon,
                           .color = tokens.text,
                           .strokeWidth = mobilem::kAppBarIconStroke}),
              Args{.onTap = std::move(onTap),
                   .fill = MobileTokens(tokens).mHover,
                   .radius = mobilem::kAppBarButtonRadius,
                   .width = mobilem::kAppBarButton,
                   .height = mobilem::kAppBarButton},
              parent) {
    setObjectName(QStringLiteral("AppBarMenuButton"));
}
