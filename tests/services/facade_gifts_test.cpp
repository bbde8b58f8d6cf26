// The gifts calls against the fake backend over TLS on loopback: every wrapper's path, request and
// result, its failure passed on unchanged, the interceptor's headers and the call deadline, and
// the conversions of the gift records with every field given and with none.

#include "facade_call_table.h"
#include "services/gifts_wire.h"
#include "services/tolvar_service_impl.h"

#include "gifts.pb.h"

namespace facade_gifts_test {

namespace {

using namespace facade_table;
using namespace std::chrono_literals;
using testing_support::run;

// Gives the full RPC path. The fake backend uses the same string to set an answer and to look up
// the recorded calls, so both sides have to build it here.
std::string gifts(const char *method) { return std::string("/tolvar.GiftsService/") + method; }

// Each test gets a new backend and service, since gtest builds the fixture anew. Answers and
// recorded calls of one test therefore cannot reach another.
class FacadeGiftsTest : public ::testing::Test {
protected:
    fakes::FakeBackend backend;
    // Declared after the backend whose channel it uses, so it is destroyed first. Only the channel
    // is set in the environment: the gift call limit keeps its default, which the deadline check
    // at the end of the table test measures.
    TolvarServiceImpl service{true, [] { return std::optional<QString>("tok"); }, {}, {.channel = backend.channel()}};
};

// Every value differs from the field's default, so a field lost in conversion shows up as a
// difference. The GiftsWire test spells out the same record as a GiftItem, so a change here has to
// be repeated there.
const char kFullItem[] = R"(
    id: "ravens-12" collection_id: "ravens" collection_title: "Вороны" number: 12 total: 100
    model { id: "raven_5" name: "Ворон 5" permille: 45 tier: "rare" asset: "models/raven_5.webp" }
    backdrop { id: "bd_night" name: "Ночь" permille: 300 tier: "com" colors: "#1E1B4B" colors: "#312E81"
               colors: "#4338CA" colors: "#A5B4FC" }
    pattern { id: "pt_stars" name: "Звёзды" permille: 400 asset: "patterns/stars.svg" }
    owner_id: "u_demo" owner_name: "Demo" from_id: "u_mira" from_name: "Мира" message: "С днём рождения!"
    acquired_at: 1750000000 owner_avatar: "/a.png" locked: true)";

TEST_F(FacadeGiftsTest, EveryCallSendsItsRequestAndPassesItsFailureOn) {
    const auto item = pb<tolvar::GiftItem>(kFullItem);
    // The amounts in these replies tell one story, which helps when reading a failure: 1500 in the
    // balance less 300 locked leaves 1200 available. The numbers are canned, and the calls under
    // test only carry them over. They also differ from one another, so two swapped fields would
    // not go unseen in the reply.
    const auto home = pb<tolvar::GiftsHome>(R"(balance: 1500 transfer_fee: 25 my_count: 4 available: 1200
        locked: 300 trades_waiting: 2 trades_outgoing: 1
        collections { id: "ravens" title: "Вороны" price: 250 total: 100 sold: 37 status: GIFT_COLLECTION_STATUS_ON_SALE })");
    const auto wallet = pb<tolvar::WalletResponse>(R"(balance: 1500 topup_enabled: true
        history { delta: -250 kind: "buy" title: "Вороны #44" at: 10 }
        packs { feathers: 100 kopecks: 15000 discount_pct: 0 label: "" })");
    tolvar::MyGiftsResponse mine;
    *mine.add_items() = item;
    // The second gift has nothing but an id, so the list calls carry a full record and a nearly
    // empty one, in that order.
    mine.add_items()->set_id("cigars-7");
    const auto collection = pb<tolvar::GiftCollection>(R"(id: "motos" title: "Мотоциклы" price: 400
        starts_at: 99 status: GIFT_COLLECTION_STATUS_SOON can_buy_early: true cover: "covers/motos.webp"
        models { id: "moto_1" tier: "leg" permille: 5 })");
    tolvar::BuyGiftResponse bought;
    *bought.mutable_item() = item;
    // The wallet's 1500 less the price of 250 that the buyGift row sends.
    bought.set_balance(1250);
    // 1500 less the home reply's transfer fee of 25. transferGift gives back the bare balance, so
    // its rows expect the number 1475 and not a record.
    const auto transferred = pb<tolvar::TransferGiftResponse>("balance: 1475");
    // One trade answers the get, list, create, decline and cancel rows and sits inside the accept
    // reply. Its status stays "open" even for decline and cancel, because those rows check that
    // the reply is handed on and not that a trade changes state.
    const auto trade = pb<tolvar::GiftTrade>(R"(id: "t5" from_id: "u_demo" to_id: "u_lev" status: "open"
        get_feathers: 300 fee: 25 give { id: "cigars-31" })");
    tolvar::TradesResponse trades;
    *trades.add_trades() = trade;
    tolvar::AcceptTradeResponse accepted;
    *accepted.mutable_trade() = trade;
    // 1500 plus the 300 feathers that the trade asks for.
    accepted.set_balance(1800);
    const auto reaction = pb<tolvar::PaidReactionResult>("count: 3 balance: 1499");

    // Converts gift by gift in reply order, giving the list that both listMyGifts and
    // listUserGifts have to return.
    const auto items = [](const tolvar::MyGiftsResponse &reply) {
        QList<GiftItem> list;
        for (const auto &i : reply.items()) list.append(gifts_wire::fromPb(i));
        return list;
    };
    // A row holds the call's name, its path, the canned reply, how a failure is treated, the call
    // itself, the expected result and, last, the request that must arrive. Most expected results
    // are made by the same gifts_wire conversion that the replies need, so the rows test the
    // wrappers; the field by field mapping of gifts and trades is pinned down in the GiftsWire
    // test. A new wrapper needs a row here.
    const std::vector<CallCase> cases = {
        withResult(
            "getGiftsHome", gifts("GetGiftsHome"), home, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getGiftsHome(); }, gifts_wire::fromPb(home), {},
            sends<tolvar::Empty>("")),
        withResult(
            "getWallet", gifts("GetWallet"), wallet, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getWallet(); }, gifts_wire::fromPb(wallet), {},
            sends<tolvar::Empty>("")),
        withResult(
            "listMyGifts", gifts("ListMyGifts"), mine, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.listMyGifts(); }, items(mine), {}, sends<tolvar::Empty>("")),
        withResult(
            "listUserGifts", gifts("ListUserGifts"), mine, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.listUserGifts("ch_demo"); }, items(mine), {},
            sends<tolvar::UserGiftsRequest>(R"(user_id: "ch_demo")")),
        withResult(
            "getGiftCollection", gifts("GetGiftCollection"), collection, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getGiftCollection("motos"); }, gifts_wire::fromPb(collection), {},
            sends<tolvar::GiftCollectionRequest>(R"(id: "motos")")),
        withResult(
            "getGift", gifts("GetGift"), item, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getGift("ravens-12"); }, gifts_wire::fromPb(item), {},
            sends<tolvar::GiftRequest>(R"(id: "ravens-12")")),
        withResult(
            "buyGift", gifts("BuyGift"), bought, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.buyGift("ravens", 250, "key1"); }, gifts_wire::fromPb(bought), {},
            sends<tolvar::BuyGiftRequest>(R"(collection_id: "ravens" idempotency_key: "key1" price: 250)")),
        // To a person: the channel field is sent, empty.
        withResult(
            "transferGift", gifts("TransferGift"), transferred, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.transferGift("ravens-44", "u_mira", "", "key2", ""); }, qint64(1475), 0,
            sends<tolvar::TransferGiftRequest>(
                R"(item_id: "ravens-44" to_user_id: "u_mira" message: "" idempotency_key: "key2" to_channel_id: "")")),
        // To a channel: the user field is sent, empty.
        withResult(
            "transferGift", gifts("TransferGift"), transferred, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.transferGift("ravens-44", "", "Для канала", "key3", "ch_demo"); },
            qint64(1475), 0,
            sends<tolvar::TransferGiftRequest>(
                R"(item_id: "ravens-44" to_user_id: "" message: "Для канала" idempotency_key: "key3" to_channel_id: "ch_demo")")),
        withResult(
            "getTrade", gifts("GetTrade"), trade, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getTrade("t5"); }, gifts_wire::fromPb(trade), {},
            sends<tolvar::TradeRequest>(R"(id: "t5")")),
        withResult(
            "listTrades", gifts("ListTrades"), trades, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.listTrades(); }, QList<GiftTrade>{gifts_wire::fromPb(trade)}, {},
            sends<tolvar::Empty>("")),
        // The lists keep their order and a fresh offer carries an empty counter.
        withResult(
            "createTrade", gifts("CreateTrade"), trade, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) {
                // "z" comes before "a" so that sorting the ids would change the request, and the
                // single "m" tells the two lists apart. The amounts differ for the same reason: 0
                // given, 300 asked. The counter field is left out here and expected as an empty
                // string in the request.
                return s.createTrade(CreateTradeRequest{.toUserId = "u_lev",
                                                        .giveIds = {"z", "a"},
                                                        .getIds = {"m"},
                                                        .giveFeathers = 0,
                                                        .getFeathers = 300,
                                                        .idempotencyKey = "key4"});
            },
            gifts_wire::fromPb(trade), {},
            sends<tolvar::CreateTradeRequest>(R"(to_user_id: "u_lev" give_ids: "z" give_ids: "a" get_ids: "m"
                give_feathers: 0 get_feathers: 300 idempotency_key: "key4" counter_of: "")")),
        withResult(
            "acceptTrade", gifts("AcceptTrade"), accepted, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.acceptTrade("t5"); }, gifts_wire::fromPb(accepted), {},
            sends<tolvar::TradeRequest>(R"(id: "t5")")),
        withResult(
            "declineTrade", gifts("DeclineTrade"), trade, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.declineTrade("t5"); }, gifts_wire::fromPb(trade), {},
            sends<tolvar::TradeRequest>(R"(id: "t5")")),
        withResult(
            "cancelTrade", gifts("CancelTrade"), trade, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.cancelTrade("t5"); }, gifts_wire::fromPb(trade), {},
            sends<tolvar::TradeRequest>(R"(id: "t5")")),
        withResult(
            "sendPaidReaction", gifts("SendPaidReaction"), reaction, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.sendPaidReaction("ch_demo", "ch_demo_m3", "key5"); },
            PaidReactionResult{.count = 3, .balance = 1499}, {},
            sends<tolvar::PaidReactionRequest>(
                R"(chat_id: "ch_demo" message_id: "ch_demo_m3" idempotency_key: "key5")")),
        withResult(
            "getChannelWallet", gifts("GetChannelWallet"), wallet, facade_table::Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getChannelWallet("ch_demo"); }, gifts_wire::fromPb(wallet), {},
            sends<tolvar::ChatIdRequest>(R"(chat_id: "ch_demo")")),
    };
    // The table uses the fixture's own backend and service, so its recorded calls and canned
    // answers are still there afterwards. The header check below has to clear the calls before it
    // can count its own.
    runTable(backend, service, cases);

    // Every call carries the interceptor's headers and the gifts deadline of 30 s.
    backend.clearCalls();
    // Set again so that the check does not depend on the answer the table run left behind for this
    // path.
    backend.reply(gifts("GetGiftsHome"), home);
    ASSERT_FALSE(run(service.getGiftsHome()).error);
    const auto calls = backend.calls(gifts("GetGiftsHome"));
    // Stops the test here if the count is wrong, because the lines below read calls[0]. After the
    // clearing, exactly one call also means that nothing was retried.
    ASSERT_EQ(calls.size(), 1u);
    // "tok" is what the fixture's token callback returns; the interceptor puts "Bearer " in front
    // of it.
    EXPECT_EQ(calls[0].header("authorization").value_or(""), "Bearer tok");
    EXPECT_EQ(calls[0].header("x-tolvar-platform").value_or(""), "Windows");
    ASSERT_TRUE(calls[0].timeout) << "a gifts call has a deadline";
    // The server sees the time that is left, not the limit itself. The lower bound allows almost
    // five seconds to pass on the way, and the pair still rejects a limit such as 20 s or 60 s.
    EXPECT_GT(*calls[0].timeout, 25s);
    EXPECT_LE(*calls[0].timeout, 31s);  // the wire rounds the deadline up
}

TEST_F(FacadeGiftsTest, AHungCallFailsAsDeadlineExceededPastTheLimit) {
    // A second service on the same backend, with the limit cut from 30 s to 200 ms so that the
    // test need not wait out the real one.
    TolvarServiceImpl limited{
        true, [] { return std::optional<QString>("tok"); }, {}, {.channel = backend.channel(), .giftCallLimit = 200ms}};
    // The answer comes after 2 s, ten times the limit. It is a valid reply, so without a deadline
    // the call would succeed late and the test would fail at the error check.
    backend.reply(gifts("BuyGift"), tolvar::BuyGiftResponse(), 2s);
    const auto outcome = run(limited.buyGift("ravens", 250, "k"));
    EXPECT_TRUE(isRpcError(outcome.error, RpcCode::DeadlineExceeded));
}

// Needs no backend or service, hence TEST and not TEST_F: the conversions are called directly on
// parsed records.
TEST(GiftsWire, FullAndEmptyRecords) {
    const GiftItem full = gifts_wire::fromPb(pb<tolvar::GiftItem>(kFullItem));
    // Compares whole records. A member not named in the initializer has its default value, so a
    // field newly added to GiftItem is covered only once it is given in kFullItem and here.
    EXPECT_EQ(
        full,
        (GiftItem{
            .id = "ravens-12",
            .collectionId = "ravens",
            .collectionTitle = "Вороны",
            .number = 12,
            .total = 100,
            .model =
                {.id = "raven_5", .name = "Ворон 5", .permille = 45, .tier = "rare", .asset = "models/raven_5.webp"},
            .backdrop = {.id = "bd_night",
                         .name = "Ночь",
                         .permille = 300,
                         .tier = "com",
                         .colors = {"#1E1B4B", "#312E81", "#4338CA", "#A5B4FC"}},
            .pattern = {.id = "pt_stars", .name = "Звёзды", .permille = 400, .asset = "patterns/stars.svg"},
            .ownerId = "u_demo",
            .ownerName = "Demo",
            .fromId = "u_mira",
            .fromName = "Мира",
            .message = "С днём рождения!",
            .acquiredAt = 1750000000,
            .ownerAvatar = "/a.png",
            .locked = true}));
    // The two sides are kept unlike each other so that a swap shows: two gifts given against one
    // asked, 500 feathers against 7, and separate ids, names and avatars. The three times differ
    // too (1, 86401 and 5), as do the ids of the replaced and the replacing trade.
    const GiftTrade trade = gifts_wire::fromPb(pb<tolvar::GiftTrade>(R"(id: "t9" from_id: "u_oleg" from_name: "Олег"
        from_avatar: "/o.png" to_id: "u_demo" to_name: "Demo" to_avatar: "/d.png" give { id: "a" } give { id: "b" }
        get { id: "c" } give_feathers: 500 get_feathers: 7 status: "countered" created_at: 1 expires_at: 86401
        closed_at: 5 replaces_id: "t2" replaced_by_id: "t10" fee: 25)"));
    // The nested gifts are expected with an id and defaults elsewhere, so the trade conversion
    // must fill nothing in for what the message lacks.
    EXPECT_EQ(trade, (GiftTrade{.id = "t9",
                                .fromId = "u_oleg",
                                .fromName = "Олег",
                                .fromAvatar = "/o.png",
                                .toId = "u_demo",
                                .toName = "Demo",
                                .toAvatar = "/d.png",
                                .give = {GiftItem{.id = "a"}, GiftItem{.id = "b"}},
                                .get = {GiftItem{.id = "c"}},
                                .giveFeathers = 500,
                                .getFeathers = 7,
                                .status = "countered",
                                .createdAt = 1,
                                .expiresAt = 86401,
                                .closedAt = 5,
                                .replacesId = "t2",
                                .replacedById = "t10",
                                .fee = 25}));
    // Fields the service leaves out read as their defaults.
    EXPECT_EQ(gifts_wire::fromPb(tolvar::GiftItem()), GiftItem());
    EXPECT_EQ(gifts_wire::fromPb(tolvar::GiftTrade()), GiftTrade());
    EXPECT_EQ(gifts_wire::fromPb(tolvar::GiftsHome()), GiftsHome());
    // An unset enum field reads as its zero value, which has to arrive as Unspecified. The
    // sold-out case after it shows that a status that was set is really mapped, and does not fall
    // to the same value.
    EXPECT_EQ(gifts_wire::fromPb(tolvar::GiftCollection()).status, GiftCollectionStatus::Unspecified);
    EXPECT_EQ(gifts_wire::fromPb(pb<tolvar::GiftCollection>("status: GIFT_COLLECTION_STATUS_SOLD_OUT")).status,
              GiftCollectionStatus::SoldOut);
}

}  // namespace

}  // namespace facade_gifts_test
