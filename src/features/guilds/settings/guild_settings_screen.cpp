// GuildSettingsScreen: the scrim and, by the window's width, the desktop window (rail, hairline,
// page with its close button) or the phone window (top bar, root list or page).

#include "features/guilds/settings/guild_settings.h"
#include "features/guilds/settings/guild_settings_internal.h"
#include "features/guilds/settings/guild_settings_tokens.h"

#include "app/window_media.h"
#include "features/settings/settings_internal.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace guild_settings_screen {
inline constexpr double kPanelRadius = 18;
// Caps, not fixed sizes: _panelRect takes the smaller of these and what the window leaves inside
// kWindowMargin. A window 800 wide gives a panel of 800 - 2 * 24 = 752, one 1280 wide gives 900.
inline constexpr int kPanelMaxWidth = 900;
inline constexpr int kPanelMaxHeight = 640;
inline constexpr int kWindowMargin = 24;
inline constexpr int kRailWidth = 264;
inline constexpr double kRailIcon = 42;
inline constexpr double kRailPlate = 28;
inline constexpr double kRailLabel = 14.5;
inline constexpr double kRailRadius = 12;
inline constexpr int kRailItemHeight = 44;
inline constexpr double kClose = 34;
inline constexpr double kCloseGlyph = 17;
inline constexpr int kCloseInset = 12;
inline constexpr int kBarHeight = 52;
inline constexpr double kBarButton = 44;
inline constexpr double kBackGlyph = 30;
inline constexpr double kCrossGlyph = 22;
inline constexpr double kPhoneIcon = 56;
inline constexpr int kBottomGap = 24;
inline constexpr int kPagePadX = 20;
inline constexpr int kPagePadTop = 14;
inline constexpr int kBarWidth = 6;  // the overlay scroll bar, a little wider than its thumb
inline constexpr int kBarInset = 4;
inline constexpr char kCrossPath[] = "M18 6 6 18M6 6l12 12";
inline constexpr char kBackPath[] = "M15 18l-6-6 6-6";
}  // namespace guild_settings_screen

namespace guildsettings {

namespace gss = guild_settings_screen;

// Picks the page by section id. Roles is the fallback rather than a tested case, so an id that
// matches none of the three comparisons opens the roles page too; a new section needs its own line
// above it.
QWidget *makePage(AppState &state, const QString &sectionId, const QString &guildId, QWidget *parent) {
    if (sectionId == QLatin1String("overview")) return makeOverviewPage(state, guildId, parent);
    if (sectionId == QLatin1String("bans")) return makeBansPage(state, guildId, parent);
    if (sectionId == QLatin1String("audit")) return makeAuditPage(state, guildId, parent);
    return makeRolesPage(state, guildId, parent);
}

namespace {

QString membersText(const Guild &guild) {
    return QString::number(guild.memberCount) + QLatin1Char(' ') + l10n::tr("участников");
}

// Out of sight at once, deleted once the event that led here is done (it may be a tap on it).
void retire(QWidget *view) {
    // Null is accepted, so callers can pass a pointer that was never filled. The widget stays
    // alive until deleteLater runs, which means a QPointer to it does not turn null here: callers
    // that test the pointer afterwards have to clear or reassign it themselves.
    if (!view) return;
    view->hide();
    view->deleteLater();
}

// The page's visible scroll bar: a bar laid over the area's right edge, in step with the area's
// own (hidden) one. Being over the page rather than beside it, it never narrows the page, so its
// showing or hiding cannot change the page's height and with it the need for the bar.
class OverlayBar : public QScrollBar {
public:
    // The area is the parent, so it owns the bar and the bar needs no deletion of its own. The bar
    // copies range, page step and value from the area's inner bar, which goes on working although
    // its policy keeps it hidden.
    explicit OverlayBar(QScrollArea *area)
        : QScrollBar(Qt::Vertical, area),
          _area(area) {
        setObjectName(QStringLiteral("GuildSettingsScrollBar"));
        QScrollBar *inner = area->verticalScrollBar();
        // Range and page step are copied before the bar is shown, so it appears with the right
        // thumb. A range of 0 to 0 means the page fits and the bar is hidden.
        connect(inner, &QScrollBar::rangeChanged, this, [this](int min, int max) {
            setRange(min, max);
            setPageStep(_area->verticalScrollBar()->pageStep());
            setVisible(max > min);
        });
        // The value is linked in both directions, so wheel scrolling moves this bar and dragging
        // this bar moves the page. The two do not call each other endlessly, because a scroll bar
        // emits valueChanged only when its value really changes.
        connect(inner, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
        connect(this, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
        // No layout places the bar, so it watches the area for changes of size.
        area->installEventFilter(this);
        hide();
    }

protected:
    // Puts the bar along the area's right edge. For an area of 600 by 500 it sits at x = 600 - 6 -
    // 4 = 590, y = 4, and is 500 - 8 = 492 high.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            const int w = gss::kBarWidth;
            setGeometry(_area->width() - w - gss::kBarInset, gss::kBarInset, w, _area->height() - 2 * gss::kBarInset);
            // The viewport is a sibling of the bar and fills the area, so the bar has to be on top
            // to be seen.
            raise();
        }
        // The event is only observed; the area still handles it itself.
        return QScrollBar::eventFilter(watched, event);
    }

private:
    QScrollArea *_area;
};

// Wraps a page in a scroll area that becomes its owner: the layout gives the page to the holder,
// and setWidget gives the holder to the area. Retiring the returned area therefore also disposes
// of the page.
QScrollArea *pageScroll(const QString &current, QWidget *page, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("gs-") + current);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the holder follow the viewport's width, so the page wraps its content instead of
    // needing a horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar shown as needed beside the page narrows the height-for-width page, which can hide the
    // bar again: the two would take turns for ever. The area's own bar stays off; OverlayBar shows
    // the position over the page's edge instead.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // The page keeps clear of the rail's hairline and the window's edges.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(holder);
    // There is no bottom margin here; PhoneFrame adds its own gap inside the widget it passes in.
    column->setContentsMargins(gss::kPagePadX, gss::kPagePadTop, gss::kPagePadX, 0);
    column->addWidget(page);
    scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // setWidget turns it on
    new OverlayBar(scroll);
    return scroll;
}

// A rail row: the section's plate and label on the accent fill when selected.
class RailItem : public settings::RailHover {
public:
    RailItem(AppState &state, const Section &section, bool selected, std::function<void()> onTap, QWidget *parent)
        : RailHover(state, selected, gss::kRailRadius, std::move(onTap), nullptr, QMargins(10, 0, 10, 0), parent),
          _state(state),
          _id(QString::fromLatin1(section.id)),
          _icon(QString::fromLatin1(section.icon)),
          _color(QColor::fromRgb(section.rgb)) {
        setObjectName(QStringLiteral("GuildRailItem"));
        setAccessibleName(sectionLabel(_id));
        setFixedHeight(gss::kRailItemHeight);
    }
    const QString &id() const { return _id; }

protected:
    void paintContent(QPainter &p, const QRectF &box) override {
        const ThemeTokens &t = *_state.tokens();
        // The plate is centred on the row's middle line: its top is half of 28, so 14, above the
        // centre.
        KitPlate::paint(p, QRectF(box.left(), box.center().y() - gss::kRailPlate / 2, gss::kRailPlate, gss::kRailPlate),
                        _icon, _color);
        const bool on = isSelected();
        // The text turns to the on-accent colour and to weight 600 when selected. The same style
        // supplies the metrics below, so the cut is measured with the weight that is drawn.
        const TextStyle style = ts(on ? QColor::fromRgba(guildsettingst::kOnAccent) : t.text,
                                   {.size = gss::kRailLabel, .weight = on ? 600 : 400});
        p.setFont(style.font());
        p.setPen(style.color);
        // The label starts 28 + 12 = 40 to the right of the box's left edge, and the remaining
        // width is what the elision works with.
        const QRectF text = box.adjusted(gss::kRailPlate + 12, 0, 0, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(style.font()).elidedText(sectionLabel(_id), Qt::ElideRight, text.width()));
    }

private:
    AppState &_state;
    QString _id;
    QString _icon;
    QColor _color;
};

// What a frame shows; a new frame is made only when `desktop` or the section list changes.
struct Model {
    Guild guild;
    QList<Section> sections;
    // Id of the section to show. PhoneFrame reads an empty id as its root list; DesktopFrame has
    // no such view and passes the id straight to makePage.
    QString current;
};

// Common base of the two layouts, so the screen can hold either through one pointer and feed both
// the same Model.
class Frame : public QWidget {
public:
    using QWidget::QWidget;
    // Called after creation and again on each refresh of the screen, window resizes included, so
    // an implementation must keep whatever has not changed rather than rebuild it.
    virtual void apply(const Model &model) = 0;
};

// The shared header of both frames: icon, name and member count.
class GuildHeader : public QWidget {
public:
    // Builds the empty parts only; name, count and icon arrive with apply(), which the owner has
    // to call after construction. The sizes are parameters because the rail uses a 42 icon with a
    // one-line name and the phone a 56 icon with two lines.
    GuildHeader(AppState &state, double iconSize, double nameSize, int nameLines, double countSize, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _iconSize(iconSize),
          _nameSize(nameSize),
          _countSize(countSize) {
        setObjectName(QStringLiteral("GuildSettingsHeader"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        _icon = new GradAvatar({}, this);
        _icon->setFixedSize(int(iconSize), int(iconSize));
        row->addWidget(_icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        _name = new TextBlock(this);
        _name->setMaxLines(nameLines);
        _count = new TextBlock(this);
        texts->addWidget(_name);
        texts->addWidget(_count);
        row->addLayout(texts, 1);
    }
    // Styles are set together with the texts, from the theme current at the time of the call.
    void apply(const Guild &guild) {
        const ThemeTokens &t = *_state.tokens();
        _icon->setArgs(guildIconArgs(guild, _iconSize, avatarPhotosFor(this)));
        _name->setStyle(ts(t.text, {.size = _nameSize, .weight = 600}));
        _name->setText(guild.name);
        _count->setStyle(ts(guildsettingst::softText(t), {.size = _countSize}));
        _count->setText(membersText(guild));
    }
    TextBlock *name() const { return _name; }

private:
    AppState &_state;
    double _iconSize, _nameSize, _countSize;
    GradAvatar *_icon = nullptr;
    TextBlock *_name = nullptr;
    TextBlock *_count = nullptr;
};

// The glyph and hover colours are read once, when the button is made, so a theme change calls for
// a new button. The screen arranges that by replacing the whole frame.
HoverButton *glyphButton(AppState &state, const char *path, double glyph, QColor colour, double box,
                         std::function<void()> onTap, QWidget *parent) {
    auto *icon = new SvgIcon({.path = QString::fromLatin1(path), .size = glyph, .color = colour});
    auto *button = new HoverButton(
        icon, {.onTap = std::move(onTap), .hover = state.tokens()->hover, .radius = 10, .width = box, .height = box},
        parent);
    button->setFixedSize(int(box), int(box));
    return button;
}

class DesktopFrame : public Frame {
public:
    DesktopFrame(AppState &state, QWidget *parent)
        : Frame(parent),
          _state(state) {
        setObjectName(QStringLiteral("GuildSettingsDesktop"));
        const ThemeTokens &t = *state.tokens();
        _inner = new QWidget;
        auto *row = new QHBoxLayout(_inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _rail = new QWidget(_inner);
        _rail->setObjectName(QStringLiteral("GuildSettingsRail"));
        _rail->setFixedWidth(gss::kRailWidth);
        // A plain QWidget paints its palette's Window colour only with this on; without it the
        // rail fill set below would not show.
        _rail->setAutoFillBackground(true);
        QPalette railPalette = _rail->palette();
        railPalette.setColor(QPalette::Window, guildsettingst::railFill(t));
        _rail->setPalette(railPalette);
        _railColumn = new QVBoxLayout(_rail);
        _railColumn->setContentsMargins(12, 18, 12, 12);
        _railColumn->setSpacing(2);
        _header = new GuildHeader(state, gss::kRailIcon, 15, 1, 12.5, _rail);
        _railColumn->addWidget(_header);
        _railColumn->addSpacing(14);
        // The rows have a layout of their own so that apply() can replace them without disturbing
        // the header above or the stretch below, which keeps them at the top.
        _items = new QVBoxLayout;
        _items->setSpacing(2);
        _railColumn->addLayout(_items);
        _railColumn->addStretch(1);
        row->addWidget(_rail);
        auto *hairline = new QWidget(_inner);
        hairline->setFixedWidth(1);
        hairline->setAutoFillBackground(true);
        QPalette hp = hairline->palette();
        QColor line = kitHairline(t);
        line.setAlphaF(line.alphaF() * 0.5f);  // a 0.5 line drawn on one pixel
        hp.setColor(QPalette::Window, line);
        hairline->setPalette(hp);
        row->addWidget(hairline);
        _pageHost = new QWidget(_inner);
        _pageColumn = new QVBoxLayout(_pageHost);
        _pageColumn->setContentsMargins(0, 0, 0, 0);
        row->addWidget(_pageHost, 1);
        _panel = new GlassPanel({.color = t.panelStrong,
                                 .radius = gss::kPanelRadius,
                                 .borderColor = t.border,
                                 .shadows = t.bigShadow,
                                 .clip = true},
                                _inner, this);
        // The tap handler holds a guarded pointer, so it does nothing if the state is gone by the
        // time it runs.
        QPointer<AppState> guard(&state);
        // The button is a child of the frame, not of the panel's content, so it floats over the
        // page and takes no room in a layout. resizeEvent places it.
        _close = glyphButton(
            state, gss::kCrossPath, gss::kCloseGlyph, t.dim, gss::kClose,
            [guard] {
                if (guard) guard->guilds().closeSettings();
            },
            this);
        _close->setObjectName(QStringLiteral("GuildSettingsClose"));
        _close->setAccessibleName(l10n::tr("Закрыть"));
    }
    // Updates in place where it can. The header is refreshed on each call, the rail rows are
    // remade only when the list of ids differs, and the page only when the shown section differs.
    void apply(const Model &model) override {
        _header->apply(model.guild);
        const bool listChanged = _ids != idsOf(model.sections);
        if (listChanged) {
            // A row may be the very widget whose tap led here, so the old rows are retired instead
            // of deleted on the spot.
            for (RailItem *item : std::as_const(_railItems)) retire(item);
            _railItems.clear();
            _ids = idsOf(model.sections);
            QPointer<AppState> guard(&_state);
            for (const Section &s : model.sections) {
                const QString id = QString::fromLatin1(s.id);
                // Rows are made unselected; the loop below sets the selection for new and kept
                // rows alike.
                auto *item = new RailItem(
                    _state, s, false,
                    [guard, id] {
                        if (guard) guard->guilds().setSettingsSection(id);
                    },
                    _rail);
                _items->addWidget(item);
                _railItems.append(item);
            }
        }
        for (RailItem *item : std::as_const(_railItems)) item->setSelected(item->id() == model.current);
        // Keeping the page while its section stays the same preserves its scroll position and
        // whatever the user has entered in it. The null test covers the first call, when no page
        // exists yet.
        if (model.current != _current || !_scroll) {
            _current = model.current;
            retire(_scroll);
            _scroll = pageScroll(_current, makePage(_state, _current, model.guild.id), _pageHost);
            _pageColumn->addWidget(_scroll);
            _close->raise();
        }
    }
    QList<RailItem *> railItems() const { return _railItems; }

protected:
    // The frame has no layout, so the panel and the button are placed by hand. In a frame 900 wide
    // the button's left edge is at 900 - 12 - 34 = 854.
    void resizeEvent(QResizeEvent *) override {
        _panel->setGeometry(rect());
        _close->move(width() - gss::kCloseInset - _close->width(), gss::kCloseInset);
        _close->raise();
    }

private:
    // The ids in order are what the rail is compared by, so a reordered list counts as changed
    // too.
    static QStringList idsOf(const QList<Section> &sections) {
        QStringList ids;
        for (const Section &s : sections) ids.append(QString::fromLatin1(s.id));
        return ids;
    }

    AppState &_state;
    GlassPanel *_panel = nullptr;
    QWidget *_inner = nullptr;
    QWidget *_rail = nullptr;
    QVBoxLayout *_railColumn = nullptr;
    QVBoxLayout *_items = nullptr;
    GuildHeader *_header = nullptr;
    QWidget *_pageHost = nullptr;
    QVBoxLayout *_pageColumn = nullptr;
    QPointer<QScrollArea> _scroll;
    HoverButton *_close = nullptr;
    QList<RailItem *> _railItems;
    QStringList _ids;
    QString _current;
};

class PhoneFrame : public Frame {
public:
    PhoneFrame(AppState &state, QWidget *parent)
        : Frame(parent),
          _state(state) {
        setObjectName(QStringLiteral("GuildSettingsPhone"));
        // The phone frame covers the whole screen widget, which draws no scrim behind it, so it
        // has to paint its own background.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, state.tokens()->panelStrong);
        setPalette(palette);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("GuildSettingsBar"));
        bar->setFixedHeight(gss::kBarHeight);
        _barRow = new QHBoxLayout(bar);
        _barRow->setContentsMargins(4, 4, 4, 4);
        _title = new TextBlock(bar);
        _title->setMaxLines(1);
        _title->setAlignment(Qt::AlignCenter);
        // Equal spacers on both sides keep the title centred and clear of the button. The button
        // itself is not in this row; apply() places it over the left spacer.
        _barRow->addSpacing(int(gss::kBarButton));
        _barRow->addWidget(_title, 1, Qt::AlignVCenter);
        _barRow->addSpacing(int(gss::kBarButton));
        _column->addWidget(bar);
        auto *hairline = new QWidget(this);
        hairline->setFixedHeight(1);
        hairline->setAutoFillBackground(true);
        QPalette hp = hairline->palette();
        QColor line = kitHairline(*state.tokens());
        line.setAlphaF(line.alphaF() * 0.5f);
        hp.setColor(QPalette::Window, line);
        hairline->setPalette(hp);
        _column->addWidget(hairline);
    }
    // The title and header are refreshed on each call; the button and the body are replaced
    // together when the view, the section or the section list changes.
    void apply(const Model &model) override {
        const ThemeTokens &t = *_state.tokens();
        const bool open = !model.current.isEmpty();
        _title->setStyle(ts(t.text, {.size = 16, .weight = 600}));
        _title->setText(open ? sectionLabel(model.current) : model.guild.name);
        // Done before the early return, so a new name, icon or member count reaches the root list
        // without rebuilding it. On a section page _header is null once the old list is gone.
        if (_header) _header->apply(model.guild);
        // A null _button marks the first call. The ids are compared because the root list has one
        // row per section.
        if (_button && open == _open && model.current == _current && _ids == idsOf(model.sections)) return;
        _open = open;
        _current = model.current;
        _ids = idsOf(model.sections);
        QPointer<AppState> guard(&_state);
        retire(_button);
        // An open section gets a back arrow that clears the section and so returns to the root
        // list; the root list gets a cross that closes the settings.
        _button = open ? glyphButton(
                             _state, gss::kBackPath, gss::kBackGlyph, t.accentText, gss::kBarButton,
                             [guard] {
                                 if (guard) guard->guilds().setSettingsSection({});
                             },
                             this)
                       : glyphButton(
                             _state, gss::kCrossPath, gss::kCrossGlyph, t.text, gss::kBarButton,
                             [guard] {
                                 if (guard) guard->guilds().closeSettings();
                             },
                             this);
        _button->setObjectName(open ? QStringLiteral("GuildSettingsBack") : QStringLiteral("GuildSettingsClose"));
        _button->setAccessibleName(open ? l10n::tr("Назад") : l10n::tr("Закрыть"));
        // Centred in the bar: (52 - 44) / 2 = 4 from the top.
        _button->move(4, (gss::kBarHeight - int(gss::kBarButton)) / 2);
        // A child added to a parent that is already visible stays hidden until shown, and no
        // layout does it for this button.
        _button->show();
        retire(_scroll);
        // The retired list still exists at this point, so its header has to be forgotten by hand.
        // This must come before _rootList, which sets _header to the new one.
        _header = nullptr;
        QWidget *body = open ? makePage(_state, model.current, model.guild.id) : _rootList(model);
        auto *holder = new QWidget;
        auto *holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(0, 0, 0, gss::kBottomGap);
        holderColumn->addWidget(body);
        // Takes up the spare height, so a short page stays at the top instead of being stretched.
        holderColumn->addStretch(1);
        _scroll = pageScroll(model.current, holder, this);
        _column->addWidget(_scroll, 1);
        // The header made by _rootList is still empty; on a section page there is none to fill.
        if (_header) _header->apply(model.guild);
    }

private:
    static QStringList idsOf(const QList<Section> &sections) {
        QStringList ids;
        for (const Section &s : sections) ids.append(QString::fromLatin1(s.id));
        return ids;
    }
    // Builds the root view and, as a side effect, stores its header in _header, which apply()
    // fills afterwards. Tapping a row sets the section in the guild state, and the page opens
    // through the refresh that follows.
    QWidget *_rootList(const Model &model) {
        _header = new GuildHeader(_state, gss::kPhoneIcon, 18, 2, 13.5, nullptr);
        QList<QWidget *> children = {new KitFlushRow(QMarginsF(16, 12, 16, 12), _header),
                                     new KitCaption(_state, l10n::tr("Настройки сервера"))};
        QPointer<AppState> guard(&_state);
        for (const Section &s : model.sections) {
            const QString id = QString::fromLatin1(s.id);
            children.append(new KitValueRow(_state, {.title = sectionLabel(id),
                                                     .onTap =
                                                         [guard, id] {
                                                             if (guard) guard->guilds().setSettingsSection(id);
                                                         },
                                                     .icon = QString::fromLatin1(s.icon),
                                                     .iconColor = QColor::fromRgb(s.rgb)}));
        }
        auto *form = new KitForm(_state, children);
        form->setObjectName(QStringLiteral("GuildSettingsRoot"));
        return form;
    }

    AppState &_state;
    QVBoxLayout *_column = nullptr;
    QHBoxLayout *_barRow = nullptr;
    TextBlock *_title = nullptr;
    QPointer<HoverButton> _button;
    QPointer<QScrollArea> _scroll;
    QPointer<GuildHeader> _header;
    bool _open = false;
    QString _current;
    QStringList _ids;
};

// The state's part the screen follows; a width change is read from the window. The sections
// are worked out from it only when it changed.
struct ScreenSlice {
    // No value means that no guild's settings are open.
    std::optional<QString> guildId;
    QString section;
    GuildKey key;
    // Memberwise comparison: a field added here also becomes a reason for the screen to refresh.
    bool operator==(const ScreenSlice &) const = default;
};

ScreenSlice screenSlice(const GuildState &g) {
    ScreenSlice slice;
    slice.guildId = g.settingsGuildId;
    slice.section = g.settingsSection;
    // Without a guild id the key keeps its default value, so readers have to check guildId before
    // relying on it.
    if (slice.guildId) slice.key = guildKey(g, *slice.guildId);
    return slice;
}

class GuildSettingsScreen : public QWidget {
public:
    GuildSettingsScreen(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("GuildSettingsScreen"));
        setAttribute(Qt::WA_TranslucentBackground);
        // The cast is there because guilds() is called on a const state; the selector only reads
        // from the result.
        observeSlice(
            this, &state, [](const AppState &s) { return screenSlice(const_cast<AppState &>(s).guilds()); },
            [this](const ScreenSlice &) { _refresh(); });
        observeSlice(
            this, &state, [](const AppState &s) { return s.tokens(); },
            [this](const std::shared_ptr<const ThemeTokens> &tokens) {
                // The frames read the theme as they are made: a new theme makes them again. The
                // first call is the theme the screen was made with: making the frame twice would
                // make its page twice, and a page that loads would load twice.
                const bool first = !_theme;
                _theme = tokens;
                if (first) return;
                retire(_frame);
                // The retired frame lives on until the event loop deletes it, so the pointer is
                // still set. Without this line _refresh would find a frame and go on using the
                // hidden one.
                _frame = nullptr;
                _refresh();
            });
    }

protected:
    // The window is looked up on show because the screen may have been put into another one since.
    // The filter moves from the old window to the new, and is left out when the screen is itself
    // the window, since resizeEvent covers that case.
    void showEvent(QShowEvent *) override {
        QWidget *top = QWidget::window();
        if (top != _top) {
            if (_top) _top->removeEventFilter(this);
            _top = top;
            if (top && top != this) top->installEventFilter(this);
        }
        _refresh();
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The layout choice depends on the window's width, which can change without this widget
        // being resized.
        if (watched == _top && event->type() == QEvent::Resize) _refresh();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override { _refresh(); }
    void paintEvent(QPaintEvent *) override {
        // The scrim belongs to the desktop window. The phone frame fills the screen, and with no
        // frame nothing is dimmed.
        if (!_frame || !_desktop) return;
        QPainter p(this);
        p.fillRect(rect(), _state.tokens()->scrim);
    }
    // Accepting the press keeps it from passing on to the parent widget. Presses that the frame's
    // own children ignore also end up here, hence the test against the frame's geometry.
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        _barrierPressed = event->button() == Qt::LeftButton && !(_frame && _frame->geometry().contains(event->pos()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // Both press and release have to fall outside the frame, so a drag that starts in the
        // window, such as a text selection, and ends on the scrim does not close the settings.
        const bool tapped = _barrierPressed && !(_frame && _frame->geometry().contains(event->pos()));
        _barrierPressed = false;
        if (tapped) _state.guilds().closeSettings();
    }

private:
    // Reads _desktop, so _refresh has to set that first. For a 1280 by 800 screen the result is
    // 900 by 640 at (190, 80), with equal space on opposite sides.
    QRect _panelRect() const {
        if (!_desktop) return rect();
        const QRect inner =
            rect().adjusted(gss::kWindowMargin, gss::kWindowMargin, -gss::kWindowMargin, -gss::kWindowMargin);
        // Below 48 pixels the margins leave a negative size, which is raised to 0.
        const int w = std::min(gss::kPanelMaxWidth, std::max(0, inner.width()));
        const int h = std::min(gss::kPanelMaxHeight, std::max(0, inner.height()));
        // QRect::center() rounds down, and the + 1 makes up for it: the inner rect runs from 24 to
        // 1255, its centre is 639, and 639 - 450 + 1 = 190, which is (1280 - 900) / 2.
        return QRect(inner.center().x() - w / 2 + 1, inner.center().y() - h / 2 + 1, w, h);
    }
    // The single place where state becomes widgets. Slice changes, theme changes, showing and
    // resizing lead here, so it reads the state afresh and may run many times with nothing new.
    void _refresh() {
        const ScreenSlice slice = screenSlice(_state.guilds());
        if (!slice.guildId || !slice.key.present) {
            retire(_frame);
            _frame = nullptr;
            // Repaints without the frame, which takes the scrim away.
            update();
            return;
        }
        const QWidget *top = QWidget::window();
        const bool desktop = !kitIsPhoneWidth(top ? top->width() : width());
        // Crossing the phone width replaces the frame and with it the open page; the section
        // survives because it is kept in the guild state.
        if (!_frame || desktop != _desktop) {
            retire(_frame);
            _desktop = desktop;
            // The two branches have unrelated pointer types, so one is cast to the base to give
            // the expression a common type.
            _frame = desktop ? static_cast<Frame *>(new DesktopFrame(_state, this)) : new PhoneFrame(_state, this);
            _frame->show();
        }
        // Repeated on each refresh because no layout manages the frame; this is how it follows a
        // resize.
        _frame->setGeometry(_panelRect());
        Model model;
        model.guild = slice.key.guild;
        model.sections = sectionsFor(_state.guilds(), *slice.guildId);
        // The layout is passed in because the phone may show no section at all, while the desktop
        // shows a page beside its rail.
        model.current = shownSection(model.sections, slice.section, desktop);
        _frame->apply(model);
        update();
    }

    AppState &_state;
    std::shared_ptr<const ThemeTokens> _theme;
    // Guarded, as the window is not owned here and may be destroyed before the filter is removed.
    QPointer<QWidget> _top;
    QPointer<Frame> _frame;
    // Describes the current _frame and is meaningful only while there is one.
    bool _desktop = true;
    bool _barrierPressed = false;
};

}  // namespace

}  // namespace guildsettings

// The parent owns the returned widget. It holds no frame while no guild's settings are open, and
// builds or drops one as the state changes.
QWidget *makeGuildSettingsScreen(AppState &state, QWidget *parent) {
    return new guildsettings::GuildSettingsScreen(state, parent);
}
