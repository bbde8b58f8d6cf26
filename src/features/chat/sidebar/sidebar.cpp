/*
 * Runs the chat list column: a glass header, a compact bar for narrow widths, and one virtual list
 * that shows chats, the archive, the search surface or results. Each AppState change reaches
 * _onStateChanged, which compares a Record of the list's inputs and takes the cheapest path that
 * fits: refresh rows in place, move some, or rebuild through _rebuildItems and _publish. Typing,
 * receipts and the open draft go straight to _refreshChat. Pointer events on the viewport pass
 * eventFilter before the list sees them. The list reads member objects, so it has to be deleted
 * before them.
 */
#include "features/chat/sidebar/sidebar.h"

#include "app/window_media.h"
#include "features/chat/sidebar/sidebar_metrics.h"
#include "features/chat/sidebar/sidebar_tokens.h"
#include "features/chat/sidebar/story_strip.h"
#include "features/emoji/emoji.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "state/value_notifier.h"
#include "theme/linear_gradient.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/curves.h"
#include "widgets/glass_backdrop.h"
#include "widgets/grad_avatar.h"
#include "widgets/glass_settings.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"
#include "widgets/verified_badge.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <array>
#include <cmath>

namespace colors = sidebar_colors;

namespace {

const QString kDrawerIcon = QStringLiteral("M4 7h16M4 12h16M4 17h16");
const QString kSearchIcon = QStringLiteral("M21 21l-4.35-4.35M11 4a7 7 0 1 1 0 14 7 7 0 0 1 0-14Z");
const QString kComposeIcon = QStringLiteral("M12 20h9M16.5 3.5a2.12 2.12 0 0 1 3 3L7 19l-4 1 1-4Z");
const QString kClearIcon = QStringLiteral("M18 6 6 18M6 6l12 12");
// Milliseconds a pinned row has to be held down before it can be dragged.
constexpr int kHoldMs = 400;
// Rows read from the head of the list to find the changed ones, beyond those asked for, before
// the rows' index of every key is asked instead.
constexpr qsizetype kNearHeadWalk = 256;
constexpr double kHeaderPad = 8;
constexpr double kBarGap = 8;

// The filter chips "Все", "Личные", "Группы": painted pills, the whole pill is the tap target.
// A change of the selected chip moves the fill, the text colour and the weight from the old chip
// to the new one over kChipMs (at once while motion is reduced); at rest nothing runs.
class FilterChips : public QWidget {
public:
    // The selection stays owned by the sidebar and is read through `current`, so the chips cannot
    // disagree with it. `current` is already called in this constructor, so what it reads must be
    // set up before.
    FilterChips(AppState &state, std::function<Sidebar::ChatFilter()> current,
                std::function<void(Sidebar::ChatFilter)> choose, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _current(std::move(current)),
          _choose(std::move(choose)),
          _move(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("SidebarFilterChips"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(sidebar_metrics::kChipHeight));
        _move->setDuration(sidebar_metrics::kChipMs);
        _move->setEasingCurve(curves::kEaseOutCubic.toEasing());
        _move->setStartValue(0.0);
        _move->setEndValue(1.0);
        connect(_move, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Both arrays start at the current choice, so the first paint shows it with no animation.
        const int shown = int(_current());
        for (int i = 0; i < kChipCount; ++i) _from[i] = i == shown ? 1 : 0;
        _to = _from;
    }
    QList<QRectF> chipRects() const {
        QList<QRectF> out;
        double x = 0;
        for (const QString &label : labels()) {
            // Measured at 600, the heaviest weight paintEvent uses, so the chips keep their widths
            // while the weight changes. The extra 24 leaves 12 on each side of the centred label.
            // Painting and hit testing both come here, so they agree after a change of language
            // too.
            const double w = QFontMetricsF(textFont(11.5, 600)).horizontalAdvance(label) + 24;
            out.append(QRectF(x, 0, w, sidebar_metrics::kChipHeight));
            x += w + sidebar_metrics::kChipGap;
        }
        return out;
    }
    static QStringList labels() { return {l10n::tr("Все"), l10n::tr("Личные"), l10n::tr("Группы")}; }

    /// Moves the selection to the chip the sidebar selects now, from where it is shown.
    void follow() {
        const int selected = int(_current());
        std::array<double, kChipCount> target{};
        for (int i = 0; i < kChipCount; ++i) target[i] = i == selected ? 1 : 0;
        // A call that changes nothing leaves a running animation alone.
        if (target == _to) return;
        // The shown amounts are read while the animation still runs and _to still holds the old
        // target, since _amount depends on both. A chip caught at 0.4 therefore starts its next
        // move from 0.4 and does not jump.
        for (int i = 0; i < kChipCount; ++i) _from[i] = _amount(i);
        _to = target;
        _move->stop();
        if (_state.motionReduced()) _from = _to;
        else _move->start();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<QRectF> rects = chipRects();
        const QStringList names = labels();
        for (int i = 0; i < rects.size() && i < kChipCount; ++i) {
            const double on = _amount(i);
            p.setPen(Qt::NoPen);
            p.setBrush(lerpColor(colors::navField(t), t.accent, on));
            p.drawRoundedRect(rects[i], sidebar_metrics::kChipHeight / 2, sidebar_metrics::kChipHeight / 2);
            // The weight steps through the hundreds between regular and semi-bold.
            p.setFont(textFont(11.5, 400 + 100 * int(std::lround(2 * on))));
            p.setPen(lerpColor(colors::navIcon(t), fixed::kOnColor, on));
            p.drawText(rects[i], Qt::AlignCenter, names[i]);
        }
    }
    // Hiding ends a move at once, so the chips come back showing the final selection.
    void hideEvent(QHideEvent *) override {
        _move->stop();
        _from = _to;
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const QList<QRectF> rects = chipRects();
        // The chip's index is cast straight to ChatFilter, so labels() has to keep the order of
        // that enum.
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].contains(event->position())) _choose(Sidebar::ChatFilter(i));
    }

private:
    static constexpr int kChipCount = 3;

    /// How far chip `i` shows as selected: 0 not at all, 1 fully.
    double _amount(int i) const {
        // At rest the target alone counts and _from is ignored. During a move `k` is already
        // eased, so the mix itself is linear: from 0 to 1 at k = 0.5 gives 0.5.
        if (_move->state() != QAbstractAnimation::Running) return _to[i];
        const double k = _move->currentValue().toDouble();
        return _from[i] + (_to[i] - _from[i]) * k;
    }

    AppState &_state;
    std::function<Sidebar::ChatFilter()> _current;
    std::function<void(Sidebar::ChatFilter)> _choose;
    QVariantAnimation *_move;
    std::array<double, kChipCount> _from{};
    std::array<double, kChipCount> _to{};
};

// The field's frame: a rounded box filled with the field colour.
class FieldBox : public QWidget {
public:
    FieldBox(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::navField(*_state.tokens()));
        p.drawRoundedRect(QRectF(rect()), sidebar_metrics::kFieldHeight / 2, sidebar_metrics::kFieldHeight / 2);
    }

private:
    AppState &_state;
};

// The compose menu: a transparent catcher over the whole window that closes it, and the panel
// of three items; an item closes the menu before it acts.
class ComposeMenu : public QWidget {
public:
    // The menu is a child of the window and starts at its origin, so `topLeft` and the panel are
    // in window coordinates. The size is taken once, at construction. The panel's height is three
    // items plus 6 above and 6 below, which itemRect relies on.
    ComposeMenu(AppState &state, QPointF topLeft, std::function<void()> close, std::function<void(int)> choose,
                QWidget *window)
        : QWidget(window),
          _state(state),
          _close(std::move(close)),
          _choose(std::move(choose)) {
        setObjectName(QStringLiteral("SidebarComposeMenu"));
        setGeometry(window->rect());
        _panel =
            QRectF(topLeft, QSizeF(sidebar_metrics::kComposeMenuWidth, 3 * sidebar_metrics::kComposeItemHeight + 12));
        // The class is local to this file, so the property is how other code can learn where the
        // panel lies.
        setProperty("panel", _panel);
        setMouseTracking(true);
        show();
        raise();
    }
    QRectF panel() const { return _panel; }
    QRectF itemRect(int i) const {
        return QRectF(_panel.left() + 6, _panel.top() + 6 + i * sidebar_metrics::kComposeItemHeight,
                      _panel.width() - 12, sidebar_metrics::kComposeItemHeight);
    }
    static QStringList labels() {
        return {l10n::tr("Поиск человека"), l10n::tr("Создать группу"), l10n::tr("Создать канал")};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.panelStrong);
        p.drawRoundedRect(_panel, 14, 14);
        const QStringList names = labels();
        for (int i = 0; i < names.size(); ++i) {
            const QRectF r = itemRect(i);
            if (i == _hover) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(r, 10, 10);
            }
            p.setFont(textFont(14));
            p.setPen(t.text);
            p.drawText(r.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, names[i]);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        int hover = -1;
        for (int i = 0; i < 3; ++i)
            if (itemRect(i).contains(event->position())) hover = i;
        if (hover != _hover) {
            _hover = hover;
            update();
        }
    }
    // Accepting the press keeps Qt from passing it on to the window below; the menu acts on the
    // release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        int chosen = -1;
        for (int i = 0; i < 3; ++i)
            if (itemRect(i).contains(event->position())) chosen = i;
        // A release on the panel's own border, between the items and the edge, leaves the menu
        // open. Outside the panel it closes the menu without a choice.
        if (chosen < 0 && _panel.contains(event->position())) return;
        // Copies on the stack let the choice run after close() without reading members of a menu
        // that is being removed. Closing comes first so that whatever the item opens does not
        // appear beneath the menu.
        const auto close = _close;
        const auto choose = _choose;
        close();  // deletes this menu
        if (chosen >= 0) choose(chosen);
    }

private:
    AppState &_state;
    std::function<void()> _close;
    std::function<void(int)> _choose;
    QRectF _panel;
    int _hover = -1;
};

// Forwards the window's tokens and announces only real changes of them or of the locale.
class TokenRelay : public TokenSource {
public:
    explicit TokenRelay(AppState &state)
        : _state(state),
          _seen(state.tokens()),
          _locale(state.localeVersion()) {
        connect(&state, &AppState::changed, this, [this] {
            // The notifier fires for changes that have nothing to do with colours, so the tokens
            // are compared by value: a new object with equal content is not announced. _seen
            // shares ownership of the old tokens, which keeps them readable for that comparison.
            auto now = _state.tokens();
            const int locale = _state.localeVersion();
            if (*now == *_seen && locale == _locale) return;
            _seen = std::move(now);
            _locale = locale;
            Q_EMIT changed();
        });
    }
    std::shared_ptr<const ThemeTokens> tokens() const override { return _state.tokens(); }
    int localeVersion() const override { return _state.localeVersion(); }
    bool motionReduced() const override { return _state.motionReduced(); }

private:
    AppState &_state;
    std::shared_ptr<const ThemeTokens> _seen;
    int _locale;
};

// Order counts as well as membership. Equal keys let _publish update single rows and spare the
// list a new layout.
bool sameKeys(const QList<SidebarItem> &a, const QList<SidebarItem> &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key) return false;
    return true;
}

}  // namespace

// The inputs that decide which rows the list has and which layout is used, taken by _record() at
// each state change. An input added to _rebuildItems needs a field here, or a change of it alone
// looks equal to the last record and is ignored. The filter and the header inset are left out
// because their setters rebuild the list themselves.
struct Sidebar::Record {
    qint64 chatsVersion = 0;
    qint64 msgsVersion = 0;
    QString active;
    QString folder;
    QString search;
    qint64 searchVersion = 0;
    bool userSearching = false;
    bool archiveView = false;
    bool chatsLoaded = false;
    bool compact = false;
    // Compared as an address to notice a new theme; it is not read through.
    const ThemeTokens *tokens = nullptr;
    int locale = 0;
    bool customFolders = false;
    QStringList recents;
    qsizetype archivedGuilds = 0;
    bool focused = false;
    bool operator==(const Record &) const = default;
};

// Creates the button and enters it in _buttons with its icon and tap, which lets _onStateChanged
// recolour it when the theme changes. That loop reads every entry, so a button made here must stay
// alive as long as the sidebar. `foreground` selects navFg over navIcon for the icon's colour.
QWidget *Sidebar::_iconButton(const QString &path, double size, double stroke, std::function<void()> tap,
                              QWidget *parent, bool foreground) {
    auto *icon = new SvgIcon(SvgIconArgs{.path = path, .size = size, .strokeWidth = stroke});
    auto *button = new HoverButton(icon, HoverButtonArgs{}, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(int(sidebar_metrics::kIconBtn), int(sidebar_metrics::kIconBtn));
    _buttons.push_back(ButtonRef{button, icon, std::move(tap), foreground});
    _styleButton(_buttons.back());
    return button;
}

// A round icon button of the sidebar: 32 square, radius 16, the hover fill and icon colour of
// the theme.
void Sidebar::_styleButton(const ButtonRef &ref) {
    const ThemeTokens &t = *_state.tokens();
    SvgIconArgs args = ref.icon->args();
    args.color = ref.foreground ? colors::navFg(t) : colors::navIcon(t);
    ref.icon->setArgs(args);
    // The button was created with empty arguments, so this call also gives it its tap and size.
    // The tap therefore has to be passed again at each restyle.
    ref.button->setArgs(HoverButtonArgs{.onTap = ref.tap,
                                        .hover = colors::navHover(t),
                                        .radius = sidebar_metrics::kIconBtn / 2,
                                        .width = sidebar_metrics::kIconBtn,
                                        .height = sidebar_metrics::kIconBtn});
}

// The order of construction matters. The list comes first, then the header and the compact bar,
// then the callbacks that lay them out. _onStateChanged comes last: it finds no earlier record, so
// it applies the layout and builds the first rows, which needs all of these widgets.
Sidebar::Sidebar(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _listTokens(std::make_unique<TokenRelay>(state)),
      _glass(new GlassSettings(this)) {
    setObjectName(QStringLiteral("Sidebar"));
    _list = new VirtualList(_rows, *_listTokens, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("SidebarList"));
    // Rows of fixed heights: a change (a burst of live messages moving rows to the top) shapes
    // the labels of the rows in view alone, and a scroll lays out the ones it comes near.
    _list->setLayoutAheadOnChange(false);
    _list->setFrameShape(QFrame::NoFrame);
    // Kept because _rebuildItems turns the list's focus off while the search surface is up and
    // restores this policy for the other contents.
    _listFocusPolicy = _list->focusPolicy();
    _list->viewport()->installEventFilter(this);
    _rows.results = &_results;
    _rows.surface = _list->viewport();
    // A font added to the database may take over glyphs of the labels measured before.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { _rows.dropMeasures(); });
    // Painting asks for photos through this hook. An empty image means there is none yet; once it
    // loads, _photoArrived repaints the rows that show it.
    _rows.photoOf = [this](const QString &url, double size) { return _photo(url, size); };
    _rows.paintStatus = [this](QPainter &p, QPointF topLeft, const QString &status) {
        EmojiStatusBadge::paintStatus(p, topLeft, sidebar_metrics::kRowEmojiStatus, status, _state, *_state.tokens());
    };
    // A peer's picture status arrives after its row was painted.
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this] { _list->viewport()->update(); });

    _headerBody = new QWidget;
    _drawerBtn = _iconButton(
        kDrawerIcon, 17, 1.9, [this] { _openDrawer(); }, _headerBody);
    _drawerBtn->setObjectName(QStringLiteral("SidebarDrawerButton"));
    _fieldBox = new FieldBox(state, _headerBody);
    _fieldIcon = new SvgIcon(
        SvgIconArgs{.path = kSearchIcon, .size = 14, .color = colors::navIcon(*state.tokens()), .strokeWidth = 1.8},
        _fieldBox);
    _field = new QLineEdit(_fieldBox);
    _field->setObjectName(QStringLiteral("SidebarSearchField"));
    _field->setFrame(false);
    _field->setFont(textFont(12.5));
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    _field->installEventFilter(this);
    _field->setPlaceholderText(l10n::tr("Поиск"));
    _styleField();
    _clearBtn = _iconButton(
        kClearIcon, 12, 2,
        [this] {
            _clearField();
            _state.setChatSearch(QString());
        },
        _fieldBox);
    _clearBtn->setObjectName(QStringLiteral("SidebarClearSearch"));
    _composeBtn = _iconButton(
        kComposeIcon, 15, 1.9, [this] { _toggleComposeMenu(); }, _headerBody, true);
    _composeBtn->setObjectName(QStringLiteral("SidebarComposeButton"));
    _chips = new FilterChips(
        state, [this] { return _filter; }, [this](ChatFilter f) { setFilter(f); }, _headerBody);
    _stories = new StoryStrip(state, _headerBody);
    _stories->setPhotoOf([this](const QString &url, double size) { return _photo(url, size); });
    _header = new LiquidGlass(state, *_glass,
                              BackdropGlassArgs{.radius = sidebar_metrics::kHeaderRadius,
                                                .padding = QMarginsF(kHeaderPad, kHeaderPad, kHeaderPad, kHeaderPad)},
                              _headerBody, this);
    _header->setObjectName(QStringLiteral("SidebarHeader"));

    _compactBar = new QWidget(this);
    _compactBar->setObjectName(QStringLiteral("SidebarCompactBar"));
    _compactDrawer = _iconButton(
        kDrawerIcon, 17, 1.9, [this] { _openDrawer(); }, _compactBar);
    // The compact bar has no text field, so its search button asks for a wider sidebar, where the
    // header with the field can show.
    _compactSearch = _iconButton(
        kSearchIcon, 17, 1.9, [this] { _state.setSidebarWidth(sidebar_metrics::kWidenTo); }, _compactBar);
    _compactSearch->setObjectName(QStringLiteral("SidebarCompactSearch"));
    // Set once the header and the bar exist: a change of the strip's height lays them out again.
    _stories->setOnHeightChanged([this] { resizeEvent(nullptr); });

    _searchDebounce.setSingleShot(true);
    _searchDebounce.setInterval(sidebar_metrics::kSearchDebounceMs);
    // The text is read when the timer fires and not when it starts, so a run of quick edits ends
    // in one search for the latest text.
    connect(&_searchDebounce, &QTimer::timeout, this, [this] { _state.setChatSearch(_field->text()); });
    connect(_field, &QLineEdit::textEdited, this, &Sidebar::_onSearchChanged);

    _hold.setSingleShot(true);
    _hold.setInterval(kHoldMs);
    connect(&_hold, &QTimer::timeout, this, [this] {
        // The filter is tested again because it may have changed during the hold. Under a filter
        // some pinned rows can be hidden, and the place of a drop would be read from an incomplete
        // block.
        if (_pressKey.isEmpty() || _filter != ChatFilter::all) return;
        _dragging = true;
        _dragKey = _pressKey;
        _rows.draggingKey = _dragKey;
        _list->rowChanged(_dragKey);
    });

    connect(_list, &VirtualList::rowActivated, this, &Sidebar::_onActivated);
    connect(&state, &AppState::changed, this, &Sidebar::_onStateChanged);
    // Typing and receipts have notifiers of their own that name the chat concerned, so only its
    // row is looked at and the record comparison is not involved. The draft notifier holds the
    // text of the open chat, hence the refresh of the active one.
    connect(&state.typing(), &KeyedNotifier::changed, this, [this](const ChangeKey &key) { _onKeyed(key); });
    connect(&state.receipts(), &KeyedNotifier::changed, this, [this](const ChangeKey &key) { _onKeyed(key); });
    connect(&state.draftNotifier(), &ValueNotifierBase::changed, this, [this] { _refreshChat(_state.active()); });

    _onStateChanged();
}

void Sidebar::_styleField() {
    const ThemeTokens &t = *_state.tokens();
    QPalette palette = _field->palette();
    // The field itself paints no background, so the rounded fill of the FieldBox behind it stays
    // visible.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, t.text);
    palette.setColor(QPalette::PlaceholderText, colors::navPrev(t));
    palette.setColor(QPalette::Highlight, colors::selection(t));
    palette.setColor(QPalette::HighlightedText, t.text);
    _field->setPalette(palette);
}

Sidebar::~Sidebar() {
    _searchDebounce.stop();
    // The menu is a child of the window and not of the sidebar, so it is not deleted with it, and
    // its callbacks capture `this`.
    _closeComposeMenu();
    _hold.stop();
    // The list reads the rows and the token relay, which are members: it goes first. Its viewport
    // stops reporting to this filter before, since the viewport outlives the list's own part.
    _list->viewport()->removeEventFilter(this);
    delete _list;
}

// Splits on the group flag alone, so each chat falls under exactly one of the two narrower
// filters. The incoming order is kept.
QList<Chat> Sidebar::_applyFilter(const QList<Chat> &chats) const {
    if (_filter == ChatFilter::all) return chats;
    QList<Chat> out;
    const bool groups = _filter == ChatFilter::group;
    for (const Chat &chat : chats)
        if (chat.group == groups) out.append(chat);
    return out;
}

// Gives the ids in the order the chat rows are shown, so it has to follow the same rules as
// _rebuildItems. Chats a, b, c with b pinned give b, a, c. The archive has no pinned block and
// keeps the order of its own list.
QStringList Sidebar::_chatOrder() {
    QStringList pinned;
    QStringList others;
    if (_state.chatList.archivedView) {
        for (const Chat &chat : _applyFilter(_state.archivedChats())) others << chat.id;
        return others;
    }
    for (const Chat &chat : _applyFilter(_state.folderChats())) (chat.pin ? pinned : others) << chat.id;
    return pinned + others;
}

// _filter has to change before follow(), which reads it back through the chips' callback. The
// filter is not part of the Record, so the rows are rebuilt directly.
void Sidebar::setFilter(ChatFilter filter) {
    if (filter == _filter) return;
    _filter = filter;
    static_cast<FilterChips *>(_chips)->follow();
    _rebuildItems();
}

// Height of the empty first row. In the compact layout the list already begins under the bar and
// the strip, so only kListTop remains. Otherwise it is the measured header inset, or
// kHeaderInsetBefore until _measureHeader has run.
double Sidebar::listTopFree() const {
    return (_compact ? 0 : _headerInset.value_or(sidebar_metrics::kHeaderInsetBefore)) + sidebar_metrics::kListTop;
}

Sidebar::Record Sidebar::_record() const {
    Record r;
    r.chatsVersion = _state.chatsVersion;
    r.msgsVersion = _state.msgsVersion;
    r.active = _state.active();
    r.folder = _state.openChat.folderId;
    r.search = _state.openChat.chatSearch;
    r.searchVersion = _state.search._searchGeneration;
    r.userSearching = _state.search.userSearchLoading;
    r.archiveView = _state.chatList.archivedView;
    r.chatsLoaded = _state.sync.chatsLoaded;
    // Taken from the stored width and not from the widget's own, so the layout switches with a
    // state change and not in the middle of a resize.
    r.compact = _state.openChat.sidebarWidth < sidebar_metrics::kCompactBelow;
    r.tokens = _state.tokens().get();
    r.locale = _state.localeVersion();
    r.customFolders = _state.hasCustomFolders();
    r.recents = _state.search.recentChatIds;
    r.archivedGuilds = _state.guilds().archivedGuilds().size();
    // The focus decides between the search surface and the chat list. It is not part of AppState,
    // so eventFilter calls _onStateChanged when the field gains or loses it.
    r.focused = _field->hasFocus();
    return r;
}

// The cheapest path: if nothing but the chats' version moved, the rows of the touched chats are
// updated where they stand. A false result means nothing was changed here and the caller has to
// try the next path.
bool Sidebar::_refreshTouched(const Record &next) {
    if (!_last || _rows.items.isEmpty()) return false;
    // With the version copied from the last record, the two are equal only if no other field
    // changed.
    Record same = next;
    same.chatsVersion = _last->chatsVersion;
    if (!(same == *_last)) return false;
    // Only the chat list and the archive hold chat rows that follow their records; a folder that
    // keeps only unread chats changes its members with the counters.
    if (!_last->search.trimmed().isEmpty() || _last->focused) return false;
    if (const auto folder = _state.folderById(_last->folder);
        folder && folder->types.contains(QStringLiteral("unreadOnly")))
        return false;
    const std::optional<QSet<QString>> touched = _state.chatsTouchedSince(_last->chatsVersion);
    // No answer means the touched chats cannot be told, so the rows have to be built again.
    if (!touched) return false;
    for (const QString &chatId : *touched) _refreshChat(chatId, true);
    _last->chatsVersion = next.chatsVersion;
    return true;
}

// Handles chats that move through the list with new activity, and a change of the open chat,
// without rebuilding all rows. It finds the stretch of rows that may have moved, builds the
// changed ones anew and moves the others over as they are. Each `return false` comes before the
// first write to the items, so a refusal leaves the list whole for the full rebuild.
bool Sidebar::_followMoves(const Record &next) {
    if (!_last || _rows.items.isEmpty() || _filter != ChatFilter::all) return false;
    Record same = next;
    same.chatsVersion = _last->chatsVersion;
    same.msgsVersion = _last->msgsVersion;
    same.active = _last->active;
    if (!(same == *_last)) return false;
    // The whole chat list only: the archive, a folder and the search surfaces are built anew.
    if (!_last->search.trimmed().isEmpty() || _last->focused || _last->archiveView) return false;
    // A folder id that resolves to no folder is treated like the whole list.
    if (_last->folder != QLatin1String("all") && _state.folderById(_last->folder)) return false;
    const auto rows = _state.chatsChangedSince(_last->chatsVersion);
    const auto timelines = _state.timelinesTouchedSince(_last->msgsVersion);
    if (!rows || !timelines) return false;
    QSet<QString> changed = rows->ids;
    changed.unite(*timelines);
    // The chats opened and left show it on their rows.
    if (next.active != _last->active) {
        if (!_last->active.isEmpty()) changed.insert(_last->active);
        if (!next.active.isEmpty()) changed.insert(next.active);
    }

    // The rows run [base, end): the inset and the archive entry before, the bottom row after.
    QList<SidebarItem> &items = _rows.items;
    qsizetype base = 0;
    while (base < items.size() && items[base].kind != SidebarItem::Kind::chat) ++base;
    qsizetype end = items.size();
    while (end > base && items[end - 1].kind != SidebarItem::Kind::chat) --end;
    const QList<Chat> order = _state.folderChats();
    // A different count means a chat came or went, which a reordering cannot express. A base at
    // the end means there are no chat rows at all.
    if (order.size() != end - base || base == items.size()) return false;

    // The pinned block leads and stays; the rows that may have moved lie between its end and the
    // farthest row that changed. Past that every row keeps its place, which the same id there
    // confirms.
    qsizetype restBase = base;
    while (restBase < end && items[restBase].pinned) ++restBase;
    // Pinned rows keep the pin order, whatever their activity: they change in place while the
    // block holds the same chats in the same order.
    for (qsizetype i = base; i < restBase; ++i)
        if (!order[i - base].pin || order[i - base].id != items[i].chat.id) return false;
    // Where each changed row (of key "chat:" and its id) stands: found by a walk from the head,
    // which ends once each is found, as rows with new activity stand near the head; a row not
    // found there is asked of the rows' index, which reads every key the first time.
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(changed.size());
    // With 3 changed chats the walk covers at most 256 + 12 = 268 rows after the pinned block, and
    // less if the list is shorter or all are found sooner.
    const qsizetype reach = std::min(end, restBase + kNearHeadWalk + 4 * changed.size());
    for (qsizetype i = restBase; i < reach && placeOf.size() < changed.size(); ++i)
        if (!items[i].pinned && changed.contains(items[i].chat.id) && !placeOf.contains(items[i].chat.id))
            placeOf.insert(items[i].chat.id, i);
    // A changed chat that is pinned is not found by the walk either. Its row has a "pin_" key, so
    // the lookup gives a negative place, which the window ignores, and _refreshChat updates it at
    // the end. If the walk reached the end of the rows, there is nothing left to look up.
    if (placeOf.size() < changed.size() && reach < end) {
        for (const QString &id : std::as_const(changed))
            if (!placeOf.contains(id)) placeOf.insert(id, _rows.indexOf(QStringLiteral("chat:") + id));
    }
    // Example: rows A B C D, where C has a new message and the new order is C A B D. C stands at
    // 2, so the stretch ends at 3 and D confirms the rest. No row at either end of the stretch
    // holds its place, and the sources become -1, 0, 1: C is built anew, A and B are moved.
    qsizetype windowEnd = restBase;
    for (const qsizetype at : std::as_const(placeOf))
        if (at >= 0) windowEnd = std::max<qsizetype>(windowEnd, at + 1);
    if (windowEnd < end && order[windowEnd - base].id != items[windowEnd].chat.id) return false;
    // Rows that hold their places at either end of that stretch stay as they are.
    qsizetype windowStart = restBase;
    while (windowStart < windowEnd && order[windowStart - base].id == items[windowStart].chat.id) ++windowStart;
    while (windowEnd > windowStart && order[windowEnd - 1 - base].id == items[windowEnd - 1].chat.id) --windowEnd;

    // Where each row of the stretch comes from: a place in it before, or -1 for a row built anew.
    QHash<QString, qsizetype> held;  // chat id -> place in the stretch before
    held.reserve(windowEnd - windowStart);
    for (qsizetype i = windowStart; i < windowEnd; ++i) held.insert(items[i].chat.id, i);
    QList<qsizetype> source;
    source.reserve(windowEnd - windowStart);
    for (qsizetype k = windowStart - base; k < windowEnd - base; ++k) {
        const Chat &chat = order[k];
        // Pinned chats belong to the block before the stretch, so one found here does not fit the
        // rows as they stand.
        if (chat.pin) return false;
        if (changed.contains(chat.id)) {
            source.append(-1);
            continue;
        }
        // A row from farther away, or one id twice: the whole list is read again.
        const auto was = held.find(chat.id);
        if (was == held.end()) return false;
        source.append(*was);
        // Each old row can be taken once only, because it is moved out of the list below.
        held.erase(was);
    }
    // The new order is gathered in a list of its own, since places read and places written
    // overlap: writing directly would overwrite rows that have yet to be moved.
    QList<SidebarItem> window;
    window.reserve(source.size());
    for (qsizetype k = 0; k < source.size(); ++k) {
        if (source[k] < 0) _chatItem(window, order[windowStart - base + k], false);
        else window.append(std::move(items[source[k]]));
    }
    for (qsizetype k = 0; k < window.size(); ++k) items[windowStart + k] = std::move(window[k]);
    // The index of keys has to learn the new places before _refreshChat looks rows up by key.
    _rows.keysMoved(int(windowStart), int(windowEnd));
    // Pinned rows and rows outside the stretch changed in place only (the rows of the stretch
    // only changed places among themselves, so a place read before the moves tells which).
    for (const QString &id : std::as_const(changed)) {
        const qsizetype at = placeOf.value(id, -1);
        if (at < windowStart || at >= windowEnd) _refreshChat(id, true);
    }
    // Only the three fields set aside for the comparison at the top can differ, so the rest of the
    // record stays as it is.
    _last->chatsVersion = next.chatsVersion;
    _last->msgsVersion = next.msgsVersion;
    _last->active = next.active;
    // With an empty stretch no row changed place, and _refreshChat has already announced the rows
    // it updated. Otherwise the list is told of the new order, and then of each row built anew,
    // since those keep their keys.
    if (windowEnd > windowStart) {
        _list->rowsChanged();
        for (qsizetype i = windowStart; i < windowEnd; ++i)
            if (changed.contains(items[i].chat.id)) _list->rowChanged(items[i].key);
    }
    return true;
}

// Tries the paths from the cheapest to the dearest. Both short ones bring _last up to date
// themselves; the full path stores the new record before it applies the layout and rebuilds.
void Sidebar::_onStateChanged() {
    Record next = _record();
    if (_last && *_last == next) return;
    if (_refreshTouched(next)) return;
    if (_followMoves(next)) return;
    // Both flags compare the old record with the new one, so they have to be worked out before
    // _last is replaced.
    const bool layoutChanged = !_last || _last->compact != next.compact || _last->customFolders != next.customFolders;
    const bool themeChanged = _last && _last->tokens != next.tokens;
    _last = std::make_unique<Record>(std::move(next));
    _compact = _last->compact;
    // The cross follows the applied search text, which trails the field by the debounce.
    _clearBtn->setHidden(_last->search.isEmpty());
    if (layoutChanged) _applyLayout();
    if (themeChanged) {
        // Buttons carry their colours; the painted parts read the tokens when they paint.
        for (const ButtonRef &ref : _buttons) _styleButton(ref);
        if (_fieldIcon) {
            SvgIconArgs args = _fieldIcon->args();
            args.color = colors::navIcon(*_state.tokens());
            _fieldIcon->setArgs(args);
        }
        _styleField();
        _rows.dropMeasures();  // the theme carries the text scale
        update();
        _list->viewport()->update();
    }
    _rebuildItems();
}

void Sidebar::_applyLayout() {
    _header->setVisible(!_compact);
    _compactBar->setVisible(_compact);
    _rows.compact = _compact;
    // The strip sits in the header, or under the compact bar.
    QWidget *stripParent = _compact ? static_cast<QWidget *>(this) : _headerBody;
    if (_stories->parentWidget() != stripParent) {
        // Qt hides a widget when its parent changes, so the strip has to be shown again.
        _stories->setParent(stripParent);
        _stories->show();
    }
    _stories->setCompact(_compact);
    const bool drawer = !_state.hasCustomFolders();
    _drawerBtn->setVisible(drawer);
    _compactDrawer->setVisible(drawer);
    if (_compact) _closeComposeMenu();
    // The handler does not read its event, so a null one simply runs the layout again for the new
    // mode.
    resizeEvent(nullptr);
}

// Places all children by hand. It also runs when the strip's height, a banner or the mode changes,
// so it works from the current state of the widgets and not from the event.
void Sidebar::resizeEvent(QResizeEvent *) {
    const double w = width();
    if (_compact) {
        // isHidden reads the button's own flag. isVisible would be false until the window is shown
        // and would give a layout without the button.
        const bool drawer = !_compactDrawer->isHidden();
        // With buttons of 32 the bar is 32 + 38 + 16 = 86 high with the drawer button and 48
        // without: 8 above, 8 below and 6 between the two.
        const int barH = int(sidebar_metrics::kIconBtn + (drawer ? sidebar_metrics::kIconBtn + 6 : 0) + 16);
        _compactBar->setGeometry(0, 0, int(w), barH);
        const int x = int((w - sidebar_metrics::kIconBtn) / 2);
        int y = 8;
        if (drawer) {
            _compactDrawer->move(x, y);
            y += int(sidebar_metrics::kIconBtn + 6);
        }
        _compactSearch->move(x, y);
        const int stripH = _stories->stripHeight();
        _stories->setGeometry(0, barH, int(w), stripH);
        _stories->raise();
        _list->setGeometry(0, barH + stripH, int(w), std::max(0, height() - barH - stripH));
        return;
    }
    // The list fills the whole sidebar and scrolls beneath the header; the inset row keeps the
    // first chat clear of it.
    _list->setGeometry(rect());
    // Width inside the header, less the outer edge and the padding on both sides. The children
    // below are placed relative to _headerBody, which has this width.
    const double inner = std::max(0.0, w - 2 * sidebar_metrics::kHeaderEdge - 2 * kHeaderPad);
    const bool drawer = !_drawerBtn->isHidden();
    double x = 0;
    if (drawer) {
        _drawerBtn->move(0, 0);
        x = sidebar_metrics::kIconBtn + 6;
    }
    // The field takes what the drawer and compose buttons leave. With an inner width of 280,
    // buttons of 32 and a drawer, it is 280 - 38 - 8 - 32 = 202.
    const double fieldW = std::max(0.0, inner - x - kBarGap - sidebar_metrics::kIconBtn);
    _fieldBox->setGeometry(int(x), 0, int(fieldW), int(sidebar_metrics::kFieldHeight));
    _fieldIcon->setGeometry(10, 9, 14, 14);
    // Thirty pixels stay free at each end of the text: the icon takes 10 to 24 on the left, and
    // the clear button sits on the right.
    _field->setGeometry(30, 0, std::max(0, int(fieldW) - 30 - 30), int(sidebar_metrics::kFieldHeight));
    _clearBtn->move(int(fieldW - sidebar_metrics::kIconBtn), 0);
    _composeBtn->move(int(inner - sidebar_metrics::kIconBtn), 0);
    _chips->setGeometry(0, int(sidebar_metrics::kFieldHeight + kBarGap), int(inner), int(sidebar_metrics::kChipHeight));
    // The height grows by a gap and the part's own height for each part that is present, so an
    // empty strip or a hidden banner leaves no gap behind.
    double bodyH = sidebar_metrics::kFieldHeight + kBarGap + sidebar_metrics::kChipHeight;
    if (const int stripH = _stories->stripHeight(); stripH > 0) {
        _stories->setGeometry(0, int(bodyH + kBarGap), int(inner), stripH);
        bodyH += kBarGap + stripH;
    }
    for (const QPointer<QWidget> &banner : std::as_const(_banners)) {
        // Banners are held by QPointer, so one that was deleted elsewhere reads as null and is
        // passed over.
        if (!banner || banner->isHidden()) continue;
        const int bannerH = banner->heightForWidth(int(inner));
        banner->setGeometry(0, int(bodyH + kBarGap), int(inner), bannerH);
        bodyH += kBarGap + bannerH;
    }
    _headerBody->setFixedSize(int(inner), int(bodyH));
    _header->setGeometry(int(sidebar_metrics::kHeaderEdge), int(sidebar_metrics::kHeaderEdge),
                         int(w - 2 * sidebar_metrics::kHeaderEdge), int(bodyH + 2 * kHeaderPad));
    _header->raise();
    // The list starts just below the header once it has been laid out.
    QTimer::singleShot(0, this, [this] { _measureHeader(); });
}

void Sidebar::_measureHeader() {
    if (_compact || _header->isHidden() || _header->height() <= 0) return;
    const double inset = _header->height() + sidebar_metrics::kHeaderGap;
    // Layouts that leave the header's height alone, such as a change of width only, stop here and
    // do not rebuild the rows.
    if (_headerInset && *_headerInset == inset) return;
    _headerInset = inset;
    _rebuildItems();
}

// Images and request marks belong to the old source, so both are dropped and the photos are asked
// for again as rows paint. Even a null source counts as set, which keeps _photo from looking up
// the window's source.
void Sidebar::setPhotoSource(AvatarPhotoSource *source) {
    _photoSource = source;
    _photoSourceSet = true;
    _photos.clear();
    _photosAsked.clear();
    _list->viewport()->update();
}

// Gives the cached image, or an empty one while starting at most one load for each address and
// decode width. The mark in _photosAsked stays after a failure, so a photo that could not be had
// is not requested at every paint; setPhotoSource clears the marks.
QImage Sidebar::_photo(const QString &url, double size) {
    const int width = avatar::decodeWidth(size, std::nullopt, devicePixelRatioF());
    // The width is part of the key because it depends on the size shown and on the device pixel
    // ratio, so the same photo may be decoded more than once.
    const QString key = url + QLatin1Char('@') + QString::number(width);
    if (const auto found = _photos.constFind(key); found != _photos.constEnd()) return *found;
    if (_photosAsked.contains(key)) return {};
    // The window's photo source is found once the sidebar sits in a window.
    if (!_photoSourceSet) {
        // The lookup is repeated at later paints until it finds a source, because the sidebar may
        // paint or be asked before it has a window that offers one.
        _photoSource = avatarPhotosFor(this);
        _photoSourceSet = _photoSource != nullptr;
    }
    if (!_photoSource) return {};
    _photosAsked.insert(key);
    const AvatarPhotoRequest request{_photoSource->absoluteUrl(url), avatar::sizeVariant(width), width};
    // The load may finish after the sidebar is gone; the guarded pointer then reads as null and
    // the callback does nothing.
    QPointer<Sidebar> self(this);
    _photoSource->load(request, this, [self, key, url](const QImage &image) {
        if (!self || image.isNull()) return;  // a photo that cannot be had leaves the initials
        self->_photos.insert(key, image);
        self->_photoArrived(url);
    });
    return _photos.value(key);  // a source that answers at once has filled it already
}

void Sidebar::_photoArrived(const QString &url) {
    _stories->photoArrived(url);
    // Only rows in view need a repaint. The others find the image in the cache when they are next
    // painted.
    const auto [first, last] = _list->visibleRows();
    for (int r = first; r <= last && r < _rows.rowCount(); ++r) {
        const SidebarItem &item = _rows.items[r];
        const bool shows = item.chat.avatarUrl == url ||
                           (item.kind == SidebarItem::Kind::resultRow && item.result >= 0 &&
                            item.result < _results.rows().size() && _results.rows()[item.result].avatarUrl == url);
        if (shows) _list->viewport()->update(_list->rowRect(r).toAlignedRect());
    }
}

QWidget *Sidebar::verifiedOverlay() const { return _verified && _verified->isVisible() ? _verified.data() : nullptr; }

// Puts one live badge widget over the badge painted in a row, so that it can react to the pointer.
// Its place comes from the row's layout; a row out of range or without that element removes the
// overlay. The widget is reused while the key and the community flag stay the same, and is then
// only moved.
void Sidebar::_placeVerified(const QString &key, int row) {
    if (row < 0 || row >= _rows.rowCount()) return _clearVerified();
    QRectF rect;
    for (const RowElement &e : _rows.layoutRow(row, _list->viewport()->width()).elements)
        if (e.id == sidebar_hit::kVerified) rect = e.rect;
    if (rect.isEmpty()) return _clearVerified();
    const bool community = _rows.items[row].chat.group;
    if (_verified && (key != _verifiedKey || _verified->isCommunity() != community)) _clearVerified();
    if (!_verified) {
        _verified = new VerifiedBadge(*_listTokens, sidebar_metrics::kVerified, community, /*interactive=*/true,
                                      _list->viewport());
        _verified->setObjectName(QStringLiteral("SidebarVerifiedBadge"));
        _verifiedKey = key;
    }
    // The element's rectangle is relative to its row, so the row's corner in the viewport is
    // added.
    _verified->move(rect.translated(_list->rowRect(row).topLeft()).topLeft().toPoint());
    _verified->show();
    _verified->raise();
}

void Sidebar::_clearVerified() {
    if (!_verified) return;
    // The badge may be in the middle of its own event (the tap that opened the information).
    _verified->hide();
    _verified->deleteLater();
    _verified = nullptr;
    _verifiedKey.clear();
}

void Sidebar::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panel);
    // The half-pixel inset keeps the 1-pixel border inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.rad, t.rad);
}

// Collects what a row shows besides the chat itself. _refreshChat compares the result with the
// facts stored in the item to decide whether the row needs painting.
ChatRowFacts Sidebar::_factsOf(const Chat &chat) const {
    ChatRowFacts f;
    f.saved = chat.saved || _state.isSaved(chat.id);
    f.open = chat.id == _state.active();
    if (!f.saved) f.typing = _state.typing().label(chat.id);
    // The open chat's draft comes from the live notifier and any other chat's from the stored
    // preview. chatRowFace picks between the two fields by the same flag.
    if (f.open) f.openDraft = _state.draftNotifier().value();
    else f.draftPreview = _state.draftPreviewOf(chat.id);
    f.previewLine = _state.chatPreviewLine(chat);
    f.checks = _state.lastOutgoingChecks(chat.id);
    f.call = _state.callInProgress(chat.id);
    return f;
}

void Sidebar::_chatItem(QList<SidebarItem> &out, const Chat &chat, bool pinned) {
    SidebarItem item;
    item.kind = SidebarItem::Kind::chat;
    // Pinned and other rows have different prefixes, so pinning a chat changes its key and
    // _publish treats it as a change of rows. _endDrag and _followMoves depend on these exact
    // prefixes.
    item.key = (pinned ? QStringLiteral("pin_") : QStringLiteral("chat:")) + chat.id;
    item.chat = chat;
    item.facts = _factsOf(chat);
    item.pinned = pinned;
    // _publish repaints a row whose key stayed only if this number differs, so it has to cover the
    // chat and the facts shown.
    item.version = chatRowVersion(chat, item.facts);
    out.append(std::move(item));
}

void Sidebar::_rebuildItems() {
    using K = SidebarItem::Kind;
    // The rows show one of four contents, tested in this order: results for a search that is not
    // blank, the recent and suggested chats while the field has the focus, the archive, and the
    // chat list. An inset row comes before each of them and a bottom row after.
    QList<SidebarItem> items;
    const auto simple = [&](K kind, QString key, QString text = {}, double height = 0) {
        SidebarItem item;
        item.kind = kind;
        item.key = std::move(key);
        item.text = std::move(text);
        item.height = height;
        // Covers the text and the height only. The archive entry gets its count afterwards and
        // therefore sets its version again.
        item.version = qHashMulti(0, item.text, height);
        items.append(std::move(item));
    };
    simple(K::inset, QStringLiteral("inset"), {}, listTopFree());
    _list->setFocusPolicy(_listFocusPolicy);

    const QString search = _state.openChat.chatSearch;
    if (search.trimmed().isEmpty()) _rows.tabScroll = 0;  // a new search starts with its first tab
    if (!search.trimmed().isEmpty()) {
        // setInput keeps the selected tab while that category still has results, so a rebuild
        // right after select() does not undo the choice.
        _results.setInput(SearchResultsInput{
            .query = search,
            .chats = _state.search.chatMatches,
            .people = _state.search.userResults,
            .groups = _state.search.groupResults,
            .messages = _state.search.messageMatches,
            .chatsById = _state.searchChatsById(),
            .savedChatId = _state.openChat.savedChatId,
        });
        appendSearchResultItems(items, _results);
    } else if (_field->hasFocus()) {
        // A press on a surface row must not take the focus from the field first: that would
        // put the list back under the pointer before the release.
        _list->setFocusPolicy(Qt::NoFocus);
        const QList<Chat> recent = _state.recentChats();
        const QList<Chat> suggested = _state.suggestedChats();
        // The prefix keeps the keys apart when one chat is both recent and suggested. Only rows
        // marked removable can be taken off the list.
        const auto surfaceRow = [&](const Chat &chat, const QString &prefix, bool removable) {
            SidebarItem item;
            item.kind = K::surfaceRow;
            item.key = prefix + chat.id;
            item.chat = chat;
            item.text = chat.name;
            item.facts.saved = chat.saved || _state.isSaved(chat.id);
            item.removable = removable;
            item.version = qHashMulti(0, chat.name, chat.av, chat.txt, item.facts.saved);
            items.append(std::move(item));
        };
        if (!recent.isEmpty()) {
            simple(K::surfaceHeader, QStringLiteral("recentHeader"), l10n::tr("Недавние").toUpper());
            for (const Chat &chat : recent) surfaceRow(chat, QStringLiteral("recent:"), true);
        }
        if (!suggested.isEmpty()) {
            simple(K::surfaceHeader, QStringLiteral("suggestHeader"), l10n::tr("Предложения").toUpper());
            for (const Chat &chat : suggested) surfaceRow(chat, QStringLiteral("suggest:"), false);
        }
        if (recent.isEmpty() && suggested.isEmpty())
            simple(K::surfacePrompt, QStringLiteral("prompt"), l10n::tr("Начните вводить, чтобы искать"));
    } else if (_state.chatList.archivedView) {
        simple(K::backHeader, QStringLiteral("archiveBack"), l10n::tr("Архив"));
        for (const Guild &guild : _state.guilds().archivedGuilds()) {
            simple(K::archivedGuild, QStringLiteral("guild:") + guild.id, guild.name);
            items.last().guild = guild;
        }
        for (const Chat &chat : _applyFilter(_state.archivedChats())) _chatItem(items, chat, false);
    } else {
        const QList<Chat> chats = _applyFilter(_state.folderChats());
        // The skeleton shows only before the first load is complete and while there is nothing to
        // list. Chats that are already there are shown without waiting.
        if (!_state.sync.chatsLoaded && chats.isEmpty()) {
            simple(K::skeleton, QStringLiteral("skeleton"));
        } else {
            // Counted before any filter chip.
            const qsizetype archived = _state.archivedChats().size() + _state.guilds().archivedGuilds().size();
            if (archived > 0 && search.isEmpty()) {
                simple(K::archiveEntry, QStringLiteral("archive"), l10n::tr("Архив"));
                items.last().extra = QString::number(archived);
                items.last().version = qHashMulti(0, items.last().text, items.last().extra);
            }
            // Items are large: room for every row at once, so that none is copied as the list grows.
            items.reserve(items.size() + chats.size() + 1);
            const qsizetype firstPin = items.size();
            for (const Chat &chat : chats)
                if (chat.pin) _chatItem(items, chat, true);
            if (items.size() > firstPin) {
                // The ends of the pinned block are marked, and a single pinned chat is both.
                // Mixing the marks into the version makes a row count as changed when it becomes
                // or stops being an end; _refreshChat repeats the same step, so the two formulas
                // have to stay alike.
                items[firstPin].pinFirst = true;
                items.last().pinLast = true;
                for (qsizetype i = firstPin; i < items.size(); ++i)
                    items[i].version ^= qHashMulti(1, items[i].pinFirst, items[i].pinLast);
            }
            for (const Chat &chat : chats)
                if (!chat.pin) _chatItem(items, chat, false);
        }
    }
    simple(K::bottom, QStringLiteral("bottom"), {}, sidebar_metrics::kListBottom);
    _publish(std::move(items));
}

void Sidebar::_publish(QList<SidebarItem> items) {
    ++_rows.builds;
    if (sameKeys(items, _rows.items)) {
        // Same rows: repaint only those whose content moved.
        QStringList changed;
        // The changed keys are collected while the old items are still there, and announced only
        // after the new ones are in place, so the list reads the new content.
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].version != _rows.items[i].version) changed << items[i].key;
        _rows.items = std::move(items);
        for (const QString &key : changed) _list->rowChanged(key);
        return;
    }
    _rows.items = std::move(items);
    // The rows renew what they hold about keys before the list hears of the change and starts
    // asking for rows.
    _rows.keysChanged();
    _list->rowsChanged();
}

// Updates the row of one chat where it stands; a chat without a row is passed over. Both keys are
// tried, as the caller does not know whether the chat is pinned. With `rowChanged` the chat itself
// is taken again from the state and the row is repainted without a comparison. Otherwise, or if
// the state has no such row, equal facts end the work.
void Sidebar::_refreshChat(const QString &chatId, bool rowChanged) {
    if (chatId.isEmpty()) return;
    for (const QString &key : {QStringLiteral("chat:") + chatId, QStringLiteral("pin_") + chatId}) {
        const int i = _rows.indexOf(key);
        if (i < 0) continue;
        SidebarItem &item = _rows.items[i];
        const Chat *row = rowChanged ? _state._chatListRow(chatId) : nullptr;
        if (row) item.chat = *row;
        const ChatRowFacts facts = _factsOf(item.chat);
        if (!row && facts == item.facts) continue;
        item.facts = facts;
        // As the item list gives it: only the pinned block's rows mix in their place in the block.
        item.version = chatRowVersion(item.chat, facts);
        if (item.pinned) item.version ^= qHashMulti(1, item.pinFirst, item.pinLast);
        _list->rowChanged(key);
    }
}

void Sidebar::_onKeyed(const ChangeKey &key) { _refreshChat(key.chatId); }

// Clearing by code does not emit textEdited, so _onSearchChanged does not run and the applied
// search stays until the caller changes it. The clear button does so itself right after this call.
void Sidebar::_clearField() {
    _searchDebounce.stop();
    _field->clear();
    update();
}

void Sidebar::_onActivated(int row, const QString &, int element) {
    using K = SidebarItem::Kind;
    if (row < 0 || row >= _rows.items.size()) return;
    // A copy, because the calls below change the state and may rebuild the items while this one is
    // still in use.
    const SidebarItem item = _rows.items[row];
    switch (item.kind) {
    case K::chat:
        if (element == sidebar_hit::kVerified) {
            // A tap that reached the list (no pointer hovered the badge first) still informs.
            _placeVerified(item.key, row);
            if (_verified) _verified->openInfo();
            break;
        }
        _state.openChatWith(item.chat.id);
        break;
    case K::archiveEntry:
    case K::backHeader: _state.toggleArchivedView(); break;
    case K::archivedGuild: {
        GuildState &guilds = _state.guilds();
        guilds.unarchiveGuild(item.guild.id);
        appstate::logged(guilds.openGuild(item.guild.id), "openGuild");
        break;
    }
    case K::surfaceRow:
        if (element == sidebar_hit::kRemove) {
            _state.removeRecent(item.chat.id);
        } else {
            // Losing the focus makes eventFilter run _onStateChanged, so the search surface gives
            // way before the chat opens.
            _field->clearFocus();
            _state.openChatFromSearch(item.chat.id);
        }
        break;
    case K::resultTabs: {
        const QList<SearchTab> tabs = _results.tabs();
        // Tab elements are numbered from kTab in the order of tabs(), so kTab + 2 is the third
        // tab. Other elements of the row fall outside the range and do nothing.
        const int i = element - sidebar_hit::kTab;
        if (i >= 0 && i < tabs.size()) {
            _results.select(tabs[i].cat);
            _rebuildItems();
            // A tab chosen at the edge of the row comes whole into view.
            _scrollTabsTo(_rows.scrollShowingTab(i));
        }
        break;
    }
    case K::resultRow: {
        if (item.result < 0 || item.result >= _results.rows().size()) break;
        // Copied before the field is cleared and the tap runs, since opening a chat may rebuild
        // the results it comes from.
        const SearchResultRow result = _results.rows()[item.result];
        _clearField();
        QPointer<Sidebar> self(this);
        _results.tap(result,
                     SearchResultsView::Callbacks{
                         .onChat = [this](const QString &id) { _state.openChatFromSearch(id); },
                         .onUser = [this](const UserResult &u) { _state.openDmWithUser(u); },
                         .onGroup = [this](const GroupResult &g) { _state.openGroupResult(g); },
                         .onMessage = [this](const QString &c, const QString &m) { _state.openChatAtMessage(c, m); },
                     });
        break;
    }
    default: break;
    }
}

// Clamps the offset and repaints the tab row only if it moved. The result tells the caller whether
// it did.
bool Sidebar::_scrollTabsTo(double scroll) {
    const double next = _rows.clampedTabScroll(scroll);
    if (next == _rows.tabScroll) return false;
    _rows.tabScroll = next;
    _list->rowChanged(QStringLiteral("tabs"));
    return true;
}

void Sidebar::_onSearchChanged(const QString &text) {
    _searchDebounce.stop();
    update();
    // Text waits for the pause in typing, and each edit starts that wait again. An emptied or
    // blank field is applied at once, so the chat list returns without delay.
    if (!text.trimmed().isEmpty()) _searchDebounce.start();
    else _state.setChatSearch(text);
}

void Sidebar::_focusSearch() {
    if (!_compact) _field->setFocus(Qt::ShortcutFocusReason);
}

void Sidebar::_toggleComposeMenu() {
    if (_composeMenu) {
        _closeComposeMenu();
        return;
    }
    QWidget *top = window();
    // If the button is not on screen, or the sidebar is itself the window, there is nothing to
    // attach a menu to, and the first item is carried out directly.
    if (!_composeBtn->isVisible() || _composeBtn->width() <= 0 || top == this) {
        _composeChosen(0);
        return;
    }
    const QPointF at = _composeBtn->mapTo(top, QPointF(0, 0));
    // Lines up the menu's right edge with the button's, then keeps its left edge at
    // kComposeMenuMinLeft or beyond when the sidebar is narrow.
    const double left = std::clamp(at.x() + _composeBtn->width() - sidebar_metrics::kComposeMenuWidth,
                                   sidebar_metrics::kComposeMenuMinLeft, 2000.0);
    const double topY = at.y() + _composeBtn->height() + sidebar_metrics::kComposeMenuGap;
    _composeMenu = new ComposeMenu(
        _state, QPointF(left, topY), [this] { _closeComposeMenu(); }, [this](int item) { _composeChosen(item); }, top);
}

// Until a check is set, each screen counts as available.
bool Sidebar::_screenReady(const char *view) const { return !_screenAvailable || _screenAvailable(view); }

void Sidebar::setScreenAvailable(std::function<bool(const char *view)> available) {
    _screenAvailable = std::move(available);
}

void Sidebar::_composeChosen(int item) {
    // Each item raises a modal; without its screen the flag would leave an empty layer over the
    // window, so an item whose screen is missing does nothing.
    if (item == 0 && _screenReady("ComposeModal")) _state.openCompose();
    if (item == 1 && _screenReady("GroupChannelModal")) _state.openNewGroup();
    if (item == 2 && _screenReady("GroupChannelModal")) _state.openNewChannel();
}

void Sidebar::_openDrawer() {
    // An open drawer covers the shell's keys, so it opens only when there is one to show.
    if (_screenReady("AppDrawer")) _state.openDrawer();
}

void Sidebar::_closeComposeMenu() {
    // The menu's own release handler can lead here, so it is hidden now and deleted only once
    // control is back in the event loop. Without an open menu the call does nothing, which the
    // destructor relies on.
    if (_composeMenu) _composeMenu->deleteLater();
    if (_composeMenu) _composeMenu->hide();
    _composeMenu = nullptr;
}

// Turns the point of release into a new place among the pins. The drag state is cleared first and
// the row repainted at rest. `shown` holds the pinned chats in view without the dragged one, and
// mappedPinIndex carries the place found there over to the full list of pins, some of which a
// folder may hide.
void Sidebar::_endDrag(QPointF viewportPos) {
    const QString dragged = _dragKey;
    _dragging = false;
    _dragKey.clear();
    _rows.draggingKey.clear();
    _list->rowChanged(dragged);
    // Only pinned rows can be dragged, so the key starts with the four characters of "pin_":
    // "pin_42" gives "42".
    const QString chatId = dragged.mid(4);
    // The pinned rows as shown, and where the pointer is among them.
    QStringList shown;
    int dropIndex = -1;
    int firstRow = -1;
    const int under = _list->rowAt(viewportPos.y());
    for (int i = 0; i < _rows.items.size(); ++i) {
        const SidebarItem &item = _rows.items[i];
        if (!item.pinned) continue;
        if (firstRow < 0) firstRow = i;
        if (i == under) dropIndex = i - firstRow;
        if (item.chat.id != chatId) shown << item.chat.id;
    }
    if (firstRow < 0) return;
    // A release above the block puts the chat first; one below it, or past the rows, puts it last.
    // For pins A B C, dropping A on C gives place 2 while `shown` holds B and C, so A lands after
    // C.
    if (dropIndex < 0) dropIndex = under >= 0 && under < firstRow ? 0 : int(shown.size());
    dropIndex = std::clamp(dropIndex, 0, int(shown.size()));
    QStringList all;
    // Leaves out the dragged chat just as `shown` does, so both lists count places the same way.
    for (const Chat &chat : _state.visibleChats())
        if (chat.pin && chat.id != chatId) all << chat.id;
    _state.reorderPins(chatId, mappedPinIndex(all, shown, dropIndex));
}

// The header body becomes the banner's parent and so its owner. resizeEvent takes the height from
// heightForWidth, which the banner therefore has to answer. Installing the same filter again for a
// second banner adds no second call, as Qt keeps a filter only once for an object.
void Sidebar::addHeaderBanner(QWidget *banner) {
    if (!banner) return;
    _banners.append(banner);
    banner->setParent(_headerBody);
    // The banner asks for a new layout (show, hide, a new height) through its parent.
    _headerBody->installEventFilter(this);
    banner->show();
    resizeEvent(nullptr);
}

std::optional<CtxTarget> Sidebar::ctxTargetAt(QPointF local) const {
    const QPointF at = _list->viewport()->mapFrom(this, local.toPoint());
    // `local` is in the sidebar's coordinates, and a point beside the viewport has no row. Rows
    // other than chats have no target either.
    if (!_list->viewport()->rect().contains(at.toPoint())) return std::nullopt;
    const VirtualList::Hit hit = _list->hitTest(at);
    if (hit.row < 0 || hit.row >= _rows.items.size()) return std::nullopt;
    const SidebarItem &item = _rows.items[hit.row];
    if (item.kind != SidebarItem::Kind::chat) return std::nullopt;
    return CtxTarget{.kind = QStringLiteral("chat"), .index = -1, .out = false, .chatId = item.chat.id};
}

// Watches the header body for layout requests, the field for its focus, and the list's viewport.
// Returning true ends an event before the list gets it, which happens in three cases: a wheel turn
// that moved the tabs, a right press on a chat row, and the release that ends a drag.
bool Sidebar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _headerBody) {
        if (event->type() == QEvent::LayoutRequest && !_compact) resizeEvent(nullptr);
        return false;
    }
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Gaining or losing the focus switches between the search surface and the list.
        _onStateChanged();
        return false;
    }
    if (watched != _list->viewport()) return false;
    // The badge overlay has a fixed place in the viewport and would stay behind while the rows
    // scroll beneath it.
    if (event->type() == QEvent::Leave || event->type() == QEvent::Wheel) _clearVerified();
    if (event->type() == QEvent::Wheel) {
        // Over the search tabs a wheel turn, sideways or not, moves the tabs while they overflow.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const VirtualList::Hit hit = _list->hitTest(wheel->position());
        if (hit.row >= 0 && hit.row < _rows.items.size() &&
            _rows.items[hit.row].kind == SidebarItem::Kind::resultTabs) {
            const QPoint pixels = wheel->pixelDelta();
            const QPoint angle = wheel->angleDelta();
            // Pixel deltas are taken as they are. Without them, one wheel step of 120 units moves
            // the tabs by kTabWheelStep, so 60 units move half of that. The horizontal axis is
            // used if it is not zero.
            const double delta =
                !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                 : (angle.x() != 0 ? angle.x() : angle.y()) * sidebar_metrics::kTabWheelStep / 120.0;
            // When the tabs are at their end, or all fit, nothing moves and the wheel event goes
            // on to the list.
            if (_scrollTabsTo(_rows.tabScroll - delta)) return true;
        }
        return false;
    }
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse) return false;
    const VirtualList::Hit hit = _list->hitTest(mouse->position());
    const SidebarItem *item = hit.row >= 0 && hit.row < _rows.items.size() ? &_rows.items[hit.row] : nullptr;
    // Hovering alone moves the overlay; a move with the left button down or during a drag leaves
    // it as it is.
    if (event->type() == QEvent::MouseMove && !_dragging && !(mouse->buttons() & Qt::LeftButton)) {
        if (hit.element == sidebar_hit::kVerified) _placeVerified(hit.key, hit.row);
        else _clearVerified();
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        if (item && item->kind == SidebarItem::Kind::chat) {
            _state.openChatCtx(item->chat.id, _list->viewport()->mapToGlobal(mouse->position()));
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        _pressKey.clear();
        // Only pinned rows under the "all" filter start the hold timer. The press still goes on to
        // the list, so a short click opens the chat as on any other row.
        if (item && item->pinned && _filter == ChatFilter::all) {
            _pressKey = item->key;
            _hold.start();
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // A release before the timer fires stops it and stays a plain click. Once a drag has
        // begun, the release is kept from the list, which would otherwise take it as a tap and
        // open the chat.
        _hold.stop();
        _pressKey.clear();
        if (_dragging) {
            _endDrag(mouse->position());
            return true;
        }
    }
    return false;
}
