// The desktop settings window: the glass panel with the rail (header card, search field, the
// section list or the search results) and the content area that switches sections.

#include "features/settings/settings_internal.h"
#include "features/settings/settings_metrics.h"
#include "features/settings/settings_search.h"
#include "features/settings/settings_tokens.h"
#include "app/window_media.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/settings_nav.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/curves.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_style.h"
#include "widgets/motion_reveal.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace settings {

namespace {

QColor railFill(const ThemeTokens &t) { return t.isDark() ? settingsm::kRailFillDark : settingsm::kRailFillLight; }

// The bars are switched off but the content still scrolls by wheel and touchpad. Neither the area
// nor its viewport fills its background, so the panel behind stays visible. The widget set later
// needs the same treatment, which callers do right after setWidget.
QScrollArea *bareScroll(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    return scroll;
}

// A plate and one or two lines of text, as the rail rows and the results draw them.
struct PlateText {
    // Not owned: the source has to outlive the widget that paints with it. The tokens are fetched
    // at each paint, so a repaint is enough to take over a theme change.
    TokenSource *tokens = nullptr;
    QString id, label, subtitle;
    // Also picks the text style: a line without a subtitle whose height equals kNavHeight is drawn
    // as a rail row, another height as a search result.
    double height = 0;
    bool selected = false;

    // Draws the plate at the left edge, centred vertically, and the text in the space to its
    // right, elided to what remains of the box. The id chooses the icon and the plate colour; the
    // label must already be translated.
    void paint(QPainter &p, const QRectF &box) const {
        const ThemeTokens &t = *tokens->tokens();
        KitPlate::paint(p,
                        QRectF(box.left(), box.top() + (box.height() - settingsm::kNavPlate) / 2, settingsm::kNavPlate,
                               settingsm::kNavPlate),
                        settingsnav::iconFor(id), settingsnav::colorFor(id));
        const double left = box.left() + settingsm::kNavPlate + settingsm::kNavGap;
        const double w = box.right() - left;
        if (subtitle.isEmpty()) {
            // Comparing doubles for equality works because NavRow passes the constant itself. The
            // results use 24 and 32, so changing the rail height to 24 would give them the rail's
            // style.
            const bool asNav = height == settingsm::kNavHeight;
            const TextStyle style =
                asNav ? ts(selected ? settingsm::kOnAccent : t.text, {.size = 14, .weight = selected ? 600 : 400})
                      : ts(t.text, {.size = 13.5});
            p.setFont(style.font());
            p.setPen(style.color);
            p.drawText(QRectF(left, box.top(), w, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(style.font()).elidedText(label, Qt::ElideRight, w));
            return;
        }
        const TextStyle main = ts(t.text, {.size = 13.5});
        const TextStyle sub = ts(kitSoftText(t), {.size = 11.5});
        const QFontMetricsF mm(main.font()), sm(sub.font());
        // Both lines are centred as one block. In a box 32 high with line heights of 16 and 14 the
        // first line starts at (32 - 30) / 2 = 1, and the second follows directly below it.
        const double top = box.top() + (box.height() - mm.height() - sm.height()) / 2;
        p.setFont(main.font());
        p.setPen(main.color);
        p.drawText(QRectF(left, top, w, mm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   mm.elidedText(label, Qt::ElideRight, w));
        p.setFont(sub.font());
        p.setPen(sub.color);
        p.drawText(QRectF(left, top + mm.height(), w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(subtitle, Qt::ElideRight, w));
    }
};

// A search result's inside.
class PlateLine : public QWidget {
public:
    explicit PlateLine(PlateText text)
        : _text(std::move(text)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    QSize sizeHint() const override { return {200, int(_text.height)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        _text.paint(p, QRectF(rect()));
    }

private:
    PlateText _text;
};

// One section of the rail's list: a 36 px line on a hover surface (radius 9); the list keeps
// 2 px between rows.
class NavRow : public RailHover {
public:
    // The text starts with an empty label; the setSelected call below fills it in. The section id
    // is also stored as a property, which the rail reads to find the row to light.
    NavRow(AppState &state, const QString &id, bool selected)
        : RailHover(state, selected, settingsm::kNavRadius, tapFor(state, id), nullptr,
                    QMargins(settingsm::kNavPadX, 0, settingsm::kNavPadX, 0)),
          _id(id),
          _text{&state, id, {}, {}, settingsm::kNavHeight, selected} {
        setObjectName(QStringLiteral("SettingsNavRow"));
        setProperty("sectionId", _id);
        setSelected(selected);
        setFixedHeight(int(settingsm::kNavHeight));
    }
    // Updates the hover surface and the painted text together, so that background and text colour
    // agree. The label is translated again on each call; this is how the rows follow a language
    // change, as the rail calls it for every row when its slice changes.
    void setSelected(bool selected) {
        RailHover::setSelected(selected);
        _text.label = l10n::tr(settingsnav::labelFor(_id));
        _text.selected = selected;
        setProperty("selected", selected);
        update();
    }
    QSize sizeHint() const override { return {200, int(settingsm::kNavHeight)}; }

private:
    // Static because the result is passed to the base class constructor, before the members of
    // this row exist. For the same reason it captures the id and a guarded pointer to the state,
    // not the row.
    static std::function<void()> tapFor(AppState &state, const QString &id) {
        QPointer<AppState> guard(&state);
        return [guard, id] {
            if (guard) openSection(*guard, id);
        };
    }

protected:
    void paintContent(QPainter &p, const QRectF &box) override { _text.paint(p, box); }

private:
    QString _id;
    PlateText _text;
};

// The header card's inside: the own avatar, the name with the emoji status slot, and the
// "Профиль и аккаунт" line.
class HeaderLine : public QWidget {
public:
    explicit HeaderLine(AppState &state)
        : _state(state) {
        setAttribute(Qt::WA_TranslucentBackground);
        _avatar = new GradAvatar({.size = settingsm::kCardAvatar}, this);
        // The button has an empty widget as its content and provides just the tap area and its
        // hover.
        _status = new HoverButton(new QWidget,
                                  {.onTap = [this] { _state.openEmojiStatusPicker(); },
                                   .width = settingsm::kRailStatus,
                                   .height = settingsm::kRailStatus},
                                  this);
        _status->setObjectName(QStringLiteral("EmojiStatusBadge"));
        _status->setAccessibleName(l10n::tr("Эмодзи-статус"));
    }
    // An account without a name shows a general word instead, and an empty avatar address is
    // passed on as no address. _place has to follow, since the name's width decides where the
    // status slot stands.
    void setLook(const OwnUser &own, qint64 version, bool selected) {
        _name = own.name.isEmpty() ? l10n::tr("Аккаунт") : own.name;
        _selected = selected;
        _avatar->setArgs({.av = own.av,
                          .txt = own.initials,
                          .size = settingsm::kCardAvatar,
                          .avatarUrl = own.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(own.avatarUrl),
                          .version = int(version),
                          .photos = avatarPhotosFor(this)});
        _place();
        update();
    }
    QSize sizeHint() const override { return {240, int(settingsm::kCardAvatar)}; }

protected:
    void resizeEvent(QResizeEvent *) override { _place(); }
    // Draws the name exactly as _place cut and positioned it. The second line is elided here, with
    // the full width to the right edge, as no slot stands beside it.
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const TextStyle name = ts(_selected ? settingsm::kOnAccent : t.text, {.size = 15, .weight = 600});
        const TextStyle sub = ts(_selected ? settingsm::kOnAccentSoft : kitSoftText(t), {.size = 12});
        p.setFont(name.font());
        p.setPen(name.color);
        p.drawText(_nameRect, Qt::AlignLeft | Qt::AlignVCenter, _shownName);
        p.setFont(sub.font());
        p.setPen(sub.color);
        const QFontMetricsF sm(sub.font());
        p.drawText(QRectF(_nameRect.left(), _nameRect.bottom(), width() - _nameRect.left(), sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(l10n::tr("Профиль и аккаунт"), Qt::ElideRight, width() - _nameRect.left()));
    }

private:
    // Cuts the name so that the status slot still fits after it, then puts the slot 6 px behind
    // the visible name. With 150 px of room, a name 80 wide is shown whole and the slot starts 86
    // px after the name's left edge; a name of 300 is elided to at most 150.
    void _place() {
        _avatar->setGeometry(0, int((height() - settingsm::kCardAvatar) / 2), int(settingsm::kCardAvatar),
                             int(settingsm::kCardAvatar));
        // The colour is left empty because these fonts serve for measuring. Sizes and weight must
        // match those in paintEvent, or the name would be cut and centred for a different font.
        const QFont nameFont = ts(QColor(), {.size = 15, .weight = 600}).font();
        const QFontMetricsF nm(nameFont), sm(ts(QColor(), {.size = 12}).font());
        const double left = settingsm::kCardAvatar + settingsm::kCardGap;
        const double room = std::max(0.0, width() - left - 6 - settingsm::kRailStatus);
        _shownName = nm.elidedText(_name, Qt::ElideRight, room);
        const double top = (height() - nm.height() - sm.height()) / 2;
        // Rounded up, and the rectangle below is 1 px wider still, so fractions of a pixel do not
        // clip the last letter.
        const double nameW = std::min(room, std::ceil(nm.horizontalAdvance(_shownName)));
        _nameRect = QRectF(left, top, nameW + 1, nm.height());
        _status->setGeometry(int(left + nameW + 6), int(top + (nm.height() - settingsm::kRailStatus) / 2),
                             int(settingsm::kRailStatus), int(settingsm::kRailStatus));
    }

    AppState &_state;
    GradAvatar *_avatar;
    HoverButton *_status;
    QString _name, _shownName;
    QRectF _nameRect;
    bool _selected = false;
};

// The 34 px search box: glyph, one-line input with its hint, the clear glyph while the trimmed
// query is non-empty.
class SearchField : public QWidget {
public:
    // The field owns the typed text and reports each change through onQuery; what is searched and
    // shown is decided by the rail. Until the editor exists this widget takes the focus and the
    // presses itself and hands them on.
    SearchField(AppState &state, std::function<void(const QString &)> onQuery)
        : _state(state),
          _onQuery(std::move(onQuery)) {
        setObjectName(QStringLiteral("SettingsSearchField"));
        setAttribute(Qt::WA_TranslucentBackground);
        const ThemeTokens &t = *state.tokens();
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::IBeamCursor);
        _clear = new HoverButton(
            new SvgIcon({.path = QString::fromLatin1(settingsm::kClearPath),
                         .size = settingsm::kFieldClear,
                         .color = kitSoftText(t),
                         .strokeWidth = 1.8}),
            {.onTap = [this] { clear(); }, .width = settingsm::kFieldClear, .height = settingsm::kFieldClear}, this);
        _clear->setObjectName(QStringLiteral("SettingsSearchClear"));
        _clear->setAccessibleName(l10n::tr("Очистить"));
        _clear->hide();
        setFixedHeight(int(settingsm::kFieldHeight));
        watchTokens(this, state, [this](const ThemeTokens &tokens) {
            // The typed text follows a theme switch as the hint painted under it does.
            if (_input) _input->setColors(tokens.text, QColor());
            if (auto *icon = dynamic_cast<SvgIcon *>(_clear->child())) {
                SvgIconArgs args = icon->args();
                args.color = kitSoftText(tokens);
                icon->setArgs(args);
            }
        });
    }
    // Reports the empty query itself, so the rail is told even if the editor does not exist yet.
    // Should the editor report the change as well, the second call has the same empty text and
    // leads to the same result.
    void clear() {
        if (_input) _input->setValue({});
        _changed(QString());
    }
    SelectableEditableText *input() const { return _input; }

    /// The editor is made after the window's first frame (or at once on a press or focus): the
    /// box and its hint are painted without it, and a text editor is costly to set up.
    void ensureInput() {
        // Can be called from the timer, a press and the focus in whatever order; the first call
        // makes the editor and the later ones return here.
        if (_input) return;
        const ThemeTokens &t = *_state.tokens();
        _input = new SelectableEditableText({.style = ts(t.text, {.size = 13.5}),
                                             .cursorColor = t.accent,
                                             .maxLines = 1,
                                             .keyboardType = FieldInputType::plainText,
                                             .onChanged = [this](const QString &text) { _changed(text); }},
                                            this);
        _input->setObjectName(QStringLiteral("SettingsSearchInput"));
        // From here on, focus given to the box goes to the editor.
        setFocusProxy(_input);
        _place();
        // A child made after its parent was shown stays hidden until it is shown itself. It also
        // lies on top of the older children, so the clear button is raised over it again.
        _input->show();
        _clear->raise();
    }

protected:
    void showEvent(QShowEvent *) override {
        // The zero timer lets the show finish before the editor is made. If a press or the focus
        // came first, ensureInput finds the editor already there.
        if (!_input) QTimer::singleShot(0, this, [this] { ensureInput(); });
    }
    void mousePressEvent(QMouseEvent *event) override {
        ensureInput();
        _input->ensureFocus();
        event->accept();
    }
    void focusInEvent(QFocusEvent *) override {
        ensureInput();
        _input->ensureFocus();
    }
    void resizeEvent(QResizeEvent *) override { _place(); }
    // The text lies between the search glyph and the clear glyph, with 4 px kept free before the
    // latter; that space is reserved even while the glyph is hidden, so the text does not shift.
    // The editor keeps its own height and is centred. The hint uses _textRect with the same left
    // edge, so typed text starts where the hint did.
    void _place() {
        const double left = settingsm::kFieldPadX + settingsm::kFieldGlyph + settingsm::kFieldGap;
        const double right = settingsm::kFieldPadX + settingsm::kFieldClear + 4;
        _textRect = QRectF(left, 0, width() - left - right, height());
        if (_input) {
            const int h = _input->sizeHint().height();
            _input->setGeometry(int(left), (height() - h) / 2, int(width() - left - right), h);
        }
        _clear->setGeometry(int(width() - settingsm::kFieldPadX - settingsm::kFieldClear),
                            int((height() - settingsm::kFieldClear) / 2), int(settingsm::kFieldClear),
                            int(settingsm::kFieldClear));
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), settingsm::kFieldRadius, settingsm::kFieldRadius);
        p.fillPath(box, t.isDark() ? settingsm::kFieldFillDark : settingsm::kFieldFillLight);
        SvgIcon::paint(p,
                       QRectF(settingsm::kFieldPadX, (height() - settingsm::kFieldGlyph) / 2, settingsm::kFieldGlyph,
                              settingsm::kFieldGlyph),
                       {.path = QString::fromLatin1(settingsm::kSearchPath),
                        .size = settingsm::kFieldGlyph,
                        .color = kitSoftText(t),
                        .strokeWidth = 1.9});
        // The raw text decides about the hint, while the clear glyph goes by the trimmed query.
        // Two spaces therefore hide the hint without showing the glyph.
        if (!_input || _input->text().isEmpty()) {
            const TextStyle hint = ts(kitSoftText(t), {.size = 13.5});
            p.setFont(hint.font());
            p.setPen(hint.color);
            p.drawText(_textRect, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Поиск"));
        }
    }

private:
    // Both the editor and clear() end up here. The repaint is for the hint, which this widget
    // draws under the editor; the query goes on untrimmed.
    void _changed(const QString &text) {
        _clear->setVisible(searchActive(text));
        update();
        if (_onQuery) _onQuery(text);
    }

    AppState &_state;
    std::function<void(const QString &)> _onQuery;
    SelectableEditableText *_input = nullptr;
    QRectF _textRect;
    HoverButton *_clear;
};

// What the rail draws for its header card, rebuilt only when one of these changes.
struct RailSlice {
    // The section is kept as it stands in the state, possibly empty; _apply replaces an empty one
    // with the account.
    QString section;
    QString name, av, initials, avatarUrl;
    // Part of the comparison so that a new picture version updates the header even when the avatar
    // address stays the same.
    qint64 version = 0;
    qint64 locale = 0;
    bool operator==(const RailSlice &) const = default;
};

// The rail: header card, search field, and the section list or the search results. The query is
// the rail's own: it lives exactly as long as the desktop window does.
class SettingsRail : public QWidget {
public:
    // Builds the parts once. Later changes come in two ways: the state's slice reaches _apply,
    // which relights the rows and the card, and the typed text reaches _setQuery, which swaps the
    // list for the results.
    explicit SettingsRail(AppState &state)
        : _state(state) {
        setObjectName(QStringLiteral("SettingsRail"));
        setAttribute(Qt::WA_TranslucentBackground);
        _header = new HeaderLine(state);
        QPointer<AppState> guard(&state);
        _card = new RailHover(
            state, false, settingsm::kCardRadius,
            [guard] {
                if (guard) guard->setSettingsSection(QStringLiteral("account"));
            },
            _header, QMargins(settingsm::kCardPad, settingsm::kCardPad, settingsm::kCardPad, settingsm::kCardPad),
            this);
        _card->setObjectName(QStringLiteral("SettingsHeaderCard"));
        _header->setAttribute(Qt::WA_TransparentForMouseEvents, false);  // the status slot takes its own taps
        _field = new SearchField(state, [this](const QString &q) { _setQuery(q); });
        _field->setParent(this);
        _list = bareScroll(this);
        _list->setObjectName(QStringLiteral("SettingsNavList"));
        auto *column = new QWidget;
        column->setAttribute(Qt::WA_TranslucentBackground);
        auto *lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        // Runs on across the groups and does not restart in each, so the entrance of the rows
        // follows one order from the top to the bottom.
        int index = 0;
        for (const QStringList &group : settingsnav::railGroups()) {
            for (const QString &id : settingsnav::shownOf(group)) {
                auto *row = new NavRow(state, id, false);
                _rows.append(row);
                // With motion reduced the rows show at once; they need no entrance wrapper.
                if (state.motionReduced()) lines->addWidget(row);
                else lines->addWidget(new MotionReveal(row, {.index = index, .dy = 0, .dx = settingsm::kRevealDx}));
                ++index;
                lines->addSpacing(int(settingsm::kNavBelow));
            }
            lines->addSpacing(int(settingsm::kRailGap));
        }
        lines->addStretch(1);
        _list->setWidget(column);
        column->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
        // Observed last, because _apply uses the header, the card, the field and the rows made
        // above.
        observeSlice(
            this, &state,
            [](const AppState &s) {
                const OwnUser &own = s.overlays.own;
                return RailSlice{s.screens.settingsSection,
                                 own.name,
                                 own.av,
                                 own.initials,
                                 own.avatarUrl,
                                 s.overlays.ownMediaVersion,
                                 s.language.localeVersion};
            },
            [this](const RailSlice &slice) { _apply(slice); });
    }

    const QString &query() const { return _query; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const QRect inner = rect().adjusted(settingsm::kRailPadLeft, settingsm::kRailPadTop, -settingsm::kRailPadRight,
                                            -settingsm::kRailPadBottom);
        // The card is as high as the avatar with the padding above and below it, so the card's
        // margins and this sum have to change together.
        const int cardH = int(settingsm::kCardAvatar) + 2 * settingsm::kCardPad;
        _card->setGeometry(inner.left(), inner.top(), inner.width(), cardH);
        int y = inner.top() + cardH + int(settingsm::kRailGap);
        _field->setGeometry(inner.left(), y, inner.width(), int(settingsm::kFieldHeight));
        y += int(settingsm::kFieldHeight + settingsm::kRailGap);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With the inner area
        // from 10 and 100 high it is 109; at y = 60 the rest is 110 - 60 = 50 high. A window that
        // is too low gives 0 and not a negative height.
        const QRect rest(inner.left(), y, inner.width(), std::max(0, inner.bottom() + 1 - y));
        _list->setGeometry(rest);
        // The results lie exactly over the place of the list. They are missing until the first
        // search, and _buildResults copies the list's geometry when it makes them.
        if (_results) _results->setGeometry(rest);
    }

private:
    void _apply(const RailSlice &slice) {
        const QString shown = slice.section.isEmpty() ? QStringLiteral("account") : slice.section;
        // A page without a row of its own lights the row of its parent section. The account has no
        // lit row but the header card, which is why the card is compared separately.
        const QString lit = settingsnav::parentSection(shown);
        _card->setSelected(lit == QLatin1String("account"));
        _card->setProperty("selected", lit == QLatin1String("account"));
        // The slice serves as the trigger and supplies the version; the remaining values are read
        // from the state directly.
        _header->setLook(_state.overlays.own, slice.version, lit == QLatin1String("account"));
        for (NavRow *row : _rows) row->setSelected(row->property("sectionId").toString() == lit);
        // The result labels are translated when they are built, so an open search is built again
        // for a change of language.
        if (searchActive(_query)) _buildResults();
    }

    void _setQuery(const QString &query) {
        _query = query;
        const bool active = searchActive(query);
        // The list is hidden, not removed, so its rows and scroll position are still there when
        // the search ends.
        _list->setVisible(!active);
        // Comes before the visibility below, since the first search creates _results here. With an
        // empty query the old results are just hidden.
        if (active) _buildResults();
        if (_results) _results->setVisible(active);
    }

    // Builds a complete new column for the current query and puts it into the scroll area in place
    // of the old one. It is called for each change of an active query and from _apply, so it must
    // not rely on what an earlier call built.
    void _buildResults() {
        auto *column = new QWidget;
        column->setAttribute(Qt::WA_TranslucentBackground);
        auto *lines = new QVBoxLayout(column);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        const QList<SearchResult> results = searchResults(_query);
        if (results.isEmpty()) {
            auto *none = new QLabel(l10n::tr("Ничего не найдено"));
            none->setObjectName(QStringLiteral("SettingsNothingFound"));
            none->setTextFormat(Qt::PlainText);
            none->setContentsMargins(8, 8, 0, 0);
            none->setFont(ts(QColor(), {.size = 13}).font());
            QPalette palette = none->palette();
            palette.setColor(QPalette::WindowText, _state.tokens()->dim);
            none->setPalette(palette);
            lines->addWidget(none);
        }
        QPointer<AppState> guard(&_state);
        // Opening the section can change a good deal before control returns here. The rail is
        // therefore checked again before its field is cleared; clearing leads through _setQuery
        // back to the section list.
        QPointer<SettingsRail> self(this);
        for (const SearchResult &r : results) {
            // The plate takes the icon and colour of the parent section, while the tap opens the
            // result's own id. A result without a subtitle is 24 high, one with a subtitle 32.
            auto *line = new PlateLine({&_state, settingsnav::parentSection(r.id), l10n::tr(r.label), r.subtitle,
                                        r.subtitle.isEmpty() ? 24.0 : 32.0});
            // Copied for the handler, because `r` refers into a list that ends with this method.
            const QString id = r.id;
            auto *row = new RailHover(
                _state, false, settingsm::kResultRadius,
                [guard, self, id] {
                    if (!guard) return;
                    openSection(*guard, id);
                    if (self) self->_field->clear();
                },
                line,
                QMargins(settingsm::kResultPadX, settingsm::kResultPadY, settingsm::kResultPadX,
                         settingsm::kResultPadY));
            row->setObjectName(QStringLiteral("SettingsResult"));
            row->setProperty("sectionId", r.id);
            row->setProperty("label", r.label);
            row->setProperty("subtitle", r.subtitle);
            lines->addWidget(row);
        }
        lines->addStretch(1);
        if (!_results) {
            // Made on the first search: most openings never search.
            _results = bareScroll(this);
            _results->setObjectName(QStringLiteral("SettingsSearchResults"));
            _results->setGeometry(_list->geometry());
            _results->show();
        }
        // setWidget deletes the widget it replaces at once. Taking the old column out first leaves
        // its deletion to the lines below; on the first search there is none and this is null.
        QWidget *old = _results->takeWidget();
        _results->setWidget(column);
        column->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
        if (old) {
            old->hide();
            old->deleteLater();  // a result's own tap may be on the stack
        }
    }

    AppState &_state;
    HeaderLine *_header;
    RailHover *_card;
    SearchField *_field;
    QScrollArea *_list;
    QScrollArea *_results = nullptr;
    // For relighting. The widgets themselves belong to the list's column, which keeps them for the
    // rail's whole life.
    QList<NavRow *> _rows;
    QString _query;
};

// The switch's picture layer: the old section fading out and the new one fading in as it rises,
// both as pictures; the live section lies under it and takes the pointer.
class SwitchLayer : public QWidget {
public:
    explicit SwitchLayer(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("SettingsSwitchFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // SectionArea sets these fields directly and then calls update(); the layer computes nothing
    // itself.
    QPixmap from, to;
    double fromOpacity = 1, toOpacity = 0, rise = 0;
    QColor ground;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Filled at full opacity, before the opacities are set, so the ground does not fade along
        // with the pictures.
        p.fillRect(rect(), ground);
        p.setOpacity(fromOpacity);
        p.drawPixmap(0, 0, from);
        p.setOpacity(toOpacity);
        p.drawPixmap(QPointF(0, rise), to);
    }
};

// The picture has the widget's size in device pixels: 400 by 300 at a scale of 1.5 becomes 600 by
// 450, and with the ratio set it is drawn at 400 by 300 again. It is cleared first because a new
// pixmap has undefined content. Rendering without the window background keeps the empty parts
// transparent, so the layer's ground shows there.
QPixmap sectionPicture(QWidget *widget) {
    const qreal dpr = widget->devicePixelRatioF();
    QPixmap picture(widget->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// The content area: the open section in a bar-less scroll view (a new one per section id, so
// each starts at its top), the 300 ms switch, and the close button.
class SectionArea : public QWidget {
public:
    // The observed section id drives the area: _show builds the section and starts the fade, _step
    // sets each frame and _finish clears up. Of the two scroll views, _current is the live one and
    // _old the one on its way out.
    explicit SectionArea(AppState &state)
        : _state(state) {
        setObjectName(QStringLiteral("SettingsContent"));
        setAttribute(Qt::WA_TranslucentBackground);
        _layer = new SwitchLayer(this);
        auto *cross = new SvgIcon({.path = QString::fromLatin1(settingsm::kClosePath),
                                   .size = settingsm::kCloseGlyph,
                                   .color = state.tokens()->dim,
                                   .strokeWidth = 1.9});
        QPointer<AppState> guard(&state);
        _close = new HoverButton(cross,
                                 {.onTap =
                                      [guard] {
                                          if (guard) guard->closeSettings();
                                      },
                                  .hover = state.tokens()->hover,
                                  .radius = settingsm::kCloseRadius,
                                  .width = settingsm::kCloseSize,
                                  .height = settingsm::kCloseSize},
                                 this);
        _close->setObjectName(QStringLiteral("SettingsClose"));
        _close->setAccessibleName(l10n::tr("Закрыть"));
        watchTokens(this, state, [this, cross](const ThemeTokens &t) {
            SvgIconArgs args = cross->args();
            args.color = t.dim;
            cross->setArgs(args);
            // setArgs takes a complete set of arguments, so the tap and the sizes are given again
            // along with the new hover colour. Left out, they would fall back to their defaults.
            HoverButtonArgs hover{.onTap = _closeTap(),
                                  .hover = t.hover,
                                  .radius = settingsm::kCloseRadius,
                                  .width = settingsm::kCloseSize,
                                  .height = settingsm::kCloseSize};
            _close->setArgs(hover);
        });
        _fade.setStartValue(0.0);
        _fade.setEndValue(1.0);
        _fade.setDuration(settingsm::kSwitchMs);
        connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _step(v.toDouble()); });
        connect(&_fade, &QVariantAnimation::finished, this, [this] { _finish(); });
        observeSlice(
            this, &state,
            [](const AppState &s) {
                // An empty section means the account. Since the empty value is replaced before the
                // comparison, a change from empty to "account" does not build the page anew.
                return s.screens.settingsSection.isEmpty() ? QStringLiteral("account") : s.screens.settingsSection;
            },
            [this](const QString &id) { _show(id); });
    }

    QScrollArea *current() const { return _current; }
    bool switching() const { return _fade.state() == QAbstractAnimation::Running; }

protected:
    // The outgoing section and the layer are resized too, so a resize during the fade leaves no
    // uncovered strip.
    void resizeEvent(QResizeEvent *) override {
        if (_current) _current->setGeometry(rect());
        if (_old) _old->setGeometry(rect());
        _layer->setGeometry(rect());
        _close->setGeometry(int(width() - settingsm::kCloseInset - settingsm::kCloseSize), int(settingsm::kCloseInset),
                            int(settingsm::kCloseSize), int(settingsm::kCloseSize));
    }

private:
    std::function<void()> _closeTap() {
        QPointer<AppState> guard(&_state);
        return [guard] {
            if (guard) guard->closeSettings();
        };
    }

    void _show(const QString &id) {
        // A new choice during a fade ends the running one first. stop() does not emit finished(),
        // so _finish is called by hand; otherwise the section from before would stay behind when
        // _old is overwritten below.
        if (_fade.state() == QAbstractAnimation::Running) {
            _fade.stop();
            _finish();
        }
        _old = _current;
        auto *scroll = bareScroll(this);
        scroll->setObjectName(QStringLiteral("SettingsSectionScroll"));
        scroll->setProperty("sectionId", id);
        auto *holder = new QWidget;
        holder->setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(settingsm::kContentPadLeft, settingsm::kContentPadTop, settingsm::kContentPadRight,
                                   settingsm::kContentPadBottom);
        // The body is built complete on each switch, so a section that is opened again starts from
        // the state and not from what its widgets held last time.
        column->addWidget(sectionBody(_state, id));
        column->addStretch(1);
        scroll->setWidget(holder);
        holder->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
        scroll->setGeometry(rect());
        scroll->show();
        _current = scroll;
        // The new scroll view lies above its older siblings and would cover the close button.
        _close->raise();
        // The first section has nothing to fade from and is shown as it is.
        if (!_old) return;
        // With motion reduced, or while the area is not on screen, the old section is removed
        // directly and no pictures are taken.
        if (_state.motionReduced() || !isVisible()) {
            _finish();
            return;
        }
        // Taken while the old section is still shown; then it is hidden, and its picture stands in
        // for it.
        _layer->from = sectionPicture(_old);
        _old->hide();
        _layer->ground = _state.tokens()->panelStrong;
        _layer->setGeometry(rect());
        _layer->show();
        // The order from bottom to top is the live section, the layer, the close button, so the
        // button stays visible during the fade and can be pressed.
        _layer->raise();
        _close->raise();
        // Sets the first frame before the animation runs. The layer still has the opacities of the
        // last switch, with the old picture at 0, and could otherwise show them for a moment.
        _step(0);
        _fade.start();
    }

    // Takes the progress from 0 to 1. At 0 the old picture is opaque, the new one invisible and
    // shifted down by kSwitchRise of the height; at 1 the old one is gone and the new one stands
    // in place. With a height of 600 and a share of 0.02 the shift would start at 12 px.
    void _step(double t) {
        _layer->fromOpacity = 1 - curves::kEaseIn.at(t);
        const double in = curves::kEaseOutCubic.at(t);
        _layer->toOpacity = in;
        // Taken anew for each frame, so whatever moves or loads in the new section during the fade
        // is seen at once. This makes a frame as costly as painting the whole section.
        _layer->to = _current ? sectionPicture(_current) : QPixmap();
        _layer->rise = (1 - in) * settingsm::kSwitchRise * height();
        _layer->update();
    }

    // Ends a switch however it came about: after the fade, when it is cut short, or without one. A
    // second call finds no old section and changes nothing more.
    void _finish() {
        if (_old) {
            _old->hide();
            // Deleted with a delay, because the switch may come from a tap inside the old section,
            // as with the account page's row that opens the deletion page.
            _old->deleteLater();
            _old = nullptr;
        }
        _layer->hide();
        // The pictures are as large as the whole area, so they are released as soon as the layer
        // is hidden.
        _layer->from = QPixmap();
        _layer->to = QPixmap();
    }

    AppState &_state;
    // Guarded pointers: they turn null by themselves when a view is deleted, which the checks in
    // resizeEvent, _step and _finish rely on.
    QPointer<QScrollArea> _current;
    QPointer<QScrollArea> _old;
    SwitchLayer *_layer;
    HoverButton *_close;
    QVariantAnimation _fade;
};

// The panel's inside: rail column, hairline, content area.
class DesktopBody : public QWidget {
public:
    explicit DesktopBody(AppState &state)
        : _state(state) {
        setAttribute(Qt::WA_TranslucentBackground);
        _rail = new SettingsRail(state);
        _rail->setParent(this);
        _area = new SectionArea(state);
        _area->setParent(this);
        watchTokens(this, state);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        _rail->setGeometry(0, 0, int(settingsm::kRailWidth), height());
        // Rounded up so that the content does not cover a fraction of the hairline: a rail of 260
        // with a line of 0.5 would put the content at 261. In a window narrower than the rail the
        // content gets the width 0.
        const int left = int(std::ceil(settingsm::kRailWidth + settingsm::kRailLine));
        _area->setGeometry(left, 0, std::max(0, width() - left), height());
    }
    // The rail and the content area are transparent, so the rail's fill and the hairline are
    // painted here, beneath them. What lies under the content area is the glass panel itself.
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.fillRect(QRectF(0, 0, settingsm::kRailWidth, height()), railFill(t));
        p.fillRect(QRectF(settingsm::kRailWidth, 0, settingsm::kRailLine, height()), t.border);
    }

private:
    AppState &_state;
    SettingsRail *_rail;
    SectionArea *_area;
};

}  // namespace

// Wraps the body in the glass panel and returns the panel, which belongs to the given parent. The
// rail's query and the content area's fade live inside it, so deleting this one widget ends them
// as well.
QWidget *makeDesktopWindow(AppState &state, QWidget *parent) {
    auto *body = new DesktopBody(state);
    const ThemeTokens &t = *state.tokens();
    auto *panel = new GlassPanel({.color = t.panelStrong, .radius = settingsm::kPanelRadius, .borderColor = t.border},
                                 body, parent);
    panel->setObjectName(QStringLiteral("SettingsDesktopWindow"));
    watchTokens(panel, state, [panel](const ThemeTokens &tokens) {
        // The present arguments are read back and just the two colours replaced, so the radius and
        // other settings survive a theme change.
        GlassPanelArgs args = panel->args();
        args.color = tokens.panelStrong;
        args.borderColor = tokens.border;
        panel->setArgs(args);
    });
    return panel;
}

}  // namespace settings
