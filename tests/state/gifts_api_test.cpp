// The gifts gateway against the in-memory facade: the texts of failed gift and trade operations,
// the retry of the paid actions, the last home and own gifts kept per account, the trades
// revision, and the saturating feather arithmetic.

#include "fakes/fake_tolvar_families.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "state/gifts_api.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

namespace gifts_api_test {

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;
using testing_support::run;

namespace {

// Wraps a status and message as a stored exception, the form that both the fake's fail() and the
// text functions take. Without a message the text is empty, which lets a row test what the status
// alone decides.
std::exception_ptr rpc(RpcCode code, const QString &message = {}) {
    return std::make_exception_ptr(RpcError(code, message));
}

// A wait that is over at once, so the retry test can pass through delays of 600 and 1200 ms
// without spending that time.
QCoro::Task<> noWait() { co_return; }

// Several rounds, because handling one posted event can post the next, and a single round could
// return before the last of them has run.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// ---- Texts --------------------------------------------------------------------------------------

TEST(GiftTexts, GiftErrorTextFollowsTheStatusThenTheMessage) {
    // The status picks the group of texts and the message only chooses within that group. So
    // "feathers" under Unavailable still gives the connection text, while "price and feathers"
    // under FailedPrecondition gives the text about missing feathers, because that word is tested
    // before "price".
    const struct {
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {rpc(RpcCode::Unavailable, u"feathers"_s), u"Нет соединения с сервером"_s},
        {rpc(RpcCode::DeadlineExceeded), u"Нет соединения с сервером"_s},
        {rpc(RpcCode::NotFound, u"recipient not found"_s), u"Получатель не найден"_s},
        {rpc(RpcCode::NotFound, u"gift not found"_s), u"Подарок не найден"_s},
        {rpc(RpcCode::PermissionDenied, u"user blocked you"_s), u"Этому пользователю нельзя передать подарок"_s},
        {rpc(RpcCode::PermissionDenied), u"Подарки пока недоступны"_s},
        {rpc(RpcCode::ResourceExhausted, u"price"_s), u"Коллекция распродана"_s},
        {rpc(RpcCode::FailedPrecondition, u"price and feathers"_s), u"Не хватает перьев"_s},
        {rpc(RpcCode::FailedPrecondition, u"price changed"_s), u"Цена изменилась, обновите экран"_s},
        {rpc(RpcCode::FailedPrecondition, u"not started"_s), u"Продажи ещё не начались"_s},
        {rpc(RpcCode::FailedPrecondition, u"Feathers"_s), u"Сейчас это недоступно"_s},  // case-sensitive
        {rpc(RpcCode::FailedPrecondition), u"Сейчас это недоступно"_s},                 // no message
        {rpc(RpcCode::Unknown, u"feathers"_s), u"Что-то пошло не так"_s},
        {rpc(RpcCode::InvalidArgument), u"Что-то пошло не так"_s},
        {rpc(RpcCode::Unauthenticated), u"Что-то пошло не так"_s},
        {std::make_exception_ptr(std::runtime_error("boom")), u"Что-то пошло не так"_s},
        {nullptr, u"Что-то пошло не так"_s},
    };
    // The rows carry no label, so the expected text is printed to tell which row failed.
    for (const auto &c : cases) EXPECT_EQ(giftErrorText(c.error), c.text) << c.text.toStdString();
}

// The trade texts are looked up in the opposite order to the gift texts: first the message, then
// the status. Only a message without a trade keyword falls through to the gift text.
TEST(GiftTexts, TradeKeywordsWinOverAnyStatusElseTheGiftText) {
    const struct {
        const char *message;
        QString text;
    } keywords[] = {
        {"gift is in another trade", u"Подарок уже участвует в другом обмене"_s},
        {"too many open offers", u"Не больше 10 активных предложений"_s},
        {"gift unavailable", u"Обмен недоступен: подарка уже нет у владельца"_s},
        {"trade closed", u"Предложение уже закрыто"_s},
        {"no gifts", u"У этого человека пока нет доступа к подаркам"_s},
        {"trade not found", u"Предложение не найдено"_s},
        {"bad offer", u"Проверьте состав обмена"_s},
    };
    // Both statuses have a gift text of their own, so a lookup that went by the status first would
    // fail here for either one.
    for (const auto &k : keywords)
        for (const RpcCode code : {RpcCode::Unavailable, RpcCode::FailedPrecondition})
            EXPECT_EQ(tradeErrorText(rpc(code, QString::fromUtf8(k.message))), k.text) << k.message;
    // "socket closed" shares only the word "closed" with the "trade closed" row, and that is
    // enough to beat the connection text. "connection reset" has the same status but no keyword,
    // so it gets the connection text.
    EXPECT_EQ(tradeErrorText(rpc(RpcCode::Unavailable, u"socket closed"_s)), u"Предложение уже закрыто"_s)
        << "a keyword anywhere in the message counts";
    EXPECT_EQ(tradeErrorText(rpc(RpcCode::Unavailable, u"connection reset"_s)), u"Нет соединения с сервером"_s);
    EXPECT_EQ(tradeErrorText(rpc(RpcCode::FailedPrecondition, u"not enough feathers"_s)), u"Не хватает перьев"_s);
    // The text "bad offer" would match a keyword if it came in an RpcError. A plain exception goes
    // straight to the general text.
    EXPECT_EQ(tradeErrorText(std::make_exception_ptr(std::runtime_error("bad offer"))), u"Что-то пошло не так"_s)
        << "only an RPC failure's message is read";
}

// Status and word are both needed. Each false case breaks one condition: "price changed" lacks the
// word, Unavailable is the wrong status, and the plain exception has no status at all.
TEST(GiftTexts, NoFundsIsStatusNineNamingFeathers) {
    EXPECT_TRUE(giftNoFunds(rpc(RpcCode::FailedPrecondition, u"not enough feathers"_s)));
    EXPECT_FALSE(giftNoFunds(rpc(RpcCode::FailedPrecondition, u"price changed"_s)));
    EXPECT_FALSE(giftNoFunds(rpc(RpcCode::Unavailable, u"feathers"_s)));
    EXPECT_FALSE(giftNoFunds(std::make_exception_ptr(std::runtime_error("feathers"))));
}

// A result that does not fit in 64 bits becomes the nearest bound with the right sign instead of
// wrapping, since signed overflow is undefined in C++.
TEST(GiftFeathers, SumAndTimesHoldAtTheBounds) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // 10^18 times 4 fits and stays exact, while 10^18 times 10 passes the upper bound of about
    // 9.22 * 10^18 and becomes kMax. kMin times -1 would be one above kMax, so it is kMax too; an
    // overflow check that divides kMin by -1 would itself overflow on this pair.
    const struct {
        qint64 a, b, sum, times;
    } cases[] = {
        {250, 4, 254, 1000},
        {kMax, 1, kMax, kMax},
        {kMin, -1, kMin, kMax},
        {kMin, 1, kMin + 1, kMin},
        {-1, -1, -2, 1},
        {1'000'000'000'000'000'000, 4, 1'000'000'000'000'000'004, 4'000'000'000'000'000'000},
        {1'000'000'000'000'000'000, 10, 1'000'000'000'000'000'010, kMax},
        {-1'000'000'000'000'000'000, 10, -999'999'999'999'999'990, kMin},
        {kMax, kMax, kMax, kMax},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(featherSum(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(featherTimes(c.a, c.b), c.times) << c.a << " × " << c.b;
    }
}

// ---- Retry --------------------------------------------------------------------------------------

TEST(GiftRetry, OnlyUnavailableAndDeadlineRunAgainThreeTimesAtMost) {
    // There is one wait between two runs and none after the last, so three runs give two waits,
    // 600 and then 1200 ms. A failure with any other status in the table ends the retry after its
    // first run, with no wait.
    const struct {
        const char *label;
        QList<std::exception_ptr> failures;  // one per run; a run past the list succeeds
        int runs;
        QList<qint64> waits;
        bool fails;
    } cases[] = {
        {"14 thrice",
         {rpc(RpcCode::Unavailable), rpc(RpcCode::Unavailable), rpc(RpcCode::Unavailable, u"third"_s)},
         3,
         {600, 1200},
         true},
        {"4 then OK", {rpc(RpcCode::DeadlineExceeded)}, 2, {600}, false},
        {"5", {rpc(RpcCode::NotFound)}, 1, {}, true},
        {"8", {rpc(RpcCode::ResourceExhausted)}, 1, {}, true},
        {"9", {rpc(RpcCode::FailedPrecondition, u"not enough feathers"_s)}, 1, {}, true},
        {"2", {rpc(RpcCode::Unknown)}, 1, {}, true},
        {"not RPC", {std::make_exception_ptr(std::runtime_error("x"))}, 1, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh state and facade for each row, so queued failures and call counts do not carry
        // over to the next one.
        AppState state;
        FakeTolvarService facade;
        state.service = &facade;
        for (const std::exception_ptr &failure : c.failures) facade.fail(u"buyGift"_s, failure);
        QList<qint64> waits;
        // Replaces the real delay with one that only records its length, which makes the waits
        // comparable with the table.
        state.gifts().setRetryWait([&waits](std::chrono::milliseconds delay) {
            waits.append(delay.count());
            return noWait();
        });
        GiftsApi &api = state.gifts();
        // retry takes a function that makes the task, not a task, because a coroutine that has
        // finished cannot be run again. Each run calls buy anew, and the key is fixed inside the
        // function, so a repeat is the same purchase and not a second one.
        const auto outcome = run(api.retry<BuyGiftResponse>([&api] { return api.buy(u"ravens"_s, 250, u"k1"_s); }));
        EXPECT_EQ(facade.callCount(u"buyGift"_s), c.runs);
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(bool(outcome.error), c.fails);
        for (const QVariantList &args : facade.calls(u"buyGift"_s))
            EXPECT_EQ(args, (QVariantList{u"ravens"_s, qint64(250), u"k1"_s})) << "every run sends the same key";
        // Equal exception_ptr values refer to the same exception object, so a copied or rewrapped
        // failure would not pass. For "14 thrice" the index is 2, the failure with the message
        // "third".
        if (c.fails) {
            EXPECT_EQ(outcome.error, c.failures.value(c.runs - 1)) << "the last failure, unchanged";
        }
        // Must come before the end of the block: the facade is declared after the state and so is
        // destroyed first, while the state still holds a plain pointer to it.
        state.dispose();
    }
}

// ---- The gateway's kept values ------------------------------------------------------------------------

class GiftsApiTest : public ::testing::Test {
protected:
    GiftsApiTest() { state.service = &facade; }
    // Runs before any member is destroyed. The facade is declared last and goes first, so the
    // state has to let go of it here.
    ~GiftsApiTest() override { state.dispose(); }

    // Only the balance varies, so it serves as the mark that tells which answer was kept.
    static GiftsHome homeWith(qint64 balance) { return GiftsHome{.balance = balance, .transferFee = 25}; }
    GiftsApi &api() { return state.gifts(); }

    AppState state;
    FakeTolvarService facade;
};

TEST_F(GiftsApiTest, AFailedReadKeepsTheLastHomeAndSignOutClearsIt) {
    facade.reply(u"getGiftsHome"_s, homeWith(1500));
    facade.reply(u"listMyGifts"_s, QList<GiftItem>{GiftItem{.id = u"ravens-12"_s}});
    EXPECT_TRUE(run(api().probe()).value.value_or(false));
    run(api().mine());
    ASSERT_TRUE(api().lastHome);
    EXPECT_EQ(api().lastHome->balance, 1500);

    facade.fail(u"getGiftsHome"_s, rpc(RpcCode::Unavailable));
    facade.fail(u"listMyGifts"_s, rpc(RpcCode::Unavailable));
    // The fallback is the opposite of the expected value, here and in the first probe. A probe
    // that ended with an exception would have no value and would fail either check.
    EXPECT_FALSE(run(api().probe()).value.value_or(true)) << "the probe turns a failure into false";
    EXPECT_TRUE(run(api().mine()).error) << "every other call passes its failure on";
    ASSERT_TRUE(api().lastHome);
    EXPECT_EQ(api().lastHome->balance, 1500);
    ASSERT_TRUE(api().lastMine);
    EXPECT_EQ(api().lastMine->size(), 1);

    // Moves the revision from 0 to 1 before the sign-out, so that a reset would show as 0
    // afterwards.
    api().bumpTrades();
    QCoro::waitFor(state.clearSession());
    EXPECT_FALSE(api().lastHome);
    EXPECT_FALSE(api().lastMine);
    EXPECT_EQ(api().tradesRev().value(), 1) << "the trades revision is never reset";
    EXPECT_EQ(api().bumpTrades(), 1) << "bumpTrades gives the value before";
    EXPECT_EQ(api().tradesRev().value(), 2);
}

// An answer counts for the account that was current when the call began. If it were kept after a
// change, the next account would see the former one's balance and gifts.
TEST_F(GiftsApiTest, AnAnswerForALeftAccountIsNotKept) {
    // An answer that arrives after a sign-out, and one after an account switch.
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "sign-out" : "switch");
        facade.hold(u"getGiftsHome"_s);
        facade.hold(u"listMyGifts"_s);
        facade.reply(u"getGiftsHome"_s, homeWith(900));
        facade.reply(u"listMyGifts"_s, QList<GiftItem>{GiftItem{.id = u"old"_s}});
        // Both calls begin under the old account and wait at the facade; the account changes
        // before their answers are released.
        auto home = api().home();
        auto mine = api().mine();
        if (signOut) QCoro::waitFor(state.clearSession());
        else ++facade.fakeGeneration;
        facade.release(u"getGiftsHome"_s);
        facade.release(u"listMyGifts"_s);
        EXPECT_EQ(run(std::move(home)).value.value_or(GiftsHome()).balance, 900) << "the caller still gets it";
        (void)run(std::move(mine));
        EXPECT_FALSE(api().lastHome);
        EXPECT_FALSE(api().lastMine);
    }
}

// The order of starting decides, not the order of arrival. The older read finishes last here, so
// keeping whatever came last would leave a balance of 1 and the gift "old".
TEST_F(GiftsApiTest, OfTwoOverlappingReadsTheLaterStartedOneStays) {
    facade.hold(u"getGiftsHome"_s);
    facade.hold(u"listMyGifts"_s);
    auto older = api().home();
    auto olderMine = api().mine();
    // Lets later calls through at once, while the two already waiting stay held until release.
    facade.stopHolding(u"getGiftsHome"_s);
    facade.stopHolding(u"listMyGifts"_s);
    facade.reply(u"getGiftsHome"_s, homeWith(2));  // the newer read takes this one
    // A held call takes its reply only when released, so this second one goes to the older read.
    facade.reply(u"getGiftsHome"_s, homeWith(1));
    facade.reply(u"listMyGifts"_s, QList<GiftItem>{GiftItem{.id = u"new"_s}});
    facade.reply(u"listMyGifts"_s, QList<GiftItem>{GiftItem{.id = u"old"_s}});
    run(api().home());
    run(api().mine());
    facade.release(u"getGiftsHome"_s);
    facade.release(u"listMyGifts"_s);
    run(std::move(older));
    run(std::move(olderMine));
    // Gives a late write from the older reads its chance to land before the values are checked.
    settle();
    ASSERT_TRUE(api().lastHome);
    EXPECT_EQ(api().lastHome->balance, 2);
    ASSERT_TRUE(api().lastMine);
    EXPECT_EQ(api().lastMine->value(0).id, u"new"_s);
}

TEST_F(GiftsApiTest, TradeCallsSendTheirRequestsAsGiven) {
    // The ids are out of alphabetical order and one list is empty, so sorting, or dropping the
    // empty list, would show in the sent arguments. The member not set here arrives as the empty
    // string at the end.
    const CreateTradeRequest offer{.toUserId = u"u_lev"_s,
                                   .giveIds = {u"b"_s, u"a"_s},
                                   .getIds = {},
                                   .giveFeathers = 0,
                                   .getFeathers = 300,
                                   .idempotencyKey = u"k"_s};
    // No replies are queued for these three calls; only the recorded requests matter.
    run(api().createTrade(offer));
    run(api().transfer(u"ravens-44"_s, QString(), u"note"_s, u"k2"_s, u"ch_demo"_s));
    run(api().acceptTrade(u"t5"_s));
    EXPECT_EQ(facade.calls(u"createTrade"_s).value(0),
              (QVariantList{u"u_lev"_s, QStringList{u"b"_s, u"a"_s}, QStringList{}, qint64(0), qint64(300), u"k"_s,
                            QString()}));
    EXPECT_EQ(facade.calls(u"transferGift"_s).value(0),
              (QVariantList{u"ravens-44"_s, QString(), u"note"_s, u"k2"_s, u"ch_demo"_s}));
    EXPECT_EQ(facade.calls(u"acceptTrade"_s).value(0), QVariantList{u"t5"_s});
}

}  // namespace

}  // namespace gifts_api_test
