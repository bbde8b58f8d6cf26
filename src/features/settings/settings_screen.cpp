/*
 * Chooses and hosts the settings window, and supplies the tappable row and the back header. A
 * resize of the screen or of the top-level window leads to the same choice between the desktop and
 * the phone window, which is rebuilt only when the width class flips or no window is there. Around
 * the desktop window the screen paints a scrim and closes settings when that scrim is tapped. The
 * row and the header report taps through callbacks, and navigation goes through AppState rather
 * than straight to the window.
 */
#include "features/settings/settings.h"

#include "features/settings/settings_internal.h"
#include "features/settings/settings_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/curves.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace settings {

// The id "news" is not stored as a settings section: it goes to openNews() and leaves the current
// section as it was.
void openSection(AppState &state, const QString &id) {
    if (id == QLatin1String("news")) {
        state.openNews();
        return;
    }
    state.setSettingsSection(id);
}

// ---- RailHover --------------------------------------------------------------------------------

RailHover::RailHover(TokenSource &tokens, bool selected, double radius, std::function<void()> onTap, QWidget *child,
                     QMargins padding, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _selected(selected),
      _radius(radius),
      _onTap(std::move(onTap)),
      _child(child),
      _padding(padding) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The child ignores the mouse so that presses on its text or icon reach this row. It has no
    // layout; resizeEvent places it.
    if (_child) {
        _child->setParent(this);
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Both ends start on the same kind and the animation is set to its end, so the first paint
    // shows the resting colour without a fade.
    _from = _to = _kind();
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setDuration(settingsm::kHoverMs);
    _anim.setCurrentTime(settingsm::kHoverMs);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    watchTokens(this, tokens);
}

void RailHover::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    _retarget();
}

// Hover and selection changes both come through here. They are reduced to one kind, and a change
// that leaves the kind the same starts no fade. The old target becomes the start colour, so _to
// has to be copied before it is overwritten.
void RailHover::_retarget() {
    const int kind = _kind();
    if (kind == _to) return;
    _from = _to;
    _to = kind;
    _anim.stop();
    _anim.setCurrentTime(0);
    kitRunTowards(_anim, true, _tokens);
    update();
}

QSize RailHover::sizeHint() const {
    const QSize inner = _child ? _child->sizeHint() : QSize();
    return inner.grownBy(_padding);
}

void RailHover::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect().marginsRemoved(_padding));
}

void RailHover::enterEvent(QEnterEvent *) {
    _hovered = true;
    _retarget();
}

void RailHover::leaveEvent(QEvent *) {
    _hovered = false;
    _pressed = false;
    _retarget();
}

// Every button is accepted, so a press on the row does not travel on to the parent, but only the
// left one arms a tap.
void RailHover::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void RailHover::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tapped = _pressed && rect().contains(event->position().toPoint());
    // Cleared before the callback, so no member is touched after _onTap, which may change what is
    // on screen. Keep the call last.
    _pressed = false;
    if (tapped && _onTap) _onTap();
}

void RailHover::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    // Kind 2 is the accent, kind 1 the hover colour, and anything else a clear fill. The clear one
    // keeps the hover colour's red, green and blue with zero alpha, so fading between the two
    // changes only the opacity and does not pass through a darker tint.
    const auto colour = [&t](int kind) {
        if (kind == 2) return t.accent;
        if (kind == 1) return t.hover;
        QColor clear = t.hover;
        clear.setAlpha(0);
        return clear;
    };
    const double k = _anim.currentValue().toDouble();
    const QColor a = colour(_from), b = colour(_to);
    // Blends each channel linearly, alpha included: from alpha 0 to 0.1 at k = 0.5 the fill has
    // alpha 0.05.
    const QColor fill = QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * k), float(a.greenF() + (b.greenF() - a.greenF()) * k),
        float(a.blueF() + (b.blueF() - a.blueF()) * k), float(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
    QPainter p(this);
    if (fill.alpha() > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), _radius, _radius);
        p.fillPath(shape, fill);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // The content gets the same padded area as the child, and is drawn over the fill with
    // antialiasing switched off again.
    paintContent(p, QRectF(rect()).marginsRemoved(QMarginsF(_padding)));
}

// ---- SubBack ----------------------------------------------------------------------------------

namespace {
// Shared by shownHeight() and paintEvent(), so the measured line and the drawn text use the same
// font.
TextStyle subBackStyle(const ThemeTokens &t) { return ts(t.text, {.size = 26, .weight = 700, .letterSpacing = -0.5}); }
constexpr double kSubBackGlyph = 28;
constexpr double kSubBackGap = 2;
constexpr double kSubBackBelow = 18;
}  // namespace

SubBack::SubBack(TokenSource &tokens, QString title, std::function<void()> onBack, QWidget *parent)
    : KitTitle(tokens, std::move(title), parent),
      _onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("SubBack"));
    setCursor(Qt::PointingHandCursor);
}

// The taller of glyph and text line, plus the gap below, rounded up so that nothing is clipped. A
// font height of 31.2 gives 49.2, hence 50; a font lower than the glyph gives 28 + 18 = 46.
int SubBack::shownHeight() const {
    const QFontMetricsF metrics(subBackStyle(*_tokens.tokens()).font());
    return int(std::ceil(std::max(kSubBackGlyph, metrics.height()) + kSubBackBelow));
}

void SubBack::paintEvent(QPaintEvent *) {
    if (!isDrawn()) return;
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    // The gap below is taken off first, so glyph and title are centred on the line and not on the
    // whole widget. At height 50 the line is 32 and the glyph starts at y = 2.
    const double line = height() - kSubBackBelow;
    SvgIcon::paint(p, QRectF(0, (line - kSubBackGlyph) / 2, kSubBackGlyph, kSubBackGlyph),
                   {.path = QString::fromLatin1(settingsm::kBackPath), .size = kSubBackGlyph, .color = t.accentText});
    const TextStyle style = subBackStyle(t);
    p.setFont(style.font());
    p.setPen(style.color);
    const QRectF text(kSubBackGlyph + kSubBackGap, 0, width() - kSubBackGlyph - kSubBackGap, line);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(style.font()).elidedText(_title, Qt::ElideRight, text.width()));
}

// Accepting the press makes this widget the one that receives the matching release.
void SubBack::mousePressEvent(QMouseEvent *event) { event->accept(); }

void SubBack::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (isDrawn() && rect().contains(event->position().toPoint()) && _onBack) _onBack();
}

QWidget *subBack(AppState &state, const QString &title, const QString &backTo) {
    // The callback may outlive the state, so it holds a guarded pointer and does nothing once the
    // state is gone.
    QPointer<AppState> guard(&state);
    return new SubBack(state, title, [guard, backTo] {
        if (guard) guard->setSettingsSection(backTo);
    });
}

}  // namespace settings

// ---- SettingsScreen ---------------------------------------------------------------------------

namespace {
// How far inside the desktop window's edge the scrim still reaches: past the rounded corners.
constexpr int kScrimCorner = int(settingsm::kPanelRadius);
}  // namespace

SettingsScreen::SettingsScreen(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SettingsScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Only the scrim colour is drawn here; the windows follow what they show themselves.
    observeSlice(
        this, &state, [](const AppState &s) { return s.tokens()->scrim; }, [this](const QColor &) { update(); });
}

void SettingsScreen::showEvent(QShowEvent *) {
    QWidget *top = QWidget::window();
    // The screen can be shown under another top-level window than before, so the filter moves
    // along with it. When the screen is itself top-level, resizeEvent covers it.
    if (top != _top) {
        if (_top) _top->removeEventFilter(this);
        _top = top;
        if (top && top != this) top->installEventFilter(this);
    }
    _choose();
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _top && event->type() == QEvent::Resize) _choose();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::resizeEvent(QResizeEvent *) {
    _choose();
    // _choose() returns early when the width class is unchanged, so the kept window still has to
    // be given its new geometry.
    if (_window) _window->setGeometry(_panelRect());
}

QRect SettingsScreen::_panelRect() const {
    if (!_wide) return rect();
    const QRect inner = rect().adjusted(int(settingsm::kWindowMargin), int(settingsm::kWindowMargin),
                                        -int(settingsm::kWindowMargin), -int(settingsm::kWindowMargin));
    const int w = std::min(int(settingsm::kPanelMaxWidth), std::max(0, inner.width()));
    const int h = std::min(int(settingsm::kPanelMaxHeight), std::max(0, inner.height()));
    // QRect::center() rounds down for even sizes, which the + 1 makes up for. With an inner area
    // from x = 20, 1000 wide, the centre is 519; a panel 800 wide starts at 519 - 400 + 1 = 120,
    // leaving 100 on each side.
    return QRect(inner.center().x() - w / 2 + 1, inner.center().y() - h / 2 + 1, w, h);
}

void SettingsScreen::_choose() {
    const QWidget *top = QWidget::window();
    const bool wide = !kitIsPhoneWidth(top ? top->width() : width());
    if (_hasWindow && wide == _wide && _window) return;
    // Set before the geometry is computed, because _panelRect() reads it.
    _wide = wide;
    _hasWindow = true;
    if (_window) {
        // Hidden at once so that two windows never show together, but deleted later, since this
        // can run while an event is still being handled.
        _window->hide();
        _window->deleteLater();
    }
    _window = wide ? settings::makeDesktopWindow(_state, this) : settings::makeMobileWindow(_state, this);
    _window->setGeometry(_panelRect());
    _window->show();
}

void SettingsScreen::paintEvent(QPaintEvent *) {
    if (!_wide) return;  // the phone window covers the whole screen with its opaque panel
    // Around the desktop window only: its opaque panel hides what lies under it. The corners of
    // its rounded shape are left to the window, which paints them over the scrim it keeps.
    QPainter p(this);
    const QColor scrim = _state.tokens()->scrim;
    const QRect panel =
        _window ? _window->geometry().adjusted(kScrimCorner, kScrimCorner, -kScrimCorner, -kScrimCorner) : QRect();
    QRegion region(rect());
    // Cutting the panel out leaves rectangles that do not overlap, so a translucent scrim is laid
    // on each pixel once. A window too small to survive the corner inset cuts out nothing.
    if (!panel.isEmpty()) region -= panel;
    for (const QRect &r : region) p.fillRect(r, scrim);
}

void SettingsScreen::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // Presses inside the window that its views leave unhandled end up here too.
    _scrimPressed = event->button() == Qt::LeftButton && !(_window && _window->geometry().contains(event->pos()));
}

void SettingsScreen::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Both press and release must fall outside the window, so a drag that starts in the panel and
    // ends on the scrim does not close settings.
    const bool tapped = _scrimPressed && !(_window && _window->geometry().contains(event->pos()));
    _scrimPressed = false;
    if (tapped) _state.closeSettings();
}

QWidget *makeSettingsScreen(AppState &state, QWidget *parent) { return new SettingsScreen(state, parent); }
