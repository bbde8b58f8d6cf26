/*
 * Runs a small gift economy in memory: collections sell numbered copies, copies change hands by
 * transfer or trade, and feathers move between wallets that keep a ledger. scriptGifts resolves
 * the calling account and hands each call to one GiftBook method, which takes the book's mutex,
 * makes its checks and only then moves copies or feathers. Offers lapse without a timer, when a
 * method that runs _expire is next called. Buying, transferring, offering and paid reactions can
 * be repeated under an idempotency key. Chat notices and reaction counts queue up until they are
 * taken, and toJson and fromJson carry the main state across restarts.
 */
#include "demo_gifts.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

namespace local_backend {

namespace demo_gifts {

// The only account whose ledger is saved, and one of the two parties in every notice.
constexpr char kMe[] = "u_demo";
constexpr char kPath[] = "/tolvar.GiftsService/";
constexpr std::int64_t kTransferFee = 25;
constexpr std::int64_t kDay = 24 * 60 * 60;
// At most four copies on each side of an offer, and ten open offers sent by one account.
constexpr size_t kMaxSide = 4;
constexpr int kMaxOpen = 10;

// Only people in this table can receive a transfer or an offer. An account outside it can still
// call the service and own a wallet.
struct Person {
    const char *id;
    const char *name;
    bool gifts;  // has access to gifts
};
constexpr Person kPeople[] = {
    {"u_demo", "Demo", true}, {"u_mira", "Мира", true},  {"u_oleg", "Олег", true},
    {"u_lev", "Лев", true},   {"u_vera", "Вера", false}, {"u_team", "Команда", true},
};
struct Channel {
    const char *id;
    const char *name;
    const char *admin;  // whose wallet view it is
};
// The empty admin equals no signed-in account, as scriptGifts turns empty accounts away, so nobody
// can read that channel's wallet.
constexpr Channel kChannels[] = {{"ch_demo", "Hadrel Новости", "u_demo"}, {"c_city_news", "Городские новости", ""}};

// Null for an unknown id; callers use that as the test for a known channel. The result points into
// the constant table and stays valid.
const Channel *channel(const std::string &id) {
    for (const Channel &c : kChannels)
        if (id == c.id) return &c;
    return nullptr;
}

const Person *person(const std::string &id) {
    for (const Person &p : kPeople)
        if (id == p.id) return &p;
    return nullptr;
}

GiftBook::Answer refuse(grpc::StatusCode code, std::string message) { return {code, std::move(message), {}}; }

// Serialises the reply at once, so an answer kept for replay does not change when the book does.
GiftBook::Answer answer(const google::protobuf::Message &reply) {
    return {grpc::StatusCode::OK, {}, reply.SerializeAsString()};
}

// The permille is the weight that _draw uses when a copy is bought.
tolvar::GiftAttr attr(const std::string &id, const std::string &name, int permille, const std::string &tier,
                      std::vector<std::string> colors, const std::string &asset) {
    tolvar::GiftAttr a;
    a.set_id(id);
    a.set_name(name);
    a.set_permille(permille);
    a.set_tier(tier);
    for (const std::string &c : colors) a.add_colors(c);
    a.set_asset(asset);
    return a;
}

/// The models of a collection: one legendary, a few epic and rare ones and common ones, whose
/// permille add up to 1 000.
std::vector<tolvar::GiftAttr> models(const std::string &key, const std::string &title, int count) {
    std::vector<tolvar::GiftAttr> list;
    int left = 1000;
    for (int i = 1; i <= count; ++i) {
        const char *tier = i == 1 ? "leg" : i <= 3 ? "epic" : i <= 7 ? "rare" : "com";
        // The last model takes what is left, which absorbs the rounding. With 20 models each
        // common one gets 775 / 13 = 59; models 1 to 19 sum to 5 + 40 + 180 + 12 * 59 = 933, and
        // the last gets 67. The division is reached only for i above 7 and below count, so its
        // divisor is at least 2.
        const int permille = i == count ? left
                             : i == 1   ? 5
                             : i <= 3   ? 20
                             : i <= 7   ? 45
                                        : (1000 - 5 - 40 - 180) / (count - 7);
        left -= permille;
        list.push_back(attr(key + "_" + std::to_string(i), title + " " + std::to_string(i), permille, tier, {},
                            "models/" + key + "_" + std::to_string(i) + ".webp"));
    }
    return list;
}

tolvar::GiftCollection collection(const std::string &id, const std::string &title, std::int64_t price, int total,
                                  int sold, std::int64_t startsAt, tolvar::GiftCollectionStatus status,
                                  std::vector<tolvar::GiftAttr> modelList, bool early) {
    tolvar::GiftCollection c;
    c.set_id(id);
    c.set_title(title);
    c.set_price(price);
    c.set_total(total);
    c.set_sold(sold);
    c.set_starts_at(startsAt);
    c.set_status(status);
    c.set_cover("covers/" + id + ".webp");
    // The list was passed by value, so moving its elements out does not touch the caller's.
    for (tolvar::GiftAttr &m : modelList) *c.add_models() = std::move(m);
    c.set_can_buy_early(early);
    return c;
}

// Keys are scoped by account and method, so two accounts, or two methods, may use the same key
// without clashing.
std::string keyOf(const std::string &me, const char *method) { return me + "|" + method; }

std::string joined(const google::protobuf::RepeatedPtrField<std::string> &ids) {
    std::string out;
    // The comma after each id keeps the lists "ab" and "a", "b" apart in the payload comparison.
    for (const std::string &id : ids) out += id + ",";
    return out;
}

}  // namespace demo_gifts

GiftBook::GiftBook(Options options)
    : _options(std::move(options)) {
    // The clock must be in place before _seed, which dates everything relative to it.
    if (!_options.now) _options.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    _seed();
}

std::int64_t GiftBook::_now() const { return _options.now(); }

void GiftBook::_say(const std::string &line) const {
    if (_options.quiet) return;
    std::printf("gifts: %s\n", line.c_str());
    // Flushes so that the line shows at once when the output goes to a pipe or a file.
    std::fflush(stdout);
}

// Picks one attribute with a chance proportional to its permille, and returns an empty one for an
// empty list. The weights need not add up to 1000, because the draw is scaled by their actual sum.
tolvar::GiftAttr GiftBook::_draw(const std::vector<tolvar::GiftAttr> &attrs) {
    if (attrs.empty()) return {};
    double r = 0;
    if (_options.random) r = _options.random();
    else {
        // splitmix64: the same draws on every start, without a global engine.
        std::uint64_t z = (_randomState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, giving a
        // value from 0 up to but not including 1.
        r = double((z ^ (z >> 31)) >> 11) / double(1ull << 53);
    }
    int total = 0;
    for (const tolvar::GiftAttr &a : attrs) total += std::max(0, a.permille());
    // Walks the list and subtracts weights until the pick drops below zero. With the patterns 400,
    // 350 and 250 and r = 0.5 the pick is 500, then 100, then -250, so the second is drawn. When
    // no weight is positive, each entry counts as 1 and the draw is even.
    double pick = r * (total > 0 ? total : int(attrs.size()));
    for (const tolvar::GiftAttr &a : attrs) {
        pick -= total > 0 ? std::max(0, a.permille()) : 1;
        if (pick < 0) return a;
    }
    // Reached when the pick never went negative, for instance when the supplied random function
    // returns exactly 1.
    return attrs.back();
}

void GiftBook::_seed() {
    // Read once, so that all the relative times below agree with each other.
    const std::int64_t now = _now();
    // Covers the cases buy() tells apart: two collections on sale, one not started that may be
    // bought early, one not started that may not, and one sold out.
    _collections = {
        demo_gifts::collection("ravens", "Вороны", 250, 100, 37, now - 20 * demo_gifts::kDay,
                               tolvar::GIFT_COLLECTION_STATUS_ON_SALE, demo_gifts::models("raven", "Ворон", 20), false),
        demo_gifts::collection("cigars", "Сигары", 500, 100, 92, now - 10 * demo_gifts::kDay,
                               tolvar::GIFT_COLLECTION_STATUS_ON_SALE, demo_gifts::models("cigar", "Сигара", 12),
                               false),
        demo_gifts::collection("motos", "Мотоциклы", 400, 200, 0, now + 3 * demo_gifts::kDay,
                               tolvar::GIFT_COLLECTION_STATUS_SOON, demo_gifts::models("moto", "Мотоцикл", 10), true),
        demo_gifts::collection("lanterns", "Фонари", 300, 150, 0, now + 5 * 3600, tolvar::GIFT_COLLECTION_STATUS_SOON,
                               demo_gifts::models("lantern", "Фонарь", 10), false),
        demo_gifts::collection("comets", "Кометы Collection", 800, 50, 50, now - 40 * demo_gifts::kDay,
                               tolvar::GIFT_COLLECTION_STATUS_SOLD_OUT, demo_gifts::models("comet", "Комета", 8),
                               false),
    };
    _backdrops = {demo_gifts::attr("bd_night", "Ночь", 300, "com", {"#1E1B4B", "#312E81", "#4338CA", "#A5B4FC"}, ""),
                  demo_gifts::attr("bd_ember", "Угли", 250, "rare", {"#450A0A", "#7F1D1D", "#DC2626", "#FCA5A5"}, ""),
                  demo_gifts::attr("bd_mint", "Мята", 250, "com", {"#022C22", "#065F46", "#10B981", "#A7F3D0"}, ""),
                  demo_gifts::attr("bd_gold", "Золото", 200, "epic", {"#422006", "#854D0E", "#EAB308", "#FEF08A"}, "")};
    _patterns = {demo_gifts::attr("pt_stars", "Звёзды", 400, "com", {}, "patterns/stars.svg"),
                 demo_gifts::attr("pt_feathers", "Перья", 350, "rare", {}, "patterns/feathers.svg"),
                 demo_gifts::attr("pt_crowns", "Короны", 250, "epic", {}, "patterns/crowns.svg")};

    // Adds one owned copy. The model, backdrop and pattern are zero-based indexes, so model 5 is
    // the sixth of its collection. They are not checked, and the collection must be one of those
    // above, since the search result is used directly.
    const auto copy = [&](const std::string &collectionId, int number, int model, int backdrop, int pattern,
                          const std::string &owner, std::int64_t at) {
        const auto c = std::find_if(_collections.begin(), _collections.end(),
                                    [&](const tolvar::GiftCollection &x) { return x.id() == collectionId; });
        tolvar::GiftItem item;
        item.set_id(collectionId + "-" + std::to_string(number));
        item.set_collection_id(collectionId);
        item.set_collection_title(c->title());
        item.set_number(number);
        item.set_total(c->total());
        *item.mutable_model() = c->models(model);
        *item.mutable_backdrop() = _backdrops[size_t(backdrop)];
        *item.mutable_pattern() = _patterns[size_t(pattern)];
        item.set_owner_id(owner);
        item.set_owner_name(_nameOf(owner));
        item.set_acquired_at(at);
        _items[item.id()] = item;
        // The order of these calls matters: userGifts lists the copies from the last added to the
        // first.
        _itemOrder.push_back(item.id());
        return item.id();
    };
    // The demo account: ravens #12 from Мира with a note, ravens #44, a legendary cigar and a
    // cigar held by its own open offer.
    const std::string ravens12 = copy("ravens", 12, 5, 0, 1, demo_gifts::kMe, now - 3 * demo_gifts::kDay);
    // Edits go through the map, as the helper returns just the id and the stored copy is the one
    // that counts.
    _items[ravens12].set_from_id("u_mira");
    _items[ravens12].set_from_name("Мира");
    _items[ravens12].set_message("С днём рождения!");
    copy("ravens", 44, 12, 2, 0, demo_gifts::kMe, now - 2 * demo_gifts::kDay);
    // Model 0 is the first and therefore the legendary one.
    copy("cigars", 7, 0, 3, 2, demo_gifts::kMe, now - 5 * demo_gifts::kDay);
    const std::string cigars31 = copy("cigars", 31, 8, 1, 0, demo_gifts::kMe, now - demo_gifts::kDay);
    // The remainders keep the indexes in range: ravens #21 takes model 21 % 20 = 1, backdrop 1 and
    // pattern 0.
    for (int n : {3, 9, 21}) copy("ravens", n, n % 20, n % 4, n % 3, "u_mira", now - 6 * demo_gifts::kDay);
    for (int n : {15, 40}) copy("cigars", n, n % 12, n % 4, n % 3, "u_mira", now - 6 * demo_gifts::kDay);
    copy("ravens", 30, 9, 1, 2, "u_oleg", now - 4 * demo_gifts::kDay);
    copy("cigars", 55, 6, 2, 1, "u_oleg", now - 4 * demo_gifts::kDay);
    copy("ravens", 5, 3, 3, 1, "ch_demo", now - 8 * demo_gifts::kDay);
    copy("cigars", 60, 10, 0, 2, "ch_demo", now - 7 * demo_gifts::kDay);
    copy("ravens", 17, 14, 2, 0, "c_city_news", now - 9 * demo_gifts::kDay);

    // Sets the balances directly rather than through _wallet, which would add the welcome bonus
    // and its ledger entry. People without a balance here get that bonus when _wallet first opens
    // their wallet.
    _wallets[demo_gifts::kMe].balance = 1500;
    for (const char *id : {"u_mira", "u_oleg", "u_lev"}) _wallets[id].balance = 2000;
    _wallets["ch_demo"].balance = 12;
    // The ledger, newest first: today, yesterday at 21:40, three days ago.
    std::tm local{};
    const std::time_t today = static_cast<std::time_t>(now);
    localtime_r(&today, &local);
    local.tm_hour = 21;
    local.tm_min = 40;
    local.tm_sec = 0;
    // Sets today's local time to 21:40, turns it back into epoch seconds and steps back 24 hours,
    // so the entries built on it fall on the previous evening.
    const std::int64_t yesterday = static_cast<std::int64_t>(std::mktime(&local)) - demo_gifts::kDay;
    const struct {
        std::int64_t delta;
        const char *kind;
        const char *title;
        std::int64_t at;
    } ledger[] = {
        {-25, "transfer_fee", "Комиссия за передачу · Вороны #12", now - 600},
        {-500, "buy", "Сигары #31", now - 3600},
        {300, "trade", "Обмен с Олегом", now - 2 * 3600},
        {-250, "buy", "Вороны #44", yesterday},
        {-25, "transfer_fee", "Комиссия за передачу · Сигары #18", yesterday - 1800},
        {1000, "topup", "1000 перьев Hadrel · Пополнение", yesterday - 3600},
        {-500, "buy", "Сигары #7", now - 3 * demo_gifts::kDay},
        {-250, "buy", "Вороны #12", now - 3 * demo_gifts::kDay - 600},
        {-100, "trade", "Обмен с Мирой", now - 3 * demo_gifts::kDay - 1200},
        {150, "trade", "Обмен со Львом", now - 3 * demo_gifts::kDay - 1800},
        {700, "topup", "700 перьев Hadrel · Пополнение", now - 3 * demo_gifts::kDay - 3600},
        {1500, "topup", "1500 перьев Hadrel · Приветственный бонус", now - 3 * demo_gifts::kDay - 7200},
    };
    // These rows fill the history only; the balance set above is not computed from them. They are
    // appended in table order, so the table itself must run from newest to oldest.
    for (const auto &e : ledger) {
        tolvar::LedgerEntry entry;
        entry.set_delta(e.delta);
        entry.set_kind(e.kind);
        entry.set_title(e.title);
        entry.set_at(e.at);
        _wallets[demo_gifts::kMe].history.push_back(entry);
    }

    // Adds one past or open offer together with its chat notice. The copies named must already be
    // in _items, so this runs after the copy() calls.
    const auto offer = [&](const std::string &from, const std::string &to, std::vector<std::string> give,
                           std::vector<std::string> get, std::int64_t giveFeathers, std::int64_t getFeathers,
                           const std::string &status, std::int64_t created) {
        tolvar::GiftTrade t;
        t.set_id("t" + std::to_string(_nextTrade++));
        t.set_from_id(from);
        t.set_from_name(_nameOf(from));
        t.set_to_id(to);
        t.set_to_name(_nameOf(to));
        for (const std::string &id : give) *t.add_give() = _items[id];
        for (const std::string &id : get) *t.add_get() = _items[id];
        t.set_give_feathers(giveFeathers);
        t.set_get_feathers(getFeathers);
        t.set_status(status);
        t.set_created_at(created);
        t.set_expires_at(created + demo_gifts::kDay);
        if (status != "open") t.set_closed_at(created + 3600);
        t.set_fee(demo_gifts::kTransferFee);
        _trades[t.id()] = t;
        // Each offer goes to the front, so the calls below run from the oldest to the newest to
        // leave the list newest first.
        _tradeOrder.insert(_tradeOrder.begin(), t.id());
        // Only an open offer holds copies, and only those it gives. The offer's snapshot was taken
        // before the lock; _view shows the current lock state.
        if (status == "open")
            for (const std::string &id : give) _items[id].set_locked(true);
        // The notice belongs to the direct chat with whichever party is not the demo account.
        const std::string peer = from == demo_gifts::kMe ? to : from;
        _notices.push_back({"dm_" + peer, from, "trade", t.id(), "Предложение обмена"});
        return t.id();
    };
    offer("u_mira", demo_gifts::kMe, {"ravens-9"}, {"ravens-44"}, 0, 0, "declined", now - 6 * demo_gifts::kDay);
    offer(demo_gifts::kMe, "u_oleg", {}, {"cigars-55"}, 600, 0, "expired", now - 5 * demo_gifts::kDay);
    offer(demo_gifts::kMe, "u_mira", {}, {"cigars-40"}, 450, 0, "cancelled", now - 4 * demo_gifts::kDay);
    offer("u_lev", demo_gifts::kMe, {}, {"ravens-12"}, 150, 0, "accepted", now - 3 * demo_gifts::kDay);
    offer(demo_gifts::kMe, "u_lev", {cigars31}, {}, 0, 300, "open", now - 3600);
    // The open offers hold feathers as well: here 100 of 2000 leave u_mira 1900 available, and the
    // next one leaves u_oleg 1500 of 2000.
    offer("u_mira", demo_gifts::kMe, {"ravens-3"}, {"cigars-7"}, 100, 0, "open", now - 1800);
    offer("u_oleg", demo_gifts::kMe, {}, {"ravens-44"}, 500, 0, "open", now - 600);
    _notices.push_back({"dm_u_mira", "u_mira", "gift", ravens12, "Мира передала подарок"});
}

bool GiftBook::_known(const std::string &user) const { return demo_gifts::person(user) || demo_gifts::channel(user); }

// An id in neither table is shown as it is, which gives accounts from outside the tables a name.
std::string GiftBook::_nameOf(const std::string &id) const {
    if (const demo_gifts::Person *p = demo_gifts::person(id)) return p->name;
    if (const demo_gifts::Channel *c = demo_gifts::channel(id)) return c->name;
    return id;
}

// Returns the account's wallet and opens it on first use, so even a read can create one.
GiftBook::Wallet &GiftBook::_wallet(const std::string &account) {
    auto it = _wallets.find(account);
    if (it != _wallets.end()) return it->second;
    // An account registered through the card gets the welcome bonus on its first call.
    Wallet &wallet = _wallets[account];
    // A channel's wallet starts at zero with no history; the welcome bonus is for people.
    if (!demo_gifts::channel(account)) {
        wallet.balance = 1500;
        tolvar::LedgerEntry entry;
        entry.set_delta(1500);
        entry.set_kind("topup");
        entry.set_title("1500 перьев Hadrel · Приветственный бонус");
        entry.set_at(_now());
        wallet.history.push_back(entry);
    }
    return wallet;
}

// Sums the feathers promised in the account's open offers. Nothing is stored, so changing an
// offer's status is enough to free its feathers. Transfer fees are not part of the sum.
std::int64_t GiftBook::_lockedFeathers(const std::string &account) {
    std::int64_t locked = 0;
    for (const auto &[id, t] : _trades)
        if (t.status() == "open" && t.from_id() == account) locked += t.give_feathers();
    return locked;
}

// What may be spent now: a balance of 1500 with 600 promised in an open offer leaves 900. The
// spending checks compare against this and not the plain balance.
std::int64_t GiftBook::_available(const std::string &account) {
    return _wallet(account).balance - _lockedFeathers(account);
}

// Books one movement: the balance and the history entry change together, so callers must not
// adjust the balance themselves. The entry goes to the front because histories are kept newest
// first.
void GiftBook::_ledger(const std::string &account, std::int64_t delta, const std::string &kind,
                       const std::string &title) {
    Wallet &wallet = _wallet(account);
    wallet.balance += delta;
    tolvar::LedgerEntry entry;
    entry.set_delta(delta);
    entry.set_kind(kind);
    entry.set_title(title);
    entry.set_at(_now());
    wallet.history.insert(wallet.history.begin(), entry);
}

// Only the given side is released, since an offer never locks the copies it asks for.
void GiftBook::_unlock(const tolvar::GiftTrade &trade) {
    for (const tolvar::GiftItem &g : trade.give())
        if (auto it = _items.find(g.id()); it != _items.end()) it->second.set_locked(false);
}

// Closes each open offer whose deadline has come, including one that ends exactly now. Methods
// that show or depend on locks and open offers call it first; without that a lapsed offer would
// still hold its copies. No notice is queued.
void GiftBook::_expire() {
    const std::int64_t now = _now();
    for (auto &[id, t] : _trades) {
        if (t.status() != "open" || t.expires_at() > now) continue;
        t.set_status("expired");
        // Uses the deadline and not the moment it was noticed: an offer that ended at 1000 and is
        // found at 5000 closes at 1000.
        t.set_closed_at(t.expires_at());
        _unlock(t);
    }
}

tolvar::GiftTrade GiftBook::_view(const tolvar::GiftTrade &trade) const {
    // The copies as they are now (owner, lock), the offer's own snapshot when one is gone.
    tolvar::GiftTrade view = trade;
    for (auto *side : {view.mutable_give(), view.mutable_get()})
        for (tolvar::GiftItem &g : *side)
            if (auto it = _items.find(g.id()); it != _items.end()) g = it->second;
    return view;
}

void GiftBook::_notice(const std::string &actor, const std::string &peer, const std::string &kind,
                       const std::string &ref, const std::string &text) {
    // Only the demo account has chats on this backend.
    if (actor != demo_gifts::kMe && peer != demo_gifts::kMe) return;
    const std::string other = actor == demo_gifts::kMe ? peer : actor;
    // A channel's chat has the channel's own id, while a person's chat is the id with "dm_" in
    // front.
    _notices.push_back({demo_gifts::channel(other) ? other : "dm_" + other, actor, kind, ref, text});
}

// Looks for an earlier successful call with the same key. Null means the call must run; otherwise
// the result is the first answer or, for a key reused with other arguments, a refusal. The caller
// supplies the storage for that refusal because the returned pointer refers to it.
const GiftBook::Answer *GiftBook::_replay(const std::string &me, const char *method, const std::string &key,
                                          const std::string &payload, Answer &refusal) {
    // A call without a key opts out and runs every time.
    if (key.empty()) return nullptr;
    const auto keys = _keys.find(demo_gifts::keyOf(me, method));
    if (keys == _keys.end()) return nullptr;
    const auto known = keys->second.find(key);
    if (known == keys->second.end()) return nullptr;
    if (known->second.payload == payload) return &known->second.answer;
    refusal = demo_gifts::refuse(grpc::StatusCode::INVALID_ARGUMENT, "idempotency key reused");
    return &refusal;
}

GiftBook::Answer GiftBook::_remember(const std::string &me, const char *method, const std::string &key,
                                     const std::string &payload, Answer result) {
    // Refusals are not kept, so a call that failed for lack of feathers can be retried with the
    // same key after a top-up.
    if (result.ok() && !key.empty()) _keys[demo_gifts::keyOf(me, method)][key] = Keyed{payload, result};
    return result;
}

// ---- Reads ------------------------------------------------------------------------------------

GiftBook::Answer GiftBook::home(const std::string &me) {
    std::lock_guard lock(_mutex);
    // Runs before the counts below, so that a lapsed offer is neither counted nor still holding
    // feathers.
    _expire();
    tolvar::GiftsHome home;
    home.set_balance(_wallet(me).balance);
    home.set_transfer_fee(demo_gifts::kTransferFee);
    for (const tolvar::GiftCollection &c : _collections) *home.add_collections() = c;
    int count = 0;
    for (const auto &[id, item] : _items) count += item.owner_id() == me ? 1 : 0;
    home.set_my_count(count);
    // The three figures belong together: available is the balance less the locked feathers.
    home.set_available(_available(me));
    home.set_locked(_lockedFeathers(me));
    int waiting = 0, outgoing = 0;
    for (const auto &[id, t] : _trades) {
        if (t.status() != "open") continue;
        // An open offer to the account waits for its answer; one from the account is outgoing.
        // Closed offers count in neither.
        waiting += t.to_id() == me ? 1 : 0;
        outgoing += t.from_id() == me ? 1 : 0;
    }
    home.set_trades_waiting(waiting);
    home.set_trades_outgoing(outgoing);
    return demo_gifts::answer(home);
}

GiftBook::Answer GiftBook::wallet(const std::string &me) {
    std::lock_guard lock(_mutex);
    const Wallet &w = _wallet(me);
    tolvar::WalletResponse reply;
    reply.set_balance(w.balance);
    for (const tolvar::LedgerEntry &e : w.history) *reply.add_history() = e;
    // The discounts are measured against 150 kopecks a feather, the rate of the smallest pack:
    // 1000 feathers would cost 150'000, and 10% off gives 135'000. Some prices are rounded, so a
    // new pack needs both numbers set by hand.
    const struct {
        std::int64_t feathers, kopecks;
        int discount;
        const char *label;
    } packs[] = {{100, 15'000, 0, ""},    {250, 37'500, 0, ""},           {500, 70'000, 7, "Популярный"},
                 {1000, 135'000, 10, ""}, {2500, 320'000, 15, "Выгодно"}, {5000, 600'000, 20, "Лучшая цена"}};
    for (const auto &p : packs) {
        tolvar::FeatherPack *pack = reply.add_packs();
        pack->set_feathers(p.feathers);
        pack->set_kopecks(p.kopecks);
        pack->set_discount_pct(p.discount);
        pack->set_label(p.label);
    }
    reply.set_topup_enabled(_options.topupEnabled);
    return demo_gifts::answer(reply);
}

// Takes no lock itself, because userGifts does, and locking a plain mutex twice in one thread
// would hang.
GiftBook::Answer GiftBook::mine(const std::string &me) {
    tolvar::UserGiftsRequest request;
    request.set_user_id(me);
    return userGifts(me, request);
}

GiftBook::Answer GiftBook::userGifts(const std::string &, const tolvar::UserGiftsRequest &request) {
    std::lock_guard lock(_mutex);
    _expire();
    const demo_gifts::Person *p = demo_gifts::person(request.user_id());
    // Refuses only a listed person without gift access. A channel, or an id outside the table,
    // gets its list, which may be empty.
    if (p && !p->gifts) return demo_gifts::refuse(grpc::StatusCode::PERMISSION_DENIED, "no gifts");
    tolvar::MyGiftsResponse reply;
    // Newest first.
    for (auto it = _itemOrder.rbegin(); it != _itemOrder.rend(); ++it)
        if (const tolvar::GiftItem &item = _items[*it]; item.owner_id() == request.user_id()) *reply.add_items() = item;
    return demo_gifts::answer(reply);
}

GiftBook::Answer GiftBook::collection(const std::string &, const tolvar::GiftCollectionRequest &request) {
    std::lock_guard lock(_mutex);
    for (const tolvar::GiftCollection &c : _collections)
        if (c.id() == request.id()) return demo_gifts::answer(c);
    return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "collection not found");
}

// Looks a copy up for any account, whoever owns it.
GiftBook::Answer GiftBook::gift(const std::string &, const tolvar::GiftRequest &request) {
    std::lock_guard lock(_mutex);
    const auto it = _items.find(request.id());
    if (it == _items.end()) return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "gift not found");
    return demo_gifts::answer(it->second);
}

// ---- Buying and transferring --------------------------------------------------------------------

GiftBook::Answer GiftBook::buy(const std::string &me, const tolvar::BuyGiftRequest &request) {
    std::lock_guard lock(_mutex);
    // The arguments that make two purchases the same; the key itself is left out, as it is what
    // the payload is stored under.
    const std::string payload = request.collection_id() + "|" + std::to_string(request.price());
    Answer refusal;
    // Comes before the checks, so a repeated call gets its first answer even if the collection has
    // sold out since, and does not pay twice.
    if (const Answer *known = _replay(me, "buy", request.idempotency_key(), payload, refusal)) return *known;
    auto c = std::find_if(_collections.begin(), _collections.end(),
                          [&](const tolvar::GiftCollection &x) { return x.id() == request.collection_id(); });
    if (c == _collections.end()) return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "collection not found");
    // The caller sends the price it showed, so nobody is charged a price they did not see.
    if (request.price() != c->price())
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "price changed");
    // The count is tested as well as the status because fromJson restores only the count; a
    // collection that sold out before a restart is caught by it.
    if (c->status() == tolvar::GIFT_COLLECTION_STATUS_SOLD_OUT || c->sold() >= c->total())
        return demo_gifts::refuse(grpc::StatusCode::RESOURCE_EXHAUSTED, "sold out");
    // Decided by the status and the early flag alone; the start time is not consulted here.
    if (c->status() != tolvar::GIFT_COLLECTION_STATUS_ON_SALE && !c->can_buy_early())
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "sale not started");
    if (_available(me) < c->price())
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "not enough feathers");

    std::vector<tolvar::GiftAttr> modelList(c->models().begin(), c->models().end());
    tolvar::GiftItem item;
    item.set_number(c->sold() + 1);
    item.set_id(c->id() + "-" + std::to_string(item.number()));
    item.set_collection_id(c->id());
    item.set_collection_title(c->title());
    item.set_total(c->total());
    *item.mutable_model() = _draw(modelList);
    *item.mutable_backdrop() = _draw(_backdrops);
    *item.mutable_pattern() = _draw(_patterns);
    item.set_owner_id(me);
    item.set_owner_name(_nameOf(me));
    item.set_acquired_at(_now());
    c->set_sold(c->sold() + 1);
    // The purchase of the last copy closes the collection: for cigars, at 92 of 100, that is the
    // eighth one from the start state.
    if (c->sold() >= c->total()) c->set_status(tolvar::GIFT_COLLECTION_STATUS_SOLD_OUT);
    _items[item.id()] = item;
    _itemOrder.push_back(item.id());
    _ledger(me, -c->price(), "buy", c->title() + " #" + std::to_string(item.number()));
    tolvar::BuyGiftResponse reply;
    *reply.mutable_item() = item;
    // Read after the ledger entry, so the reply shows the balance with the price already taken.
    reply.set_balance(_wallet(me).balance);
    _say("buy " + c->id() + " by " + me + " → #" + std::to_string(item.number()) + ", balance " +
         std::to_string(reply.balance()));
    return _remember(me, "buy", request.idempotency_key(), payload, demo_gifts::answer(reply));
}

GiftBook::Answer GiftBook::transfer(const std::string &me, const tolvar::TransferGiftRequest &request) {
    std::lock_guard lock(_mutex);
    // Must come before the lock check, or a copy held by a lapsed offer would be refused.
    _expire();
    const std::string payload =
        request.item_id() + "|" + request.to_user_id() + "|" + request.to_channel_id() + "|" + request.message();
    Answer refusal;
    if (const Answer *known = _replay(me, "transfer", request.idempotency_key(), payload, refusal)) return *known;
    const auto it = _items.find(request.item_id());
    // A copy that belongs to somebody else gives the same answer as one that does not exist.
    if (it == _items.end() || it->second.owner_id() != me)
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "gift not found");
    if (it->second.locked())
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "gift is in another trade");
    const bool toChannel = !request.to_channel_id().empty();
    const std::string to = toChannel ? request.to_channel_id() : request.to_user_id();
    // Exactly one recipient is allowed: naming both a channel and a user is refused, as are an
    // empty one, the sender and an id outside the matching table.
    if (to.empty() || to == me || (toChannel ? !demo_gifts::channel(to) : !demo_gifts::person(to)) ||
        (toChannel && !request.to_user_id().empty()))
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "recipient not found");
    // The check above has ruled out an unknown person, so the pointer is not null here.
    if (!toChannel && !demo_gifts::person(to)->gifts)
        return demo_gifts::refuse(grpc::StatusCode::PERMISSION_DENIED, "recipient has no gifts");
    // The sender pays the fee, and feathers promised in open offers do not count towards it.
    if (_available(me) < demo_gifts::kTransferFee)
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "not enough feathers");

    // Changes the stored copy in place. Open offers that ask for it are left alone; acceptTrade
    // compares the owner again and refuses them.
    tolvar::GiftItem &item = it->second;
    item.set_owner_id(to);
    item.set_owner_name(_nameOf(to));
    item.set_from_id(me);
    item.set_from_name(_nameOf(me));
    // Replaces the note from the previous transfer, also when the new one is empty.
    item.set_message(request.message());
    item.set_acquired_at(_now());
    _ledger(me, -demo_gifts::kTransferFee, "transfer_fee",
            "Комиссия за передачу · " + item.collection_title() + " #" + std::to_string(item.number()));
    _notice(me, to, "gift", item.id(), "Подарок: " + item.collection_title() + " #" + std::to_string(item.number()));
    tolvar::TransferGiftResponse reply;
    reply.set_balance(_wallet(me).balance);
    _say("transfer " + item.id() + " by " + me + " → " + to + ", balance " + std::to_string(reply.balance()));
    return _remember(me, "transfer", request.idempotency_key(), payload, demo_gifts::answer(reply));
}

// ---- Trades -------------------------------------------------------------------------------------

GiftBook::Answer GiftBook::trade(const std::string &me, const tolvar::TradeRequest &request) {
    std::lock_guard lock(_mutex);
    _expire();
    const auto it = _trades.find(request.id());
    // Only the two parties may see an offer; for others it does not exist.
    if (it == _trades.end() || (it->second.from_id() != me && it->second.to_id() != me))
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "trade not found");
    return demo_gifts::answer(_view(it->second));
}

GiftBook::Answer GiftBook::trades(const std::string &me) {
    std::lock_guard lock(_mutex);
    _expire();
    tolvar::TradesResponse reply;
    // _tradeOrder runs from newest to oldest, and the reply keeps that order with the copies in
    // their current state.
    for (const std::string &id : _tradeOrder)
        if (const tolvar::GiftTrade &t = _trades[id]; t.from_id() == me || t.to_id() == me)
            *reply.add_trades() = _view(t);
    return demo_gifts::answer(reply);
}

GiftBook::Answer GiftBook::createTrade(const std::string &me, const tolvar::CreateTradeRequest &request) {
    std::lock_guard lock(_mutex);
    _expire();
    // Contains every field that shapes the offer, so a key reused with, say, one more copy is
    // refused and not answered with the old offer.
    const std::string payload = request.to_user_id() + "|" + demo_gifts::joined(request.give_ids()) + "|" +
                                demo_gifts::joined(request.get_ids()) + "|" + std::to_string(request.give_feathers()) +
                                "|" + std::to_string(request.get_feathers()) + "|" + request.counter_of();
    Answer refusal;
    if (const Answer *known = _replay(me, "createTrade", request.idempotency_key(), payload, refusal)) return *known;
    const std::string &to = request.to_user_id();
    const demo_gifts::Person *peer = demo_gifts::person(to);
    if (!peer || to == me) return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "recipient not found");
    if (!peer->gifts) return demo_gifts::refuse(grpc::StatusCode::PERMISSION_DENIED, "no gifts");
    // Each side must hold something, and at least one copy must be involved: 600 feathers for a
    // copy passes, while 600 feathers for 300 feathers is refused.
    if (size_t(request.give_ids_size()) > demo_gifts::kMaxSide ||
        size_t(request.get_ids_size()) > demo_gifts::kMaxSide || request.give_feathers() < 0 ||
        request.get_feathers() < 0 || (request.give_ids_size() + request.get_ids_size() == 0) ||
        (request.give_ids_size() == 0 && request.give_feathers() == 0) ||
        (request.get_ids_size() == 0 && request.get_feathers() == 0))
        return demo_gifts::refuse(grpc::StatusCode::INVALID_ARGUMENT, "bad offer");
    tolvar::GiftTrade *countered = nullptr;
    if (!request.counter_of().empty()) {
        const auto c = _trades.find(request.counter_of());
        // A counter-offer must go back along the same line: the original was sent to this account
        // by the person now addressed.
        if (c == _trades.end() || c->second.to_id() != me || c->second.from_id() != to)
            return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "trade not found");
        if (c->second.status() != "open")
            return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "trade closed");
        // This pointer is read again after the new offer has been inserted, so _trades must be a
        // container whose insertions leave existing elements in place.
        countered = &c->second;
    }
    // A copy held by the offer being answered is free for its answer.
    const auto heldByCountered = [&](const std::string &id) {
        // Example: u_mira offers ravens-3 for cigars-7, which locks ravens-3. The answer to that
        // offer may still ask for ravens-3, as the original closes when the answer is made.
        if (!countered) return false;
        for (const tolvar::GiftItem &g : countered->give())
            if (g.id() == id) return true;
        return false;
    };
    // Shared by both sides, so an id listed twice is refused whether it repeats on one side or
    // appears on both.
    std::set<std::string> seen;
    for (const auto *side : {&request.give_ids(), &request.get_ids()}) {
        // Comparing addresses tells which list is in hand: the copies given must be the caller's,
        // those asked for the peer's.
        const std::string &owner = side == &request.give_ids() ? me : to;
        for (const std::string &id : *side) {
            if (!seen.insert(id).second) return demo_gifts::refuse(grpc::StatusCode::INVALID_ARGUMENT, "bad offer");
            const auto item = _items.find(id);
            if (item == _items.end() || item->second.owner_id() != owner)
                return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "gift unavailable");
            if (item->second.locked() && !heldByCountered(id))
                return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "gift is in another trade");
        }
    }
    int open = 0;
    // Counts only offers this account has sent; received ones do not use up its limit.
    for (const auto &[id, t] : _trades) open += t.status() == "open" && t.from_id() == me ? 1 : 0;
    if (open >= demo_gifts::kMaxOpen)
        return demo_gifts::refuse(grpc::StatusCode::RESOURCE_EXHAUSTED, "too many open offers");
    // Two copies and 100 feathers need 100 + 2 * 25 = 150 available. The fee is only tested here;
    // it is charged on acceptance, and until then just the offered feathers are held.
    const std::int64_t cost = request.give_feathers() + demo_gifts::kTransferFee * request.give_ids_size();
    if (_available(me) < cost) return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "not enough feathers");

    // No refusal follows from here on, so the changes below need no undoing.
    tolvar::GiftTrade t;
    t.set_id("t" + std::to_string(_nextTrade++));
    // Closes the original and frees its copies before the new offer takes its snapshots, and links
    // the two in both directions.
    if (countered) {
        countered->set_status("countered");
        countered->set_replaced_by_id(t.id());
        countered->set_closed_at(_now());
        _unlock(*countered);
        t.set_replaces_id(countered->id());
    }
    t.set_from_id(me);
    t.set_from_name(_nameOf(me));
    t.set_to_id(to);
    t.set_to_name(_nameOf(to));
    for (const std::string &id : request.give_ids()) {
        // Locks first and copies second, so the snapshot shows the lock. The copies asked for stay
        // unlocked, and several offers may ask for the same one.
        _items[id].set_locked(true);
        *t.add_give() = _items[id];
    }
    for (const std::string &id : request.get_ids()) *t.add_get() = _items[id];
    t.set_give_feathers(request.give_feathers());
    t.set_get_feathers(request.get_feathers());
    t.set_status("open");
    t.set_created_at(_now());
    t.set_expires_at(_now() + demo_gifts::kDay);
    t.set_fee(demo_gifts::kTransferFee);
    _trades[t.id()] = t;
    // Goes to the front to keep the list newest first.
    _tradeOrder.insert(_tradeOrder.begin(), t.id());
    _notice(me, to, "trade", t.id(), "Предложение обмена");
    _say("trade " + t.id() + " by " + me + " → " + to + (countered ? " (counter of " + countered->id() + ")" : ""));
    return _remember(me, "createTrade", request.idempotency_key(), payload, demo_gifts::answer(_view(t)));
}

GiftBook::Answer GiftBook::acceptTrade(const std::string &me, const tolvar::TradeRequest &request) {
    std::lock_guard lock(_mutex);
    _expire();
    const auto it = _trades.find(request.id());
    // Only the person the offer was sent to can accept it; the sender gets "not found" as well.
    if (it == _trades.end() || it->second.to_id() != me)
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "trade not found");
    tolvar::GiftTrade &t = it->second;
    // This also settles a repeated call: accepting has no idempotency key, and the second attempt
    // finds the offer closed.
    if (t.status() != "open") return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "trade closed");
    const std::string from = t.from_id();
    for (const tolvar::GiftItem &g : t.give())
        if (_items[g.id()].owner_id() != from)
            return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "gift unavailable");
    // The copies asked for were not locked when the offer was made, so they may have been given
    // away or put into another offer since. Both are checked again.
    for (const tolvar::GiftItem &g : t.get()) {
        const tolvar::GiftItem &item = _items[g.id()];
        if (item.owner_id() != me) return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "gift unavailable");
        if (item.locked()) return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "gift is in another trade");
    }
    // Each side pays the fee for the copies it gives away, at the rate stored in the offer.
    const std::int64_t fromFees = t.fee() * t.give_size();
    const std::int64_t toCost = t.get_feathers() + t.fee() * t.get_size();
    if (_available(me) < toCost)
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "not enough feathers");
    // This offer's own feathers are among the locked ones, so they are added back before the
    // comparison. For a balance of 2000, 100 offered and one copy given: 2000 - 100 + 100 against
    // 100 + 25. Feathers the sender is to receive do not count.
    if (_wallet(from).balance - _lockedFeathers(from) + t.give_feathers() < t.give_feathers() + fromFees)
        return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "unavailable: the other side lacks feathers");

    // Once the status is no longer open, _lockedFeathers stops counting the offered feathers; the
    // entries below then take them from the balance.
    t.set_status("accepted");
    t.set_closed_at(_now());
    // Frees the copies before they move, so that the new owner can use them at once.
    _unlock(t);
    // Hands one copy over and records who gave it. The old note is cleared because it belonged to
    // the previous giver.
    const auto move = [&](const tolvar::GiftItem &g, const std::string &owner, const std::string &giver) {
        tolvar::GiftItem &item = _items[g.id()];
        item.set_owner_id(owner);
        item.set_owner_name(_nameOf(owner));
        item.set_from_id(giver);
        item.set_from_name(_nameOf(giver));
        item.set_message("");
        item.set_acquired_at(_now());
    };
    // Other open offers that ask for a copy moved here stay open; accepting one later fails at the
    // owner check.
    for (const tolvar::GiftItem &g : t.give()) move(g, me, from);
    for (const tolvar::GiftItem &g : t.get()) move(g, from, me);
    // Each wallet gets a single net entry. If the sender gives one copy and 100 feathers for one
    // copy, the sender books 0 - 100 - 25 = -125 and the recipient 100 - 0 - 25 = 75. The
    // difference of 50 is the two fees, which go to nobody.
    const std::int64_t fromNet = t.get_feathers() - t.give_feathers() - fromFees;
    const std::int64_t toNet = t.give_feathers() - t.get_feathers() - t.fee() * t.get_size();
    _ledger(from, fromNet, "trade", "Обмен с " + _nameOf(me));
    _ledger(me, toNet, "trade", "Обмен с " + _nameOf(from));
    _notice(me, from, "trade_done", t.id(), "Обмен состоялся");
    tolvar::AcceptTradeResponse reply;
    *reply.mutable_trade() = _view(t);
    // Taken after both entries, so it includes the trade.
    reply.set_balance(_wallet(me).balance);
    _say("accept " + t.id() + " by " + me + ", balance " + std::to_string(reply.balance()));
    return demo_gifts::answer(reply);
}

GiftBook::Answer GiftBook::declineTrade(const std::string &me, const tolvar::TradeRequest &request) {
    std::lock_guard lock(_mutex);
    _expire();
    const auto it = _trades.find(request.id());
    // Declining is for the recipient and cancelling for the sender; apart from that the two
    // methods work alike.
    if (it == _trades.end() || it->second.to_id() != me)
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "trade not found");
    tolvar::GiftTrade &t = it->second;
    if (t.status() != "open") return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "trade closed");
    t.set_status("declined");
    t.set_closed_at(_now());
    // Frees the sender's copies. The offered feathers need no step of their own, as the new status
    // already releases them, and no ledger entry is written.
    _unlock(t);
    _notice(me, t.from_id(), "trade_declined", t.id(), "Предложение отклонено");
    return demo_gifts::answer(_view(t));
}

GiftBook::Answer GiftBook::cancelTrade(const std::string &me, const tolvar::TradeRequest &request) {
    std::lock_guard lock(_mutex);
    _expire();
    const auto it = _trades.find(request.id());
    // The mirror of declineTrade: only the sender can withdraw an offer.
    if (it == _trades.end() || it->second.from_id() != me)
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "trade not found");
    tolvar::GiftTrade &t = it->second;
    if (t.status() != "open") return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "trade closed");
    t.set_status("cancelled");
    t.set_closed_at(_now());
    _unlock(t);
    _notice(me, t.to_id(), "trade_cancelled", t.id(), "Предложение отменено");
    return demo_gifts::answer(_view(t));
}

// ---- Channels ------------------------------------------------------------------------------------

GiftBook::Answer GiftBook::paidReaction(const std::string &me, const tolvar::PaidReactionRequest &request) {
    std::lock_guard lock(_mutex);
    const std::string payload = request.chat_id() + "|" + request.message_id();
    Answer refusal;
    if (const Answer *known = _replay(me, "paidReaction", request.idempotency_key(), payload, refusal)) return *known;
    // The channel must be known, but the message id is only required to be non-empty; the book
    // keeps no posts to compare it with.
    if (!demo_gifts::channel(request.chat_id()) || request.message_id().empty())
        return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "post not found");
    if (_available(me) < 1) return demo_gifts::refuse(grpc::StatusCode::FAILED_PRECONDITION, "not enough feathers");
    // One feather leaves the account and one reaches the channel, so the total stays the same and
    // both ledgers show it.
    _ledger(me, -1, "paid_reaction", "Поддержка · " + _nameOf(request.chat_id()));
    _ledger(request.chat_id(), 1, "paid_reaction", "Поддержка от " + _nameOf(me));
    // The first reaction to a post creates its counter at zero. The chat id is part of the key, so
    // equal message ids in two channels count apart.
    std::int64_t &count = _reactionCounts[request.chat_id() + "|" + request.message_id()];
    ++count;
    // Queues the new total and not a step of one, so whoever takes the queue can show the number
    // as it is.
    _reactions.push_back({request.chat_id(), request.message_id(), count});
    tolvar::PaidReactionResult reply;
    reply.set_count(count);
    reply.set_balance(_wallet(me).balance);
    _say("paid reaction on " + request.message_id() + " by " + me + ", balance " + std::to_string(reply.balance()));
    return _remember(me, "paidReaction", request.idempotency_key(), payload, demo_gifts::answer(reply));
}

GiftBook::Answer GiftBook::channelWallet(const std::string &me, const tolvar::ChatIdRequest &request) {
    std::lock_guard lock(_mutex);
    const demo_gifts::Channel *c = demo_gifts::channel(request.chat_id());
    if (!c) return demo_gifts::refuse(grpc::StatusCode::NOT_FOUND, "channel not found");
    // Checked after the channel lookup, so an unknown channel gives "not found" and a known one
    // that the caller does not run gives "permission denied".
    if (me != c->admin) return demo_gifts::refuse(grpc::StatusCode::PERMISSION_DENIED, "not a channel admin");
    const Wallet &w = _wallet(c->id);
    tolvar::WalletResponse reply;
    reply.set_balance(w.balance);
    for (const tolvar::LedgerEntry &e : w.history) *reply.add_history() = e;
    return demo_gifts::answer(reply);
}

void GiftBook::topUp(const std::string &account, std::int64_t feathers) {
    std::lock_guard lock(_mutex);
    // Goes through _ledger, which opens a missing wallet first: 500 feathers for a new account end
    // as 2000 with the welcome bonus.
    _ledger(account, feathers, "topup", std::to_string(feathers) + " перьев Hadrel · Пополнение");
    _say("top-up " + std::to_string(feathers) + " for " + account + ", balance " +
         std::to_string(_wallet(account).balance));
}

std::vector<GiftBook::Notice> GiftBook::takeNotices() {
    std::lock_guard lock(_mutex);
    // Hands the queue over and leaves an empty one in a single step under the lock, so each notice
    // is delivered once.
    return std::exchange(_notices, {});
}

std::vector<GiftBook::Reaction> GiftBook::takeReactions() {
    std::lock_guard lock(_mutex);
    return std::exchange(_reactions, {});
}

// ---- Saved state -------------------------------------------------------------------------------

namespace demo_gifts {

QString base64(const google::protobuf::Message &message) {
    // Serialised protobuf is arbitrary bytes, which a JSON string cannot carry, hence the base64
    // text.
    return QString::fromLatin1(QByteArray::fromStdString(message.SerializeAsString()).toBase64());
}

template <typename M>
bool parse(const QJsonValue &value, M &out) {
    // A value that is not a string becomes empty input, and empty input can parse as an empty
    // message. That is why the callers test the id as well as this result.
    return out.ParseFromString(QByteArray::fromBase64(value.toString().toLatin1()).toStdString());
}

}  // namespace demo_gifts

// Writes copies, offers, collections, balances and the demo account's ledger. Idempotency keys,
// reaction counts and queued notices are not part of it and do not survive a restart.
QJsonObject GiftBook::toJson() const {
    std::lock_guard lock(_mutex);
    QJsonArray items, trades, collections, ledger;
    // Follows the order lists and not the maps, since the position in the array is the only record
    // of the order.
    for (const std::string &id : _itemOrder) items.append(demo_gifts::base64(_items.at(id)));
    for (const std::string &id : _tradeOrder) trades.append(demo_gifts::base64(_trades.at(id)));
    for (const tolvar::GiftCollection &c : _collections) collections.append(demo_gifts::base64(c));
    QJsonObject balances;
    for (const auto &[id, wallet] : _wallets) {
        if (!demo_gifts::person(id) && !demo_gifts::channel(id)) continue;  // card accounts live in memory only
        // JSON numbers are doubles here, exact for whole numbers up to 2^53.
        balances.insert(QString::fromStdString(id), static_cast<double>(wallet.balance));
    }
    if (const auto me = _wallets.find(demo_gifts::kMe); me != _wallets.end())
        for (const tolvar::LedgerEntry &e : me->second.history) ledger.append(demo_gifts::base64(e));
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("trades"), trades},
                       {QStringLiteral("collections"), collections},
                       {QStringLiteral("balances"), balances},
                       {QStringLiteral("ledger"), ledger},
                       {QStringLiteral("nextTrade"), _nextTrade}};
}

// Lays a saved state over the freshly seeded book. Damaged entries are skipped one by one, so a
// single bad value does not lose the rest.
void GiftBook::fromJson(const QJsonObject &saved) {
    if (saved.isEmpty()) return;
    std::lock_guard lock(_mutex);
    std::map<std::string, tolvar::GiftItem> items;
    std::vector<std::string> order;
    for (const QJsonValue &value : saved.value(QLatin1String("items")).toArray()) {
        tolvar::GiftItem item;
        if (!demo_gifts::parse(value, item) || item.id().empty()) continue;
        // For an id that occurs twice, the later entry wins but keeps the place of the first, so
        // the order list holds no duplicates.
        if (!items.count(item.id())) order.push_back(item.id());
        items[item.id()] = item;
    }
    if (items.empty()) return;  // nothing usable: keep the fresh book
    _items = std::move(items);
    _itemOrder = std::move(order);
    // The seeded offers go as soon as the saved copies are accepted, because they refer to the
    // seeded ones. Here the first of two entries with one id wins.
    _trades.clear();
    _tradeOrder.clear();
    for (const QJsonValue &value : saved.value(QLatin1String("trades")).toArray()) {
        tolvar::GiftTrade trade;
        if (!demo_gifts::parse(value, trade) || trade.id().empty() || _trades.count(trade.id())) continue;
        _trades[trade.id()] = trade;
        _tradeOrder.push_back(trade.id());
    }
    for (const QJsonValue &value : saved.value(QLatin1String("collections")).toArray()) {
        tolvar::GiftCollection c;
        if (!demo_gifts::parse(value, c)) continue;
        // Only the number sold is taken over; prices, dates, models and status stay as seeded. The
        // clamp keeps it in range: 120 saved for a total of 100 becomes 100.
        for (tolvar::GiftCollection &known : _collections)
            if (known.id() == c.id()) known.set_sold(std::clamp(c.sold(), 0, known.total()));
    }
    const QJsonObject balances = saved.value(QLatin1String("balances")).toObject();
    // Wallets missing from the saved state keep their seeded balance, and a value that is not a
    // number becomes 0.
    for (auto it = balances.begin(); it != balances.end(); ++it)
        _wallets[it.key().toStdString()].balance = it.value().toInteger();
    std::vector<tolvar::LedgerEntry> ledger;
    for (const QJsonValue &value : saved.value(QLatin1String("ledger")).toArray()) {
        tolvar::LedgerEntry entry;
        if (demo_gifts::parse(value, entry)) ledger.push_back(entry);
    }
    // Replaces the seeded history even when no saved entry could be read. The other wallets'
    // histories are not saved and stay as they are.
    _wallets[demo_gifts::kMe].history = std::move(ledger);
    // Never goes backwards, so a missing or smaller saved number cannot make a new offer reuse a
    // number the book has already passed.
    _nextTrade = std::max(_nextTrade, saved.value(QLatin1String("nextTrade")).toInt());
    // The seeded offers' messages are in the saved chats already.
    _notices.clear();
}

// ---- The service ----------------------------------------------------------------------------------

std::int64_t featherTier(const std::string &tier) {
    const std::string prefix = "feathers";
    // rfind with position 0 tests only the start of the text. Up to six digits may follow the
    // prefix, so the conversion below cannot overflow.
    if (tier.rfind(prefix, 0) != 0 || tier.size() == prefix.size() || tier.size() > prefix.size() + 6) return 0;
    const std::string digits = tier.substr(prefix.size());
    // Refuses signs, spaces and letters: "feathers500" gives 500, while "feathers-5" and
    // "feathers5x" give 0.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(digits);
}

// Registers one handler per service method. The handlers share ownership of the book, so it lives
// as long as any of them.
void scriptGifts(fakes::FakeBackend &backend, std::shared_ptr<GiftBook> book,
                 std::function<std::string(const fakes::FakeCall &)> accountOf, bool noGifts) {
    using fakes::FakeCall;
    using fakes::FakeReply;
    const auto path = [](const char *method) { return std::string(demo_gifts::kPath) + method; };
    const auto unauthenticated = [] { return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first"); };
    // Scripts `method`: the account's answer from `run`, or UNAUTHENTICATED without a session.
    const auto serve = [&](const char *method, auto run) {
        // The handler captures copies, because it runs after this function has returned; the
        // helpers captured by reference are used only while registering.
        backend.on(path(method), [book, accountOf, run, unauthenticated](const FakeCall &call) {
            const std::string me = accountOf(call);
            if (me.empty()) return unauthenticated();
            // The method has released the book's mutex by the time its answer is turned into a
            // reply.
            return run(*book, me, call).reply();
        });
    };
    serve("GetGiftsHome", [noGifts](GiftBook &b, const std::string &me, const FakeCall &) {
        // The switch affects this call alone; the other methods go on answering from the book.
        if (noGifts) return GiftBook::Answer{grpc::StatusCode::UNAVAILABLE, "gifts are switched off", {}};
        return b.home(me);
    });
    serve("GetWallet", [](GiftBook &b, const std::string &me, const FakeCall &) { return b.wallet(me); });
    serve("ListMyGifts", [](GiftBook &b, const std::string &me, const FakeCall &) { return b.mine(me); });
    serve("ListUserGifts", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.userGifts(me, call.requestAs<tolvar::UserGiftsRequest>());
    });
    serve("GetGiftCollection", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.collection(me, call.requestAs<tolvar::GiftCollectionRequest>());
    });
    serve("GetGift", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.gift(me, call.requestAs<tolvar::GiftRequest>());
    });
    serve("BuyGift", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.buy(me, call.requestAs<tolvar::BuyGiftRequest>());
    });
    serve("TransferGift", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.transfer(me, call.requestAs<tolvar::TransferGiftRequest>());
    });
    serve("GetTrade", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.trade(me, call.requestAs<tolvar::TradeRequest>());
    });
    serve("ListTrades", [](GiftBook &b, const std::string &me, const FakeCall &) { return b.trades(me); });
    serve("CreateTrade", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.createTrade(me, call.requestAs<tolvar::CreateTradeRequest>());
    });
    // Accepting, declining and cancelling take the same request as reading an offer; which party
    // may do what is decided inside each book method.
    serve("AcceptTrade", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.acceptTrade(me, call.requestAs<tolvar::TradeRequest>());
    });
    serve("DeclineTrade", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.declineTrade(me, call.requestAs<tolvar::TradeRequest>());
    });
    serve("CancelTrade", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.cancelTrade(me, call.requestAs<tolvar::TradeRequest>());
    });
    serve("SendPaidReaction", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.paidReaction(me, call.requestAs<tolvar::PaidReactionRequest>());
    });
    serve("GetChannelWallet", [](GiftBook &b, const std::string &me, const FakeCall &call) {
        return b.channelWallet(me, call.requestAs<tolvar::ChatIdRequest>());
    });
}

}  // namespace local_backend
