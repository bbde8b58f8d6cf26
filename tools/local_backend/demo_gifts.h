#pragma once
// The demo gifts service: collections of numbered gifts, the copies every demo person owns, the
// feather wallets, trade offers and paid reactions, kept by one book under one mutex. Every
// signed-in account is answered by its bearer token; the demo account starts with a balance,
// copies, a ledger and open offers. Paid actions are idempotent per account and method: a key
// answered once answers the same again, a known key with another payload is refused. What the
// demo account owns and did is written with the rest of the --state file.

#include "demo_answer.h"
#include "fakes/fake_backend.h"

#include "gifts.pb.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace local_backend {

class GiftBook {
public:
    struct Options {
        bool topupEnabled = false;            // the wallet offers card top-ups (--pay)
        std::function<std::int64_t()> now{};  // Unix seconds; the system clock when unset
        std::function<double()> random{};     // uniform in [0, 1); a seeded engine when unset
        bool quiet = false;                   // no console lines (tests)
    };
    explicit GiftBook(Options options);

    /// One answer: a reply's bytes, or a status with its message.
    using Answer = BookAnswer;

    // The 16 methods, for the account `me` (a user id).
    Answer home(const std::string &me);
    Answer wallet(const std::string &me);
    Answer mine(const std::string &me);
    Answer userGifts(const std::string &me, const tolvar::UserGiftsRequest &request);
    Answer collection(const std::string &me, const tolvar::GiftCollectionRequest &request);
    Answer gift(const std::string &me, const tolvar::GiftRequest &request);
    Answer buy(const std::string &me, const tolvar::BuyGiftRequest &request);
    Answer transfer(const std::string &me, const tolvar::TransferGiftRequest &request);
    Answer trade(const std::string &me, const tolvar::TradeRequest &request);
    Answer trades(const std::string &me);
    Answer createTrade(const std::string &me, const tolvar::CreateTradeRequest &request);
    Answer acceptTrade(const std::string &me, const tolvar::TradeRequest &request);
    Answer declineTrade(const std::string &me, const tolvar::TradeRequest &request);
    Answer cancelTrade(const std::string &me, const tolvar::TradeRequest &request);
    Answer paidReaction(const std::string &me, const tolvar::PaidReactionRequest &request);
    Answer channelWallet(const std::string &me, const tolvar::ChatIdRequest &request);

    /// Credits `feathers` to `account` with a "topup" entry of the ledger.
    void topUp(const std::string &account, std::int64_t feathers);

    /// A service message that an action leaves in a chat of the demo account.
    struct Notice {
        std::string chatId;    // "dm_<peer>" or the channel's id
        std::string senderId;  // who acted
        std::string kind;      // "gift", "trade", "trade_done", "trade_declined", "trade_cancelled"
        std::string ref;       // the copy id or the trade id
        std::string text;
    };
    /// The notices of the actions since the last call; the first call also gives the ones of
    /// the seeded offers and gifts (none once a saved state was read).
    std::vector<Notice> takeNotices();
    /// Paid reactions since the last call: (channel id, message id, count).
    struct Reaction {
        std::string chatId, messageId;
        std::int64_t count = 0;
    };
    std::vector<Reaction> takeReactions();

    /// The demo account's copies, balances, ledger and offers; fromJson takes them back.
    QJsonObject toJson() const;
    void fromJson(const QJsonObject &saved);

private:
    struct Wallet {
        std::int64_t balance = 0;
        std::vector<tolvar::LedgerEntry> history;  // newest first
    };
    struct Keyed {
        std::string payload;
        Answer answer;
    };

    std::int64_t _now() const;
    bool _known(const std::string &user) const;
    std::string _nameOf(const std::string &id) const;
    Wallet &_wallet(const std::string &account);
    std::int64_t _lockedFeathers(const std::string &account);
    std::int64_t _available(const std::string &account);
    void _expire();
    void _ledger(const std::string &account, std::int64_t delta, const std::string &kind, const std::string &title);
    tolvar::GiftTrade _view(const tolvar::GiftTrade &trade) const;
    void _unlock(const tolvar::GiftTrade &trade);
    void _notice(const std::string &actor, const std::string &peer, const std::string &kind, const std::string &ref,
                 const std::string &text);
    void _say(const std::string &line) const;
    /// The answer stored for `key`, a refusal for a reused key, or none.
    const Answer *_replay(const std::string &me, const char *method, const std::string &key, const std::string &payload,
                          Answer &refusal);
    Answer _remember(const std::string &me, const char *method, const std::string &key, const std::string &payload,
                     Answer answer);
    tolvar::GiftAttr _draw(const std::vector<tolvar::GiftAttr> &attrs);
    void _seed();

    mutable std::mutex _mutex;
    Options _options;
    std::uint64_t _randomState = 0x9E3779B97F4A7C15ull;
    std::vector<tolvar::GiftCollection> _collections;
    std::vector<tolvar::GiftAttr> _backdrops, _patterns;
    std::map<std::string, tolvar::GiftItem> _items;  // copy id -> copy
    std::vector<std::string> _itemOrder;             // copy ids in the order they came
    std::map<std::string, Wallet> _wallets;          // user or channel id -> wallet
    std::map<std::string, tolvar::GiftTrade> _trades;
    std::vector<std::string> _tradeOrder;  // newest first
    int _nextTrade = 1;
    std::map<std::string, std::map<std::string, Keyed>> _keys;  // account|method -> key -> answer
    std::map<std::string, std::int64_t> _reactionCounts;        // chat|message -> count
    std::vector<Notice> _notices;
    std::vector<Reaction> _reactions;
};

/// Scripts the 16 methods of "tolvar.GiftsService" on `backend` over `book`; `accountOf` gives
/// the signed-in account of a call ("" for none). With `noGifts` the gifts home answers
/// UNAVAILABLE, so the client treats gifts as switched off.
void scriptGifts(fakes::FakeBackend &backend, std::shared_ptr<GiftBook> book,
                 std::function<std::string(const fakes::FakeCall &)> accountOf, bool noGifts);

/// The number of feathers a checkout tier "feathers<N>" buys; 0 for any other tier.
std::int64_t featherTier(const std::string &tier);

}  // namespace local_backend
