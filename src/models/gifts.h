#pragma once
// The records of the gifts service: collections of numbered gifts, the copies themselves, the
// feather wallet and trade offers. Plain values named as the wire messages; nothing of them is
// stored, so they have no JSON forms. Feathers are whole feathers; times are Unix seconds.

#include <QList>
#include <QString>
#include <QStringList>

#include <QtGlobal>

/// `a + b`, held at the int64 bounds instead of overflowing.
qint64 featherSum(qint64 a, qint64 b);
/// `fee * count`, held at the int64 bounds instead of overflowing.
qint64 featherTimes(qint64 fee, qint64 count);

/// One attribute of a copy: its model, backdrop or pattern.
struct GiftAttr {
    QString id{};
    QString name{};
    int permille = 0;  // how rare, in thousandths
    QString tier{};
    QStringList colors{};
    QString asset{};  // the file name under the gift asset address

    bool operator==(const GiftAttr &) const = default;
};

enum class GiftCollectionStatus { Unspecified, Soon, OnSale, SoldOut };

struct GiftCollection {
    QString id{};
    QString title{};
    qint64 price = 0;
    int total = 0;
    int sold = 0;
    qint64 startsAt = 0;
    GiftCollectionStatus status = GiftCollectionStatus::Unspecified;
    QString cover{};
    QList<GiftAttr> models{};
    bool canBuyEarly = false;

    bool operator==(const GiftCollection &) const = default;
};

/// One numbered copy of a gift.
struct GiftItem {
    QString id{};
    QString collectionId{};
    QString collectionTitle{};
    int number = 0;
    int total = 0;
    GiftAttr model{};
    GiftAttr backdrop{};
    GiftAttr pattern{};
    QString ownerId{};
    QString ownerName{};
    QString fromId{};
    QString fromName{};
    QString message{};  // the note given with it
    qint64 acquiredAt = 0;
    QString ownerAvatar{};
    bool locked = false;  // held by an open trade offer

    bool operator==(const GiftItem &) const = default;
};

struct GiftsHome {
    qint64 balance = 0;
    qint64 transferFee = 0;
    QList<GiftCollection> collections{};
    int myCount = 0;
    qint64 available = 0;
    qint64 locked = 0;
    int tradesWaiting = 0;
    int tradesOutgoing = 0;

    bool operator==(const GiftsHome &) const = default;
};

struct FeatherPack {
    qint64 feathers = 0;
    qint64 kopecks = 0;
    int discountPct = 0;
    QString label{};

    bool operator==(const FeatherPack &) const = default;
};

struct LedgerEntry {
    qint64 delta = 0;  // signed feathers
    QString kind{};
    QString title{};
    qint64 at = 0;

    bool operator==(const LedgerEntry &) const = default;
};

struct WalletResponse {
    qint64 balance = 0;
    QList<LedgerEntry> history{};
    QList<FeatherPack> packs{};
    bool topupEnabled = false;

    bool operator==(const WalletResponse &) const = default;
};

/// A trade offer: `give` and `giveFeathers` are what its sender offers, `get` and `getFeathers`
/// what the sender asks for; `fee` is charged for every gift a side gives.
struct GiftTrade {
    QString id{};
    QString fromId{};
    QString fromName{};
    QString fromAvatar{};
    QString toId{};
    QString toName{};
    QString toAvatar{};
    QList<GiftItem> give{};
    QList<GiftItem> get{};
    qint64 giveFeathers = 0;
    qint64 getFeathers = 0;
    QString status{};
    qint64 createdAt = 0;
    qint64 expiresAt = 0;
    qint64 closedAt = 0;
    QString replacesId{};
    QString replacedById{};
    qint64 fee = 0;

    bool operator==(const GiftTrade &) const = default;
};

struct BuyGiftResponse {
    GiftItem item{};
    qint64 balance = 0;

    bool operator==(const BuyGiftResponse &) const = default;
};

struct AcceptTradeResponse {
    GiftTrade trade{};
    qint64 balance = 0;

    bool operator==(const AcceptTradeResponse &) const = default;
};

struct PaidReactionResult {
    qint64 count = 0;
    qint64 balance = 0;

    bool operator==(const PaidReactionResult &) const = default;
};

/// A trade offer as it is sent, kept whole so that a page can hold on to what it sends.
struct CreateTradeRequest {
    QString toUserId{};
    QStringList giveIds{};  // own copies offered
    QStringList getIds{};   // the other side's copies asked for
    qint64 giveFeathers = 0;
    qint64 getFeathers = 0;
    QString idempotencyKey{};
    QString counterOf{};  // the offer this one answers; empty for a fresh offer

    bool operator==(const CreateTradeRequest &) const = default;
};
