#include "features/panels/sticker_panel.h"

#include "features/panels/gif_grid.h"

#include "app/desktop_keys.h"
#include "features/panels/sticker_panel_metrics.h"
#include "features/panels/sticker_panel_tabs.h"
#include "features/panels/sticker_panel_tokens.h"
#include "l10n/l10n.h"
#include "services/emoji_keywords.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kMagnifier = u"M21 21l-4.35-4.35M11 4a7 7 0 1 1 0 14 7 7 0 0 1 0-14Z"_s;
const QString kStar = u"M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8L12 2.5Z"_s;

const QStringList &tabKeys() {
    static const QStringList keys = {u"emoji"_s, u"stickers"_s, u"gifs"_s, u"favorites"_s};
    return keys;
}

QString placeholderFor(const QString &tab) {
    if (tab == "stickers"_L1) return l10n::tr("Поиск стикеров");
    if (tab == "favorites"_L1) return l10n::tr("Поиск в избранном");
    if (tab == "gifs"_L1) return l10n::tr("Поиск GIF");
    return l10n::tr("Поиск эмодзи");
}

// The panel's header: the four tabs of equal width with the selected one's underline, over the
// search row (the rounded field with its magnifier, the text field and the placeholder). One
// widget paints both: each widget more is shown, laid out and painted at every opening. Until
// the text field is made (on the first press into the box or when the header takes the focus)
// the header stands in for it: it takes the focus and shows the text cursor over the text's place.
class Header : public QWidget {
public:
    Header(AppState &state, std::function<void(const QString &)> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onTap(std::move(onTap)) {
        setObjectName(u"StickerPanelHeader"_s);
        setFocusPolicy(Qt::TabFocus);
        setMouseTracking(true);
    }
    SelectableEditableText *field = nullptr;
    std::function<void()> onWanted;  // makes the field
    QString placeholder;

    static constexpr double kSearchRowHeight = stickerpanel::kSearchHeight + 2 * stickerpanel::kSearchOuterY;
    static int naturalHeight() { return int(stickerpanel::kTabHeight) + int(kSearchRowHeight); }
    QRectF tabRect(int i) const { return {i * width() / 4.0, 0, width() / 4.0, stickerpanel::kTabHeight}; }
    /// The search row, below the tabs.
    QRect searchRow() const { return {0, int(stickerpanel::kTabHeight), width(), int(kSearchRowHeight)}; }
    QRectF box() const {
        return {stickerpanel::kSearchOuterX, stickerpanel::kTabHeight + stickerpanel::kSearchOuterY,
                width() - 2 * stickerpanel::kSearchOuterX, stickerpanel::kSearchHeight};
    }
    QRectF textRect() const {
        const QRectF b = box();
        const double left =
            b.left() + stickerpanel::kSearchInnerX + stickerpanel::kSearchIconPx + stickerpanel::kSearchGap;
        return {left, b.top(), b.right() - stickerpanel::kSearchInnerX - left, b.height()};
    }
    /// Where the tab labels' kept picture lies: half the panel's corner radius in from its edges
    /// it lies wholly on the panel's fill, and it ends above the lines along the tabs' bottom.
    QRectF labelsRect() const {
        const qreal dpr = devicePixelRatioF();
        const QPointF at(std::floor(stickerpanel::kRadius / 2 * dpr) / dpr,
                         std::floor(stickerpanel::kRadius / 2 * dpr) / dpr);
        return {at, QSizeF(std::max(1, int(width() - 2 * at.x())),
                           int(stickerpanel::kTabHeight - stickerpanel::kTabUnderline - at.y()))};
    }
    void attachField(SelectableEditableText *made) {
        field = made;
        _placeField();
        field->show();
        setFocusProxy(field);
    }

protected:
    void resizeEvent(QResizeEvent *) override { _placeField(); }
    void focusInEvent(QFocusEvent *event) override {
        if (!field && onWanted) onWanted();
        if (field) field->setFocus(event->reason());
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        const QPointF at = event->position();
        if (at.y() < stickerpanel::kTabHeight) setCursor(Qt::PointingHandCursor);
        else if (!field && textRect().contains(at)) setCursor(Qt::IBeamCursor);
        else unsetCursor();
    }
    void leaveEvent(QEvent *) override { unsetCursor(); }
    void mousePressEvent(QMouseEvent *event) override {
        // Where the field will lie: a press there focuses it, as one on the field would.
        if (!field && textRect().contains(event->position()) && onWanted) {
            onWanted();
            if (field) field->ensureFocus();
        }
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        for (int i = 0; i < 4; ++i)
            if (tabRect(i).contains(event->position())) {
                _onTap(tabKeys()[i]);
                return;
            }
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        const QString current = _state.composer.stickerTab;
        const QString labels[3] = {l10n::tr("Эмодзи"), l10n::tr("Стикеры"), u"GIF"_s};
        const qreal dpr = devicePixelRatioF();
        QPainter p(this);
        p.fillRect(QRectF(0, stickerpanel::kTabHeight - 1, width(), 1), t.border);
        // The labels and the star from a kept picture of the tabs' middle.
        const QRectF at = labelsRect();
        const size_t tabInputs = qHashMulti(0, current, labels[0], labels[1], t.accentText.rgba(), t.dim.rgba(),
                                            stickerpanel::kStarSelected.rgba(), t.fontScale, width());
        stickerpanel::panelPicture({u"tabs"_s, at.size().toSize(), dpr, t.panelStrong.rgba(), tabInputs},
                                   [&](QPainter &q) {
                                       q.translate(-at.topLeft());
                                       _paintLabels(q, t, current, labels);
                                   })
            .paint(p, at.topLeft());
        for (int i = 0; i < 4; ++i) {
            const QRectF r = tabRect(i);
            if (tabKeys()[i] == current)
                p.fillRect(
                    QRectF(r.left(), r.bottom() - stickerpanel::kTabUnderline, r.width(), stickerpanel::kTabUnderline),
                    t.accent);
        }
        searchPicture().paint(p, searchRow().topLeft());
    }

public:
    /// The search row lies wholly on the panel's fill, between the tabs and the tab's view: one
    /// kept picture of the box, the magnifier and the placeholder.
    const stickerpanel::PanelPicture &searchPicture() const {
        const ThemeTokens &t = *_state.tokens();
        const bool hint = !field || field->text().isEmpty();
        const QRect row = searchRow();
        const size_t searchInputs =
            qHashMulti(0, t.search.rgba(), t.faint.rgba(), t.fontScale, hint ? placeholder : QString(), width());
        return stickerpanel::panelPicture(
            {u"search"_s, row.size(), devicePixelRatioF(), t.panelStrong.rgba(), searchInputs}, [&](QPainter &q) {
                q.translate(-row.topLeft());
                _paintBox(q, t, hint);
            });
    }

private:
    void _paintLabels(QPainter &p, const ThemeTokens &t, const QString &current, const QString (&labels)[3]) const {
        for (int i = 0; i < 4; ++i) {
            const QRectF r = tabRect(i);
            const bool selected = tabKeys()[i] == current;
            if (i == 3) {
                const double s = stickerpanel::kStarPx;
                SvgIcon::paint(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s),
                               {.path = kStar,
                                .size = s,
                                .color = selected ? stickerpanel::kStarSelected : t.dim,
                                .strokeWidth = 0,
                                .fill = true});
            } else {
                const QColor colour = selected ? t.accentText : t.dim;
                p.setFont(ts(colour, {.size = stickerpanel::kTabLabelPx * t.fontScale, .weight = 600}).font());
                p.setPen(colour);
                p.drawText(r, Qt::AlignCenter, labels[i]);
            }
        }
    }
    void _paintBox(QPainter &p, const ThemeTokens &t, bool hint) const {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.search);
        const QRectF b = box();
        p.drawRoundedRect(b, stickerpanel::kSearchRadius, stickerpanel::kSearchRadius);
        const double s = stickerpanel::kSearchIconPx;
        SvgIcon::paint(
            p, QRectF(b.left() + stickerpanel::kSearchInnerX, b.center().y() - s / 2, s, s),
            {.path = kMagnifier, .size = s, .color = t.faint, .strokeWidth = stickerpanel::kSearchIconStroke});
        if (hint) {
            p.setFont(ts(t.faint, {.size = stickerpanel::kSearchTextPx * t.fontScale}).font());
            p.setPen(t.faint);
            p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, placeholder);
        }
    }
    void _placeField() {
        if (!field) return;
        const QRectF r = textRect();
        const int h = field->sizeHint().height();
        field->setGeometry(int(r.left()), int(r.center().y() - h / 2.0), int(r.width()), h);
    }

    AppState &_state;
    std::function<void(const QString &)> _onTap;
};

// A named empty box for the views whose topic has not landed yet (the GIF grids).
QWidget *namedBox(const QString &name, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    return box;
}

// The GIF results' state a rebuild depends on.
size_t gifIdentity(const AppState &s) { return qHashMulti(0, quintptr(s.gifs.constData()), s.gifs.size()); }

size_t stickerIdentity(const AppState &s) {
    size_t h = 0;
    for (const CustomSticker &st : s.stickerState.customStickers) h = qHashMulti(h, st.id, st.pack);
    for (const StickerPack &pack : s.stickerState.stickerPacks)
        h = qHashMulti(h, pack.id, pack.name, pack.coverStickerId.value_or(QString()));
    return h;
}

size_t favoriteIdentity(const AppState &s) {
    size_t h = 0;
    for (const GifData &g : s.chatList.favoriteGifs) h = qHashMulti(h, g.id);
    return h;
}

}  // namespace

// What the panel shows of AppState: ids, versions and hashes, no copied lists.
struct StickerPanel::Slice {
    const ThemeTokens *tokens = nullptr;
    int locale = 0;
    QString tab;
    bool panelOpen = false;
    bool gifsLoading = false;
    size_t gifs = 0;
    size_t favorites = 0;
    size_t recentEmoji = 0;
    size_t recentStickers = 0;
    size_t stickers = 0;
    bool operator==(const Slice &) const = default;
};

StickerPanel::StickerPanel(AppState &state, StickerPanelArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    setObjectName(u"StickerPanel"_s);
    // The panel has no background of its own: floating, its glass frame paints the rounded
    // panel and its corners show what lies below; bare, it fills its whole rectangle itself.
    // Painted as the root of a render (a grab, a picture), it then fills nothing first either.
    setAttribute(_args.embedded ? Qt::WA_OpaquePaintEvent : Qt::WA_NoSystemBackground);
    _gifTimer.setSingleShot(true);
    _gifTimer.setInterval(stickerpanel::kGifDebounceMs);
    connect(&_gifTimer, &QTimer::timeout, this, [this] { _fireGifSearch(); });

    const std::shared_ptr<const ThemeTokens> tokens = state.tokens();
    // The panel paints its glass frame itself, and the tab bar, the search row and the tab's view
    // lie straight on it, inside its border: every widget more in the tree costs each opening
    // and each frame.
    if (!_args.embedded) {
        _frame = GlassPanelArgs{.color = tokens->panelStrong,
                                .radius = stickerpanel::kRadius,
                                .borderColor = tokens->borderHi,
                                .width = stickerpanel::kWidth,
                                .height = stickerpanel::kHeight,
                                .clip = true};
    }
    auto *header = new Header(
        state, [this](const QString &key) { _setTab(key); }, this);
    header->onWanted = [this] { _ensureField(); };
    _header = header;

    if (!EmojiKeywords::isLoaded()) {
        QPointer<StickerPanel> self(this);
        QCoro::connect(EmojiKeywords::ensureLoaded(), this, [self] {
            if (self) self->_content(self->_contentTab);  // a search typed meanwhile also matches keywords
        });
    }

    _observe();
}

void StickerPanel::_observe() {
    _slice = observeSlice(
        this, &_state,
        [](const AppState &s) {
            // Only the shown tab's own lists are read: a change to another tab's list rebuilds
            // nothing (that tab is made anew when it is chosen), and hashing every custom sticker
            // on each change of the state would cost more than the rest of the record.
            const QString &tab = s.composer.stickerTab;
            const bool stickers = tab == "stickers"_L1, gifs = tab == "gifs"_L1 || tab == "favorites"_L1;
            return Slice{.tokens = s.tokens().get(),
                         .locale = s.localeVersion(),
                         .tab = tab,
                         .panelOpen = s.composer.stickerPanelOpen,
                         .gifsLoading = s.chatList.gifsLoading,
                         .gifs = gifIdentity(s),
                         .favorites = gifs ? favoriteIdentity(s) : 0,
                         .recentEmoji = qHash(s.mediaSend.recentEmoji),
                         .recentStickers = stickers ? qHash(s.composer.recentStickers) : 0,
                         .stickers = stickers ? stickerIdentity(s) : 0};
        },
        [this](const Slice &) { _refresh(); });
}

StickerPanel::~StickerPanel() {
    qApp->removeEventFilter(this);
    _gifTimer.stop();
}

QSize StickerPanel::sizeHint() const { return {int(stickerpanel::kWidth), int(stickerpanel::kHeight)}; }

SelectableEditableText *StickerPanel::_ensureField() {
    if (_field) return _field;
    // Made on the first press or focus: an empty field without focus draws nothing that the
    // search row does not draw itself, and making the editor costs more than the whole first frame.
    auto *header = static_cast<Header *>(_header);
    const std::shared_ptr<const ThemeTokens> tokens = _state.tokens();
    QColor selection = tokens->accent;
    selection.setAlphaF(0.3f);
    SelectableEditableTextArgs fieldArgs;
    fieldArgs.style = ts(tokens->text, {.size = stickerpanel::kSearchTextPx * tokens->fontScale});
    fieldArgs.cursorColor = tokens->accent;
    fieldArgs.selectionColor = selection;
    fieldArgs.maxLines = 1;
    fieldArgs.keyboardType = FieldInputType::plainText;
    fieldArgs.onChanged = [this](const QString &text) { _onSearchChanged(text); };
    _field = new SelectableEditableText(std::move(fieldArgs), header);
    _field->setObjectName(u"StickerPanelSearchField"_s);
    header->attachField(_field);
    return _field;
}

void StickerPanel::putAway() {
    hide();
    // Shown again, the panel repaints its whole box, which holds every child.
    _quietChildren.quiet(this);
    // Put away, the panel follows nothing: showing it observes again and catches up at once.
    delete _slice;
    _slice = nullptr;
    _gifTimer.stop();
    _searchText.clear();
    if (_field) {
        _field->clearFocus();
        _field->setValue({});
    }
    _header->update();
    // The emoji tab costs the most to make: it stays, back at its top with no query. Any other
    // view is made anew at the next opening.
    if (auto *emoji = qobject_cast<stickerpanel::EmojiTab *>(_contentView)) {
        emoji->resetView();
    } else if (_contentView) {
        // Later: the view's own pick may be what closed the panel.
        _contentView->hide();
        _contentView->deleteLater();
        _contentView = nullptr;
    }
}

void StickerPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _quietChildren.restore();
    if (!_slice) _observe();
    if (!_contentView) _content(_state.composer.stickerTab);
    // Escape and presses are watched only while the panel is shown.
    if (!_args.embedded && !_filtering) {
        qApp->installEventFilter(this);
        _filtering = true;
    }
}

void StickerPanel::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (event->spontaneous() || !_filtering) return;
    qApp->removeEventFilter(this);
    _filtering = false;
}

void StickerPanel::_refresh() {
    ++_builds;
    const QString tab = _state.composer.stickerTab;
    if (tab != _contentTab || !_contentView) _content(tab);
    else if (auto *emoji = qobject_cast<stickerpanel::EmojiTab *>(_contentView)) emoji->refresh();
    else if (auto *stickers = qobject_cast<stickerpanel::StickersTab *>(_contentView)) stickers->refresh();
    else _content(tab);
    if (_frame) {
        const std::shared_ptr<const ThemeTokens> t = _state.tokens();
        if (_frame->color != t->panelStrong || _frame->borderColor != t->borderHi) {
            _frame->color = t->panelStrong;
            _frame->borderColor = t->borderHi;
            update();
        }
    }
    static_cast<Header *>(_header)->placeholder = placeholderFor(tab);
    _header->update();
}

void StickerPanel::_content(const QString &tab) {
    const QString query = _searchText.trimmed();
    if (_contentView && tab == _contentTab) {
        // A grid that stays a grid keeps its place: a next page, a star, new results.
        if (auto *grid = qobject_cast<stickerpanel::GifGrid *>(_contentView)) {
            const QList<GifData> next = tab == "favorites"_L1
                                            ? stickerpanel::filterFavoriteGifs(_state.chatList.favoriteGifs, query)
                                            : _state.gifs;
            if (!next.isEmpty()) {
                if (next != grid->gifs()) grid->setGifs(next);
                else grid->refreshStars();
                return;
            }
        }
        if (auto *emoji = qobject_cast<stickerpanel::EmojiTab *>(_contentView)) {
            // The same query again (the keyword index came in meanwhile): search it again.
            if (!emoji->setQuery(query)) emoji->refresh();
            return;
        }
        if (auto *stickers = qobject_cast<stickerpanel::StickersTab *>(_contentView)) {
            stickers->setQuery(query);
            return;
        }
    }
    if (_contentView) {
        _contentView->hide();
        _contentView->deleteLater();
    }
    _contentTab = tab;
    if (tab == "emoji"_L1) {
        _contentView = new stickerpanel::EmojiTab(_state, query, _args.onPicked, this);
    } else if (tab == "stickers"_L1) {
        _contentView = new stickerpanel::StickersTab(_state, query, _args.onPicked, this);
    } else if (tab == "favorites"_L1) {
        const QList<GifData> &all = _state.chatList.favoriteGifs;
        const QList<GifData> shown = stickerpanel::filterFavoriteGifs(all, query);
        if (all.isEmpty()) _contentView = stickerpanel::gifNotice(_state, u"EmptyFavorites"_s, this);
        else if (shown.isEmpty()) _contentView = stickerpanel::gifNotice(_state, u"NoResults"_s, this);
        else _contentView = new stickerpanel::GifGrid(_state, shown, {.onPicked = _args.onPicked}, this);
    } else if (!_state.gifs.isEmpty()) {
        _contentView = new stickerpanel::GifGrid(
            _state, _state.gifs,
            {.onPicked = _args.onPicked, .onScroll = [this](double offset, double max) { _onGifScroll(offset, max); }},
            this);
    } else {
        // While the first page loads the tab stays empty; then the notice.
        _contentView = _state.chatList.gifsLoading ? namedBox(u"GifLoading"_s, this)
                                                   : stickerpanel::gifNotice(_state, u"NoKey"_s, this);
    }
    _contentView->show();
    _layout();
}

void StickerPanel::_setTab(const QString &key) {
    if (_state.composer.stickerTab == key) return;
    _state.setStickerTab(key);
    if (key == "gifs"_L1) {
        _gifTimer.stop();
        _state.searchGifs(_field ? _field->text() : QString());
    }
}

void StickerPanel::_onSearchChanged(const QString &text) {
    _searchText = text;
    _content(_contentTab);
    _header->update();
    _gifTimer.stop();
    if (_state.composer.stickerTab == "gifs"_L1) _gifTimer.start();
}

void StickerPanel::fireGifTimerForTests() {
    if (!_gifTimer.isActive()) return;
    _gifTimer.stop();
    _fireGifSearch();
}

void StickerPanel::_fireGifSearch() { _state.searchGifs(_searchText); }

void StickerPanel::_onGifScroll(double offset, double maxExtent) {
    if (_state.composer.stickerTab != "gifs"_L1) return;
    if (offset >= maxExtent - stickerpanel::kGifPagingRoom) _state.loadMoreGifs();
}

bool StickerPanel::_onKey(QKeyEvent &event) {
    if (event.type() != QEvent::KeyPress || event.key() != Qt::Key_Escape) return false;
    if (!_state.composer.stickerPanelOpen || _state.composer.ctxMenu) return false;
    _state.closeStickerPanel();
    DesktopKeys::of(this).consumeEscape(event);
    event.accept();
    return true;
}

bool StickerPanel::_inTapGroup(QWidget *widget) const {
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == this) return true;
        for (const QPointer<QWidget> &member : _tapGroup)
            if (member && member == w) return true;
    }
    return false;
}

bool StickerPanel::eventFilter(QObject *watched, QEvent *event) {
    // Every event of the application passes here while the panel is shown: only keys and
    // presses matter, and the type is the cheapest thing to look at.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress) return false;
    if (_args.embedded || !watched->isWidgetType() || !isVisible()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != window()) return false;
    if (event->type() == QEvent::KeyPress) {
        // Qt offers the key to the focus widget and then its parents: act at the first offer only.
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() == window() ? widget != focus : widget != window()) return false;
        return _onKey(*static_cast<QKeyEvent *>(event));
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // The panel and the composer are one tap group: a press outside both closes the panel.
        // Only the press's first receiver counts, not the parents Qt offers it to afterwards.
        auto *press = static_cast<QMouseEvent *>(event);
        const std::pair<quint64, QPointF> stamp{press->timestamp(), press->globalPosition()};
        if (_lastPress && *_lastPress == stamp) return false;
        _lastPress = stamp;
        if (!_inTapGroup(widget)) _state.closeStickerPanel();
    }
    return false;
}

void StickerPanel::resizeEvent(QResizeEvent *) { _layout(); }

// The glass frame's box: the panel's size, from the top left, whatever the widget's size.
QRectF StickerPanel::_frameRect() const { return {0, 0, stickerpanel::kWidth, stickerpanel::kHeight}; }

void StickerPanel::_layout() {
    const QRect area = _frame ? _frameRect()
                                    .adjusted(GlassPanel::kBorderWidth, GlassPanel::kBorderWidth,
                                              -GlassPanel::kBorderWidth, -GlassPanel::kBorderWidth)
                                    .toRect()
                              : rect();
    const int w = area.width(), h = area.height();
    const int headerH = Header::naturalHeight();
    _header->setGeometry(area.x(), area.y(), w, headerH);
    if (_contentView) _contentView->setGeometry(area.x(), area.y() + headerH, w, std::max(0, h - headerH));
}

void StickerPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!_frame) {
        p.fillRect(rect(), _state.tokens()->panelStrong);
        return;
    }
    // The search row fills its box with its own colour at once: the glass needs no fill under it.
    auto *header = static_cast<Header *>(_header);
    QList<QRect> covered;
    if (const QRect box = header->searchPicture().flatRect(header->searchRow().topLeft() + header->pos());
        !box.isEmpty())
        covered.append(box);
    GlassPanel::paint(p, _frameRect(), *_frame, nullptr, covered);
}
