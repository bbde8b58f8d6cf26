/*
 * Shows the feather balance, sells top-up packs and lists past movements, and asks the user to top
 * up when a spend exceeds the balance. The first show starts a load; an applied answer replaces
 * the stored wallet and raises a revision, and refresh() rebuilds the scrolled content when that
 * revision or the wide layout differs from what was built. Selection and busy changes also go
 * through refresh(), but update the existing rows and button in place. Loads and checkouts are
 * coroutines that may outlive the page, so they check a QPointer before touching it after an
 * await. The formatting and selection rules are free functions that hold no widget state.
 */
#include "features/gifts/wallet_page.h"

#include "features/gifts/gift_dialog.h"
#include "features/gifts/gift_face.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_label.h"
#include "features/gifts/gift_metrics.h"
#include "features/gifts/gift_page_body.h"
#include "features/gifts/gift_routes.h"
#include "features/gifts/gift_scroll.h"
#include "features/gifts/gift_theme.h"
#include "features/gifts/gifts.h"
#include "features/gifts/shop_icons.h"
#include "features/gifts/shop_metrics.h"
#include "features/gifts/shop_tokens.h"
#include "l10n/l10n.h"
#include "services/pay_checkout.h"
#include "state/app_state.h"
#include "util/log.h"
#include "widgets/slice_builder.h"
#include "widgets/spin_arc.h"
#include "widgets/svg_icon.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

// ---- Rules --------------------------------------------------------------------------------------

namespace walletpage {

// Both moments are converted to `zone` before their dates are compared, so midnight there decides
// and not the hours passed: at 00:10 an entry from 23:50 already reads as yesterday. Any other
// day, a future one included, gets day and month without a year.
QString dayLabel(qint64 atUnix, const QDateTime &now, const QTimeZone &zone) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(atUnix, zone);
    const QDate today = now.toTimeZone(zone).date();
    const QDate day = at.date();
    const QString time = at.toString(QStringLiteral("HH:mm"));
    if (day == today) return l10n::tr("Сегодня") + QStringLiteral(", ") + time;
    // Calendar days: the day before a clock change is 23 or 25 hours long.
    if (day == today.addDays(-1)) return l10n::tr("Вчера") + QStringLiteral(", ") + time;
    return at.toString(QStringLiteral("dd.MM")) + QStringLiteral(", ") + time;
}

// Integer division drops the kopecks: 14990 becomes 149 roubles.
QString priceText(qint64 kopecks) { return fmtFeathers(kopecks / 100) + QStringLiteral(" ₽"); }

// The rate is applied before the division by 100, so packs below 100 feathers keep their share: 50
// feathers at 150 give 7500, then 75 roubles. Dividing first would give 0.
QString fullPriceText(qint64 feathers) {
    return fmtFeathers(featherTimes(feathers, shop_metrics::kRatePer100) / 100) + QStringLiteral(" ₽");
}

// An index equal to the count is already out: 3 with 3 packs falls back to 0. With no packs the
// result is 0 as well, which names no pack, so callers must look at the list's size before reading
// it.
int selectionAfterLoad(int selected, qsizetype packs) { return selected >= 0 && selected < packs ? selected : 0; }

// The kind picks only the icon, and an unknown kind gets the up arrow. Colour and sign come from
// the delta alone, so a new kind from the service still shows the right direction.
EntryLook entryLook(const LedgerEntry &entry) {
    EntryLook look;
    if (entry.kind == QLatin1String("buy")) look.icon = EntryIcon::gift;
    else if (entry.kind == QLatin1String("transfer_fee")) look.icon = EntryIcon::forward;
    else look.icon = EntryIcon::up;
    // A delta of zero is not a credit and takes the debit look with the minus sign.
    look.credit = entry.delta > 0;
    // The magnitude of the lowest int64 is one past the highest: hold it there.
    const qint64 magnitude = entry.delta == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                               : std::llabs(entry.delta);
    // The sign is put in front of a magnitude that is never negative, so fmtFeathers adds none of
    // its own: a delta of -250 is a minus followed by the formatted 250.
    look.amount = (look.credit ? QStringLiteral("+") : QStringLiteral("−")) + fmtFeathers(magnitude);
    return look;
}

// An unknown balance and a sufficient one both give nothing, so a caller cannot tell them apart
// from the result. A balance of 320 against 500 needed gives 180; a balance of exactly 500 gives
// nothing.
std::optional<qint64> shortfall(std::optional<qint64> balance, qint64 needed) {
    if (!balance || *balance >= needed) return std::nullopt;
    return needed - *balance;
}

}  // namespace walletpage

namespace wallet_page {

// Side and bottom margins of the scrolled content in the narrow layout; kPadWide takes their place
// in the wide one.
constexpr int kPad = 20;
constexpr int kPadWide = 32;
constexpr int kGap = 16;

// `up` leaves the switch for the final return, so every path returns a path string. With no
// default label, the compiler can warn when a new icon is added to the enum but not here.
const QString &iconPath(walletpage::EntryIcon icon) {
    switch (icon) {
    case walletpage::EntryIcon::gift: return shop_icons::kGiftBox;
    case walletpage::EntryIcon::forward: return shop_icons::kForward;
    case walletpage::EntryIcon::up: break;
    }
    return shop_icons::kUp;
}

/// A card in the card fill with a card border, its children laid out by the caller.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const GiftPalette p = giftPalette(this);
        painter.setPen(QPen(p.cardBorder, 1));
        painter.setBrush(p.card);
        // A one-pixel pen is centred on its path. The half-pixel inset puts the border on whole
        // pixels inside the widget; without it the outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shop_metrics::kCardRadius,
                                shop_metrics::kCardRadius);
    }
};

/// The violet balance card: caption, the balance, the rate and the note, with a floating feather.
class BalanceCard : public QWidget {
public:
    // The balance is copied and has no setter. A new balance appears through a new card, which the
    // page makes whenever it rebuilds.
    BalanceCard(qint64 balance, QWidget *parent)
        : QWidget(parent),
          _balance(balance) {
        setFixedHeight(shop_metrics::kBalanceCardHeight);
        auto *icon = new FeatherIcon(shop_metrics::kBalanceFeather);
        _figure = new FloatingFigure(icon, shop_metrics::kBalanceFeather, false, 8, this);
        // The figure is only painted, so assistive tools can read it through this name alone.
        setAccessibleName(l10n::tr("Баланс") + QStringLiteral(": ") + fmtFeathers(balance));
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int s = shop_metrics::kBalanceFeather;
        // The feather hangs 12 pixels from the right edge and 8 above the middle, so its place has
        // to be worked out again at each resize.
        _figure->setGeometry(width() - s - 12, (height() - s) / 2 - 8, s, s);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor::fromRgba(shop_tokens::kBalanceFrom));
        fill.setColorAt(1, QColor::fromRgba(shop_tokens::kBalanceTo));
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), shop_metrics::kCardRadius + 4, shop_metrics::kCardRadius + 4);
        painter.fillPath(box, fill);
        // The glow below fills the whole rectangle; without this clip it would show in the square
        // corners outside the rounded card.
        painter.setClipPath(box);
        // The glow is centred near the top right corner with a radius of 90% of the height. Its
        // last stop is the same colour at zero alpha and continues past the radius, so the rest of
        // the card keeps the plain gradient.
        QRadialGradient glow(QPointF(width() - 40, 10), height() * 0.9);
        glow.setColorAt(0, QColor::fromRgba(shop_tokens::kBalanceGlow));
        glow.setColorAt(1, QColor::fromRgba(shop_tokens::kBalanceGlowEnd));
        painter.fillRect(rect(), glow);

        const QColor white = QColor::fromRgba(gift_tokens::kWhite);
        const QColor soft = QColor::fromRgba(shop_tokens::kBalanceSoft);
        const int left = 24;
        painter.setPen(soft);
        painter.setFont(giftFont(14, 600));
        painter.drawText(QRect(left, 22, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Баланс"));
        const QFont big = giftFont(40, 800);
        const QString amount = fmtFeathers(_balance);
        painter.setFont(big);
        painter.setPen(white);
        // Measured with the same font the amount is painted in, because the word after it starts
        // 10 pixels past this width. A different font here would make the two overlap or drift
        // apart.
        const int amountWidth = QFontMetrics(big).horizontalAdvance(amount);
        painter.drawText(QRect(left, 48, amountWidth + 4, 52), Qt::AlignLeft | Qt::AlignVCenter, amount);
        painter.setFont(giftFont(17, 600));
        painter.setPen(soft);
        painter.drawText(QRect(left + amountWidth + 10, 48, width(), 56), Qt::AlignLeft | Qt::AlignVCenter,
                         l10n::tr("перьев"));
        painter.setFont(giftFont(14, 600));
        painter.setPen(white);
        painter.drawText(QRect(left, 116, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         l10n::tr("100 перьев = 150 ₽"));
        painter.setFont(giftFont(13, 400));
        painter.setPen(soft);
        // The box is narrower by half the feather's size, so the wrapped lines break before they
        // run far under the figure on the right.
        painter.drawText(QRect(left, 142, width() - 48 - shop_metrics::kBalanceFeather / 2, 36),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         l10n::tr("Перья тратятся на подарки и передачу."));
    }

private:
    qint64 _balance;
    FloatingFigure *_figure;
};

/// One top-up pack: a checkable button whose accessible label names the feathers and the price.
class PackRow : public QAbstractButton {
public:
    // The row only draws its checked state. Which pack is selected belongs to the page, which sets
    // the check on every row in refresh().
    PackRow(FeatherPack pack, bool divider, QWidget *parent)
        : QAbstractButton(parent),
          _pack(std::move(pack)),
          _divider(divider),
          _icon(new FeatherIcon(24, this)) {
        setCheckable(true);
        // A click first toggles the row's own check, then the page's select() sets all the rows
        // again. Tapping the selected row therefore unchecks it for a moment and refresh() checks
        // it back, so one row stays selected without Qt's exclusive grouping.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(shop_metrics::kPackRow);
        setAccessibleName(QString::number(_pack.feathers) + QLatin1Char(' ') + l10n::tr("перьев") +
                          QStringLiteral(", ") + walletpage::priceText(_pack.kopecks));
        // Presses on the feather go straight to the row beneath, so the whole row acts as one
        // button.
        _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {320, shop_metrics::kPackRow}; }

protected:
    void resizeEvent(QResizeEvent *) override { _icon->setGeometry(16, (height() - 24) / 2, 24, 24); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const GiftPalette p = giftPalette(this);
        const bool selected = isChecked();
        const bool label = !_pack.label.isEmpty();
        const int mid = height() / 2;
        const int textLeft = 50;
        const QFont name = giftFont(16, 700);
        const QString feathers = fmtFeathers(_pack.feathers) + QLatin1Char(' ') + l10n::tr("перьев");
        // With a label the name moves up to leave a second line: in a row 60 pixels high the
        // middle is 30, the name takes 10 to 32 and the label starts at 32. Without one, the
        // 22-pixel line is centred.
        const int nameTop = label ? mid - 20 : mid - 11;
        painter.setFont(name);
        painter.setPen(p.strong);
        const int nameWidth = QFontMetrics(name).horizontalAdvance(feathers);
        painter.drawText(QRect(textLeft, nameTop, nameWidth + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, feathers);
        if (_pack.discountPct > 0) {
            const QString pct = QStringLiteral("−") + QString::number(_pack.discountPct) + QLatin1Char('%');
            const QFont pillFont = giftFont(12, 700);
            // Adds 7 pixels on each side of the text. The corner radius of 10 is half the pill's
            // height of 20, which makes the ends round.
            const int w = QFontMetrics(pillFont).horizontalAdvance(pct) + 14;
            const QRectF pill(textLeft + nameWidth + 8, nameTop + 1, w, 20);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(shop_tokens::kDiscountFill));
            painter.drawRoundedRect(pill, 10, 10);
            painter.setFont(pillFont);
            painter.setPen(p.green);
            painter.drawText(pill, Qt::AlignCenter, pct);
        }
        if (label) {
            painter.setFont(giftFont(12, 500));
            painter.setPen(p.dim);
            // The label arrives with the pack's data and is itself the key for the translation.
            painter.drawText(QRect(textLeft, mid + 2, width() / 2, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             l10n::tr(_pack.label));
        }
        const int checkBox = 22;
        // The space for the check mark is kept in unselected rows too, so the price does not jump
        // when the selection changes. In a row 360 wide this is 360 - 16 - 22 - 10 = 312, and the
        // price box spans 152 to 312.
        const int right = width() - 16 - checkBox - 10;
        const bool struck = _pack.discountPct > 0;
        painter.setFont(giftFont(16, selected ? 600 : 500));
        painter.setPen(selected ? p.green : p.strong);
        // The price moves up only for a discount and the name only for a label, so the two sides
        // of a row can stand at different heights.
        painter.drawText(QRect(right - 160, struck ? mid - 20 : mid - 11, 160, 22), Qt::AlignRight | Qt::AlignVCenter,
                         walletpage::priceText(_pack.kopecks));
        if (struck) {
            // The struck price is worked out from the feathers at the base rate, not from the
            // percentage, so it does not depend on how the percentage was rounded.
            QFont small = giftFont(12, 500);
            small.setStrikeOut(true);
            painter.setFont(small);
            painter.setPen(p.dim);
            painter.drawText(QRect(right - 160, mid + 2, 160, 18), Qt::AlignRight | Qt::AlignVCenter,
                             walletpage::fullPriceText(_pack.feathers));
        }
        if (selected)
            SvgIcon::paintStroked(painter, QRectF(width() - 16 - checkBox, mid - checkBox / 2.0, checkBox, checkBox),
                                  shop_icons::kCheck, p.green, 2.4);
        // The line is centred half a pixel above the bottom edge and so fills exactly the last
        // pixel row of this widget.
        if (_divider) {
            painter.setPen(QPen(p.cardBorder, 1));
            painter.drawLine(QPointF(16, height() - 0.5), QPointF(width() - 16, height() - 0.5));
        }
    }

private:
    FeatherPack _pack;
    bool _divider;
    FeatherIcon *_icon;
};

GiftButtonStyle topUpStyle() {
    GiftButtonStyle style;
    style.gradient = {{0, QColor::fromRgba(shop_tokens::kTopUpFrom)}, {1, QColor::fromRgba(shop_tokens::kTopUpTo)}};
    style.sheen = false;
    return style;
}

// Gives the default checkout exactly the signature of WalletPageEnv::Checkout, so its address can
// be stored when the caller passes none.
QCoro::Task<std::optional<QString>> standardCheckout(QString code) { return startPlanCheckout(std::move(code)); }

}  // namespace wallet_page

// ---- History ------------------------------------------------------------------------------------

WalletHistory::WalletHistory(QList<LedgerEntry> entries, std::function<QDateTime()> now, QTimeZone zone,
                             QWidget *parent)
    : QWidget(parent),
      _entries(std::move(entries)),
      _now(std::move(now)),
      _zone(std::move(zone)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WalletHistory::sizeHint() const { return {360, heightForWidth(360)}; }

// The width does not matter because rows have a fixed height and long titles are elided, not
// wrapped. Painting finds rows by the same height, so the two must change together.
int WalletHistory::heightForWidth(int) const { return int(_entries.size()) * shop_metrics::kEntryRow; }

void WalletHistory::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GiftPalette p = giftPalette(this);
    painter.setPen(QPen(p.cardBorder, 1));
    painter.setBrush(p.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), shop_metrics::kCardRadius,
                            shop_metrics::kCardRadius);
    // Rows have one height: the rows in the painted area are found by division, not by a walk.
    const int rowH = shop_metrics::kEntryRow;
    const QRect area = event->rect();
    const int first = std::max(0, area.top() / rowH);
    // bottom() is the last pixel inside the area, so an area ending on a row's edge does not take
    // in the next row. Were rows 60 pixels high, an area from 130 to 250 would give rows 2 to 4.
    // With no entries `last` is -1 and the loop does not run.
    const int last = std::min(int(_entries.size()) - 1, area.bottom() / rowH);
    _laidOut = 0;
    for (int i = first; i <= last; ++i) {
        _paintRow(painter, _entries.at(i), QRect(0, i * rowH, width(), rowH), i == 0);
        ++_laidOut;
    }
}

void WalletHistory::_paintRow(QPainter &painter, const LedgerEntry &entry, const QRect &row, bool first) {
    const GiftPalette p = giftPalette(this);
    const walletpage::EntryLook look = walletpage::entryLook(entry);
    // Each separator is drawn at the top of its own row; the first row has the card's border there
    // instead.
    if (!first) {
        painter.setPen(QPen(p.cardBorder, 1));
        painter.drawLine(QPointF(16, row.top() + 0.5), QPointF(row.right() - 16, row.top() + 0.5));
    }
    const int s = shop_metrics::kEntryIcon;
    const QRectF square(16, row.top() + (row.height() - s) / 2.0, s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.credit ? QColor::fromRgba(shop_tokens::kCreditFill) : p.neutral);
    painter.drawRoundedRect(square, 10, 10);
    const QColor iconColour = look.credit ? p.green : p.dim;
    SvgIcon::paintStroked(painter, square.adjusted(8, 8, -8, -8), wallet_page::iconPath(look.icon), iconColour, 2.2);

    const QFont amountFont = giftFont(16, 700);
    // The amount is measured first and gets all the width it needs; the title has to make do with
    // the rest.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(look.amount) + 4;
    const int textLeft = 16 + s + 12;
    // The 28 pixels are the right margin of 16 and a gap of 12 before the amount. In a row 360
    // wide with the text starting at 68 and an amount of 70, the title gets 194. The clamp keeps a
    // very narrow card from passing a negative width to the elision.
    const int textWidth = std::max(0, row.width() - textLeft - amountWidth - 28);
    const QFont titleFont = giftFont(15, 600);
    painter.setFont(titleFont);
    painter.setPen(p.strong);
    const QString title = QFontMetrics(titleFont).elidedText(giftLedgerTitle(entry.title), Qt::ElideRight, textWidth);
    painter.drawText(QRect(textLeft, row.top() + 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(giftFont(12, 500));
    painter.setPen(p.dim);
    // The clock is read at paint time, so an entry from today turns into yesterday at the first
    // repaint after midnight, without a reload.
    const QDateTime now = _now ? _now() : QDateTime::currentDateTime();
    painter.drawText(QRect(textLeft, row.top() + 32, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     walletpage::dayLabel(entry.at, now, _zone));
    painter.setFont(amountFont);
    painter.setPen(look.credit ? p.green : p.strong);
    painter.drawText(QRect(row.right() - 16 - amountWidth, row.top(), amountWidth, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter, look.amount);
}

// ---- The page -----------------------------------------------------------------------------------

WalletPage::WalletPage(WalletPageEnv env, QWidget *parent)
    : QWidget(parent),
      _env(std::move(env)),
      _selected(shop_metrics::kFirstPack),
      _appState(QGuiApplication::applicationState()),
      _header(new GiftHeader(
          l10n::tr("Перья"),
          [this] {
              // The stack is looked up at the tap and not at construction, when the page may not
              // be in one yet. Outside a stack the tap does nothing.
              if (GiftPageStack *stack = GiftPageStack::of(this)) stack->maybePop();
          },
          nullptr, this)),
      _scroll(new QScrollArea) {
    setObjectName(QStringLiteral("WalletPage"));
    // The three defaults are filled in once here. Later code calls the checkout and dereferences
    // the zone without checking, so these lines must stay ahead of any load.
    if (!_env.checkout) _env.checkout = &wallet_page::standardCheckout;
    if (!_env.now) _env.now = [] { return QDateTime::currentDateTime(); };
    if (!_env.zone) _env.zone = QTimeZone::systemTimeZone();
    // The refresher is built around the scroll area, the body around the refresher and the snack
    // host around the body, so this order is fixed. The callback hands back the load's task, which
    // lets the refresher follow it to its end.
    _refresh = new GiftRefresh(_scroll, [this] { return _load(); });
    _body = new GiftPageBody(_refresh);
    _snack = new GiftSnackHost(_body, this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // With `this` as the context object, Qt drops the connection when the page is destroyed, so
    // the lambda cannot run on a dead page.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _onAppState(state); });
    // Puts the body in its state without a wallet and places the children. The first load waits
    // for showEvent().
    refresh();
}

WalletPage::~WalletPage() = default;

void WalletPage::showEvent(QShowEvent *) {
    // A page is shown again each time it comes back into view. Without this guard each show would
    // add another observer and another load.
    if (_started) return;
    _started = true;
    // The landed resume of the window (a minimised or hidden window shown again) reloads too.
    if (AppState *state = AppState::of(this)) {
        // Holds the last value seen, so that only a change from background to foreground reloads.
        // Starting from the current value keeps an early callback that reports the same state from
        // doubling the load below. It is shared so that copies of the callback work on one value.
        auto foreground = std::make_shared<bool>(state->sync.appForeground);
        observeSlice(
            this, state, [](const AppState &s) { return s.sync.appForeground; },
            [this, foreground](const bool &now) {
                const bool was = std::exchange(*foreground, now);
                if (now && !was) _startLoad();
            });
    }
    _startLoad();
}

// Only the step into the active state reloads, and only after the first show. This can fire for
// the same return as the foreground observer; the load token then lets just the later of the two
// loads apply.
void WalletPage::_onAppState(Qt::ApplicationState state) {
    const Qt::ApplicationState before = std::exchange(_appState, state);
    // Back from the browser: a focus loss counts as inactive, so this is the return to look for.
    if (state == Qt::ApplicationActive && before != Qt::ApplicationActive && _started) _startLoad();
}

// Dropping the task does not cancel the load: a QCoro task starts running at once and goes on
// without its handle. Nobody sees an exception from it here, so _load() has to catch its own.
void WalletPage::_startLoad() { _load(); }

QCoro::Task<> WalletPage::_load() {
    QPointer self(this);
    // If load 1 is slow and load 2 starts, the token is 2; load 1 then finds 1 against 2 and
    // leaves without a change, whichever answer comes first.
    const quint64 token = ++_loadToken;
    AppState *state = AppState::of(this);
    if (!state) co_return;
    try {
        WalletResponse loaded = co_await state->gifts().wallet();
        // Only the latest load started applies: a slower older answer must not replace it.
        if (!self || token != self->_loadToken) co_return;
        // The selection is corrected before refresh() reads the pack at that index: index 4 kept
        // for a new list of 3 would read past its end. The revision also has to rise before
        // refresh(), or the old content would stay.
        self->_selected = walletpage::selectionAfterLoad(self->_selected, loaded.packs.size());
        self->_wallet = std::move(loaded);
        self->_error = nullptr;
        ++self->_revision;
        self->refresh();
    } catch (...) {
        // An outdated failure is ignored like an outdated answer; otherwise it would put an error
        // over a newer wallet.
        if (!self || token != self->_loadToken) co_return;
        qCWarning(lcView) << "[WalletPage] load failed";
        // The earlier wallet is kept, so after a failed reload the body is told both that there is
        // content and that there is an error.
        self->_error = std::current_exception();
        self->refresh();
    }
}

// Runs one checkout for the selected pack. The busy flag covers the whole await, so a second tap
// returns at the first check and does not start another payment.
QCoro::Task<> WalletPage::_topUp() {
    if (_busy || !_wallet || !_wallet->topupEnabled) co_return;
    if (_selected < 0 || _selected >= _wallet->packs.size()) co_return;
    QPointer self(this);
    _busy = true;
    refresh();
    // The code is built before the await, so a reload that changes the packs meanwhile cannot
    // alter what is being paid for. A pack of 500 feathers gives "feathers500".
    const QString code = QStringLiteral("feathers") + QString::number(_wallet->packs.at(_selected).feathers);
    std::optional<QString> text;
    try {
        // The checkout's task is made before it is awaited: the seam is a plain function.
        QCoro::Task<std::optional<QString>> checkout = _env.checkout(code);
        // Tasks can be moved but not copied. An exception from making the checkout or from
        // awaiting it ends in the catch below and becomes a message.
        text = co_await std::move(checkout);
    } catch (...) {
        text = l10n::tr("Не удалось открыть оплату");
    }
    if (!self) co_return;
    // Success and failure both come through here, so the button does not stay busy after an error.
    // A missing or empty text means there is nothing to tell, and no snack appears.
    self->_busy = false;
    self->refresh();
    if (text && !text->isEmpty()) self->_snack->showSnack(*text);
}

// Indexes outside the current packs are ignored. Together with selectionAfterLoad() this keeps
// `_selected` valid whenever the wallet has packs.
void WalletPage::select(int index) {
    if (!_wallet || index < 0 || index >= _wallet->packs.size()) return;
    _selected = index;
    refresh();
}

GiftButton *WalletPage::topUpButton() const { return _topUpButton; }

bool WalletPage::spinnerShown() const { return _body->spinnerShown(); }

GiftRetry *WalletPage::retryView() const { return _body->retryView(); }

// Rows are held by QPointer, so one destroyed with its old content reads as null and is left out.
QList<QAbstractButton *> WalletPage::packRows() const {
    QList<QAbstractButton *> out;
    for (const auto &row : _rows)
        if (row) out.append(row);
    return out;
}

bool WalletPage::packsShown() const { return !packRows().isEmpty(); }

QString WalletPage::noteText() const { return _note ? _note->text() : QString(); }

void WalletPage::refresh() {
    const bool shown = _wallet.has_value();
    _body->apply(shown, _error, [this] { _load(); });
    // `_builtWide` is empty before the first build and so differs from either layout, which forces
    // that build.
    if (shown && (_shownRevision != _revision || _builtWide != giftWide(this))) _rebuild();
    if (shown) {
        const qsizetype packs = _wallet->packs.size();
        for (int i = 0; i < _rows.size(); ++i)
            if (_rows[i]) _rows[i]->setChecked(i == _selected);
        if (_topUpButton) {
            const bool can = _wallet->topupEnabled && packs > 0;
            // Without packs there is no price to name.
            _topUpButton->setLabel(packs > 0 ? l10n::tr("Пополнить на") + QLatin1Char(' ') +
                                                   walletpage::priceText(_wallet->packs.at(_selected).kopecks)
                                             : l10n::tr("Пополнить"));
            // An empty action takes the tap away when top-up is off or there are no packs;
            // _topUp() checks the same conditions again itself.
            _topUpButton->setAction(can ? std::function<void()>([this] { _topUp(); }) : std::function<void()>());
            _topUpButton->setBusy(_busy);
        }
    }
    _place();
}

// Builds the whole content anew from the stored wallet. It sets neither the checks nor the
// button's label, so it relies on refresh(), its caller, to fill them in right after.
void WalletPage::_rebuild() {
    _shownRevision = _revision;
    _builtWide = giftWide(this);
    const int keep = _scroll->verticalScrollBar()->value();
    // refresh() matches rows to packs by position, so the old entries must go before _pack()
    // appends the new ones.
    _rows.clear();
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    const bool wide = *_builtWide;
    const int pad = wide ? wallet_page::kPadWide : wallet_page::kPad;
    // In the wide layout the balance and packs share a fixed column and the history takes the
    // remaining width. Top alignment keeps a short side from being stretched to the height of the
    // other.
    if (wide) {
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(pad, 8, pad, pad);
        row->setSpacing(shop_metrics::kWalletColumnGap);
        auto *left = new QWidget;
        left->setFixedWidth(shop_metrics::kWalletColumn);
        auto *column = new QVBoxLayout(left);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        column->addWidget(_balance(*_wallet));
        column->addWidget(_packs(*_wallet));
        column->addStretch(1);
        row->addWidget(left, 0, Qt::AlignTop);
        auto *right = _history(*_wallet);
        row->addWidget(right, 1, Qt::AlignTop);
    } else {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(pad, 8, pad, pad);
        column->setSpacing(24);
        column->addWidget(_balance(*_wallet));
        column->addWidget(_packs(*_wallet));
        column->addWidget(_history(*_wallet));
        column->addStretch(1);
    }
    // The scroll area takes ownership of the new content and deletes the old, rows included. That
    // is why the scroll position was read earlier and is put back only after this call.
    _scroll->setWidget(content);
    _scroll->verticalScrollBar()->setValue(keep);
}

// This and the other section builders return widgets without a parent; the layout they are added
// to gives them one.
QWidget *WalletPage::_balance(const WalletResponse &wallet) {
    return new wallet_page::BalanceCard(wallet.balance, nullptr);
}

QWidget *WalletPage::_packs(const WalletResponse &wallet) {
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new GiftCaption(l10n::tr("Пополнить")));
    // Without packs there is nothing to choose: no card, and the button stays off.
    if (!wallet.packs.isEmpty()) {
        auto *card = new wallet_page::Card;
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (int i = 0; i < wallet.packs.size(); ++i) rows->addWidget(_pack(wallet.packs.at(i), i));
        column->addWidget(card);
    }
    // Made without a label or an action: both depend on the selection, which refresh() applies
    // after the build.
    _topUpButton = new GiftButton(QString(), nullptr, wallet_page::topUpStyle());
    column->addWidget(_topUpButton);
    _note = new GiftLabel(wallet.topupEnabled ? l10n::tr("Откроется страница банка. Перья придут сразу после оплаты.")
                                              : l10n::tr("Пополнение скоро появится. Перья можно получить от Hadrel."),
                          13, 500, GiftTextRole::dim, Qt::AlignHCenter | Qt::AlignTop);
    _note->setWrap(true);
    column->addWidget(_note);
    return section;
}

QWidget *WalletPage::_pack(const FeatherPack &pack, int index) {
    // The last row gets no divider because the card's own border closes it: with 4 packs, index 3
    // fails 3 + 1 < 4. Rows from kPackRows onwards get none either.
    const bool divider = index < shop_metrics::kPackRows && index + 1 < _wallet->packs.size();
    auto *row = new wallet_page::PackRow(pack, divider, nullptr);
    // The captured index stays right because every applied wallet rebuilds all the rows.
    connect(row, &QAbstractButton::clicked, this, [this, index] { select(index); });
    _rows.append(row);
    return row;
}

QWidget *WalletPage::_history(const WalletResponse &wallet) {
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new GiftCaption(l10n::tr("История")));
    if (wallet.history.isEmpty()) {
        // The previous card still lives until the new content is set, so the pointer is cleared by
        // hand.
        _historyCard = nullptr;
        column->addWidget(new GiftLabel(l10n::tr("Пока пусто"), 14, 500, GiftTextRole::dim));
    } else {
        _historyCard = new WalletHistory(wallet.history, _env.now, *_env.zone);
        column->addWidget(_historyCard);
    }
    return section;
}

void WalletPage::resizeEvent(QResizeEvent *) {
    // Only a resize that flips between narrow and wide needs new content; others just move the
    // children.
    if (_wallet && _builtWide != giftWide(this)) refresh();
    _place();
}

// The page has no layout of its own, so the header and the area below it are placed by hand. With
// a header of 56 in a page 640 high, the snack host starts at 56 and is 584 high; a page lower
// than its header gives 0.
void WalletPage::_place() {
    const int headerH = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), headerH);
    _snack->setGeometry(0, headerH, width(), std::max(0, height() - headerH));
    // rect() starts at 0,0 and carries the host's size, so the host's geometry has to be set
    // first.
    _body->setGeometry(_snack->rect());
}

// ---- Not enough feathers ------------------------------------------------------------------------

NoFeathers::NoFeathers(qint64 needed, std::optional<qint64> balance, QWidget *parent)
    : QWidget(parent),
      _shortfall(walletpage::shortfall(balance, needed)) {
    setObjectName(QStringLiteral("NoFeathers"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(10);
    auto *badge = new FeatherIcon(40);
    // This widget only reserves the badge's space in the column and holds the feather; the circle
    // is painted by the dialog's paintEvent() underneath.
    auto *ring = new QWidget;
    ring->setFixedSize(shop_metrics::kNoFeathersBadge, shop_metrics::kNoFeathersBadge);
    badge->setParent(ring);
    // 16 + 40 + 16 makes 72: the feather is centred only in a badge of that size, so these numbers
    // go together with kNoFeathersBadge.
    badge->setGeometry(16, 16, 40, 40);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addWidget(new GiftLabel(l10n::tr("Не хватает перьев"), 20, 800, GiftTextRole::strong, Qt::AlignCenter));
    if (_shortfall) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addStretch(1);
        row->addWidget(new GiftLabel(l10n::tr("Нужно ещё"), 15, 500, GiftTextRole::dim));
        row->addWidget(
            new FeatherAmount(*_shortfall, giftFont(15, 700), gift_tokens::palette(false).accentText, 18, 4));
        row->addStretch(1);
        column->addWidget(line);
    } else {
        auto *text =
            new GiftLabel(l10n::tr("Пополните баланс, чтобы продолжить."), 15, 500, GiftTextRole::dim, Qt::AlignCenter);
        text->setWrap(true);
        column->addWidget(text);
    }
    column->addStretch(1);
    // The value given to closeGiftOverlay() is the answer showNoFeathers() waits for: true here,
    // false from the other button.
    _topUp = new GiftButton(l10n::tr("Пополнить баланс"), [this] { closeGiftOverlay(this, true); });
    _topUp->setObjectName(QStringLiteral("NoFeathersTopUp"));
    column->addWidget(_topUp);
    GiftButtonStyle plain;
    plain.fill = Qt::transparent;
    plain.sheen = false;
    plain.height = 44;
    _later = new GiftButton(
        l10n::tr("Не сейчас"), [this] { closeGiftOverlay(this, false); }, plain);
    _later->setObjectName(QStringLiteral("NoFeathersLater"));
    _later->setLabelFont(giftFont(15, 600), gift_tokens::palette(false).dim);
    column->addWidget(_later);
}

// Gives as one string what the constructor lays out in separate labels, following the same choice
// between an amount and the general request.
QString NoFeathers::message() const {
    return _shortfall ? l10n::tr("Нужно ещё") + QLatin1Char(' ') + fmtFeathers(*_shortfall)
                      : l10n::tr("Пополните баланс, чтобы продолжить.");
}

void NoFeathers::paintEvent(QPaintEvent *) {
    // The badge's ring behind the feather.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(shop_tokens::kBadgeRing));
    const int s = shop_metrics::kNoFeathersBadge;
    // The 28 is the column's top margin from the constructor and the circle is centred like the
    // reserved widget. Changing either there without this line would move the ring away from the
    // feather.
    painter.drawEllipse(QRectF((width() - s) / 2.0, 28, s, s));
}

// `env` is taken by value so that it lives in the coroutine while the dialog is open; a reference
// to the caller's temporary would be dead by the time the wallet is made.
QCoro::Task<bool> showNoFeathers(QWidget *context, std::optional<qint64> balance, qint64 needed, WalletPageEnv env) {
    // The context can be destroyed while the dialog is open, so it is held weakly and checked
    // before a wallet is opened over it.
    QPointer<QWidget> where(context);
    QCoro::Task<QVariant> dialog = showGiftDialog(context, new NoFeathers(needed, balance),
                                                  shop_metrics::kNoFeathersHeight, shop_metrics::kNoFeathersWidth);
    const QVariant chosen = co_await std::move(dialog);
    // A dialog that ends without an answer yields an invalid variant, which counts as a refusal.
    if (!where || !chosen.isValid() || !chosen.toBool()) co_return false;
    // Inside a page stack the wallet becomes its next page; elsewhere it opens over the app.
    // Either way the await lasts until the wallet is closed.
    if (GiftPageStack *stack = GiftPageStack::of(where)) {
        QCoro::Task<QVariant> wallet = stack->push(new WalletPage(std::move(env)));
        co_await std::move(wallet);
    } else {
        QCoro::Task<> wallet = openGiftPageOverApp(where, new WalletPage(std::move(env)));
        co_await std::move(wallet);
    }
    // True says that the wallet was visited, not that feathers were bought, so a caller has to
    // check the balance again before it spends.
    co_return true;
}
