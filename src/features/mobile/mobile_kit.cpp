/*
 * Implements the shared phone widgets as plain QWidgets: preferred sizes come up through sizeHint,
 * and geometry goes back down from resizeEvent. TapFill, MGlass and SizeReporter adopt the child
 * they are given, while SlideIn builds and deletes its own. MobileSheet holds an MGlass panel and
 * MobileAppBar is itself an MGlass, so both rely on its padding and painting. TapFill and SlideIn
 * run their own animations, whereas MobileSheet takes its progress from its owner. The tap,
 * long-press, close and size callbacks are copied to a local before they run, because they may
 * delete the widget that stores them.
 */
#include "features/mobile/mobile_kit.h"

#include "features/mobile/mobile_metrics.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/svg_icon.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QColor MobileTokens::_rg(const ThemeTokens &tokens, double alpha) {
    QColor c = tokens.accent;
    c.setAlphaF(float(alpha));
    return c;
}

// The colours are plain values worked out once from the tokens passed in, so a theme change needs
// a new MobileTokens; an existing one keeps the old colours.
MobileTokens::MobileTokens(const ThemeTokens &tokens)
    : mHover(tokens.isDark() ? mobilem::kHoverDark : mobilem::kHoverLight),
      mAccentSoft(_rg(tokens, tokens.isDark() ? mobilem::kAccentSoftDark : mobilem::kAccentSoftLight)),
      mCardBg(tokens.isDark() ? mobilem::kCardDark : mobilem::kCardLight),
      mInputBg(tokens.isDark() ? mobilem::kInputDark : mobilem::kInputLight),
      mLensBord(_rg(tokens, tokens.isDark() ? mobilem::kLensBordDark : mobilem::kLensBordLight)),
      mLensBg(_rg(tokens, tokens.isDark() ? mobilem::kLensBgDark : mobilem::kLensBgLight)),
      mStoryGap(mobileBackground(tokens)) {}

QColor mobileBackground(const ThemeTokens &tokens) {
    return tokens.isDark() ? mobilem::kShellBgDark : mobilem::kShellBgLight;
}

double mobileTopInset(const QWidget *) { return 0; }

TapFill::TapFill(QWidget *child, Args args, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _args(std::move(args)) {
    if (_child) {
        _child->setParent(this);
        // Without this the child would be the target of presses over it; now they land on this
        // surface, which does all the press handling.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_args.width) setFixedWidth(*_args.width);
    if (_args.height) setFixedHeight(*_args.height);
    _fade.setDuration(mobilem::kTapFillMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _longPress.setSingleShot(true);
    _longPress.setInterval(mobilem::kLongPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        // Release and leave both stop the timer, and this test also drops a timeout that finds the
        // press already over.
        if (!_pressed || !_args.onLongPress) return;
        _longPressed = true;
        // The press ends before the action runs, so the fill fades while the finger is still down
        // and the later release finds _pressed false and runs no tap.
        _set(false);
        const auto action = _args.onLongPress;
        action();
    });
}

QSize TapFill::sizeHint() const {
    const QSize inner = _child ? _child->sizeHint() : QSize();
    const QMargins pad = _args.padding.value_or(QMargins());
    // A fixed width or height wins over the child's size and the padding. Otherwise they add up: a
    // child 20 wide with 8 of padding on each side asks for 36.
    return {_args.width.value_or(inner.width() + pad.left() + pad.right()),
            _args.height.value_or(inner.height() + pad.top() + pad.bottom())};
}

void TapFill::resizeEvent(QResizeEvent *) {
    if (!_child) return;
    const QSize inner = _child->sizeHint();
    // One fixed dimension without padding is enough to centre the child at its own preferred size:
    // a 20-pixel icon in a 38-pixel box sits at (38 - 20) / 2 = 9. In the other case the child is
    // stretched over the box minus the padding.
    if (!_args.padding && (_args.width || _args.height)) {
        _child->setGeometry((width() - inner.width()) / 2, (height() - inner.height()) / 2, inner.width(),
                            inner.height());
    } else {
        const QMargins pad = _args.padding.value_or(QMargins());
        _child->setGeometry(rect().marginsRemoved(pad));
    }
}

void TapFill::_set(bool pressed) {
    // Release, leave and long press can each end the same press; the repeated call stops here and
    // does not restart the fade.
    if (_pressed == pressed) return;
    _pressed = pressed;
    _fade.stop();
    // The new fade starts from the value reached so far, so a press let go at 0.4 fades from 0.4
    // to 0 without a jump. The 0.0 stands in while the animation has no value yet.
    _fade.setStartValue(_fade.currentValue().isValid() ? _fade.currentValue().toDouble() : 0.0);
    _fade.setEndValue(pressed ? 1.0 : 0.0);
    _fade.start();
}

void TapFill::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _longPressed = false;
    _set(true);
    // The timer runs only when there is a long-press handler; without one, a press held for any
    // length still counts as a tap on release.
    if (_args.onLongPress) _longPress.start();
    if (_args.onDown) _args.onDown();
}

void TapFill::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _longPress.stop();
    // Read before _set(false) clears _pressed. A tap needs a press that is still active, has not
    // become a long press, and ends inside the box.
    const bool wasPressed = _pressed && !_longPressed;
    _set(false);
    if (wasPressed && rect().contains(event->position().toPoint()) && _args.onTap) {
        const auto action = _args.onTap;  // the action may delete this surface
        action();
    }
}

// Leaving cancels the press: the fill fades out and a release that comes afterwards runs no tap.
void TapFill::leaveEvent(QEvent *) {
    _longPress.stop();
    _set(false);
}

void TapFill::paintEvent(QPaintEvent *) {
    const double v = _fade.currentValue().isValid() ? _fade.currentValue().toDouble() : 0.0;
    if (v <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _args.fill;
    // The fade scales the fill's own alpha, so a fill at 0.08 is drawn at 0.04 halfway through. It
    // is painted on this widget and therefore lies beneath the child.
    fill.setAlphaF(fill.alphaF() * v);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), _args.radius, _args.radius);
}

// Passing both dimensions and no padding selects the centring branch of TapFill::resizeEvent for
// the icon.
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

// ---- MGlass ------------------------------------------------------------------------------------

MGlass::MGlass(QWidget *child, Args args, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _args(std::move(args)) {
    if (_child) _child->setParent(this);
    if (_args.width) setFixedWidth(*_args.width);
}

void MGlass::setArgs(Args args) {
    _args = std::move(args);
    if (_args.width) setFixedWidth(*_args.width);
    // New padding does not change the widget's size, so Qt would send no resize and the child
    // would keep its old place. The handler ignores its event, hence the null; an override in a
    // subclass must accept null too.
    resizeEvent(nullptr);
    update();
}

QSize MGlass::sizeHint() const {
    const QSize inner = _child ? _child->sizeHint() : QSize(0, 0);
    const QMargins &p = _args.padding;
    return {_args.width.value_or(inner.width() + p.left() + p.right()), inner.height() + p.top() + p.bottom()};
}

void MGlass::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect().marginsRemoved(_args.padding));
}

QPainterPath MGlass::_shape() const {
    const QRectF r = QRectF(rect());
    const std::array<double, 4> c =
        _args.corners.value_or(std::array<double, 4>{_args.radius, _args.radius, _args.radius, _args.radius});
    QPainterPath path;
    // Radii are capped at half the shorter side so that neighbouring arcs cannot overlap: in a 100
    // × 40 plate a radius of 30 becomes 20.
    const double m = std::min(r.width(), r.height()) / 2;
    const double tl = std::min(c[0], m), tr = std::min(c[1], m), br = std::min(c[2], m), bl = std::min(c[3], m);
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt measures arc angles counter-clockwise from three o'clock, so each -90 sweep turns
    // clockwise, matching the direction of the lines. A corner with radius 0 skips its arc and
    // stays square.
    if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void MGlass::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = _shape();
    p.fillPath(shape, _args.color);
    if (!_args.border) return;
    // The hairline is a filled strip in the last pixel row across the full width; it does not
    // follow rounded corners.
    if (_args.bottomBorderOnly) {
        p.fillRect(QRectF(0, height() - 1, width(), 1), *_args.border);
        return;
    }
    p.setClipPath(shape);
    p.setPen(QPen(*_args.border, 2));  // half of it inside the clip: a 1 px border
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- MobileSheet -------------------------------------------------------------------------------

MobileSheet::MobileSheet(const ThemeTokens &tokens, std::function<void()> onClose, QWidget *child, double padding,
                         double radius, QWidget *parent)
    : QWidget(parent),
      _dark(tokens.isDark()),
      _onClose(std::move(onClose)),
      _child(child),
      _padding(padding) {
    setObjectName(QStringLiteral("MobileSheet"));
    // The panel becomes the child's parent, while _child is kept here for its preferred height.
    // The panel must exist before _layout() runs, since that places it.
    _panel = new MGlass(child,
                        {.color = tokens.panelStrong,
                         .radius = radius,
                         .border = tokens.borderHi,
                         .padding = QMargins(0, 0, 0, qRound(padding)),
                         .corners = std::array<double, 4>{radius, radius, 0, 0}},
                        this);
    _panel->setObjectName(QStringLiteral("MobileSheetPanel"));
    _layout();
}

void MobileSheet::setTokens(const ThemeTokens &tokens) {
    _dark = tokens.isDark();
    const double radius = 22;
    _panel->setArgs({.color = tokens.panelStrong,
                     .radius = radius,
                     .border = tokens.borderHi,
                     .padding = QMargins(0, 0, 0, qRound(_padding)),
                     .corners = std::array<double, 4>{radius, radius, 0, 0}});
    update();
}

// Values outside the range are clamped first, so repeated calls past either end, such as 1.1 and
// then 1.2, cause no further layout or repaint.
void MobileSheet::setProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == _progress) return;
    _progress = progress;
    _layout();
    update();
}

QRect MobileSheet::panelRect() const { return _panel->geometry(); }

void MobileSheet::_layout() {
    // The same rounded padding is the panel's bottom padding, so the child gets exactly its
    // preferred height: 300 plus 12 makes a panel of 312 with 300 left for the child.
    const int h = (_child ? _child->sizeHint().height() : 0) + qRound(_padding);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_progress);
    // At progress 0 the panel's top is at the bottom edge, just out of view. At 0.5 the eased
    // value is 1 - 0.5³ = 0.875, so a panel of 400 in a sheet 800 high has its top at 450.
    const int y = height() - qRound(h * eased);
    _panel->setGeometry(0, y, width(), h);
}

void MobileSheet::resizeEvent(QResizeEvent *) { _layout(); }

void MobileSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor scrim = _dark ? mobilem::kScrimDark : mobilem::kScrimLight;
    // The scrim follows the raw progress and not the eased one: at 0.5 it has half its alpha while
    // the panel is already 87.5% up.
    scrim.setAlphaF(scrim.alphaF() * float(_progress));
    p.fillRect(rect(), scrim);
}

void MobileSheet::mousePressEvent(QMouseEvent *event) {
    // Only a left press arms the close; a press of another button disarms it. Accepting the event
    // keeps it from reaching the parent widget.
    _scrimPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void MobileSheet::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (!_scrimPressed) return;
    // Cleared before the callback, since the sheet may no longer exist once that returns.
    _scrimPressed = false;
    if (_onClose) {
        const auto close = _onClose;
        close();
    }
}

// ---- MobileAppBar ------------------------------------------------------------------------------

namespace mobile_kit {

// Runs while MobileAppBar's base class is being initialised, so it can use nothing of the bar. The
// row is returned without a parent and MGlass adopts it.
QWidget *appBarRow(const ThemeTokens &tokens, std::function<void()> onMenu, const QString &title) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mobilem::kAppBarGap);
    layout->addWidget(
        new mobileappbar::IconBtn(tokens, QString::fromLatin1(mobileappbar::kMenuGlyph), std::move(onMenu)));
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("AppBarTitle"));
    // A title containing markup is shown character by character instead of being rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(mts(tokens.text, {.size = mobilem::kAppBarTitleSize, .weight = mobilem::kAppBarTitleWeight}).font());
    // Only the font is taken from the text style, so the colour has to be set through the palette.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.text);
    label->setPalette(palette);
    layout->addWidget(label, 1);
    return row;
}

}  // namespace mobile_kit

// The base class is initialised before _title, so the row copies the title before it is moved
// from. The right padding grows to the system's back-gesture inset when that is wider than the
// normal padding.
MobileAppBar::MobileAppBar(const ThemeTokens &tokens, double topInset, std::function<void()> onMenu, QString title,
                           QWidget *parent)
    : MGlass(mobile_kit::appBarRow(tokens, std::move(onMenu), title),
             {.color = glassPlateColor(tokens.isDark(), 0.8),
              .radius = 0,
              .border = tokens.border,
              .padding = QMargins(mobilem::kAppBarPadH, qRound(topInset) + mobilem::kAppBarPadV,
                                  std::max(mobilem::kAppBarPadH, qRound(systemBackGestureInsets().right)),
                                  mobilem::kAppBarPadV),
              .bottomBorderOnly = true},
             parent),
      _title(std::move(title)) {
    setObjectName(QStringLiteral("MobileAppBar"));
}

// ---- SizeReporter ------------------------------------------------------------------------------

SizeReporter::SizeReporter(std::function<void(QSize)> onSize, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _onSize(std::move(onSize)),
      _child(child) {
    if (_child) _child->setParent(this);
}

QSize SizeReporter::sizeHint() const { return _child ? _child->sizeHint() : QSize(0, 0); }

void SizeReporter::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
    const QSize now = size();
    // Recording the size at once lets a pending timer see that it is outdated: going from 320 to
    // 360 in one turn queues two timers, and the one holding 320 finds 360 recorded and stays
    // silent.
    if (_recorded == now) return;
    _recorded = now;
    // After the turn: a size changed again meanwhile is reported once, in its final form; a
    // reporter deleted or taken off its parent reports nothing.
    QTimer::singleShot(0, this, [this, now] {
        if (!parentWidget() || _recorded != now || !_onSize) return;
        const auto report = _onSize;
        report(now);
    });
}

// ---- SlideIn -----------------------------------------------------------------------------------

SlideIn::SlideIn(QString key, bool visible, std::function<QWidget *(QWidget *)> make, QWidget *parent)
    : QWidget(parent),
      _visible(visible),
      _make(std::move(make)) {
    setObjectName(key);
    _c.setDuration(mobilem::kSlideInMs);
    _c.setStartValue(0.0);
    _c.setEndValue(1.0);
    // The time is set before the signals are connected, so the first _apply() is the explicit one
    // below, with the end position already in place.
    _c.setCurrentTime(visible ? mobilem::kSlideInMs : 0);
    connect(&_c, &QVariantAnimation::valueChanged, this, [this] { _apply(); });
    // The last step back to 0 arrives while the animation still counts as running, so _apply()
    // keeps the child then; this call, made after it has stopped, deletes it.
    connect(&_c, &QVariantAnimation::finished, this, [this] { _apply(); });
    _apply();
}

double SlideIn::position() const {
    return _c.state() == QAbstractAnimation::Running ? _c.currentValue().toDouble()
                                                     : double(_c.currentTime()) / mobilem::kSlideInMs;
}

void SlideIn::setShown(bool visible, bool reduceMotion) {
    if (visible == _visible) return;
    _visible = visible;
    // Stopping midway does not bring the animation to its end, so the time is set by hand and
    // _apply() places or deletes the child at once.
    if (reduceMotion) {
        _c.stop();
        _c.setCurrentTime(visible ? mobilem::kSlideInMs : 0);
        _apply();
        return;
    }
    _c.setDirection(visible ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // A slide under way is only turned round and goes on from where it is. From rest, start()
    // begins at the end that fits the direction set above.
    if (_c.state() != QAbstractAnimation::Running) _c.start();
    _apply();
}

void SlideIn::resizeEvent(QResizeEvent *) { _apply(); }

void SlideIn::_apply() {
    const double v = position();
    const bool out = !_visible && v <= 0 && _c.state() != QAbstractAnimation::Running;
    if (out) {
        // Deleting the child clears the QPointer, so the next slide in calls _make again and
        // nothing held in the old child survives. The empty host then lets mouse events through to
        // what lies beneath.
        delete _child.data();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (!_child && _make) {
        _child = _make(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        _child->show();
    }
    if (!_child) return;
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(v, 0.0, 1.0));
    // At position 0.5 the eased value is 0.875, so a host 400 wide puts its child at x = 50.
    _child->setGeometry(qRound((1 - eased) * width()), 0, width(), height());
}
