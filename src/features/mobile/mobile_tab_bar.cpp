#include "features/mobile/mobile_tab_bar.h"

#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell_metrics.h"
#include "features/mobile/mobile_tab_bar_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_settings.h"
#include "widgets/slice_builder.h"
#include "widgets/spring.h"
#include "widgets/svg_icon.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mobile_tab_bar {

constexpr const char *kChatIcon =
    "M21 11.5a8.38 8.38 0 0 1-.9 3.8 8.5 8.5 0 0 1-7.6 4.7 8.38 8.38 0 0 1-3.8-.9L3 21l1.9-5.7a8.38 8.38 0 0 "
    "1-.9-3.8 8.5 8.5 0 0 1 4.7-7.6 8.38 8.38 0 0 1 3.8-.9h.5a8.48 8.48 0 0 1 8 8v.5Z";
constexpr const char *kServersIcon = "M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z";
constexpr const char *kProfileIcon = "M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2M12 3a4 4 0 1 1 0 8 4 4 0 0 1 0-8Z";
constexpr const char *kSearchIcon = "M21 21l-4.35-4.35M11 4a7 7 0 1 1 0 14 7 7 0 0 1 0-14Z";
constexpr const char *kCrossIcon = "M18 6 6 18M6 6l12 12";

struct TabEntry {
    MobileTab tab;
    const char *label;
    const char *icon;
};
constexpr TabEntry kTabs[] = {
    {MobileTab::chats, "Чаты", kChatIcon},
    {MobileTab::servers, "Серверы", kServersIcon},
    {MobileTab::profile, "Профиль", kProfileIcon},
};

double lensTarget(MobileTab tab) {
    const int i = tab == MobileTab::servers ? 1 : tab == MobileTab::profile ? 2 : 0;
    return i / 2.0 * 2 - 1;
}

QColor activeColor(const ThemeTokens &t) { return t.isDark() ? mobile_tab_bar::kActiveDark : t.accent; }

// A glass surface: the theme's plate at the fill strength, a hairline and a soft shadow. The
// backdrop is not blurred here: the plate's tint stands for it.
void paintGlass(QPainter &p, const QRectF &box, double radius, const ThemeTokens &t, double fill) {
    p.setRenderHint(QPainter::Antialiasing);
    QColor shadow = t.isDark() ? mobile_tab_bar::kShadowDark : mobile_tab_bar::kShadowLight;
    for (int i = 3; i >= 1; --i) {
        shadow.setAlpha(shadow.alpha() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), radius + i, radius + i);
    }
    QColor plate = glassPlateColor(t.isDark(), std::clamp(fill * 4, 0.35, 0.92));
    p.setBrush(plate);
    p.setPen(QPen(t.borderHi, 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace mobile_tab_bar

// ---- Counts and insets -------------------------------------------------------------------------

MobileUnreadPair mobileUnreadPair(const AppState &state) {
    MobileUnreadPair pair;
    for (const Chat &chat : state.chats)
        if (!chat.mute && !chat.archived && chat.guildId.isEmpty()) pair.chats += std::max<qint64>(0, chat.unread);
    // The guilds' unread counts come with their snapshots; until those load it stays 0.
    // TODO(115): the sum of guildUnread over the visible guilds.
    return pair;
}

QString tabBadgeText(qint64 count) {
    if (count <= 0) return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

double mobileBarBottomInsetFor(const ViewInsets &v, double availableHeight, double &tallestViewHeight) {
    const double k = v.keyboard;
    if (k <= 0) {
        tallestViewHeight = std::max(tallestViewHeight, v.viewHeight);
        return v.paddingBottom;
    }
    const double m = std::max(tallestViewHeight, v.mediaHeight);
    if (v.viewHeight - v.paddingTop - availableHeight > mobileshell::kLayoutShorter * k) return v.paddingBottom;
    if (m - v.viewHeight > mobileshell::kKeyboardShrunk * k) return v.paddingBottom;
    return std::max(v.paddingBottom, k + mobileshell::kKeyboardGap);
}

// ---- SpringLens --------------------------------------------------------------------------------

SpringLens::SpringLens(double target)
    : _c(std::make_unique<Spring>(target)),
      _target(target) {
    _c->onValue = [this](double) {
        _lastVelocity = _c->velocity();
        if (onFrame) onFrame();
    };
}

SpringLens::~SpringLens() = default;

void SpringLens::setTarget(double target) {
    if (target == _target) return;
    _target = target;
    // A new spring from where the lens is, carrying its momentum; the lens always springs.
    _c->animateTo(target, _lastVelocity);
}

double SpringLens::position() const { return _c->value(); }
double SpringLens::velocity() const { return _c->velocity(); }

double SpringLens::stretch() const {
    return std::min(std::abs(_c->velocity()) * mobileshell::kStretchPerVelocity, mobileshell::kStretchMax);
}

// ---- Parts -------------------------------------------------------------------------------------

class MobileTabBar::Capsule : public QWidget {
public:
    Capsule(AppState &state, MobileTabBar &bar)
        : QWidget(&bar),
          _state(state),
          _bar(bar) {
        setObjectName(QStringLiteral("TabBarCapsule"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const bool searching = _bar._searching;
        mobile_tab_bar::paintGlass(p, QRectF(rect()),
                                   searching ? mobileshell::kCapsuleSearchRadius : mobileshell::kCapsuleRadius, t,
                                   searching ? mobileshell::kGlassSearchFill : mobileshell::kGlassFill);
        if (searching) return;
        // The lens, under the tabs.
        const QRectF strip = QRectF(rect()).adjusted(mobileshell::kStripPad, mobileshell::kStripPad,
                                                     -mobileshell::kStripPad, -mobileshell::kStripPad);
        const SpringLens &lens = *_bar._lens;
        const double w = strip.width() / 3;
        const double align = std::clamp(lens.position(), -1.0, 1.0);
        const double cx = strip.left() + w / 2 + (align + 1) / 2 * (strip.width() - w);
        const double s = lens.stretch();
        const double lw = w * (1 + s), lh = mobileshell::kLensHeight * (1 - s / 2);
        const QRectF box(cx - lw / 2, strip.center().y() - lh / 2, lw, lh);
        QColor fill = t.accent;
        fill.setAlphaF(mobileshell::kLensFillAlpha);
        QColor border = mobile_tab_bar::kLensHairline;
        border.setAlphaF(mobileshell::kLensBorderAlpha);
        p.setPen(QPen(border, mobileshell::kLensBorderWidth));
        p.setBrush(fill);
        p.drawRoundedRect(box, mobileshell::kLensRadius, mobileshell::kLensRadius);
    }

private:
    AppState &_state;
    MobileTabBar &_bar;
};

class MobileTabBar::TabItem : public QWidget {
public:
    TabItem(AppState &state, const mobile_tab_bar::TabEntry &entry, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _entry(entry),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TabItem"));
        setAccessibleName(l10n::tr(entry.label));
        setCursor(Qt::PointingHandCursor);
    }
    void setActive(bool active) {
        if (active == _active) return;
        _active = active;
        update();
    }
    void setBadge(qint64 badge) {
        if (badge == _badge) return;
        _badge = badge;
        update();
    }
    bool active() const { return _active; }
    qint64 badge() const { return _badge; }
    MobileTab tab() const { return _entry.tab; }
    /// Where the badge pill is drawn (empty without a badge).
    QRectF badgeRect() const {
        const QString text = tabBadgeText(_badge);
        if (text.isEmpty()) return {};
        const QRectF icon = _iconRect();
        const QFontMetricsF fm(_badgeFont());
        const double w =
            std::max<double>(mobileshell::kBadgeHeight, fm.horizontalAdvance(text) + 2 * mobileshell::kBadgePad);
        return {icon.right() + mobileshell::kBadgeBeyond - w, icon.top() - mobileshell::kBadgeAbove, w,
                double(mobileshell::kBadgeHeight)};
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            const auto tap = _onTap;
            tap();
        }
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = _active ? mobile_tab_bar::activeColor(t) : t.dim;
        SvgIcon::paint(p, _iconRect(),
                       {.path = QString::fromLatin1(_entry.icon),
                        .size = mobileshell::kTabIcon,
                        .color = color,
                        .strokeWidth = _active ? mobileshell::kTabStrokeActive : mobileshell::kTabStroke});
        const QFont label = mts(color, {.size = mobileshell::kTabLabelSize, .weight = 700}).font();
        p.setFont(label);
        p.setPen(color);
        const QRectF icon = _iconRect();
        p.drawText(QRectF(0, icon.bottom() + mobileshell::kTabIconGap, width(), QFontMetricsF(label).height()),
                   Qt::AlignHCenter | Qt::AlignTop, l10n::tr(_entry.label));
        const QString text = tabBadgeText(_badge);
        if (text.isEmpty()) return;
        const QRectF pill = badgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(mobile_tab_bar::kBadgeRed);
        p.drawRoundedRect(pill, mobileshell::kBadgeRadius, mobileshell::kBadgeRadius);
        p.setFont(_badgeFont());
        p.setPen(fixed::kOnColor);
        p.drawText(pill, Qt::AlignCenter, text);
    }

private:
    static QFont _badgeFont() {
        return mts(fixed::kOnColor, {.size = mobileshell::kBadgeTextSize, .weight = mobileshell::kBadgeTextWeight})
            .font();
    }
    QRectF _iconRect() const {
        const QFontMetricsF fm(mts(fixed::kOnColor, {.size = mobileshell::kTabLabelSize, .weight = 700}).font());
        const double total = mobileshell::kTabIcon + mobileshell::kTabIconGap + fm.height();
        const double top = (height() - total) / 2;
        return {(width() - mobileshell::kTabIcon) / 2, top, mobileshell::kTabIcon, mobileshell::kTabIcon};
    }

    AppState &_state;
    mobile_tab_bar::TabEntry _entry;
    std::function<void()> _onTap;
    bool _active = false;
    qint64 _badge = 0;
};

class MobileTabBar::RoundButton : public QWidget {
public:
    RoundButton(AppState &state, MobileTabBar &bar)
        : QWidget(&bar),
          _state(state),
          _bar(bar) {
        setObjectName(QStringLiteral("TabBarSearchButton"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        const auto action = _bar._searching ? _bar._args.onCloseSearch : _bar._args.onOpenSearch;
        if (action) action();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const bool searching = _bar._searching;
        mobile_tab_bar::paintGlass(p, QRectF(rect()), height() / 2.0, t,
                                   searching ? mobileshell::kGlassSearchFill : mobileshell::kGlassFill);
        const double size = searching ? mobileshell::kCrossIcon : mobileshell::kButtonIcon;
        QRectF icon(0, 0, size, size);
        icon.moveCenter(QRectF(rect()).center());
        SvgIcon::paint(
            p, icon,
            {.path = QString::fromLatin1(searching ? mobile_tab_bar::kCrossIcon : mobile_tab_bar::kSearchIcon),
             .size = size,
             .color = mobile_tab_bar::activeColor(t),
             .strokeWidth = searching ? mobileshell::kCrossStroke : mobileshell::kButtonStroke});
    }

private:
    AppState &_state;
    MobileTabBar &_bar;
};

// ---- MobileTabBar ------------------------------------------------------------------------------

MobileTabBar::MobileTabBar(AppState &state, MobileTab tab, bool searching, Args args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _tab(tab),
      _searching(searching),
      _args(std::move(args)),
      _lens(std::make_unique<SpringLens>(mobile_tab_bar::lensTarget(tab))) {
    setObjectName(QStringLiteral("MobileTabBar"));
    _capsule = new Capsule(state, *this);
    _button = new RoundButton(state, *this);
    _button->setAccessibleName(l10n::tr("Поиск"));
    // A lens frame repaints the capsule alone.
    _lens->onFrame = [this] { _capsule->update(); };
    for (const mobile_tab_bar::TabEntry &entry : mobile_tab_bar::kTabs) {
        const MobileTab t = entry.tab;
        auto *item = new TabItem(
            state, entry,
            [this, t] {
                if (_args.onTab) _args.onTab(t);
            },
            _capsule);
        _tabs.append(item);
    }
    observeSlice(
        this, &state, [](const AppState &s) { return mobileUnreadPair(s); },
        [this](const MobileUnreadPair &pair) { _applyUnread(pair); });
    _applyUnread(mobileUnreadPair(state));
    watchTokens(this, state, [this](const ThemeTokens &) {
        _capsule->update();
        for (TabItem *item : _tabs) item->update();
    });
    _rebuildContent();
    setTab(tab);
}

MobileTabBar::~MobileTabBar() = default;

SelectableEditableText *MobileTabBar::searchField() const { return _field; }
QWidget *MobileTabBar::capsule() const { return _capsule; }
QWidget *MobileTabBar::roundButton() const { return _button; }

void MobileTabBar::_applyUnread(const MobileUnreadPair &pair) {
    _unread = pair;
    for (TabItem *item : _tabs)
        item->setBadge(item->tab() == MobileTab::chats     ? pair.chats
                       : item->tab() == MobileTab::servers ? pair.servers
                                                           : 0);
}

void MobileTabBar::setTab(MobileTab tab) {
    _tab = tab;
    for (TabItem *item : _tabs) item->setActive(item->tab() == tab);
    if (tab != MobileTab::search) _lens->setTarget(mobile_tab_bar::lensTarget(tab));
}

void MobileTabBar::setSearching(bool searching) {
    if (searching == _searching) return;
    _searching = searching;
    _rebuildContent();
}

void MobileTabBar::clearSearch() {
    if (_field) _field->setValue({});
}

int MobileTabBar::barHeight() const { return mobileshell::kBarButton + mobileshell::kBarBottom; }

void MobileTabBar::_rebuildContent() {
    // The swap is immediate: tabs or field, capsule size and button icon change at once.
    for (TabItem *item : _tabs) item->setVisible(!_searching);
    if (_searching && !_fieldRow) {
        const ThemeTokens &t = *_state.tokens();
        auto *row = new QWidget(_capsule);
        row->setObjectName(QStringLiteral("TabBarSearchRow"));
        auto *icon = new SvgIcon({.path = QString::fromLatin1(mobile_tab_bar::kSearchIcon),
                                  .size = mobileshell::kFieldIcon,
                                  .color = t.dim,
                                  .strokeWidth = mobileshell::kFieldStroke},
                                 row);
        icon->setObjectName(QStringLiteral("SearchFieldIcon"));
        QColor selection = t.accent;
        selection.setAlphaF(mobileshell::kSelectionAlpha);
        auto *hint = new QLabel(row);
        hint->setObjectName(QStringLiteral("SearchHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setText(l10n::tr("Поиск"));
        hint->setFont(mts(t.faint, {.size = mobileshell::kFieldTextSize}).font());
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, t.faint);
        hint->setPalette(palette);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPointer<QLabel> hintGuard(hint);
        _field = new SelectableEditableText({.style = mts(t.text, {.size = mobileshell::kFieldTextSize}),
                                             .cursorColor = t.accent,
                                             .selectionColor = selection,
                                             .onChanged =
                                                 [this, hintGuard](const QString &text) {
                                                     if (hintGuard) hintGuard->setVisible(text.isEmpty());
                                                     if (_args.onSearchQuery) _args.onSearchQuery(text);
                                                 },
                                             .autofocus = false},
                                            row);
        _field->setObjectName(QStringLiteral("HomeSearchField"));
        hint->raise();
        _fieldRow = row;
        row->show();
        // The field asks for focus after the frame that shows it.
        QPointer<SelectableEditableText> field(_field);
        QTimer::singleShot(0, this, [field] {
            if (field) field->setFocus(Qt::OtherFocusReason);
        });
    } else if (!_searching && _fieldRow) {
        delete _fieldRow.data();
    }
    _layout();
    _capsule->update();
    _button->update();
}

void MobileTabBar::resizeEvent(QResizeEvent *) { _layout(); }

void MobileTabBar::_layout() {
    const int w = width(), h = height();
    const int capsuleH = _searching ? mobileshell::kCapsuleSearchHeight : mobileshell::kCapsuleHeight;
    const int bottom = h - mobileshell::kBarBottom;
    const int buttonX = w - mobileshell::kBarSide - mobileshell::kBarButton;
    _button->setGeometry(buttonX, bottom - mobileshell::kBarButton, mobileshell::kBarButton, mobileshell::kBarButton);
    const int capsuleW = std::max(0, buttonX - mobileshell::kBarGap - mobileshell::kBarSide);
    const int buttonCentre = bottom - mobileshell::kBarButton / 2;
    _capsule->setGeometry(mobileshell::kBarSide, buttonCentre - capsuleH / 2, capsuleW, capsuleH);
    const QRect strip = _capsule->rect().adjusted(mobileshell::kStripPad, mobileshell::kStripPad,
                                                  -mobileshell::kStripPad, -mobileshell::kStripPad);
    const int n = int(_tabs.size());
    for (int i = 0; i < n; ++i) {
        const int x0 = strip.left() + strip.width() * i / n, x1 = strip.left() + strip.width() * (i + 1) / n;
        _tabs[i]->setGeometry(x0, strip.top() + (strip.height() - mobileshell::kTabHeight) / 2, x1 - x0,
                              mobileshell::kTabHeight);
    }
    if (_fieldRow) {
        _fieldRow->setGeometry(_capsule->rect());
        const int pad = mobileshell::kFieldPad;
        const int icon = int(mobileshell::kFieldIcon);
        const int rowH = _fieldRow->height();
        if (auto *i = _fieldRow->findChild<QWidget *>(QStringLiteral("SearchFieldIcon")))
            i->setGeometry(pad, (rowH - icon) / 2, icon, icon);
        const int fx = pad + icon + mobileshell::kFieldGap;
        const int fh = std::max(mobileshell::kFieldMinHeight, _field ? _field->sizeHint().height() : 0);
        const QRect fieldBox(fx, (rowH - fh) / 2, std::max(0, _fieldRow->width() - fx - pad), fh);
        if (_field) _field->setGeometry(fieldBox);
        if (auto *hint = _fieldRow->findChild<QLabel *>(QStringLiteral("SearchHint"))) hint->setGeometry(fieldBox);
    }
}
