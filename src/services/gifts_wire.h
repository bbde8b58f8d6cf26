#pragma once
// Conversions between the gifts service's wire messages and the gift records. Fields the
// service leaves out read as their defaults. Include only from .cpp files in services/ and tests.

#include "models/gifts.h"

namespace tolvar {
class AcceptTradeResponse;
class BuyGiftResponse;
class CreateTradeRequest;
class GiftAttr;
class GiftCollection;
class GiftItem;
class GiftTrade;
class GiftsHome;
class PaidReactionResult;
class WalletResponse;
}  // namespace tolvar

namespace gifts_wire {

GiftAttr fromPb(const tolvar::GiftAttr &wire);
GiftCollection fromPb(const tolvar::GiftCollection &wire);
GiftItem fromPb(const tolvar::GiftItem &wire);
GiftsHome fromPb(const tolvar::GiftsHome &wire);
WalletResponse fromPb(const tolvar::WalletResponse &wire);
GiftTrade fromPb(const tolvar::GiftTrade &wire);
BuyGiftResponse fromPb(const tolvar::BuyGiftResponse &wire);
AcceptTradeResponse fromPb(const tolvar::AcceptTradeResponse &wire);
PaidReactionResult fromPb(const tolvar::PaidReactionResult &wire);

/// The request with every field set, `counterOf` too (empty for a fresh offer).
tolvar::CreateTradeRequest toPb(const CreateTradeRequest &request);

}  // namespace gifts_wire
