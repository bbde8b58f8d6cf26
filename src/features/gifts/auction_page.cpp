/*
 * Builds the gift auction page: a header with the balance, the viewer's own gifts, then the
 * collections on sale, coming soon and sold out, in a phone or a desktop layout. Loading,
 * navigation and reminder changes run as coroutines that write results into members and lead to
 * refresh(). There the balance and reminders are updated in place, and the content is rebuilt when
 * the revision, the layout or the phone width has moved. The page may be destroyed during a wait,
 * so each coroutine checks a QPointer to it before touching it again.
 */
#include "features/gifts/auction_page.h"

#include "features/gifts/auction_parts.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_label.h"
#include "features/gifts/gift_page_body.h"
#include "features/gifts/gift_routes.h"
#include "features/gifts/gift_scroll.h"
#include "features/gifts/gift_tokens.h"
#include "features/gifts/gifts.h"
#include "features/gifts/shop_metrics.h"
#include "features/gifts/wallet_page.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/log.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

AuctionPage::AuctionPage(QWidget *parent)
    : QWidget(parent),
      _scroll(new QScrollArea) {
    setObjectName(QStringLiteral("AuctionPage"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _refresh = new GiftRefresh(_scroll, [this] { return _load(); });
    _body = new GiftPageBody(_refresh, this);
    _rebuildHeader();
    refresh();
}

AuctionPage::~AuctionPage() = default;

QList<GiftCollection> AuctionPage::collectionsOf(const GiftsHome &home, GiftCollectionStatus status) {
    QList<GiftCollection> out;
    for (const GiftCollection &c : home.collections)
        if (c.status == status) out.append(c);
    return out;
}

void AuctionPage::showEvent(QShowEvent *) {
    // The first show starts the loads; showing the page again neither reloads nor redraws it from
    // here.
    if (_started) return;
    _started = true;
    // The last home and own gifts of this run show at once while the page loads again.
    if (AppState *state = AppState::of(this)) {
        _home = state->gifts().lastHome;
        _mine = state->gifts().lastMine.value_or(QList<GiftItem>{});
        if (_home) ++_revision;
    }
    refresh();
    // QCoro tasks start running when called, and dropping the returned task does not stop them, so
    // both loads go on by themselves.
    _load();
    _loadReminders();
}

QCoro::Task<> AuctionPage::_load() {
    QPointer self(this);
    // Each load takes a new number. If load 1 is still waiting when load 2 starts and finishes, 1
    // no longer matches _loadToken and its answer, or its failure, is dropped.
    const quint64 token = ++_loadToken;
    AppState *state = AppState::of(this);
    if (!state) co_return;
    GiftsApi &api = state->gifts();
    try {
        // Both reads run together; the load counts only when both succeed.
        QCoro::Task<GiftsHome> homeRead = api.home();
        QCoro::Task<QList<GiftItem>> mineRead = api.mine();
        // The results are held in locals until both have arrived, so a failure of the second read
        // leaves the earlier home and gifts as a matching pair.
        GiftsHome home = co_await std::move(homeRead);
        QList<GiftItem> mine = co_await std::move(mineRead);
        // Only the latest load started applies: a slower older answer must not replace it.
        if (!self || token != self->_loadToken) co_return;
        self->_home = std::move(home);
        self->_mine = std::move(mine);
        self->_error = nullptr;
        ++self->_revision;
        self->refresh();
    } catch (...) {
        if (!self || token != self->_loadToken) co_return;
        qCWarning(lcView) << "[AuctionPage] load failed";
        // _home is left alone, so content from an earlier load is not thrown away.
        self->_error = std::current_exception();
        self->refresh();
    }
}

QCoro::Task<> AuctionPage::_loadReminders() {
    QPointer self(this);
    AppState *state = AppState::of(this);
    if (!state) co_return;
    GiftReminderSet stored = co_await GiftReminders::load(state->gifts().preferences());
    if (!self) co_return;
    self->_reminders = std::move(stored);
    // The new set does not raise the revision: refresh() hands it to an existing SoonGrid, and if
    // there is none yet, the grid gets _reminders when it is built.
    self->refresh();
}

// Takes over the page: without a stack to show it, it is deleted here. Otherwise this waits until
// the page is popped and reloads, as the visit may have changed the balance, the gifts or the
// reminders.
QCoro::Task<> AuctionPage::_push(QWidget *page) {
    QPointer self(this);
    GiftPageStack *stack = GiftPageStack::of(this);
    if (!stack) {
        delete page;
        co_return;
    }
    QCoro::Task<QVariant> popped = stack->push(page);
    co_await std::move(popped);
    if (!self) co_return;
    self->_load();
    self->_loadReminders();
}

// The collection is taken by value because a coroutine can outlive the caller's reference. The
// reload also follows a failed flow, so the page shows whatever state the flow left.
QCoro::Task<> AuctionPage::_buy(GiftCollection collection) {
    QPointer self(this);
    const auto &buyFlow = giftPageOpeners().buyFlow;
    if (!buyFlow) co_return;
    try {
        // The flow's task is made before it is awaited: the opener is a plain function.
        QCoro::Task<> flow = buyFlow(this, std::move(collection));
        co_await std::move(flow);
    } catch (...) {
        qCWarning(lcView) << "[AuctionPage] purchase flow failed";
    }
    if (!self) co_return;
    self->_load();
}

QCoro::Task<> AuctionPage::_toggleRemind(QString id) {
    QPointer self(this);
    AppState *state = AppState::of(this);
    if (!state) co_return;
    platform::PreferencesStore &prefs = state->gifts().preferences();
    // The stored set first: a reminder another page stored meanwhile stays. The direction is what
    // this page shows.
    GiftReminderSet next = co_await GiftReminders::load(prefs);
    if (!self) co_return;
    // If the page shows no reminder but the store already has the id, neither branch changes the
    // set, which avoids a duplicate and leaves the reminder on.
    if (self->_reminders.contains(id)) next.removeAll(id);
    else if (!next.contains(id)) next.append(id);
    self->_reminders = next;
    self->refresh();
    GiftReminders::save(prefs, std::move(next));
}

void AuctionPage::_open(const GiftCollection &collection) {
    if (const auto &page = giftPageOpeners().collectionPage) _push(page(collection.id));
}

void AuctionPage::_openMine() {
    if (const auto &page = giftPageOpeners().myGiftsPage) _push(page(_mine));
}

void AuctionPage::_openWallet() { _push(new WalletPage); }

bool AuctionPage::spinnerShown() const { return _body->spinnerShown(); }

GiftRetry *AuctionPage::retryView() const { return _body->retryView(); }

QList<DesktopHero *> AuctionPage::heroes() const {
    QList<DesktopHero *> out;
    for (const auto &hero : _heroes)
        if (hero) out.append(hero);
    return out;
}

QList<SoldRow *> AuctionPage::soldRows() const {
    QList<SoldRow *> out;
    for (const auto &row : _sold)
        if (row) out.append(row);
    return out;
}

// The scroll bar's width is taken off whether or not it is showing, so its coming and going does
// not change the result and force a rebuild. With a pad of 16 and a bar of 10, a page 400 wide
// gives 358; the floor is 120.
int AuctionPage::_narrowWidth() const {
    const int bar = _scroll->verticalScrollBar()->sizeHint().width();
    return std::max(120, width() - 2 * shop_metrics::kPagePadNarrow - bar);
}

void AuctionPage::refresh() {
    const bool shown = _home.has_value();
    if (_headerHasPill != shown || _headerWide != giftWide(this)) _rebuildHeader();
    if (_pill && _home) _pill->setBalance(_home->balance);
    _body->apply(shown, _error, [this] { _load(); });
    if (shown) {
        const bool wide = giftWide(this);
        // The carousel is given its width at build time, so in the phone layout a width change
        // needs a rebuild; the desktop column stretches through its layouts.
        const bool widthMoved = !wide && _builtWidth != _narrowWidth();
        if (_builtRevision != _revision || _builtWide != wide || widthMoved) _rebuild();
        if (_soon) _soon->setReminders(_reminders);
    }
    _place();
}

void AuctionPage::_rebuildHeader() {
    _headerWide = giftWide(this);
    _headerHasPill = _home.has_value();
    delete _header;
    if (_home) _pill = new BalancePill(_home->balance, *_headerWide, [this] { _openWallet(); });
    _header = new GiftHeader(
        l10n::tr("Аукцион подарков"),
        [this] {
            if (AppState *state = AppState::of(this)) state->closeGifts();
        },
        _home ? _pill.data() : nullptr, this);
    // A child added to a parent that is already visible stays hidden until shown.
    _header->show();
}

// Needs _home to be set. _builtWidth is stored first because _phone passes it to the carousel.
void AuctionPage::_rebuild() {
    _builtRevision = _revision;
    _builtWide = giftWide(this);
    _builtWidth = _narrowWidth();
    const int keep = _scroll->verticalScrollBar()->value();
    // setWidget deletes the old content, so the references to its widgets are dropped beforehand.
    _heroes.clear();
    _sold.clear();
    _captions.clear();
    _noteShown = false;
    _carousel = nullptr;
    _soon = nullptr;
    _scroll->setWidget(*_builtWide ? _desktop(*_home) : _phone(*_home));
    _scroll->verticalScrollBar()->setValue(keep);
}

void AuctionPage::_addSoonAndSold(QWidget *column, const GiftsHome &home, int columns) {
    auto *layout = static_cast<QVBoxLayout *>(column->layout());
    const QList<GiftCollection> soon = collectionsOf(home, GiftCollectionStatus::Soon);
    if (!soon.isEmpty()) {
        _captions.append(l10n::tr("Скоро"));
        layout->addWidget(new GiftCaption(_captions.last()));
        _soon = new SoonGrid(
            soon, columns, _reminders, [this](const QString &id) { _toggleRemind(id); },
            giftPageOpeners().collectionPage ? CollectionAction([this](const GiftCollection &c) { _open(c); })
                                             : CollectionAction());
        layout->addWidget(_soon);
    }
    const QList<GiftCollection> sold = collectionsOf(home, GiftCollectionStatus::SoldOut);
    if (!sold.isEmpty()) {
        _captions.append(l10n::tr("Распродано"));
        layout->addWidget(new GiftCaption(_captions.last()));
        for (const GiftCollection &c : sold) {
            std::function<void()> tap;
            // The lambda keeps its own copy of the collection, since the loop's list is gone by
            // the time of a tap.
            if (giftPageOpeners().collectionPage) tap = [this, c] { _open(c); };
            auto *row = new SoldRow(c, std::move(tap));
            _sold.append(row);
            layout->addWidget(row);
        }
    }
    auto *note = new GiftLabel(l10n::tr("Каждый подарок уникален: модель, фон и узор выпадают при покупке"), 13, 500,
                               GiftTextRole::dim, Qt::AlignHCenter | Qt::AlignTop);
    note->setWrap(true);
    layout->addWidget(note);
    _noteShown = true;
    layout->addStretch(1);
}

QWidget *AuctionPage::_phone(const GiftsHome &home) {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    const int pad = shop_metrics::kPagePadNarrow;
    layout->setContentsMargins(pad, 4, pad, pad);
    layout->setSpacing(shop_metrics::kSectionGap);
    std::function<void()> mineTap;
    if (giftPageOpeners().myGiftsPage) mineTap = [this] { _openMine(); };
    _banner = new MyGiftsBanner(_mine, false, std::move(mineTap));
    layout->addWidget(_banner);
    const QList<GiftCollection> onSale = collectionsOf(home, GiftCollectionStatus::OnSale);
    if (!onSale.isEmpty()) {
        CollectionAction open;
        if (giftPageOpeners().collectionPage) open = [this](const GiftCollection &c) { _open(c); };
        // The index outlives rebuilds, so the carousel reopens where it was; if 5 collections
        // shrink to 3, index 4 becomes 2. std::clamp needs an upper bound not below the lower one,
        // which the isEmpty check ensures.
        _carouselIndex = std::clamp(_carouselIndex, 0, int(onSale.size()) - 1);
        _carousel = new HeroCarousel(onSale, _builtWidth, std::move(open), _carouselIndex,
                                     [this](int index) { _carouselIndex = index; });
        layout->addWidget(_carousel);
    }
    _addSoonAndSold(column, home, 2);
    return column;
}

QWidget *AuctionPage::_desktop(const GiftsHome &home) {
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    const int pad = shop_metrics::kPagePadWide;
    row->setContentsMargins(pad, 4, pad, pad);
    row->addStretch(0);
    auto *column = new QWidget;
    column->setMaximumWidth(shop_metrics::kWideColumn);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(shop_metrics::kSectionGap + 4);
    // The side stretches have factor 0 and the column 1, so the column takes the width first, up
    // to kWideColumn, and what is left centres it.
    row->addWidget(column, 1);
    row->addStretch(0);
    std::function<void()> mineTap;
    if (giftPageOpeners().myGiftsPage) mineTap = [this] { _openMine(); };
    _banner = new MyGiftsBanner(_mine, true, std::move(mineTap));
    layout->addWidget(_banner);
    CollectionAction open;
    if (giftPageOpeners().collectionPage) open = [this](const GiftCollection &c) { _open(c); };
    CollectionAction buy;
    if (giftPageOpeners().buyFlow) buy = [this](const GiftCollection &c) { _buy(c); };
    for (const GiftCollection &c : collectionsOf(home, GiftCollectionStatus::OnSale)) {
        auto *hero = new DesktopHero(c, open, buy);
        _heroes.append(hero);
        layout->addWidget(hero);
    }
    _addSoonAndSold(column, home, 4);
    return outer;
}

void AuctionPage::resizeEvent(QResizeEvent *) {
    // Before any home arrives a resize matters just to the header, so refresh() is skipped unless
    // the width class changes.
    if (_home || _headerWide != giftWide(this)) refresh();
    _place();
}

void AuctionPage::_place() {
    const int headerH = _header ? _header->sizeHint().height() : 0;
    if (_header) _header->setGeometry(0, 0, width(), headerH);
    _body->setGeometry(0, headerH, width(), std::max(0, height() - headerH));
}
