/*
 * Shows the active guild's column: a header, the rows of its channels, and a menu laid over both.
 * State changes and menu toggles meet in ChannelSidebar::refresh, which reads the active snapshot,
 * rebuilds the row source, tells the list what changed, creates or drops the menu overlay and then
 * lays the children out. Presses on the rows pass through an event filter that handles right
 * clicks and times long presses; plain activations come back from the list as a row key and an
 * element id. Rows are looked up again by key when an action runs, because the list may have been
 * rebuilt since the press.
 */
#include "features/guilds/sidebar/channel_sidebar.h"

#include "app/window_media.h"
#include "features/guilds/dialogs/guild_dialogs.h"
#include "features/guilds/guild_icons.h"
#include "features/guilds/guilds.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "features/guilds/rail/unified_rail.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/anim_value.h"
#include "widgets/glass_surface.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace channel_sidebar {

// The header: the guild's name (bold, one line) and a chevron that turns half a turn while the
// menu is open. A click toggles the menu.
class GuildHeader : public QWidget {
public:
    GuildHeader(AppState &state, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("GuildHeader"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        _turn.setDuration(guildsm::kChevronMs);
        _turn.setEasingCurve(QEasingCurve::OutCubic);
        // Equal start and end values keep the chevron at rest, pointing down, until setGuild gives
        // it a target.
        _turn.setStartValue(0.0);
        _turn.setEndValue(0.0);
        connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setGuild(const QString &name, bool open) {
        if (name != _name) {
            _name = name;
            setAccessibleName(name);
            update();
        }
        // A hidden header takes its new angle without animating. This relies on refresh setting
        // the header's visibility before it calls setGuild.
        if (retargetAnimation(_turn, open ? 1.0 : 0.0, _state.settings.reduceMotion || !isVisible())) update();
    }
    double turn() const { return shownValue(_turn); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            // underMouse is read at paint time, so the enter and leave handlers must ask for a
            // repaint or the hover plate would go stale.
            p.setPen(Qt::NoPen);
            p.setBrush(scaledAlpha(t.hover, 0.6));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 10, 10);
        }
        const double pad = guildsm::kHeaderPadX, c = guildsm::kChevron;
        const TextStyle style = ts(t.text, {.size = guildsm::kHeaderName, .weight = 700});
        p.setFont(style.font());
        p.setPen(style.color);
        // The text's right edge is width - pad - c - 6 and the chevron's left edge is width - pad
        // - c, so a long name is elided 6 px before the icon.
        const QRectF text(pad, 0, width() - 2 * pad - c - 6, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(style.font()).elidedText(_name, Qt::ElideRight, text.width()));
        // The origin moves to the chevron's centre so that it turns in place: turn() of 0.5 gives
        // 90 degrees, 1.0 points it up. Whatever is drawn after this is in the moved coordinates,
        // so the name has to come first.
        p.translate(width() - pad - c / 2, height() / 2.0);
        p.rotate(180.0 * turn());
        SvgIcon::paint(
            p, QRectF(-c / 2, -c / 2, c, c),
            SvgIconArgs{
                .path = QString::fromLatin1(guild_icons::kChevronDown), .size = c, .color = t.dim, .strokeWidth = 2.2});
    }
    // QWidget ignores presses by default. Accepting this one keeps the mouse grab here, so the
    // release is delivered to the header and not to the column behind it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The tap counts on release and inside the box, so dragging off the header before letting
        // go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void hideEvent(QHideEvent *) override {
        // Jumps a running turn to its end value, so the header does not come back with the chevron
        // halfway.
        if (_turn.state() == QAbstractAnimation::Running) _turn.setCurrentTime(_turn.duration());
    }

private:
    AppState &_state;
    std::function<void()> _onTap;
    QString _name;
    QVariantAnimation _turn;
};

// The menu's overlay: a transparent layer over the column whose click closes the menu, with the
// glass panel holding the guild menu just under the header.
class GuildMenu : public QWidget {
public:
    GuildMenu(AppState &state, const Guild &guild, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent),
          _onClose(onClose) {
        setObjectName(QStringLiteral("GuildMenu"));
        _form = new GuildMenuForm(state, guild, std::move(onClose));
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the form and turns on its autoFillBackground, so the
        // loop below has to come after this call.
        _scroll->setWidget(_form);
        // The scroll area, its viewport and the form can each fill their own background; all three
        // are made transparent, or one of them would cover the glass panel.
        for (QWidget *w : {static_cast<QWidget *>(_scroll), _scroll->viewport(), static_cast<QWidget *>(_form)}) {
            QPalette palette = w->palette();
            palette.setBrush(QPalette::Window, Qt::transparent);
            palette.setBrush(QPalette::Base, Qt::transparent);
            w->setPalette(palette);
            w->setAutoFillBackground(false);
        }
        const ThemeTokens &t = *state.tokens();
        // _layout counts this padding as the 12 in its chrome (6 on each side), so the two must
        // change together.
        const double pad = 6;
        _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                               .radius = 16,
                                               .borderColor = t.kitHairline,
                                               .shadows = t.bigShadow,
                                               .padding = QMarginsF(pad, pad, pad, pad)},
                                _scroll, this);
        _panel->setObjectName(QStringLiteral("GuildMenuPanel"));
    }
    GuildMenuForm *form() const { return _form; }
    void place(double top) {
        _top = top;
        _layout();
    }

protected:
    void resizeEvent(QResizeEvent *) override { _layout(); }
    void mousePressEvent(QMouseEvent *event) override {
        // Presses that the panel's children ignore also travel up to this handler, hence the
        // geometry test. The event stays accepted, so a click that closes the menu does not reach
        // the rows underneath.
        if (!_panel->geometry().contains(event->position().toPoint()) && _onClose) _onClose();
    }

private:
    void _layout() {
        const double inset = guildsm::kMenuInset;
        const double w = std::max(0.0, width() - 2 * inset);
        // What the panel adds around the form in either direction: 6 + 6 of padding and a border
        // on both sides. It is taken off the width before asking for the form's height and added
        // back to that height.
        const double chrome = 12 + 2 * GlassPanel::kBorderWidth;
        const double formH =
            _form->hasHeightForWidth() ? _form->heightForWidth(int(w - chrome)) : _form->sizeHint().height();
        const QWidget *top = window();
        // The panel is as tall as its form, up to the smaller of a share of the window's height
        // and the room left below _top. With 400 needed and a cap of 300 it is 300 tall and the
        // form scrolls; a negative cap in a very short column becomes 0.
        const double cap = std::min(top->height() * guildsm::kMenuMaxHeight, height() - _top - inset);
        _panel->setGeometry(int(inset), int(_top), int(w), int(std::max(0.0, std::min(formH + chrome, cap))));
    }

    std::function<void()> _onClose;
    GuildMenuForm *_form = nullptr;
    QScrollArea *_scroll = nullptr;
    GlassPanel *_panel = nullptr;
    double _top = 0;
};

}  // namespace channel_sidebar

ChannelSidebar::ChannelSidebar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _source(state) {
    setObjectName(QStringLiteral("ChannelSidebar"));
    _loading = new QLabel(this);
    _loading->setObjectName(QStringLiteral("ChannelSidebarLoading"));
    _loading->setTextFormat(Qt::PlainText);
    _loading->setAlignment(Qt::AlignCenter);
    _header = new channel_sidebar::GuildHeader(
        state, [this] { setMenuOpen(!_menuOpen); }, this);
    _list = new VirtualList(_source, state, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("ChannelList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setLayoutAheadOnChange(false);
    // Mouse events over the rows go to the viewport, not to the list itself, so the filter is
    // installed there.
    _list->viewport()->installEventFilter(this);
    _footer = new QWidget(this);  // the voice plate's place
    _footer->setObjectName(QStringLiteral("ChannelSidebarFooter"));
    _press.setSingleShot(true);
    _press.setInterval(guildsm::kLongPressMs);
    connect(&_press, &QTimer::timeout, this, [this] {
        // Set before _longPress runs, since that clears the mark again when the row has no long
        // action.
        _longPressed = true;
        _longPress(_pressKey);
    });
    connect(_list, &VirtualList::rowActivated, this,
            [this](int, const QString &key, int element) { _activated(key, element); });
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _loading->setFont(ts(t.dim, {.size = 14}).font());
        QPalette palette = _loading->palette();
        palette.setColor(QPalette::WindowText, t.dim);
        _loading->setPalette(palette);
        QPalette lp = _list->palette();
        lp.setBrush(QPalette::Base, Qt::transparent);
        lp.setBrush(QPalette::Window, Qt::transparent);
        _list->setPalette(lp);
        _list->viewport()->setPalette(lp);
        update();
    });
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    // Needs every child widget above to exist, as refresh and _layout use them without null
    // checks.
    refresh();
}

bool ChannelSidebar::isLoading() const { return _state.guilds().activeSnapshot() == nullptr; }

GuildMenuForm *ChannelSidebar::menuForm() const {
    auto *menu = dynamic_cast<channel_sidebar::GuildMenu *>(_menu.data());
    return menu ? menu->form() : nullptr;
}

// The overlay is made and removed in refresh, not here. Opening without a snapshot does not last:
// refresh sets _menuOpen back to false.
void ChannelSidebar::setMenuOpen(bool open) {
    if (open == _menuOpen) return;
    _menuOpen = open;
    refresh();
}

void ChannelSidebar::refresh() {
    const GuildSnapshot *snapshot = _state.guilds().activeSnapshot();
    const bool loading = snapshot == nullptr;
    _loading->setText(l10n::tr("Загрузка…"));
    _loading->setVisible(loading);
    _header->setVisible(!loading);
    _list->setVisible(!loading);
    _footer->setVisible(!loading);
    const channelsidebar::ChannelList::Change change = _source.rebuild();
    // When the keys changed the list reads all its rows again; otherwise just the rows with new
    // values are named, which spares the others a new layout.
    if (change.structure) {
        _list->rowsChanged();
    } else {
        for (const QString &key : change.rows) _list->rowChanged(key);
    }
    auto *header = static_cast<channel_sidebar::GuildHeader *>(_header);
    header->setGuild(snapshot ? snapshot->guild.name : QString(), _menuOpen && !loading);

    // The menu follows the guild it was opened for; a guild switch or the loss of the snapshot
    // closes it.
    const QString guildId = snapshot ? snapshot->guild.id : QString();
    const bool wantMenu = _menuOpen && snapshot;
    if (_menu && (!wantMenu || guildId != _guildId)) {
        _menu->hide();
        // The close often comes from a click handler inside this very overlay, so it is hidden now
        // and deleted once control is back in the event loop. Clearing the pointer lets the next
        // block build another.
        _menu->deleteLater();
        _menu = nullptr;
    }
    // Also reached right after the removal above: if the active guild changed while _menuOpen is
    // true, the old overlay is replaced by one for the new guild in the same pass.
    if (wantMenu && !_menu) {
        _guildId = guildId;
        const std::optional<Guild> guild = _state.guilds().guildById(guildId);
        _menu = new channel_sidebar::GuildMenu(
            _state, guild.value_or(snapshot->guild), [this] { setMenuOpen(false); }, this);
        _menu->show();
        _menu->raise();
    }
    // Losing the snapshot clears the flag too, so the menu does not reopen by itself when a
    // snapshot arrives later.
    if (!wantMenu) _menuOpen = _menuOpen && snapshot;
    _layout();
}

void ChannelSidebar::_layout() {
    const int w = width(), h = height();
    _loading->setGeometry(rect());
    const int headerH = int(guildsm::kHeaderHeight);
    _header->setGeometry(0, 0, w, headerH);
    // A plain QWidget without a layout has an invalid size hint, so an empty footer takes no
    // height. With a column of 600, a header of 50 and a footer of 60, the list gets 490.
    const int footerH = _footer->sizeHint().isValid() ? std::max(0, _footer->sizeHint().height()) : 0;
    _footer->setGeometry(0, h - footerH, w, footerH);
    const int padX = int(guildsm::kListPadX);
    _list->setGeometry(padX, headerH, std::max(0, w - 2 * padX), std::max(0, h - headerH - footerH));
    if (auto *menu = static_cast<channel_sidebar::GuildMenu *>(_menu.data())) {
        // The overlay covers the header as well, so a click there while the menu is open lands
        // outside the panel and closes it.
        menu->setGeometry(rect());
        menu->place(headerH + guildsm::kMenuGap);
    }
}

void ChannelSidebar::resizeEvent(QResizeEvent *) { _layout(); }

void ChannelSidebar::showEvent(QShowEvent *) {
    // The window's photo source is known once the column is in a window.
    if (AvatarPhotoSource *photos = avatarPhotosFor(this))
        _source.setPhotoSource(photos, this, [this](const QString &url) {
            // The rows are read when the photo arrives, not when it was asked for, and the loop
            // does not stop at the first match because several rows may share one address.
            for (const channelsidebar::RowModel &m : _source.rows())
                if (m.avatarUrl == url) _list->rowChanged(m.key);
        });
}

void ChannelSidebar::paintEvent(QPaintEvent *) {
    // The column's glass panel, as the chat list's.
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panel);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.rad, t.rad);
    if (_header->isVisible()) {
        p.setPen(QPen(t.border, 1));
        // bottom() is top + height - 1, so for a header 50 px high the line is centred at 49.5 and
        // fills its last pixel row.
        p.drawLine(QPointF(12, _header->geometry().bottom() + 0.5),
                   QPointF(width() - 12, _header->geometry().bottom() + 0.5));
    }
}

QRect ChannelSidebar::rowBox(const QString &key) const {
    const int row = _source.indexOf(key);
    if (row < 0) return {};
    const QRectF box = _list->rowRect(row);
    return QRect(_list->viewport()->mapTo(this, box.topLeft().toPoint()), box.size().toSize());
}

bool ChannelSidebar::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _list->viewport()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const VirtualList::Hit hit = _list->hitTest(mouse->position());
        if (mouse->button() == Qt::RightButton) {
            if (hit.row >= 0) _secondary(hit.key);
            // Right presses are consumed even over empty space, so the list does not see them.
            // Left presses pass through, and the list still reports the activation.
            return true;
        }
        if (mouse->button() == Qt::LeftButton && hit.row >= 0) {
            _pressKey = hit.key;
            _longPressed = false;
            _press.start();
        }
    } else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) {
        // Letting go or leaving the viewport before the interval ends cancels the long press.
        _press.stop();
    }
    return false;
}

void ChannelSidebar::_activated(const QString &key, int element) {
    // Reads and clears the mark in one step, so just one activation is swallowed.
    if (std::exchange(_longPressed, false)) return;  // the press already ran its long action
    const int row = _source.indexOf(key);
    if (row < 0) return;
    // A copy, not a reference: the calls below change guild state, and a rebuild of the rows must
    // not pull the model away while it is in use.
    const channelsidebar::RowModel m = _source.rows().at(row);
    const GuildSnapshot *snapshot = _state.guilds().activeSnapshot();
    if (!snapshot) return;
    const QString guildId = snapshot->guild.id;
    if (m.kind == channelsidebar::RowModel::Kind::category) {
        if (element == channelsidebar::kAdd) {
            if (m.canManage) showCreateChannelDialog(this, guildId, m.categoryId);
            // Returns even without the right to manage, so a hit on the "+" never folds the
            // category.
            return;
        }
        // m still holds the state before the click, so its negation is the target: an open
        // category (collapsed false) passes true.
        _source.animateChevron(key, !m.collapsed, _list->viewport());
        _state.guilds().toggleCatCollapsed(guildId, m.categoryId);
        return;
    }
    _state.guilds().openChannel(m.channelId);
}

void ChannelSidebar::_secondary(const QString &key) {
    const int row = _source.indexOf(key);
    const GuildSnapshot *snapshot = _state.guilds().activeSnapshot();
    if (row < 0 || !snapshot) return;
    const channelsidebar::RowModel &m = _source.rows().at(row);
    if (m.kind == channelsidebar::RowModel::Kind::category) {
        if (m.canManage) showCategoryMenu(this, GuildCategory{.id = m.categoryId, .name = m.name}, snapshot->guild.id);
        return;
    }
    const std::optional<Chat> channel = _state.guilds().channelById(m.channelId);
    // The channel's own guild decides the rights; the active guild stands in when the state has no
    // record of the channel. The dialog needs just ids and the name, so it can open without that
    // record.
    const QString guildId = channel ? channel->guildId : snapshot->guild.id;
    if (_state.guilds().canManage(guildId)) showDeleteGuildChannelDialog(this, m.channelId, m.name, guildId);
}

void ChannelSidebar::_longPress(const QString &key) {
    const int row = _source.indexOf(key);
    const GuildSnapshot *snapshot = _state.guilds().activeSnapshot();
    if (row < 0 || !snapshot) return;
    const channelsidebar::RowModel &m = _source.rows().at(row);
    if (m.kind == channelsidebar::RowModel::Kind::category) {
        if (m.canManage) showCategoryMenu(this, GuildCategory{.id = m.categoryId, .name = m.name}, snapshot->guild.id);
        else _longPressed = false;  // no long action: the release is a tap
        return;
    }
    const std::optional<Chat> channel = _state.guilds().channelById(m.channelId);
    const QString guildId = channel ? channel->guildId : snapshot->guild.id;
    // Unlike the right click, this menu needs the Chat itself, so a channel without a record has
    // no long action. Clearing the mark lets the release open the channel as a normal tap.
    if (channel && _state.guilds().canManage(guildId)) showChannelMenu(this, *channel);
    else _longPressed = false;
}

// The parent owns the column through Qt's object tree; with a null parent the caller has to delete
// it.
QWidget *makeChannelSidebar(AppState &state, QWidget *parent) { return new ChannelSidebar(state, parent); }
