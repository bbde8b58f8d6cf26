// The local backend's gifts book on its own: idempotent paid actions, locks held by open offers,
// accepting with its fees, counter-offers, expiry on an injected clock and reused keys.

#include "demo_gifts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace demo_gifts_test {

namespace {

using local_backend::GiftBook;

constexpr char kMe[] = "u_demo";

// Gives each test a newly seeded book and wraps the requests in short helpers, so the tests state
// only ids, amounts and keys. Nothing carries over from one test to the next.
class DemoGiftsTest : public ::testing::Test {
protected:
    // The clock lambda reads the member now at each call, so a test moves time by changing that
    // member. The random source is fixed at 0.5 to make runs repeatable.
    DemoGiftsTest()
        : book(GiftBook::Options{.now = [this] { return now; }, .random = [] { return 0.5; }, .quiet = true}) {}

    std::int64_t balance(const std::string &who) { return book.home(who).as<tolvar::GiftsHome>().balance(); }
    // Asks as the demo account whoever owns the item, so it also follows a copy that has been
    // given away.
    std::string ownerOf(const std::string &item) {
        tolvar::GiftRequest request;
        request.set_id(item);
        return book.gift(kMe, request).as<tolvar::GiftItem>().owner_id();
    }
    GiftBook::Answer transfer(const std::string &item, const std::string &to, const std::string &key) {
        tolvar::TransferGiftRequest request;
        request.set_item_id(item);
        request.set_to_user_id(to);
        request.set_idempotency_key(key);
        return book.transfer(kMe, request);
    }
    // The lists are seen from the sender's side: give leaves the sender, get and getFeathers are
    // asked of the other party. An empty counterOf makes a fresh offer instead of an answer to an
    // existing one.
    GiftBook::Answer offer(const std::string &from, const std::string &to, std::vector<std::string> give,
                           std::vector<std::string> get, std::int64_t getFeathers, const std::string &key,
                           const std::string &counterOf = {}) {
        tolvar::CreateTradeRequest request;
        request.set_to_user_id(to);
        for (const std::string &id : give) request.add_give_ids(id);
        for (const std::string &id : get) request.add_get_ids(id);
        request.set_get_feathers(getFeathers);
        request.set_idempotency_key(key);
        request.set_counter_of(counterOf);
        return book.createTrade(from, request);
    }
    tolvar::TradeRequest tradeId(const std::string &id) {
        tolvar::TradeRequest request;
        request.set_id(id);
        return request;
    }

    // Must stay declared before the book: members are initialised in this order, and the book's
    // clock reads this value.
    std::int64_t now = 1'750'000'000;
    GiftBook book;
};

TEST_F(DemoGiftsTest, ABuyRepeatedWithOneKeyChargesOnceAndAnswersTheSameCopy) {
    EXPECT_EQ(balance(kMe), 1500);
    tolvar::BuyGiftRequest buy;
    buy.set_collection_id("ravens");
    buy.set_price(250);
    buy.set_idempotency_key("k1");
    const GiftBook::Answer first = book.buy(kMe, buy);
    ASSERT_TRUE(first.ok()) << first.message;
    const GiftBook::Answer again = book.buy(kMe, buy);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(first.as<tolvar::BuyGiftResponse>().item().number(), 38);
    // 1500 - 250 = 1250 after two calls with key k1, so the repeat was answered without a second
    // charge.
    EXPECT_EQ(balance(kMe), 1250);

    // A known key with another payload is refused; the checks of a fresh key apply.
    buy.set_price(500);
    EXPECT_EQ(book.buy(kMe, buy).code, grpc::StatusCode::INVALID_ARGUMENT);
    buy.set_idempotency_key("k2");
    // The same payload under a fresh key gets past the key check and is now stopped by the price,
    // which is no longer the collection's 250.
    EXPECT_EQ(book.buy(kMe, buy).message, "price changed");
    buy.set_collection_id("comets");
    buy.set_price(800);
    // The account still holds 1250 and the price is 800, so a lack of feathers does not explain
    // this refusal.
    EXPECT_EQ(book.buy(kMe, buy).code, grpc::StatusCode::RESOURCE_EXHAUSTED);
    buy.set_collection_id("lanterns");
    buy.set_price(300);
    EXPECT_EQ(book.buy(kMe, buy).message, "sale not started");
}

TEST_F(DemoGiftsTest, ATransferRepeatedWithOneKeyMovesOnce) {
    const GiftBook::Answer first = transfer("ravens-44", "u_mira", "t1");
    ASSERT_TRUE(first.ok()) << first.message;
    EXPECT_EQ(ownerOf("ravens-44"), "u_mira");
    // The sender pays a transfer fee of 25: 1500 - 25 = 1475.
    EXPECT_EQ(first.as<tolvar::TransferGiftResponse>().balance(), 1475);
    EXPECT_EQ(transfer("ravens-44", "u_mira", "t1").body, first.body) << "the same answer, no second fee";
    EXPECT_EQ(balance(kMe), 1475);
    EXPECT_EQ(transfer("ravens-44", "u_lev", "t1").code, grpc::StatusCode::INVALID_ARGUMENT) << "key reused";
    EXPECT_EQ(transfer("ravens-44", "u_lev", "t2").code, grpc::StatusCode::NOT_FOUND) << "no longer the account's";
    EXPECT_EQ(transfer("ravens-12", "u_nobody", "t3").message, "recipient not found");
    const auto notices = book.takeNotices();
    // Stops the test on an empty list, since back() is read next.
    ASSERT_FALSE(notices.empty());
    // Three refused transfers came after the successful one, yet its notice is still the last: a
    // refusal leaves none behind.
    EXPECT_EQ(notices.back().kind, "gift");
    EXPECT_EQ(notices.back().ref, "ravens-44");
    EXPECT_EQ(notices.back().chatId, "dm_u_mira");
}

TEST_F(DemoGiftsTest, ALockedCopyCanBeNeitherTransferredNorOffered) {
    // cigars #31 is held by the account's own open offer to Лев.
    EXPECT_EQ(transfer("cigars-31", "u_mira", "t1").message, "gift is in another trade");
    // The lock that stops a transfer also stops a second offer with the same copy.
    EXPECT_EQ(offer(kMe, "u_oleg", {"cigars-31"}, {}, 100, "o1").message, "gift is in another trade");
    EXPECT_EQ(offer(kMe, "u_vera", {"ravens-12"}, {}, 100, "o2").message, "no gifts");
    EXPECT_EQ(offer(kMe, "u_oleg", {"ravens-30"}, {}, 100, "o3").message, "gift unavailable") << "not the account's";
    // The shape of the offer is judged before its items are looked up: these ids name no gift of
    // the account, yet the answer is not "gift unavailable".
    EXPECT_EQ(offer(kMe, "u_oleg", {"a", "b", "c", "d", "e"}, {}, 1, "o4").message, "bad offer");
    // Cancelling the offer frees the copy.
    const auto mine = book.trades(kMe).as<tolvar::TradesResponse>();
    // The offer is found by its status and sender, so the test does not depend on the seeded
    // trade's id.
    std::string own;
    for (const auto &t : mine.trades())
        if (t.status() == "open" && t.from_id() == kMe) own = t.id();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(book.declineTrade(kMe, tradeId(own)).message, "trade not found") << "only the other side declines";
    ASSERT_TRUE(book.cancelTrade(kMe, tradeId(own)).ok());
    // The offer still exists after the cancel, so a second one is told that it is closed, not that
    // it is missing.
    EXPECT_EQ(book.cancelTrade(kMe, tradeId(own)).message, "trade closed");
    EXPECT_TRUE(transfer("cigars-31", "u_mira", "t4").ok());
}

TEST_F(DemoGiftsTest, AcceptSwapsTheCopiesMovesFeathersAndChargesTheFees) {
    // The account offers ravens #44 and cigars #7 for Олег's ravens #30 and 100 feathers.
    const GiftBook::Answer made = offer(kMe, "u_oleg", {"ravens-44", "cigars-7"}, {"ravens-30"}, 100, "o1");
    ASSERT_TRUE(made.ok()) << made.message;
    const std::string id = made.as<tolvar::GiftTrade>().id();
    EXPECT_EQ(book.acceptTrade(kMe, tradeId(id)).message, "trade not found") << "the sender cannot accept";
    // Read after the offer was made and just before it is accepted, so the differences below come
    // from the acceptance alone.
    const std::int64_t mine = balance(kMe), olegs = balance("u_oleg");
    const GiftBook::Answer accepted = book.acceptTrade("u_oleg", tradeId(id));
    ASSERT_TRUE(accepted.ok()) << accepted.message;
    EXPECT_EQ(accepted.as<tolvar::AcceptTradeResponse>().trade().status(), "accepted");
    EXPECT_EQ(ownerOf("ravens-44"), "u_oleg");
    EXPECT_EQ(ownerOf("cigars-7"), "u_oleg");
    EXPECT_EQ(ownerOf("ravens-30"), kMe);
    // The account gets 100 feathers and pays 50 in fees, 50 more than before in all.
    EXPECT_EQ(balance(kMe), mine + 100 - 2 * 25) << "25 for each of the two gifts the account gave";
    // The other side pays the 100 feathers and one fee of 25, as it gave one gift: 125 less than
    // before.
    EXPECT_EQ(balance("u_oleg"), olegs - 100 - 25);
    EXPECT_TRUE(transfer("ravens-30", "u_mira", "t1").ok()) << "the received copy is free";
}

TEST_F(DemoGiftsTest, ACounterMarksTheOldOfferAndAnOfferExpiresAfterADay) {
    // Found by status and sender, like the account's own offer in the test above; the id is needed
    // both for the counter and for the later look.
    std::string fromMira;
    const auto listed = book.trades(kMe).as<tolvar::TradesResponse>();
    for (const auto &t : listed.trades())
        if (t.status() == "open" && t.from_id() == "u_mira") fromMira = t.id();
    ASSERT_FALSE(fromMira.empty());
    // Мира's ravens #3 is held by her offer; the answer to that offer may ask for it.
    const GiftBook::Answer counter = offer(kMe, "u_mira", {"ravens-44"}, {"ravens-3"}, 0, "c1", fromMira);
    ASSERT_TRUE(counter.ok()) << counter.message;
    // The old offer is read again after the counter: the two trades must point at each other,
    // through replaced_by_id and replaces_id.
    const auto old = book.trade(kMe, tradeId(fromMira)).as<tolvar::GiftTrade>();
    EXPECT_EQ(old.status(), "countered");
    EXPECT_EQ(old.replaced_by_id(), counter.as<tolvar::GiftTrade>().id());
    EXPECT_EQ(counter.as<tolvar::GiftTrade>().replaces_id(), fromMira);

    const std::string id = counter.as<tolvar::GiftTrade>().id();
    // 86,399 seconds after the offer was made, one short of a day, it must still be open; the next
    // second closes it.
    now += 24 * 60 * 60 - 1;
    EXPECT_EQ(book.trade(kMe, tradeId(id)).as<tolvar::GiftTrade>().status(), "open");
    now += 1;
    // Only the clock has moved since the last look, so reading the trade is enough to bring out
    // its expiry.
    EXPECT_EQ(book.trade(kMe, tradeId(id)).as<tolvar::GiftTrade>().status(), "expired");
    EXPECT_EQ(book.acceptTrade("u_mira", tradeId(id)).message, "trade closed");
    EXPECT_TRUE(transfer("ravens-44", "u_lev", "t1").ok()) << "an expired offer lets its copies go";
}

TEST_F(DemoGiftsTest, TheSavedBookComesBack) {
    ASSERT_TRUE(transfer("ravens-44", "u_mira", "t1").ok());
    const QJsonObject saved = book.toJson();
    GiftBook restored(GiftBook::Options{.now = [this] { return now; }, .quiet = true});
    restored.fromJson(saved);
    EXPECT_TRUE(restored.takeNotices().empty()) << "the saved chats hold the seeded messages";
    // 1475 is the balance after the transfer fee; a book that had merely been seeded afresh would
    // show 1500.
    EXPECT_EQ(restored.home(kMe).as<tolvar::GiftsHome>().balance(), 1475);
    tolvar::GiftRequest request;
    request.set_id("ravens-44");
    EXPECT_EQ(restored.gift(kMe, request).as<tolvar::GiftItem>().owner_id(), "u_mira");
    // Entry 0 is the fee of the transfer made before saving, so the wallet's history is restored
    // along with the balance.
    EXPECT_EQ(restored.wallet(kMe).as<tolvar::WalletResponse>().history(0).kind(), "transfer_fee");
}

// Zero stands for "not a feather tier". The last name does end in digits and is still refused, so
// the number is limited as well.
TEST(DemoGiftTier, OnlyFeathersWithANumber) {
    EXPECT_EQ(local_backend::featherTier("feathers500"), 500);
    EXPECT_EQ(local_backend::featherTier("feathers"), 0);
    EXPECT_EQ(local_backend::featherTier("feathersx"), 0);
    EXPECT_EQ(local_backend::featherTier("premium"), 0);
    EXPECT_EQ(local_backend::featherTier("feathers99999999"), 0);
}

}  // namespace

}  // namespace demo_gifts_test
