/*
 * Draws two caption bars, one coloured from the theme tokens and one in fixed whites without a
 * fill of its own, and a cached glow backdrop. Both bars inherit their mouse handling from
 * CaptionDragArea, which turns presses and moves into window actions. The base resolves those
 * actions first, and the bars then copy them into their buttons, so the base constructor must run
 * before the buttons are made. A click runs from WinBtn through its callback to WindowControls,
 * which is given the engine found at that moment.
 */
#include "app/title_bar.h"

#include "app/window_controls.h"
#include "platform/engine/engine.h"
#include "l10n/l10n.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

namespace {

constexpr QColor kAuthIcon(255, 255, 255, 153);  // white at 60 %
// An alpha of 20 out of 255 is about 8 % white.
constexpr QColor kAuthHoverFill(255, 255, 255, 20);
constexpr QColor kAuthBaseCompact(0x08, 0x08, 0x0C);
constexpr QColor kAuthBaseWide(0x0A, 0x07, 0x12);

struct Glow {
    QColor inner, middle;
    QPointF center;
    double radius;
};
// In a box 400 wide and 600 high the centre lies at x 200 and y 300 * (1 - 1.1) = -30, just above
// the top edge, with a radius of 1.3 * 400 = 520.
constexpr Glow kCompactGlow{QColor(0x2A, 0x1F, 0x52), QColor(0x14, 0x0C, 0x2A), QPointF(0, -1.1), 1.3};
// In a box of 1000 x 600 this puts the centre at x 500 * 0.4 = 200 on the top edge, with a radius
// of 1.6 * 600 = 960.
constexpr Glow kWideGlow{QColor(0x24, 0x1B, 0x44), QColor(0x11, 0x0C, 0x1E), QPointF(-0.6, -1.0), 1.6};

// Caption actions are started without waiting; the window manager reports nothing back here.
QCoro::Task<> startQuietly(QCoro::Task<> task) {
    // Exceptions must end here: runAction drops the returned task, so nobody could catch them
    // later. Dropping it does not cancel the action, as a QCoro coroutine runs on without its
    // Task.
    try {
        co_await std::move(task);
    } catch (...) {}
}

// With no engine the click does nothing, and the action's coroutine is not even created.
void runAction(const QPointer<platform::Engine> &engine, QCoro::Task<> (*action)(QPointer<platform::Engine>)) {
    if (engine) startQuietly(action(engine));
}

// Packs the buttons against the right edge in list order. If they were 46 wide, three of them in a
// bar of 800 would start at 800 - 138 = 662, then 708 and 754.
void layoutButtons(QWidget *bar, const QList<WinBtn *> &buttons) {
    int x = bar->width() - titlebar::kButtonWidth * static_cast<int>(buttons.size());
    for (WinBtn *button : buttons) {
        button->setGeometry(x, 0, titlebar::kButtonWidth, titlebar::kHeight);
        x += titlebar::kButtonWidth;
    }
}

}  // namespace

// The engine is looked up on each call, not while binding, because a bar binds in its own
// constructor, before it need belong to any window. The guard makes the callbacks harmless once
// the view is gone.
CaptionActions CaptionActions::forWindowOf(QWidget *view) {
    QPointer<QWidget> guard(view);
    const auto bind = [guard](QCoro::Task<> (*action)(QPointer<platform::Engine>)) {
        return [guard, action] {
            if (guard) runAction(WindowControls::engineOf(guard), action);
        };
    };
    return {bind(&WindowControls::minimize), bind(&WindowControls::toggleMaximize), bind(&WindowControls::close),
            bind(&WindowControls::startDrag)};
}

// An empty close callback marks the whole set as not given, and the window's own actions replace
// all of it. A set with close is kept as it is, even with other callbacks empty, hence the checks
// before startDrag and toggleMaximize.
CaptionDragArea::CaptionDragArea(CaptionActions actions, QWidget *parent)
    : QWidget(parent),
      _actions(actions.close ? std::move(actions) : CaptionActions::forWindowOf(this)) {
    setFixedHeight(titlebar::kHeight);
}

void CaptionDragArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) _pressAt = event->position().toPoint();
    event->accept();
}

// A press becomes a drag only after enough travel, so a slightly shaky click does not move the
// window. With a start distance of 10, a move by (6, 3) counts 9 and waits, while (6, 4) counts 10
// and starts.
void CaptionDragArea::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressAt || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the call so that one press starts at most one drag, even if the release never
    // arrives here.
    _pressAt.reset();
    if (_actions.startDrag) _actions.startDrag();
}

void CaptionDragArea::mouseReleaseEvent(QMouseEvent *event) {
    _pressAt.reset();
    event->accept();
}

// Qt sends the second press of a double click as this event, so no press point is stored for it
// and holding the button down afterwards cannot start a drag.
void CaptionDragArea::mouseDoubleClickEvent(QMouseEvent *event) {
    _pressAt.reset();
    if (event->button() == Qt::LeftButton && _actions.toggleMaximize) _actions.toggleMaximize();
}

WinBtn::WinBtn(Args args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    setFixedSize(titlebar::kButtonWidth, titlebar::kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// A fixed hover fill wins over the fallback, which is a function so that it can follow the theme.
// Transparent means no box, and paintEvent then skips the fill.
QColor WinBtn::boxColor() const {
    if (!_hovered) return Qt::transparent;
    if (_args.hoverFill) return *_args.hoverFill;
    return _args.fallbackHover ? _args.fallbackHover() : QColor(Qt::transparent);
}

QColor WinBtn::iconColor() const {
    if (_hovered && _args.hoverIcon) return *_args.hoverIcon;
    return _args.color ? _args.color() : QColor(Qt::white);
}

void WinBtn::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void WinBtn::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void WinBtn::mousePressEvent(QMouseEvent *event) { event->accept(); }  // not a drag of the bar

// Acts on release inside the button, so sliding off before letting go cancels the click. The
// callback comes last because it may close the window this button belongs to.
void WinBtn::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _args.onTap) _args.onTap();
}

void WinBtn::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const QColor box = boxColor(); box.alpha() > 0) painter.fillRect(rect(), box);
    QRectF icon(0, 0, _args.size, _args.size);
    icon.moveCenter(QRectF(rect()).center());
    SvgIcon::paint(painter, icon,
                   SvgIconArgs{.path = _args.path,
                               .size = _args.size,
                               .color = iconColor(),
                               .strokeWidth = titlebar::kIconStroke,
                               .fill = false,
                               .viewBox = QStringLiteral("0 0 12 12")});
}

// The hover fill is always set here, so boxColor never reaches the empty fallbackHover.
AuthWinBtn::AuthWinBtn(QString path, double size, std::function<void()> onTap, std::optional<QColor> hoverFill,
                       std::optional<QColor> hoverIcon, QWidget *parent)
    : WinBtn(Args{.path = std::move(path),
                  .size = size,
                  .color = [] { return kAuthIcon; },
                  .hoverFill = hoverFill.value_or(kAuthHoverFill),
                  .hoverIcon = hoverIcon,
                  .fallbackHover = {},
                  .onTap = std::move(onTap)},
             parent) {}

TitleBar::TitleBar(TokenSource &tokens, QWidget *parent, CaptionActions actions)
    : CaptionDragArea(std::move(actions), parent),
      _tokens(tokens) {
    setObjectName(QStringLiteral("TitleBar"));
    // The colours are read from the tokens at each paint, so a theme change needs only a repaint.
    // The token source is held by reference and must outlive the bar.
    const auto dim = [this] { return _tokens.tokens()->dim; };
    const auto hover = [this] { return _tokens.tokens()->hover; };
    // Taken from the base, since the constructor's own parameter has been moved from and may have
    // been empty to begin with.
    const CaptionActions &a = this->actions();
    // The order sets both the left-to-right position and the indices used for the accessible names
    // below.
    _buttons = {
        new WinBtn({.path = titlebar::kMinimizePath,
                    .size = 11,
                    .color = dim,
                    .hoverFill = {},
                    .hoverIcon = {},
                    .fallbackHover = hover,
                    .onTap = a.minimize},
                   this),
        new WinBtn({.path = titlebar::kMaximizePath,
                    .size = 10,
                    .color = dim,
                    .hoverFill = {},
                    .hoverIcon = {},
                    .fallbackHover = hover,
                    .onTap = a.toggleMaximize},
                   this),
        new WinBtn({.path = titlebar::kClosePath,
                    .size = 11,
                    .color = dim,
                    .hoverFill = titlebar::kCloseHoverFill,
                    .hoverIcon = QColor(Qt::white),
                    .fallbackHover = hover,
                    .onTap = a.close},
                   this),
    };
    _buttons[0]->setAccessibleName(l10n::tr("Свернуть"));
    _buttons[1]->setAccessibleName(l10n::tr("Развернуть"));
    _buttons[2]->setAccessibleName(l10n::tr("Закрыть"));
    // Each button is registered as well as the bar, because it paints token colours of its own.
    for (WinBtn *button : _buttons) watchTokens(button, _tokens);
    watchTokens(this, _tokens);
}

void TitleBar::resizeEvent(QResizeEvent *) { layoutButtons(this, _buttons); }

void TitleBar::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), t.titlebar);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), t.border);
    const QRectF mark(titlebar::kLeadGap, (height() - titlebar::kMarkPx) / 2.0, titlebar::kMarkPx, titlebar::kMarkPx);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.accent);
    painter.drawRoundedRect(mark, titlebar::kMarkRadius, titlebar::kMarkRadius);
    const TextStyle style = ts(t.dim, {.size = titlebar::kTitlePx, .weight = titlebar::kTitleWeight});
    painter.setFont(style.font());
    painter.setPen(style.color);
    const qreal textX = mark.right() + titlebar::kMarkGap;
    // This must agree with layoutButtons, so that the title ends where the first button begins; on
    // a very narrow bar its width is held at 0 instead of going negative.
    const qreal buttonsX = width() - titlebar::kButtonWidth * static_cast<qreal>(_buttons.size());
    painter.drawText(QRectF(textX, 0, std::max<qreal>(0, buttonsX - textX), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Hadrel Chat"));
}

AuthTitleBar::AuthTitleBar(QWidget *parent, CaptionActions actions)
    : CaptionDragArea(std::move(actions), parent) {
    setObjectName(QStringLiteral("AuthTitleBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    const CaptionActions &a = this->actions();
    // Only close brings its own hover colours; the other two get kAuthHoverFill and keep their
    // icon colour.
    _buttons = {new AuthWinBtn(titlebar::kMinimizePath, 11, a.minimize, std::nullopt, std::nullopt, this),
                new AuthWinBtn(titlebar::kMaximizePath, 10, a.toggleMaximize, std::nullopt, std::nullopt, this),
                new AuthWinBtn(titlebar::kClosePath, 11, a.close, titlebar::kCloseHoverFill, QColor(Qt::white), this)};
    _buttons[0]->setAccessibleName(l10n::tr("Свернуть"));
    _buttons[1]->setAccessibleName(l10n::tr("Развернуть"));
    _buttons[2]->setAccessibleName(l10n::tr("Закрыть"));
}

void AuthTitleBar::resizeEvent(QResizeEvent *) { layoutButtons(this, _buttons); }

AuthBackground::AuthBackground(QWidget *child, bool compact, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _compact(compact) {
    setObjectName(QStringLiteral("AuthBackground"));
    // Every pixel is painted opaque: whatever lies below need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Reparenting also hands over ownership: the child is deleted together with this background.
    if (_child) _child->setParent(this);
}

// Only a repaint is requested; paintEvent sees that the cached picture has the other variant and
// renders it again.
void AuthBackground::setCompact(bool compact) {
    if (compact == _compact) return;
    _compact = compact;
    update();
}

void AuthBackground::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
}

// Renders the gradient once per size, scale and variant, then copies only the exposed parts, so a
// small repaint above it stays cheap. A box of 900 x 640 at scale 1.5 is cached as 1350 x 960
// pixels.
void AuthBackground::paintEvent(QPaintEvent *event) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty()) return;
    // The scale is compared too, because 600 x 400 at 2 and 1200 x 800 at 1 need the same number
    // of pixels.
    if (_picture.size() != pixels || _picture.devicePixelRatio() != dpr || _pictureCompact != _compact) {
        _picture = QImage(pixels, QImage::Format_RGB32);
        // Set before the painter opens, so that the drawing below can use logical coordinates.
        _picture.setDevicePixelRatio(dpr);
        _pictureCompact = _compact;
        ++_renders;
        QPainter layers(&_picture);
        const QColor base = _compact ? kAuthBaseCompact : kAuthBaseWide;
        const Glow &glow = _compact ? kCompactGlow : kWideGlow;
        layers.fillRect(rect(), base);
        // Centre and radius in the box's relative terms: -1..1 edge to edge, radius of the shorter side.
        const QPointF center(width() / 2.0 * (1 + glow.center.x()), height() / 2.0 * (1 + glow.center.y()));
        QRadialGradient gradient(center, glow.radius * std::min(width(), height()));
        gradient.setColorAt(0, glow.inner);
        gradient.setColorAt(0.55, glow.middle);
        // Ending on the base colour lets the glow fade out without an edge, as the area beyond the
        // radius continues the last stop.
        gradient.setColorAt(1, base);
        layers.fillRect(rect(), gradient);
    }
    QPainter painter(this);
    // The source rectangle is in image pixels and the target in logical ones: at scale 2, a box at
    // (10, 20) of 30 x 40 reads from (20, 40), 60 x 80.
    for (const QRect &box : event->region())
        painter.drawImage(box, _picture, QRectF(box.topLeft() * dpr, box.size() * dpr));
}
