// Gallery views of the gift look: the kit sheet (buttons in every state, narrow and wide headers,
// chips, captions, sold bars, tier pills, feather amounts, the retry view), the faces of copies,
// the gift dialog and sheet over a page and a snack bar; and of the shop: the auction page wide,
// narrow, loading and failed, the wallet wide, narrow and without packs, and the
// not-enough-feathers dialog. Each in the dark and the light theme. Pictures come from bytes
// drawn here, decoded before the view is made; the shop's pages load from a scripted facade.

#include "gallery.h"

#include "src/app/window_media.h"
#include "src/features/gifts/auction_page.h"
#include "src/features/gifts/gift_dialog.h"
#include "src/features/gifts/gift_face.h"
#include "src/features/gifts/gift_kit.h"
#include "src/features/gifts/gift_routes.h"
#include "src/features/gifts/gift_theme.h"
#include "src/features/gifts/pattern_spray.h"
#include "src/features/gifts/wallet_page.h"
#include "src/models/gifts.h"
#include "src/services/gift_assets.h"
#include "src/services/rpc_error.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/theme/watch_tokens.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace gift_views {

/// A sitting raven in `body`'s colour on a transparent square.
QImage raven(int px, QColor body) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the antialiased edges blend with what lies below
    // them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are given on a 100 by 100 grid. At 320 pixels one unit is 3.2 pixels, so the
    // body, 48 units wide, covers about 154.
    p.scale(px / 100.0, px / 100.0);
    p.setPen(Qt::NoPen);
    // Painting goes from back to front: the tail first, so that the body hides its root, then
    // head, beak, eye and wing.
    p.setBrush(body.darker(130));
    QPainterPath tail;
    tail.moveTo(30, 70);
    tail.lineTo(12, 92);
    tail.lineTo(34, 86);
    p.drawPath(tail);
    p.setBrush(body);
    p.drawEllipse(QRectF(24, 38, 48, 50));
    p.drawEllipse(QRectF(46, 18, 30, 30));
    p.setBrush(QColor(0xF5, 0xB0, 0x1E));
    QPainterPath beak;
    beak.moveTo(74, 30);
    beak.lineTo(92, 36);
    beak.lineTo(74, 40);
    p.drawPath(beak);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(62, 26, 7, 7));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(64.5, 28, 3.5, 3.5));
    p.setBrush(body.lighter(140));
    p.drawEllipse(QRectF(30, 50, 28, 22));
    return image;
}

/// The feather icon: a violet leaf on its quill.
QImage feather(int px) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before the turn, so the feather rotates about its middle, 40
    // degrees anticlockwise. In the turned frame the leaf ends at 0.28 of the size and the quill
    // at 0.44; for 96 pixels the stem sticks out by about 15.
    p.translate(px / 2.0, px / 2.0);
    p.rotate(-40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xA8, 0x55, 0xF7));
    p.drawEllipse(QRectF(-px * 0.18, -px * 0.42, px * 0.36, px * 0.7));
    p.setPen(QPen(QColor(0xF5, 0xF3, 0xFF), px / 24.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -px * 0.36), QPointF(0, px * 0.44));
    return image;
}

// Stored as SVG text, unlike the other fixtures, which are PNG bytes.
const QByteArray kStar = QByteArrayLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<path fill=\"#FDE68A\" d=\"M12 1.5l3.1 6.6 7.2.9-5.3 4.9 1.4 7.1L12 17.5l-6.4 3.5 1.4-7.1L1.7 "
    "9l7.2-.9z\"/></svg>");

/// A collection cover: a radial glow with a bird in the middle.
QImage cover(int px, QColor from, QColor to, QColor bird) {
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's last colour continues beyond its radius, so the fill below reaches the
    // corners and the image needs no clearing.
    QRadialGradient glow(QPointF(px / 2.0, px * 0.42), px * 0.75);
    glow.setColorAt(0, from);
    glow.setColorAt(1, to);
    p.fillRect(image.rect(), glow);
    p.drawImage(QRectF(px * 0.2, px * 0.18, px * 0.6, px * 0.6), raven(320, bird));
    return image;
}

/// The gallery's asset bytes, by disk key.
class Source : public GiftAssetSource {
public:
    // Everything the source can serve is drawn here, up front. The keys have .webp names while the
    // pictures are PNG bytes, so whatever decodes them has to go by content.
    Source() {
        put(QStringLiteral("feather.webp"), galleryPng(feather(96)));
        for (const QString &name : {QStringLiteral("models/raven_1"), QStringLiteral("models/raven_2")}) {
            // The digit at the end of the name picks the bird: raven_1 is dark, raven_2 gold.
            const QColor body = name.endsWith(QLatin1Char('1')) ? QColor(0x2A, 0x2A, 0x3A) : QColor(0xD4, 0xA0, 0x17);
            // The four variants of a model share one 320 pixel picture, which makes eight entries
            // for the two models.
            for (const QString &variant : {QStringLiteral(".webp"), QStringLiteral(".m.webp"),
                                           QStringLiteral(".s.webp"), QStringLiteral(".p.webp")})
                put(name + variant, galleryPng(raven(320, body)));
        }
        put(QStringLiteral("patterns/star.svg"), kStar);
        // The ids must match those in demoHome(), since demoCollection() builds its cover path
        // from the id: "owls" becomes "owls/cover.webp". A collection added there needs a row
        // here.
        const struct {
            const char *id;
            QRgb from, to, bird;
        } covers[] = {{"ravens", 0xFF312E81, 0xFF0F0F2E, 0xFF2A2A3A},
                      {"cigars", 0xFF7C2D12, 0xFF1C0A05, 0xFFD4A017},
                      {"moto", 0xFF0E7490, 0xFF082F49, 0xFF94A3B8},
                      {"lanterns", 0xFFB45309, 0xFF3B1405, 0xFFFDE68A},
                      {"owls", 0xFF3F6212, 0xFF14200A, 0xFF78716C}};
        for (const auto &c : covers)
            put(QString::fromLatin1(c.id) + QStringLiteral("/cover.webp"),
                galleryPng(cover(640, QColor::fromRgba(c.from), QColor::fromRgba(c.to), QColor::fromRgba(c.bird))));
    }
    // Only the disk key is used. An unknown key throws, and because this is a coroutine the
    // exception reaches whoever awaits the task, not the plain call.
    QCoro::Task<QByteArray> fetch(QString, QString diskKey) override {
        if (!_bytes.contains(diskKey)) throw std::runtime_error("no gallery asset");
        co_return _bytes.value(diskKey);
    }

private:
    void put(const QString &name, QByteArray bytes) {
        // Names pass through giftAsset() and diskKey() so that the stored keys have the form
        // fetch() is asked for; a name that giftAsset() gives nothing for is used as it stands.
        _bytes.insert(GiftAssetImage{giftAsset(name).value_or(name)}.diskKey(), std::move(bytes));
    }
    QHash<QString, QByteArray> _bytes;
};

// Without backdrop or pattern the matching fields keep their defaults, which is how the plain
// faces are made. Model must be 1 or 2, as Source has pictures for those only. Model 2 gets the
// "leg" tier, the other "rare".
GiftItem copy(int model, bool backdrop, bool pattern) {
    GiftItem item;
    item.id = QStringLiteral("g%1").arg(model);
    item.number = 17;
    item.total = 100;
    item.model.name = QStringLiteral("Ворон");
    item.model.tier = model == 2 ? QStringLiteral("leg") : QStringLiteral("rare");
    item.model.asset = QStringLiteral("models/raven_%1.webp").arg(model);
    if (backdrop)
        item.backdrop.colors = {QStringLiteral("#0E7490"), QStringLiteral("#155E75"), QStringLiteral("#123A4A"),
                                QStringLiteral("#0B1F2A")};
    if (pattern) item.pattern.asset = QStringLiteral("patterns/star.svg");
    return item;
}

/// The gallery's gift pictures, made once and decoded ahead for the views below.
GiftAssets &assets() {
    // Declared before the assets that are built on it, so it is also destroyed after them.
    static Source source;
    static GiftAssets assets(source);
    static bool warmed = false;
    if (!warmed) {
        // Set before the waits below, not after: waitFor can run an event loop, and a call that
        // comes in meanwhile must not start the warming again.
        warmed = true;
        setDetachedGiftAssets(&assets);
        QList<GiftItem> mine{copy(1, true, true), copy(2, false, false)};
        // Waiting here means the pictures are decoded before a view first paints, so the grab does
        // not catch placeholders.
        QCoro::waitFor(giftassets::warmGiftAssets(&assets, {}, mine, 1.0));
        for (const double px : {44.0, 70.0}) QCoro::waitFor(assets.motif(QStringLiteral("patterns/star.svg"), int(px)));
        // Motifs are requested by whole pixel size, so each size from 24 to 160 is made ready, 137
        // in total. A view that needs a star outside this range has to widen it.
        for (int i = 24; i <= 160; ++i) QCoro::waitFor(assets.motif(QStringLiteral("patterns/star.svg"), i));
        for (const QString &name : {QStringLiteral("models/raven_1.s.webp"), QStringLiteral("models/raven_2.s.webp"),
                                    QStringLiteral("models/raven_1.m.webp"), QStringLiteral("models/raven_2.m.webp")})
            QCoro::waitFor(giftassets::_warmImage(&assets, giftassets::_giftProvider(giftAsset(name), std::nullopt)));
        // The width matches the 96 pixel feather drawn in Source.
        for (const int w : {96})
            QCoro::waitFor(giftassets::_warmImage(
                &assets, giftassets::_giftProvider(giftAsset(QStringLiteral("feather.webp")), w)));
    }
    return assets;
}

QWidget *themed(QWidget *content, bool light) {
    // Called for its effect, not its result: the first call registers the shared assets and
    // decodes the pictures.
    assets();
    return giftTheme(content, &galleryTokens(light));
}

QWidget *kitSheet(bool light) {
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(14);
    auto *narrow = new GiftHeader(
        QStringLiteral("Подарки"), [] {}, new HeaderChip(QStringLiteral("12 подарков")));
    // Both headers get the same width on this sheet, so the layout is held by hand: narrow here,
    // wide for the second one.
    narrow->holdLayout(false);
    auto *wide = new GiftHeader(
        QStringLiteral("Коллекция воронов"), [] {}, new HeaderChip(QStringLiteral("Мои обмены")));
    wide->holdLayout(true);
    column->addWidget(narrow);
    column->addWidget(wide);

    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(32, 0, 32, 0);
    rows->setSpacing(12);
    rows->addWidget(new GiftCaption(QStringLiteral("Кнопки")));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(new GiftButton(QStringLiteral("Купить за 250"), [] {}));
    buttons->addWidget(new GiftButton(
        QStringLiteral("Купить"), [] {}, GiftButtonStyle{}, true));
    // A null callback, unlike the empty lambdas around it, leaves this button with no action at
    // all; the others have one that does nothing.
    buttons->addWidget(new GiftButton(QStringLiteral("Продано"), nullptr));
    GiftButtonStyle gradient;
    gradient.gradient = {{0, QColor(0x7C, 0x3A, 0xED)}, {1, QColor(0xA8, 0x55, 0xF7)}};
    buttons->addWidget(new GiftButton(
        QStringLiteral("Передать"), [] {}, gradient));
    GiftButtonStyle bordered;
    bordered.fill = gift_tokens::palette(light).card;
    bordered.border = gift_tokens::palette(light).cardBorder;
    bordered.sheen = false;
    auto *outline = new GiftButton(
        QStringLiteral("Отмена"), [] {}, bordered);
    // The label colour is set by hand because the fill is the card colour of the theme, which
    // changes between dark and light.
    outline->setLabelFont(giftFont(16, 600), gift_tokens::palette(light).strong);
    buttons->addWidget(outline);
    rows->addLayout(buttons);

    rows->addWidget(new GiftCaption(QStringLiteral("Редкость и перья")));
    auto *pills = new QHBoxLayout;
    pills->setSpacing(10);
    for (const QString &key : {QStringLiteral("leg"), QStringLiteral("epic"), QStringLiteral("rare"), QString()}) {
        const GiftTier tier = GiftTier::of(key);
        pills->addWidget(new TierPill(tier, tier.singular, TierPillStyle{26, 13, false}));
    }
    QFont amountFont(QStringLiteral("Inter"));
    amountFont.setPixelSize(16);
    amountFont.setWeight(QFont::Bold);
    // A seven-digit amount and a negative one show how long numbers and the minus sign are
    // written.
    pills->addWidget(new FeatherAmount(1234567, amountFont, gift_tokens::palette(light).strong, 20, 6));
    pills->addWidget(new FeatherAmount(-1500, amountFont, gift_tokens::palette(light).strong, 20, 6));
    pills->addStretch(1);
    rows->addLayout(pills);

    rows->addWidget(new GiftCaption(QStringLiteral("Продано")));
    rows->addWidget(new SoldBar(0.0));
    rows->addWidget(new SoldBar(0.42));
    // The share goes past 1 on purpose, to show what the bar makes of a value beyond full, next to
    // an empty and a partly filled one.
    rows->addWidget(new SoldBar(1.4));
    auto *retry = new GiftRetry(QStringLiteral("Не удалось загрузить подарки"), [] {});
    retry->setFixedHeight(120);
    rows->addWidget(retry);
    column->addWidget(body);
    column->addStretch(1);
    return themed(sheet, light);
}

QWidget *faces(bool light) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(24, 24, 24, 24);
    line->setSpacing(20);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(20);
    // The same style is used with backdrop and pattern and then with neither, so the two looks can
    // be compared directly.
    cards->addWidget(new GiftFace(copy(1, true, true), GiftFaceStyle{236, 176, 20, 132, 20, false, true}));
    cards->addWidget(new GiftFace(copy(2, false, false), GiftFaceStyle{236, 176, 20, 132, 20, false, true}));
    line->addLayout(cards);
    line->addWidget(new GiftFace(copy(1, true, true), GiftFaceStyle{390, 420, 28, 200, std::nullopt, true, false}));
    // A pattern without a backdrop, the mix the small cards leave out.
    line->addWidget(new GiftFace(copy(2, false, true), GiftFaceStyle{390, 420, 28, 200, std::nullopt, false, false}));
    line->addStretch(1);
    return themed(row, light);
}

/// A page under an overlay: a header and a tile of faces.
QWidget *page(int tileCount) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new GiftHeader(QStringLiteral("Коллекция воронов"), [] {});
    header->holdLayout(true);
    column->addWidget(header);
    auto *tiles = new QHBoxLayout;
    tiles->setContentsMargins(32, 8, 32, 8);
    tiles->setSpacing(16);
    // Tiles alternate between the two models, and the second one has no backdrop: three tiles give
    // raven_1, a plain raven_2 and raven_1 again.
    for (int i = 0; i < tileCount; ++i)
        tiles->addWidget(
            new GiftFace(copy(1 + i % 2, i != 1, true), GiftFaceStyle{236, 176, 20, 132, 20, false, true}));
    tiles->addStretch(1);
    column->addLayout(tiles);
    column->addStretch(1);
    return page;
}

// Shared by the dialog and the sheet, which differ in size; the stretch after the caption takes up
// the spare height and keeps the two buttons at the bottom.
QWidget *dialogBody(const QString &title, bool light) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(14);
    column->addWidget(new GiftFace(copy(2, false, true), GiftFaceStyle{236, 176, 20, 132, 20, false, true}), 0,
                      Qt::AlignHCenter);
    auto *caption = new GiftCaption(title);
    column->addWidget(caption);
    column->addStretch(1);
    column->addWidget(new GiftButton(QStringLiteral("Купить за 250"), [] {}));
    GiftButtonStyle plain;
    plain.fill = gift_tokens::palette(light).neutral;
    plain.sheen = false;
    auto *cancel = new GiftButton(
        QStringLiteral("Отмена"), [] {}, plain);
    cancel->setLabelFont(giftFont(16, 600), gift_tokens::palette(light).strong);
    column->addWidget(cancel);
    return body;
}

// Kind 0 is the dialog, 1 the sheet, and any other value the snack bar.
QWidget *overlay(bool light, int kind) {
    auto *stack = new GiftPageStack;
    // The sheet's view is only 480 pixels wide, so its page has one tile; the 960 pixel views have
    // three.
    auto *host = new GiftSnackHost(page(kind == 1 ? 1 : 3));
    stack->setFirst(host);
    // The stack is wrapped in the theme before an overlay is added, so the overlay arrives inside
    // a themed tree. The wrapper, not the stack, is what the gallery receives and deletes.
    QWidget *scope = themed(stack, light);
    if (kind == 0) {
        auto *dialog = new GiftDialog(dialogBody(QStringLiteral("Подтвердите покупку"), light), 460, 420);
        // Called before the push: the gallery grabs after a single pass of events, and a running
        // opening would be caught part way.
        dialog->skipOpening();
        stack->push(dialog, GiftPageStack::RouteKind::popup);
    } else if (kind == 1) {
        auto *sheet = new GiftSheet(dialogBody(QStringLiteral("Что нового"), light), 0.62);
        sheet->skipOpening();
        stack->push(sheet, GiftPageStack::RouteKind::popup);
    } else {
        host->showSnack(QStringLiteral("Недостаточно перьев"));
    }
    return scope;
}

// ---- The shop ------------------------------------------------------------------------------------

GiftCollection demoCollection(const char *id, const char *title, GiftCollectionStatus status, int total, int sold,
                              qint64 price) {
    GiftCollection c;
    c.id = QString::fromLatin1(id);
    c.title = QString::fromUtf8(title);
    c.status = status;
    c.total = total;
    c.sold = sold;
    c.price = price;
    // One fixed time for each collection, whatever its status, so it does not move with the clock
    // as the wallet's entries do.
    c.startsAt = 1'798'200'000;
    // Has to match a cover key made in Source; an id without one makes the fetch throw.
    c.cover = c.id + QStringLiteral("/cover.webp");
    return c;
}

// Covers the three statuses with counts that agree with them: the two coming collections have sold
// nothing, and the sold-out one has 60 of 60. The balance is the same 1500 as in demoWallet().
GiftsHome demoHome() {
    GiftsHome h;
    h.balance = 1500;
    h.collections = {
        demoCollection("ravens", "Вороны", GiftCollectionStatus::OnSale, 100, 37, 250),
        demoCollection("cigars", "Сигары", GiftCollectionStatus::OnSale, 50, 12, 400),
        demoCollection("moto", "Мотоциклы", GiftCollectionStatus::Soon, 80, 0, 600),
        demoCollection("lanterns", "Фонари", GiftCollectionStatus::Soon, 120, 0, 150),
        demoCollection("owls", "Совы", GiftCollectionStatus::SoldOut, 60, 60, 300),
    };
    return h;
}

QList<GiftItem> demoMine() {
    // The four copies go through the four combinations of backdrop and pattern: both, neither,
    // pattern only, backdrop only.
    return {copy(1, true, true), copy(2, false, false), copy(1, false, true), copy(1, true, false)};
}

WalletResponse demoWallet(bool packs) {
    WalletResponse w;
    w.balance = 1500;
    // Without packs only this list stays empty; the balance and the history are still filled.
    if (packs) {
        const qint64 feathers[] = {100, 250, 500, 1000, 2500, 5000};
        const int discounts[] = {0, 0, 5, 10, 15, 20};
        for (int i = 0; i < 6; ++i) {
            // The full price is 150 per feather and the discount a whole percentage. For 500
            // feathers that is 75000, and 5 percent off gives 71250. Multiplying before dividing
            // by 100 keeps the integer result exact.
            const qint64 full = feathers[i] * 150;
            // Index 4, the pack of 2500 feathers, is the one with a label.
            w.packs.append(FeatherPack{feathers[i], full * (100 - discounts[i]) / 100, discounts[i],
                                       i == 4 ? QStringLiteral("Популярный") : QString()});
        }
    }
    // Entry times follow the clock, so pictures of the wallet can differ from one day to the next
    // even when the drawing code has not changed.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Built from the calendar date and not by subtracting hours, so it falls on the previous local
    // day whatever the time of the run.
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(21, 40));
    w.history = {
        LedgerEntry{-250, QStringLiteral("buy"), QStringLiteral("Вороны · #17"), now - 600},
        LedgerEntry{-25, QStringLiteral("transfer_fee"), QStringLiteral("Передача подарка"), now - 3600},
        LedgerEntry{500, QStringLiteral("topup"), QStringLiteral("500 перьев Hadrel"), yesterday.toSecsSinceEpoch()},
        LedgerEntry{1000, QStringLiteral("gift"), QStringLiteral("Подарок от Hadrel"), now - 4 * 86'400},
    };
    return w;
}

/// A window with its own state over a scripted facade, and a gift page stack in the gift theme.
class ShopHost : public QWidget {
public:
    explicit ShopHost(bool light) {
        assets();
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = light ? AppTheme::light : AppTheme::dark;
        state->appearance.themeMode = light ? "light" : "dark";
        state->auth().user = AuthUser{"me", "Demo"};
        // Set before any page is added, because pages load through this facade.
        state->service = &facade;
        stack = new GiftPageStack;
        // Here the window state itself supplies the theme tokens, so the theme set a few lines
        // above decides the colours; the kit views take theirs from galleryTokens().
        theme = giftTheme(stack, state);
        theme->setParent(this);
    }
    ~ShopHost() override {
        // The order matters. The pages go first, while the state they use is alive, and the state
        // is disposed while the facade still exists. The facade is a member and is destroyed after
        // this body; the state object, a child, goes last with the base class.
        delete theme;
        state->dispose();
    }
    fakes::FakeTolvarService facade;
    AppState *state = nullptr;
    GiftPageStack *stack = nullptr;
    QWidget *theme = nullptr;
    // Optional step run from showEvent() between two settles, for views that open something over a
    // page that has already loaded.
    std::function<void()> onShown;

protected:
    // The theme widget is not in a layout, so it follows the host's size here. The constructor
    // sets it before any resize can arrive.
    void resizeEvent(QResizeEvent *) override { theme->setGeometry(rect()); }
    void showEvent(QShowEvent *) override {
        // The first settle lets the page finish loading, the second gives whatever onShown opened
        // the same time. Both run inside show(), so the work is done before the gallery grabs, at
        // a cost of about half a second for each view.
        settle();
        if (onShown) onShown();
        settle();
    }

private:
    // Loads answer at once; the pictures decode on workers.
    static void settle() {
        // There is no condition to stop early: the loop runs its full 250 milliseconds, and a
        // picture that takes longer would be missing from the grab.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 250) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// The scenes differ only in how the facade treats getGiftsHome: answered, held back, or failed.
enum class AuctionScene { shown, loading, failed };

QWidget *auction(bool light, AuctionScene scene) {
    auto *host = new ShopHost(light);
    // assets() warms the copies but is given an empty home, so the collection covers are decoded
    // here.
    QCoro::waitFor(giftassets::warmGiftAssets(&assets(), demoHome(), demoMine(), 1.0));
    // Nothing releases the held call, so the page is still waiting when the picture is taken.
    if (scene == AuctionScene::loading) host->facade.hold(QStringLiteral("getGiftsHome"));
    else if (scene == AuctionScene::failed)
        host->facade.fail(QStringLiteral("getGiftsHome"),
                          std::make_exception_ptr(RpcError(RpcCode::Unavailable, QStringLiteral("down"))));
    else
        for (int i = 0; i < 3; ++i) host->facade.reply(QStringLiteral("getGiftsHome"), demoHome());
    // Queued in each scene, so in the loading and failed ones the user's own gifts still get an
    // answer and only the home request is missing.
    for (int i = 0; i < 3; ++i) host->facade.reply(QStringLiteral("listMyGifts"), demoMine());
    // Added last, so the page's first load already finds the scripted replies.
    host->stack->setFirst(new AuctionPage);
    return host;
}

QWidget *wallet(bool light, bool packs) {
    auto *host = new ShopHost(light);
    // The window's activation when it shows loads once more.
    for (int i = 0; i < 3; ++i) host->facade.reply(QStringLiteral("getWallet"), demoWallet(packs));
    host->stack->setFirst(new WalletPage);
    return host;
}

QWidget *noFeathers(bool light, bool shortfall) {
    auto *host = new ShopHost(light);
    for (int i = 0; i < 3; ++i) host->facade.reply(QStringLiteral("getWallet"), demoWallet(true));
    host->stack->setFirst(new WalletPage);
    // The dialog needs a page to open over, so it waits until the host is shown and the wallet has
    // had its first settle. The lambda is stored in the host it points to, so it cannot outlive
    // it.
    host->onShown = [host, shortfall] {
        // With shortfall the dialog is told that 40 feathers are missing; with nullopt it gets no
        // amount, which gives the plain variant. Page 0 is the wallet page set just above.
        showNoFeathers(host->stack->pageAt(0), shortfall ? std::optional<qint64>(40) : std::nullopt, 100);
    };
    return host;
}

}  // namespace gift_views

// The flags in the factories are positional: light comes first, then the scene, the packs or the
// shortfall. Names must differ from those in the other view files too, since the registry is
// shared and a repeated name would replace the earlier view.
const GalleryRegistration kShopViews{
    {QStringLiteral("gifts_auction"),
     {1280, 860},
     [] { return gift_views::auction(false, gift_views::AuctionScene::shown); }},
    {QStringLiteral("gifts_auction_light"),
     {1280, 860},
     [] { return gift_views::auction(true, gift_views::AuctionScene::shown); }},
    {QStringLiteral("gifts_auction_narrow"),
     {420, 900},
     [] { return gift_views::auction(false, gift_views::AuctionScene::shown); }},
    {QStringLiteral("gifts_auction_narrow_light"),
     {420, 900},
     [] { return gift_views::auction(true, gift_views::AuctionScene::shown); }},
    {QStringLiteral("gifts_auction_loading"),
     {420, 900},
     [] { return gift_views::auction(false, gift_views::AuctionScene::loading); }},
    {QStringLiteral("gifts_auction_loading_light"),
     {420, 900},
     [] { return gift_views::auction(true, gift_views::AuctionScene::loading); }},
    {QStringLiteral("gifts_auction_retry"),
     {420, 900},
     [] { return gift_views::auction(false, gift_views::AuctionScene::failed); }},
    {QStringLiteral("gifts_auction_retry_light"),
     {420, 900},
     [] { return gift_views::auction(true, gift_views::AuctionScene::failed); }},
    {QStringLiteral("gifts_wallet"), {1280, 860}, [] { return gift_views::wallet(false, true); }},
    {QStringLiteral("gifts_wallet_light"), {1280, 860}, [] { return gift_views::wallet(true, true); }},
    {QStringLiteral("gifts_wallet_narrow"), {420, 900}, [] { return gift_views::wallet(false, true); }},
    {QStringLiteral("gifts_wallet_narrow_light"), {420, 900}, [] { return gift_views::wallet(true, true); }},
    {QStringLiteral("gifts_wallet_no_packs"), {420, 900}, [] { return gift_views::wallet(false, false); }},
    {QStringLiteral("gifts_wallet_no_packs_light"), {420, 900}, [] { return gift_views::wallet(true, false); }},
    {QStringLiteral("gifts_no_feathers"), {960, 640}, [] { return gift_views::noFeathers(false, true); }},
    {QStringLiteral("gifts_no_feathers_light"), {960, 640}, [] { return gift_views::noFeathers(true, true); }},
    {QStringLiteral("gifts_no_feathers_plain"), {960, 640}, [] { return gift_views::noFeathers(false, false); }},
    {QStringLiteral("gifts_no_feathers_plain_light"), {960, 640}, [] { return gift_views::noFeathers(true, false); }},
};

// In the overlay entries the second argument is the kind: 0 dialog, 1 sheet, 2 snack bar. The
// views are built inside the lambdas because widgets need the QApplication, which does not exist
// yet when this object is constructed.
const GalleryRegistration kGiftViews{
    {QStringLiteral("gifts_kit"), {960, 720}, [] { return gift_views::kitSheet(false); }},
    {QStringLiteral("gifts_kit_light"), {960, 720}, [] { return gift_views::kitSheet(true); }},
    {QStringLiteral("gifts_faces"), {1120, 470}, [] { return gift_views::faces(false); }},
    {QStringLiteral("gifts_faces_light"), {1120, 470}, [] { return gift_views::faces(true); }},
    {QStringLiteral("gifts_dialog"), {960, 640}, [] { return gift_views::overlay(false, 0); }},
    {QStringLiteral("gifts_dialog_light"), {960, 640}, [] { return gift_views::overlay(true, 0); }},
    {QStringLiteral("gifts_sheet"), {480, 760}, [] { return gift_views::overlay(false, 1); }},
    {QStringLiteral("gifts_sheet_light"), {480, 760}, [] { return gift_views::overlay(true, 1); }},
    {QStringLiteral("gifts_snack"), {960, 420}, [] { return gift_views::overlay(false, 2); }},
    {QStringLiteral("gifts_snack_light"), {960, 420}, [] { return gift_views::overlay(true, 2); }},
};
