/*
 * Turns the gifts service's protobuf messages into the application's records, and a trade request
 * back into its message. The conversions nest: a home page converts its collections and these
 * their models, while a trade converts two lists of items, each item with three attributes. No
 * state is kept between calls, and values are copied as received, without checking one field
 * against another.
 */
#include "services/gifts_wire.h"

#include "services/facade_wire_helpers.h"

#include "gifts.pb.h"

namespace gifts_wire {

namespace {

using facade_wire::qstr;
using facade_wire::str;

// The caller names Wire, which cannot be deduced; the record type follows from the fromPb overload
// for it. That overload must be declared above this template, as those in the header are: the
// arguments belong to namespace tolvar, so argument-dependent lookup does not search gifts_wire
// for later ones.
template <typename Wire, typename Repeated>
auto listFromPb(const Repeated &values) {
    QList<decltype(fromPb(std::declval<const Wire &>()))> list;
    list.reserve(values.size());
    for (const Wire &value : values) list.append(fromPb(value));
    return list;
}

// A value without a case here, such as one the service adds later, reads as Unspecified, so a new
// status needs its own case before the application can tell it apart.
GiftCollectionStatus statusFromPb(tolvar::GiftCollectionStatus status) {
    switch (status) {
    case tolvar::GIFT_COLLECTION_STATUS_SOON: return GiftCollectionStatus::Soon;
    case tolvar::GIFT_COLLECTION_STATUS_ON_SALE: return GiftCollectionStatus::OnSale;
    case tolvar::GIFT_COLLECTION_STATUS_SOLD_OUT: return GiftCollectionStatus::SoldOut;
    default: return GiftCollectionStatus::Unspecified;
    }
}

}  // namespace

// Designated initializers, here and below, must follow the order in which the record declares its
// fields. A field left out gets its default without an error, so one added to a record has to be
// added to its conversion too.
GiftAttr fromPb(const tolvar::GiftAttr &wire) {
    return GiftAttr{.id = qstr(wire.id()),
                    .name = qstr(wire.name()),
                    .permille = wire.permille(),
                    .tier = qstr(wire.tier()),
                    .colors = facade_wire::qstrings(wire.colors()),
                    .asset = qstr(wire.asset())};
}

GiftCollection fromPb(const tolvar::GiftCollection &wire) {
    return GiftCollection{.id = qstr(wire.id()),
                          .title = qstr(wire.title()),
                          .price = wire.price(),
                          .total = wire.total(),
                          .sold = wire.sold(),
                          .startsAt = wire.starts_at(),
                          .status = statusFromPb(wire.status()),
                          .cover = qstr(wire.cover()),
                          .models = listFromPb<tolvar::GiftAttr>(wire.models()),
                          .canBuyEarly = wire.can_buy_early()};
}

// The three attributes are read without asking whether they were sent: protobuf hands out a
// default instance for an unset message, so a missing backdrop becomes a GiftAttr of defaults, not
// an error.
GiftItem fromPb(const tolvar::GiftItem &wire) {
    return GiftItem{.id = qstr(wire.id()),
                    .collectionId = qstr(wire.collection_id()),
                    .collectionTitle = qstr(wire.collection_title()),
                    .number = wire.number(),
                    .total = wire.total(),
                    .model = fromPb(wire.model()),
                    .backdrop = fromPb(wire.backdrop()),
                    .pattern = fromPb(wire.pattern()),
                    .ownerId = qstr(wire.owner_id()),
                    .ownerName = qstr(wire.owner_name()),
                    .fromId = qstr(wire.from_id()),
                    .fromName = qstr(wire.from_name()),
                    .message = qstr(wire.message()),
                    .acquiredAt = wire.acquired_at(),
                    .ownerAvatar = qstr(wire.owner_avatar()),
                    .locked = wire.locked()};
}

GiftsHome fromPb(const tolvar::GiftsHome &wire) {
    return GiftsHome{.balance = wire.balance(),
                     .transferFee = wire.transfer_fee(),
                     .collections = listFromPb<tolvar::GiftCollection>(wire.collections()),
                     .myCount = wire.my_count(),
                     .available = wire.available(),
                     .locked = wire.locked(),
                     .tradesWaiting = wire.trades_waiting(),
                     .tradesOutgoing = wire.trades_outgoing()};
}

namespace {

// Has its own name because it is declared after listFromPb and only in this file, where the
// template would not find it as a fromPb overload. The wallet conversion calls it in a loop
// instead.
FeatherPack packFromPb(const tolvar::FeatherPack &wire) {
    return FeatherPack{.feathers = wire.feathers(),
                       .kopecks = wire.kopecks(),
                       .discountPct = wire.discount_pct(),
                       .label = qstr(wire.label())};
}

// `kind` stays the service's text, so a kind unknown to this client passes through.
LedgerEntry entryFromPb(const tolvar::LedgerEntry &wire) {
    return LedgerEntry{.delta = wire.delta(), .kind = qstr(wire.kind()), .title = qstr(wire.title()), .at = wire.at()};
}

}  // namespace

WalletResponse fromPb(const tolvar::WalletResponse &wire) {
    WalletResponse wallet{.balance = wire.balance(), .topupEnabled = wire.topup_enabled()};
    wallet.history.reserve(wire.history_size());
    for (const tolvar::LedgerEntry &entry : wire.history()) wallet.history.append(entryFromPb(entry));
    wallet.packs.reserve(wire.packs_size());
    for (const tolvar::FeatherPack &pack : wire.packs()) wallet.packs.append(packFromPb(pack));
    return wallet;
}

// Unlike a collection's status, a trade's status stays the service's text, with no fallback for a
// value this client does not know.
GiftTrade fromPb(const tolvar::GiftTrade &wire) {
    return GiftTrade{.id = qstr(wire.id()),
                     .fromId = qstr(wire.from_id()),
                     .fromName = qstr(wire.from_name()),
                     .fromAvatar = qstr(wire.from_avatar()),
                     .toId = qstr(wire.to_id()),
                     .toName = qstr(wire.to_name()),
                     .toAvatar = qstr(wire.to_avatar()),
                     .give = listFromPb<tolvar::GiftItem>(wire.give()),
                     .get = listFromPb<tolvar::GiftItem>(wire.get()),
                     .giveFeathers = wire.give_feathers(),
                     .getFeathers = wire.get_feathers(),
                     .status = qstr(wire.status()),
                     .createdAt = wire.created_at(),
                     .expiresAt = wire.expires_at(),
                     .closedAt = wire.closed_at(),
                     .replacesId = qstr(wire.replaces_id()),
                     .replacedById = qstr(wire.replaced_by_id()),
                     .fee = wire.fee()};
}

BuyGiftResponse fromPb(const tolvar::BuyGiftResponse &wire) {
    return BuyGiftResponse{.item = fromPb(wire.item()), .balance = wire.balance()};
}

AcceptTradeResponse fromPb(const tolvar::AcceptTradeResponse &wire) {
    return AcceptTradeResponse{.trade = fromPb(wire.trade()), .balance = wire.balance()};
}

PaidReactionResult fromPb(const tolvar::PaidReactionResult &wire) {
    return PaidReactionResult{.count = wire.count(), .balance = wire.balance()};
}

tolvar::CreateTradeRequest toPb(const CreateTradeRequest &request) {
    tolvar::CreateTradeRequest wire;
    wire.set_to_user_id(str(request.toUserId));
    facade_wire::addStrings(wire.mutable_give_ids(), request.giveIds);
    facade_wire::addStrings(wire.mutable_get_ids(), request.getIds);
    wire.set_give_feathers(request.giveFeathers);
    wire.set_get_feathers(request.getFeathers);
    // Copied from the caller, not made here: a repeated request has the same key only if the
    // caller passes it again.
    wire.set_idempotency_key(str(request.idempotencyKey));
    wire.set_counter_of(str(request.counterOf));
    return wire;
}

}  // namespace gifts_wire
