// The chats body's top row (menu and compose buttons, the quick filters or archive capsule) and
// the compose menu over the window.

#include "features/mobile/mobile_home.h"
#include "features/mobile/mobile_home_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"
#include "widgets/svg_icon.h"
#include "widgets/swipe_controller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace mobile_home_top {

const QString kMenuIcon = QStringLiteral("M4 7h16M4 12h16M4 17h16");
const QString kComposeIcon = QStringLiteral("M12 20h9M16.5 3.5a2.12 2.12 0 0 1 3 3L7 19l-4 1 1-4Z");
const QString kBackIcon = QStringLiteral("M15 18l-6-6 6-6");

// The glass of the buttons and capsules: the strong panel colour with a light border.
void glass(QPainter &p, const QRectF &r, double radius, const ThemeTokens &t) {
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole border inside
    // r.
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The compose menu: a see-through layer over the window (a press on it closes the menu) and the
// panel with its three entries.
class ComposeMenu : public QWidget {
public:
    // The button rectangle is in window coordinates and is used as is for the panel, so this layer
    // has to share the window's origin.
    ComposeMenu(ChatsBody &body, QRect button)
        : _body(body),
          _button(button) {
        setObjectName(QStringLiteral("ComposeMenu"));
    }
    // The order is a contract with choose(), which acts on the index. The texts stay untranslated
    // here and go through l10n::tr when painted.
    static QStringList labels() {
        return {QStringLiteral("Поиск человека"), QStringLiteral("Создать группу"), QStringLiteral("Создать канал")};
    }
    QRectF panel() const {
        const double w = mobile_home::kComposeMenuWidth;
        // With the current sizes a row is 15 * 1.3 + 2 * 12 = 43.5 high, and three rows make a
        // panel of 130.5.
        const double rowH = mobile_home::kComposeEntryText * 1.3 + 2 * mobile_home::kComposeEntryPadY;
        // QRect::bottom() is top + height - 1, so the added 1 gives the button's real lower edge
        // before the gap.
        return QRectF(width() - mobile_home::kComposeMenuRight - w,
                      _button.bottom() + 1 + mobile_home::kComposeMenuBelow, w, rowH * labels().size());
    }
    // Painting and hit testing both take their rows from here, so what is drawn and what reacts
    // stay aligned.
    QRectF entry(int i) const {
        const QRectF r = panel();
        const double rowH = r.height() / labels().size();
        return QRectF(r.left(), r.top() + i * rowH, r.width(), rowH);
    }
    /// Chooses the entry as a tap would.
    void choose(int i) {
        // Everything needed later is copied to locals first, because closing deletes this object
        // and its members can't be read afterwards. The guarded pointer ends the call if the body
        // itself went away during the close.
        QPointer<ChatsBody> body(&_body);
        AppState &state = _body.state();
        _body.closeComposeMenu();  // deletes this menu
        if (!body) return;
        if (i == 0) state.openCompose();
        else if (i == 1) state.openNewGroup();
        else if (i == 2) state.openNewChannel();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_body.state().tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = panel();
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.panelStrong);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), mobile_home::kComposeMenuRadius,
                          mobile_home::kComposeMenuRadius);
        p.setFont(textFont(mobile_home::kComposeEntryText));
        p.setPen(t.text);
        const QStringList items = labels();
        for (int i = 0; i < items.size(); ++i)
            p.drawText(entry(i).adjusted(mobile_home::kComposeEntryPadX, 0, -mobile_home::kComposeEntryPadX, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(items[i]));
    }
    // A press inside the panel does nothing yet; the entry is chosen on release.
    void mousePressEvent(QMouseEvent *event) override {
        if (!panel().contains(event->position())) _body.closeComposeMenu();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The return leaves the loop at once, which matters because choose() deletes this widget.
        for (int i = 0; i < labels().size(); ++i)
            if (entry(i).contains(event->position())) return choose(i);
    }

private:
    ChatsBody &_body;
    QRect _button;  // in the window
};

}  // namespace mobile_home_top

HomeTopRow::HomeTopRow(ChatsBody &body, QWidget *parent)
    : QWidget(parent),
      _body(body) {
    setObjectName(QStringLiteral("HomeTopRow"));
}

QRect HomeTopRow::menuRect() const {
    const int b = int(mobile_home::kGlassButton);
    return QRect(0, (height() - b) / 2, b, b);
}

QRect HomeTopRow::composeRect() const {
    const int b = int(mobile_home::kGlassButton);
    return QRect(width() - b, (height() - b) / 2, b, b);
}

// Takes what the two round buttons and their gaps leave: a row 360 wide gives 360 - 2 * (42 + 9) =
// 258. A row too narrow for that yields width 0 instead of a negative one.
QRect HomeTopRow::capsuleRect() const {
    const int gap = int(mobile_home::kCapsuleGap), b = int(mobile_home::kGlassButton),
              ch = int(mobile_home::kCapsuleHeight);
    return QRect(b + gap, (height() - ch) / 2, std::max(0, width() - 2 * (b + gap)), ch);
}

void HomeTopRow::refresh() {
    AppState &s = _body.state();
    const bool archive = s.chatList.archivedView;
    const QStringList keys = _body.chips();
    // Chats and servers are added up, as homeItems does for the archive entry's number.
    const QString count = QString::number(s.archivedChats().size() + s.guilds().archivedGuilds().size());
    // Layout and repaint are skipped while the three shown values are unchanged. The selected chip
    // is not among them; paintEvent reads it from the body.
    if (archive == _archive && keys == _keys && count == _count) return;
    _archive = archive;
    _keys = keys;
    _count = count;
    _layoutChips();
    update();
}

// Stores chip rectangles in the row's coordinates with the scroll already subtracted, so painting
// and hit testing use them directly. It has to run again after each change of the keys, the scroll
// or the row's size.
void HomeTopRow::_layoutChips() {
    _chips.clear();
    const QRect cap = capsuleRect();
    // Widths are measured in the selected chip's weight, 700, although the others are painted at
    // 500; selecting another chip therefore moves none of them.
    const QFont font = textFont(mobile_home::kChipText, 700);
    const QFontMetricsF fm(font);
    double x = cap.left() + mobile_home::kChipStrip - _chipScroll;
    for (const QString &key : _keys) {
        const double w = fm.horizontalAdvance(l10n::tr(home_rules::quickLabel(key))) + 2 * mobile_home::kChipPadX;
        _chips.append(
            {key, QRectF(x, cap.top() + mobile_home::kChipStrip, w, cap.height() - 2 * mobile_home::kChipStrip)});
        x += w + mobile_home::kChipGap;
    }
}

// Gives the largest useful scroll. The stored rectangles are shifted, so the current scroll is
// added back: a last chip ending at 300 with scroll 10 and strip 4 makes 314, and against a
// capsule edge at 294 the limit is 20.
double HomeTopRow::_chipOverflow() const {
    if (_chips.isEmpty()) return 0;
    const double total = _chips.last().second.right() + _chipScroll + mobile_home::kChipStrip;
    return std::max(0.0, total - capsuleRect().right());
}

void HomeTopRow::resizeEvent(QResizeEvent *) {
    // The limit is taken from a fresh layout, then the second pass places the chips with the
    // clamped scroll. If a wider row lowers the limit from 30 to 0, the chips return to the start.
    _layoutChips();
    _chipScroll = std::min(_chipScroll, _chipOverflow());
    _layoutChips();
}

void HomeTopRow::paintEvent(QPaintEvent *) {
    namespace top = mobile_home_top;
    const ThemeTokens &t = *_body.state().tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double b = mobile_home::kGlassButton;
    for (const QRect &r : {menuRect(), composeRect()}) top::glass(p, r, b / 2, t);
    // Equal insets centre the icon: (42 - 19) / 2 = 11.5 on each side leaves a box of 19.
    SvgIcon::paintStroked(p, QRectF(menuRect()).adjusted((b - 19) / 2, (b - 19) / 2, -(b - 19) / 2, -(b - 19) / 2),
                          top::kMenuIcon, t.text, 1.9);
    SvgIcon::paintStroked(p, QRectF(composeRect()).adjusted((b - 18) / 2, (b - 18) / 2, -(b - 18) / 2, -(b - 18) / 2),
                          top::kComposeIcon, t.text, 1.8);
    const QRectF cap = capsuleRect();
    top::glass(p, cap, cap.height() / 2, t);
    p.save();
    // Keeps scrolled chips from painting over the neighbouring buttons, and stays 1 inside so that
    // the border remains visible. The restore at the end lifts the clip.
    p.setClipRect(cap.adjusted(1, 1, -1, -1));
    if (_archive) {
        const QRectF chevron(cap.left() + 12, cap.center().y() - 9, 18, 18);
        SvgIcon::paintStroked(p, chevron, top::kBackIcon, t.text, 2);
        p.setFont(textFont(15, 700));
        p.setPen(t.text);
        p.drawText(QRectF(chevron.right() + 8, cap.top(), cap.width() - 90, cap.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Архив"));
        p.setFont(textFont(13, 600));
        p.setPen(t.dim);
        p.drawText(cap.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, _count);
    } else {
        for (const auto &[key, r] : _chips) {
            const bool selected = key == _body.quick();
            p.setFont(textFont(mobile_home::kChipText, selected ? 700 : 500));
            p.setPen(selected ? t.accentText : t.dim);
            p.drawText(r, Qt::AlignCenter, l10n::tr(home_rules::quickLabel(key)));
        }
    }
    p.restore();
}

void HomeTopRow::mousePressEvent(QMouseEvent *event) {
    _pressAt = event->position().toPoint();
    // Drags are computed from this starting scroll rather than from the previous move.
    _pressScroll = _chipScroll;
    _dragged = false;
}

void HomeTopRow::mouseMoveEvent(QMouseEvent *event) {
    // A sideways drag over the filters scrolls the chips that do not fit.
    if (_archive || !(event->buttons() & Qt::LeftButton) || !capsuleRect().contains(_pressAt)) return;
    const double dx = event->position().x() - _pressAt.x();
    // Less than 6 sideways still counts as a tap. Once the drag has begun, moving back under 6
    // keeps scrolling.
    if (!_dragged && std::abs(dx) < 6) return;
    _dragged = true;
    // Moving left raises the scroll: starting at 10, a dx of -30 asks for 40, and an overflow of
    // 25 limits it to 25.
    const double scroll = std::clamp(_pressScroll - dx, 0.0, _chipOverflow());
    if (scroll == _chipScroll) return;
    _chipScroll = scroll;
    _layoutChips();
    update();
}

void HomeTopRow::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    // A release that ends a drag activates nothing, and the exchange clears the flag in the same
    // step. Without a drag, a release more than 12 away in summed x and y distance is dropped too:
    // 7 across and 6 down make 13.
    if (std::exchange(_dragged, false) || (at.toPoint() - _pressAt).manhattanLength() > 12) return;
    if (menuRect().contains(at.toPoint())) return _body.home().openMenu();
    if (composeRect().contains(at.toPoint())) return _body.toggleComposeMenu();
    if (!capsuleRect().contains(at.toPoint())) return;
    // In the archive view the whole capsule acts as one button, not just the chevron.
    if (_archive) return _body.state().toggleArchivedView();
    // The gaps between chips and the strip around them belong to no chip, so a tap there changes
    // nothing.
    for (const auto &[key, r] : _chips)
        if (r.contains(at)) return _body.selectQuick(key);
}

// ---- The compose menu -------------------------------------------------------------------------

QRect ChatsBody::composeButtonRect() const {
    // Maps the button from the row's coordinates to the body's; toggleComposeMenu maps the same
    // rectangle to the window instead, since its layer lies there.
    const QRect r = _top->composeRect();
    return QRect(_top->mapTo(this, r.topLeft()), r.size());
}

void ChatsBody::toggleComposeMenu() {
    if (_composeMenu) return closeComposeMenu();
    if (!_top->isVisible() || _top->width() <= 0) return;  // the button is not laid out
    QWidget *window = this->window();
    const QRect r = _top->composeRect();
    const QRect inWindow(_top->mapTo(window, r.topLeft()), r.size());
    _composeMenu = RootOverlay::of(this).insert(new mobile_home_top::ComposeMenu(*this, inWindow));
}

void ChatsBody::closeComposeMenu() {
    if (!_composeMenu) return;
    QWidget *menu = _composeMenu;
    // The member is cleared before the removal, so a nested call made while the menu is being
    // removed finds no menu and returns.
    _composeMenu = nullptr;
    RootOverlay::of(this).remove(menu);
}
