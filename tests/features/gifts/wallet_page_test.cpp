// The feather wallet offscreen: its day labels against a zone that changes clocks, prices and
// history rows, the pack selection across loads, the top-up button and note, one checkout per
// press, the reloads on returning to the application, overlapping loads, and the
// not-enough-feathers dialog.

#include "shop_fixture.h"

#include "features/gifts/gift_dialog.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_label.h"
#include "features/gifts/wallet_page.h"
#include "services/rpc_error.h"
#include "state/completion.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QTest>

namespace wallet_page_test {

using namespace Qt::Literals::StringLiterals;
using shop_fixture::wallet;
using testing_support::waitUntil;

namespace {

// Builds a moment from wall-clock fields in Berlin, so the zone picks the offset for that date: 10
// June 2026 00:05 is at +2 and falls on 9 June 22:05 in UTC.
QDateTime berlin(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone("Europe/Berlin"));
}

/// A checkout that records its codes and answers when released.
struct HeldCheckout {
    QStringList codes;
    // The pointer only tracks the completion and does not own it, so it turns null once that
    // object is deleted. Each instance has its own gate, and a checkout stays pending until the
    // test completes it.
    QPointer<Completion> gate = new Completion(false);
    std::optional<QString> answer;
};

// Both parameters are taken by value, so the coroutine keeps its own share of the record and its
// own code while suspended, whatever the caller drops meanwhile.
QCoro::Task<std::optional<QString>> heldCheckout(std::shared_ptr<HeldCheckout> held, QString code) {
    // Recorded before the first suspension, so a test can count the started checkouts while they
    // are still pending.
    held->codes.append(code);
    co_await Completion::wait(held->gate);
    // Read only after the gate opens: the answer in place at release time is the one returned.
    const std::optional<QString> answer = held->answer;
    co_return answer;
}

// Runs a dialog's task beside the test and stores its result. The outer optional stays empty until
// the task ends, which tells "not answered yet" from an answer of false. Callers drop the returned
// task; a QCoro coroutine runs on without it, and the shared pointer keeps the result slot alive.
QCoro::Task<> noteBool(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) {
    *out = co_await std::move(task);
}

class WalletTest : public shop_fixture::ShopTest {
protected:
    // Makes a wallet page the stack's first page and lets events run. The facade's reply, failure
    // or hold has to be set before this call, because the page's first load has already started
    // when it returns. The load may still be unfinished, so callers wait for the wallet.
    WalletPage *open(WalletPageEnv env = {}) {
        auto *page = new WalletPage(std::move(env));
        if (stack->depth() > 0) delete stack->pageAt(0);  // a page of the previous case hears no reloads
        stack->setFirst(page);
        showHost();
        return page;
    }
    // Plays leaving and returning by emitting the application's signal, without touching the real
    // window state. Inactive has to come first: a lone Active while the page already counts as
    // active starts no reload.
    void reenterApp() {
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        settle();
    }
};

}  // namespace

// A label depends on the calendar date in the zone, not on elapsed hours. Two minutes across
// midnight is already yesterday, and so are the 32.5 hours from 29 March 00:30 to 30 March 10:00,
// where wall clocks suggest 33.5. In autumn the same clock times lie 34.5 hours apart.
TEST(WalletRules, DayLabelsCompareCalendarDaysAlsoWhenClocksChange) {
    const QTimeZone zone("Europe/Berlin");
    // Without the zone's data the expected texts would mean nothing, so the test stops here.
    ASSERT_TRUE(zone.isValid());
    const struct {
        const char *label;
        QDateTime now, at;
        QString text;
    } cases[] = {
        {"today", berlin(2026, 6, 10, 15, 0), berlin(2026, 6, 10, 0, 5), u"Сегодня, 00:05"_s},
        {"yesterday", berlin(2026, 6, 10, 15, 0), berlin(2026, 6, 9, 21, 40), u"Вчера, 21:40"_s},
        {"yesterday just before midnight", berlin(2026, 6, 10, 0, 1), berlin(2026, 6, 9, 23, 59), u"Вчера, 23:59"_s},
        {"three days ago", berlin(2026, 3, 7, 12, 0), berlin(2026, 3, 4, 9, 5), u"04.03, 09:05"_s},
        // The day before has 23 hours (clocks go forward on 29 March) and 25 (back on 25 October).
        {"after the spring change", berlin(2026, 3, 30, 10, 0), berlin(2026, 3, 29, 0, 30), u"Вчера, 00:30"_s},
        {"after the autumn change", berlin(2026, 10, 26, 10, 0), berlin(2026, 10, 25, 0, 30), u"Вчера, 00:30"_s},
        {"two days before the autumn change", berlin(2026, 10, 26, 10, 0), berlin(2026, 10, 24, 23, 30),
         u"24.10, 23:30"_s},
    };
    // The entry goes in as bare seconds, as the ledger stores it, so its date and time can only
    // come from the zone argument.
    for (const auto &c : cases)
        EXPECT_EQ(walletpage::dayLabel(c.at.toSecsSinceEpoch(), c.now, zone), c.text) << c.label;
}

TEST(WalletRules, PricesAndHistoryRows) {
    EXPECT_EQ(walletpage::priceText(15000), u"150 ₽"_s);
    EXPECT_EQ(walletpage::priceText(13500), u"135 ₽"_s);
    // Kopecks are cut off, not rounded: 999 gives 9 roubles, not 10.
    EXPECT_EQ(walletpage::priceText(999), u"9 ₽"_s);
    // Takes feathers, not kopecks, at 1.5 roubles each: 100 feathers give 150 and 1000 give 1500.
    // The thousands separator is the narrow no-break space U+202F, and an ordinary space would
    // fail the comparison.
    EXPECT_EQ(walletpage::fullPriceText(100), u"150 ₽"_s);
    EXPECT_EQ(walletpage::fullPriceText(1000), u"1\u202F500 ₽"_s);

    using walletpage::EntryIcon;
    // The kind picks the icon, and the amount picks the flag and the sign. Only an amount above
    // zero counts as incoming, so zero reads as "−0". The minus is the typographic character, not
    // a hyphen.
    const struct {
        LedgerEntry entry;
        walletpage::EntryLook look;
    } rows[] = {
        {{-25, u"transfer_fee"_s, u"Комиссия"_s, 0}, {EntryIcon::forward, false, u"−25"_s}},
        {{500, u"topup"_s, u"Пополнение"_s, 0}, {EntryIcon::up, true, u"+500"_s}},
        {{-250, u"buy"_s, u"Покупка"_s, 0}, {EntryIcon::gift, false, u"−250"_s}},
        {{0, u"buy"_s, u""_s, 0}, {EntryIcon::gift, false, u"−0"_s}},
    };
    for (const auto &r : rows) EXPECT_EQ(walletpage::entryLook(r.entry), r.look) << r.entry.kind.toStdString();
}

TEST_F(WalletTest, SelectionStartsAtTheFifthPackAndFallsBackWhenPacksGo) {
    // Index 4 is preselected when it exists, otherwise index 0. Five packs is the smallest list
    // that has a fifth, and three falls back.
    const struct {
        const char *label;
        int packs;
        int selected;
    } opens[] = {{"3 packs", 3, 0}, {"6 packs", 6, 4}, {"5 packs", 5, 4}};
    for (const auto &c : opens) {
        facade.reply("getWallet", wallet(c.packs, true));
        WalletPage *page = open();
        ASSERT_TRUE(waitUntil([&] { return page->wallet().has_value(); })) << c.label;
        EXPECT_EQ(page->selected(), c.selected) << c.label;
        // Has to stop the test on a mismatch, since the loop below indexes the rows by the
        // expected count.
        ASSERT_EQ(page->packRows().size(), c.packs);
        for (int i = 0; i < c.packs; ++i) EXPECT_EQ(page->packRows()[i]->isChecked(), i == c.selected) << c.label;
    }

    // A reload that keeps the pack keeps it; one with fewer packs falls back to the first.
    WalletPage *page = static_cast<WalletPage *>(stack->pageAt(0));
    // The page left by the loop has five packs, so a row count of six proves that the reload has
    // been applied before the selection is checked.
    facade.reply("getWallet", wallet(6, true));
    reenterApp();
    ASSERT_TRUE(waitUntil([&] { return page->packRows().size() == 6; }));
    EXPECT_EQ(page->selected(), 4);
    // Index 4 no longer exists among two packs, so the selection returns to 0.
    facade.reply("getWallet", wallet(2, true));
    reenterApp();
    ASSERT_TRUE(waitUntil([&] { return page->packRows().size() == 2; }));
    EXPECT_EQ(page->selected(), 0);
    EXPECT_TRUE(page->packRows()[0]->isChecked());

    // No packs: no card to read a pack from, the button stays off and the note stays.
    facade.reply("getWallet", wallet(0, true));
    reenterApp();
    ASSERT_TRUE(waitUntil([&] { return !page->packsShown(); }));
    ASSERT_NE(page->topUpButton(), nullptr);
    // Top-up is enabled in this wallet, so the empty pack list alone keeps the button off.
    EXPECT_FALSE(page->topUpButton()->isActive());
    EXPECT_TRUE(page->noteText().startsWith(u"Откроется страница банка."_s));
}

TEST_F(WalletTest, TheNoteAndTheButtonFollowTopUpAvailability) {
    for (const bool topup : {true, false}) {
        WalletResponse w = wallet(6, topup);
        // Replaces the preselected fifth pack, so the button's text comes from it: 135000 kopecks
        // are 1350 roubles, which is 1500 less 10 percent.
        w.packs[4] = shop_fixture::pack(1000, 135000, 10, u"Популярно"_s);
        facade.reply("getWallet", w);
        WalletPage *page = open();
        ASSERT_TRUE(waitUntil([&] { return page->wallet().has_value(); }));
        EXPECT_EQ(page->noteText(), topup ? u"Откроется страница банка. Перья придут сразу после оплаты."_s
                                          : u"Пополнение скоро появится. Перья можно получить от Hadrel."_s);
        EXPECT_EQ(page->topUpButton()->isActive(), topup);
        EXPECT_EQ(page->topUpButton()->accessibleName(), u"Пополнить на 1\u202F350 ₽"_s);
        EXPECT_EQ(page->packRows()[4]->accessibleName(), u"1000 перьев, 1\u202F350 ₽"_s);
        // The second pack of the builder costs 15000 * 2 kopecks, hence 300 roubles. Selecting
        // works whether or not top-up is available.
        page->select(1);
        EXPECT_EQ(page->topUpButton()->accessibleName(), u"Пополнить на 300 ₽"_s);
        QTest::mouseClick(page->packRows()[0], Qt::LeftButton);
        EXPECT_EQ(page->selected(), 0);
    }
}

TEST_F(WalletTest, TwoQuickPressesStartOneCheckoutWhoseTextShowsInTheSnackBar) {
    const QString text = u"Оплата пока не подключена. Подключим чуть позже."_s;
    auto held = std::make_shared<HeldCheckout>();
    held->answer = text;
    WalletPageEnv env;
    env.checkout = [held](QString code) { return heldCheckout(held, std::move(code)); };
    facade.reply("getWallet", wallet(6, true));
    WalletPage *page = open(std::move(env));
    ASSERT_TRUE(waitUntil([&] { return page->wallet().has_value(); }));
    const int loads = facade.callCount("getWallet");
    GiftButton *button = page->topUpButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // Arrives while the first checkout is suspended on its gate, so the busy page must ignore it.
    QTest::mouseClick(button, Qt::LeftButton);
    // One code for two presses; it names the preselected fifth pack, 100 * 5 feathers.
    EXPECT_EQ(held->codes, QStringList{u"feathers500"_s});
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(button->spinnerShown());
    held->gate->complete();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(page->snackHost()->snackText(), text);
    EXPECT_EQ(facade.callCount("getWallet"), loads) << "the top-up does not reload";
}

TEST_F(WalletTest, ReturningToTheApplicationReloads) {
    facade.reply("getWallet", wallet(6, true, {}, 1500));
    WalletPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return page->wallet().has_value(); }));
    EXPECT_EQ(facade.callCount("getWallet"), 1);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);  // already active: nothing
    settle();
    EXPECT_EQ(facade.callCount("getWallet"), 1);
    // A different balance tells the reloaded wallet from the first one.
    facade.reply("getWallet", wallet(6, true, {}, 2000));
    reenterApp();
    EXPECT_EQ(facade.callCount("getWallet"), 2);
    ASSERT_TRUE(waitUntil([&] { return page->wallet()->balance == 2000; }));

    // The window shown again after it was hidden (the state's foreground flag) reloads as well.
    state->sync.appForeground = false;
    // Each flag change needs its own notification: without this one the page would never see the
    // flag go false, and setting it back would look like no change.
    state->notify();
    state->sync.appForeground = true;
    state->notify();
    settle();
    EXPECT_EQ(facade.callCount("getWallet"), 3);
}

TEST_F(WalletTest, OnlyTheLatestStartedLoadApplies) {
    // Seeds a balance of 1 so the last check can show that a wallet load also updates the shared
    // home.
    state->gifts().lastHome = shop_fixture::home({}, 1);
    facade.hold("getWallet");
    WalletPage *page = open();
    facade.stopHolding("getWallet");  // the first load waits on
    facade.hold("getWallet");
    reenterApp();
    ASSERT_EQ(facade.callCount("getWallet"), 2);
    // Released newest first: the later load answers first, the earlier one last.
    facade.reply("getWallet", wallet(6, true, {}, 2000));
    facade.reply("getWallet", wallet(2, true, {}, 100));
    facade.release("getWallet");
    settle();
    ASSERT_TRUE(waitUntil([&] { return page->wallet().has_value(); }));
    // Gives the older answer time to arrive. Its 100 feathers and two packs would show below if it
    // were applied.
    settle();
    EXPECT_EQ(page->wallet()->balance, 2000);
    EXPECT_EQ(page->packRows().size(), 6);
    EXPECT_EQ(state->gifts().lastHome->balance, 2000) << "the older balance must not replace the newer";
}

TEST_F(WalletTest, AFailedFirstLoadOffersRetryAndAFailedReloadKeepsTheWallet) {
    facade.fail("getWallet", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    WalletPage *page = open();
    ASSERT_TRUE(waitUntil([&] { return page->retryView() != nullptr; }));
    EXPECT_FALSE(page->spinnerShown());
    facade.reply("getWallet", wallet(6, false, {{500, u"topup"_s, u"Пополнение"_s, 1'790'000'000}}));
    QTest::mouseClick(page->retryView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->wallet().has_value(); }));
    EXPECT_EQ(page->retryView(), nullptr);
    ASSERT_NE(page->history(), nullptr);
    EXPECT_EQ(page->history()->count(), 1);

    facade.fail("getWallet", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    reenterApp();
    // A failed reload sets the error, but the retry view appears only when there is no wallet to
    // show.
    EXPECT_TRUE(page->hasError());
    EXPECT_EQ(page->retryView(), nullptr);
    EXPECT_TRUE(page->wallet().has_value());
    EXPECT_TRUE(page->packsShown());
}

TEST_F(WalletTest, NoFeathersTellsTheShortfallAndOpensTheWalletOnlyOnConfirm) {
    const struct {
        std::optional<qint64> balance;
        qint64 needed;
        QString message;
    } texts[] = {
        {40, 100, u"Нужно ещё 60"_s},
        {std::nullopt, 100, u"Пополните баланс, чтобы продолжить."_s},
        {100, 100, u"Пополните баланс, чтобы продолжить."_s},
        {500, 100, u"Пополните баланс, чтобы продолжить."_s},
    };
    // The shortfall is needed minus balance, 100 - 40 = 60, and is named only when positive. An
    // unknown balance, an equal one or a larger one gets the general text.
    for (const auto &t : texts) EXPECT_EQ(NoFeathers(t.needed, t.balance).message(), t.message) << t.needed;

    auto *first = new QWidget;
    stack->setFirst(first);
    showHost();
    // Looks the dialog up afresh on each call, since the top of the stack changes, and gives null
    // when the top page holds none.
    const auto dialogBody = [&]() -> NoFeathers * {
        return dynamic_cast<NoFeathers *>(stack->top()->findChild<QWidget *>(u"NoFeathers"_s));
    };

    auto later = std::make_shared<std::optional<bool>>();
    noteBool(showNoFeathers(first, 40, 100), later);
    // Checked without waiting: the dialog is already pushed when the call returns.
    ASSERT_EQ(stack->depth(), 2);
    ASSERT_NE(dialogBody(), nullptr);
    QTest::mouseClick(dialogBody()->laterButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return later->has_value(); }));
    EXPECT_FALSE(**later);
    EXPECT_EQ(stack->depth(), 1) << "nothing pushed";

    facade.reply("getWallet", wallet(6));
    auto topUp = std::make_shared<std::optional<bool>>();
    noteBool(showNoFeathers(first, 40, 100), topUp);
    ASSERT_EQ(stack->depth(), 2);
    ASSERT_NE(dialogBody(), nullptr) << stack->top()->metaObject()->className();
    QTest::mouseClick(dialogBody()->topUpButton(), Qt::LeftButton);
    // Depth alone proves nothing, as it is 2 with the dialog and again with the wallet that takes
    // its place. The object name tells them apart.
    ASSERT_TRUE(waitUntil([&] {
        return stack->depth() == 2 && qobject_cast<QWidget *>(stack->top()) &&
               stack->top()->objectName() == u"WalletPage"_s;
    }));
    settle();
    EXPECT_FALSE(topUp->has_value()) << "completes only once the wallet is closed";
    stack->maybePop();
    ASSERT_TRUE(waitUntil([&] { return topUp->has_value(); }));
    // True means the person chose to top up, not that feathers were bought: nothing is paid here.
    EXPECT_TRUE(**topUp);
}

}  // namespace wallet_page_test
