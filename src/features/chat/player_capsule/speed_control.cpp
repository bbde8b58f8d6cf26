/*
 * Draws the capsule's rate label and fills the popup that hangs from it. Clicks and slider moves
 * only write to PlaybackService; the rate that both widgets show is copied in refresh(), which
 * runs once at construction and again on the service's changed signal. On desktop the label and
 * the menu report hover to SpeedControl, and one shared timer closes the popup after the pointer
 * has left both. On the phone hover is ignored and taps drive the popup instead.
 */
#include "features/chat/player_capsule/speed_control.h"

#include "features/chat/player_capsule/capsule_controls.h"
#include "features/chat/player_capsule/capsule_popup.h"
#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "theme/watch_tokens.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace capsule {

// The count of six is repeated as a literal in the header, in sizeHint() and in the row loops, so
// a new rate means changing all of them. The labels are translated at each paint, not here.
const NamedRate kNamedRates[6] = {{0.5, "Медленно"}, {1.0, "Обычная"},       {1.2, "Средняя"},
                                  {1.5, "Быстрая"},  {1.7, "Очень быстрая"}, {2.0, "Супербыстрая"}};

namespace {
constexpr auto kCheckPath = "M20 6 9 17l-5-5";

}  // namespace

// In a window 600 high, a 20 high label at 400 has 180 below and 400 above, so the menu goes up.
// In a window 300 high with the label at 100 there is again 180 below but only 100 above, so it
// stays down.
bool speedMenuOpensUp(std::optional<QRectF> label, double windowHeight, double bottomSafe) {
    if (!label) return false;
    const double top = label->top();
    const double below = windowHeight - bottomSafe - (top + label->height());
    return below < kSpeedMenuRoom && top > below;
}

// The slider yields rates in between, so equality is loose: 1.195 ticks the 1.2 row, 1.22 does
// not. The named rates lie at least 0.2 apart, so two rows cannot match at once.
bool speedRateSelected(double speed, double rate) { return std::abs(speed - rate) < 0.01; }

// ---- SpeedMenu ----------------------------------------------------------------------------------

SpeedMenu::SpeedMenu(AppState &state, PlaybackService &player, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _player(&player),
      _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("SpeedMenu"));
    // The slider's callback may run after the service is gone; the QPointer then reads null and
    // the move is dropped.
    QPointer<PlaybackService> guard(&player);
    _slider = new HSlider(
        state,
        [guard](double v) {
            // Position 0 gives 0.5x, 0.5 gives 1.25x and 1 gives 2x. refresh() applies the
            // inverse, so both formulas must change together.
            if (guard) guard->setSpeed(v * 1.5 + 0.5);
        },
        this);
    connect(&player, &PlaybackService::changed, this, &SpeedMenu::refresh);
    watchTokens(this, state);
    // Must come after the slider is created, because refresh() sets its value.
    refresh();
}

QSize SpeedMenu::sizeHint() const {
    // The lone 1 is the divider's height; rowRect() counts it too, and the two must agree or the
    // last row is cut off.
    return {int(kSpeedMenuWidth), int(kSpeedHeaderHeight + 1 + 6 * kSpeedItemHeight + kSpeedMenuBottom)};
}

void SpeedMenu::refresh() {
    if (!_player) return;
    _speed = _player->speed;
    _slider->setValue((_speed - 0.5) / 1.5);
    update();
}

QString SpeedMenu::headerText() const { return fmtSpeed(_speed) + QLatin1Char('x'); }

int SpeedMenu::selectedRow() const {
    for (int i = 0; i < 6; ++i)
        if (speedRateSelected(_speed, kNamedRates[i].rate)) return i;
    // A rate set with the slider, such as 1.35, matches no row, and no check mark is drawn.
    return -1;
}

QRectF SpeedMenu::rowRect(int index) const {
    return QRectF(0, kSpeedHeaderHeight + 1 + index * kSpeedItemHeight, width(), kSpeedItemHeight);
}

void SpeedMenu::resizeEvent(QResizeEvent *) {
    const double left = kSpeedMenuPadX + kSpeedRateColumn;
    // Starts where the rate column ends, so the slider lines up with the row labels. The lower
    // bound of 0 keeps a very narrow menu from producing a negative width.
    _slider->setGeometry(int(left), int((kSpeedHeaderHeight - kHSliderHeight) / 2),
                         std::max(0, int(width() - left - kSpeedMenuPadX)), int(kHSliderHeight));
}

void SpeedMenu::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_player) return;
    for (int i = 0; i < 6; ++i) {
        // QRectF::contains counts the edges as inside, so a click exactly between two rows goes to
        // the upper one. The hit area is the full menu width, although the text is painted inset.
        if (!rowRect(i).contains(event->position())) continue;
        _player->setSpeed(kNamedRates[i].rate);
        if (_onClose) _onClose();
        return;
    }
}

void SpeedMenu::enterEvent(QEnterEvent *) {
    if (onHover) onHover(true);
}

void SpeedMenu::leaveEvent(QEvent *) {
    if (onHover) onHover(false);
}

void SpeedMenu::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const double s = t.fontScale;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // The half-pixel inset puts the 1 px outline on whole pixels inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPopupRadius, kPopupRadius);

    p.setFont(sized(font(), 12.5 * s, 700));
    p.setPen(t.accentText);
    p.drawText(QRectF(kSpeedMenuPadX, 0, kSpeedRateColumn, kSpeedHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
               headerText());
    p.fillRect(QRectF(0, kSpeedHeaderHeight, width(), 1), t.borderHi);

    const int selected = selectedRow();
    for (int i = 0; i < 6; ++i) {
        const QRectF row = rowRect(i).adjusted(kSpeedMenuPadX, 0, -kSpeedMenuPadX, 0);
        p.setFont(sized(font(), 12 * s, 700));
        p.setPen(t.dim);
        p.drawText(QRectF(row.left(), row.top(), kSpeedRateColumn, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fmtSpeed(kNamedRates[i].rate) + QLatin1Char('x'));
        p.setFont(sized(font(), 13 * s, 400));
        p.setPen(i == selected ? t.accentText : t.text);
        // The 20 on the right is kept free in every row for the 15 wide check mark, so a label is
        // cut at the same place whether selected or not.
        const QRectF label = row.adjusted(kSpeedRateColumn, 0, -20, 0);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(l10n::tr(kNamedRates[i].label), Qt::ElideRight, int(label.width())));
        if (i == selected)
            SvgIcon::paint(p, QRectF(row.right() - 15, row.center().y() - 7.5, 15, 15),
                           {.path = kCheckPath, .size = 15, .color = t.accentText, .strokeWidth = 2.4});
    }
}

// ---- SpeedControl -------------------------------------------------------------------------------

SpeedControl::SpeedControl(AppState &state, PlaybackService &player, bool mobile, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _player(&player),
      _mobile(mobile) {
    setObjectName(QStringLiteral("SpeedControl"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr("Скорость"));
    _closeTimer.setSingleShot(true);
    _closeTimer.setInterval(kSpeedCloseMs);
    connect(&_closeTimer, &QTimer::timeout, this, &SpeedControl::closeTimerFired);
    QPointer<SpeedControl> self(this);
    _portal = new CapsulePopup(
        state, this,
        [self, mobile, &state]() -> QWidget * {
            // Stays empty on desktop, so choosing a rate there leaves the menu open under the
            // pointer.
            std::function<void()> onClose;
            if (mobile)
                onClose = [self] {
                    if (self) self->_hideMenu();
                };
            auto *menu = new SpeedMenu(state, *self->_player, onClose);
            menu->onHover = [self](bool on) {
                if (self) self->menuHover(on);
            };
            return menu;
        },
        [self](QRect anchor, QSize window, QSize content) {
            const bool up = self && self->_opensUp();
            // QRect::right() is one less than the true edge, hence the + 1. A label from 300, 40
            // wide, has its edge at 340, and a menu 232 wide starts at 108, flush right with it.
            const int x = anchor.right() + 1 - content.width();
            const int y = up ? anchor.top() - int(kPopupGap) - content.height() : anchor.bottom() + 1 + int(kPopupGap);
            Q_UNUSED(window);
            return PopupPlace{QRect(x, y, content.width(), content.height())};
        },
        [self] {
            if (self) self->_hideMenu();
        });
    connect(&player, &PlaybackService::changed, this, &SpeedControl::refresh);
    watchTokens(this, state);
    refresh();
}

SpeedControl::~SpeedControl() { _closeTimer.stop(); }

void SpeedControl::closeTimerFired() {
    if (!_labelHover && !_menuHover && menuShown()) _hideMenu();
}

bool SpeedControl::menuShown() const { return _portal->isShown(); }

// The cast holds because the builder given to CapsulePopup in the constructor returns a SpeedMenu.
SpeedMenu *SpeedControl::menu() const { return static_cast<SpeedMenu *>(_portal->content()); }

bool SpeedControl::_opensUp() const {
    QWidget *win = window();
    // Without a visible place inside a window there is no room to measure, and the menu falls back
    // to opening downwards.
    if (!isVisible() || !win || win == this) return false;
    const QRectF box(QPointF(mapTo(win, QPoint(0, 0))), QSizeF(size()));
    return speedMenuOpensUp(box, win->height(), 0);
}

QSize SpeedControl::sizeHint() const {
    const QFont f = sized(font(), 11.5 * _state.tokens()->fontScale, 700);
    const QFontMetricsF m(f);
    return {int(std::ceil(m.horizontalAdvance(_text) + 2 * kSpeedPadX)), int(std::ceil(m.height() + 2 * kSpeedPadY))};
}

void SpeedControl::refresh() {
    if (!_player) return;
    QString text = _player->speedLabel();
    const bool accent = _player->speed != 1.0;
    // The changed signal can arrive without a new label or colour; stopping here spares a repaint
    // and a relayout.
    if (text == _text && accent == _accent) return;
    const bool resized = text.size() != _text.size();
    _text = std::move(text);
    _accent = accent;
    if (resized) {
        updateGeometry();
        if (onResized) onResized();
    }
    update();
}

void SpeedControl::_showMenu() {
    if (!menuShown()) _portal->show();
}

void SpeedControl::_hideMenu() {
    _closeTimer.stop();
    // A menu that is being hidden may not report the pointer leaving. A stale true here would keep
    // closeTimerFired() from closing the menu the next time.
    _menuHover = false;
    _portal->hide();
}

void SpeedControl::_scheduleClose() {
    _closeTimer.stop();
    _closeTimer.start();
}

// The menu stands a gap away from the label, so the pointer leaves one before it enters the other.
// Leaving only starts the timer, and menuHover(true) stops it if the pointer arrives in time.
void SpeedControl::labelHover(bool on) {
    if (_mobile) return;
    _labelHover = on;
    if (on) {
        _closeTimer.stop();
        _showMenu();
    } else {
        _scheduleClose();
    }
}

void SpeedControl::menuHover(bool on) {
    if (_mobile) return;
    _menuHover = on;
    if (on) _closeTimer.stop();
    else _scheduleClose();
}

void SpeedControl::enterEvent(QEnterEvent *) { labelHover(true); }
void SpeedControl::leaveEvent(QEvent *) { labelHover(false); }

void SpeedControl::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_player) return;
    if (_mobile) {
        if (menuShown()) _hideMenu();
        else _showMenu();
        return;
    }
    _player->toggleSpeed();
}

void SpeedControl::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setFont(sized(font(), 11.5 * t.fontScale, 700));
    p.setPen(_accent ? t.accentText : t.dim);
    p.drawText(rect(), Qt::AlignCenter, _text);
}

}  // namespace capsule
