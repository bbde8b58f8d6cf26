// The gifts calls on the gifts service: one wrapper per method, records in and out. Every call
// carries the client's deadline (TolvarServiceEnv::giftCallLimit) and throws its failure as it
// came; retrying the paid actions is the gifts gateway's decision.

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "services/gifts_wire.h"
#include "services/rpc_bridge.h"

#include "gifts.grpc.pb.h"

namespace {

using GiftsAsync = tolvar::GiftsService::StubInterface::async_interface;

using facade_wire::str;

// Passes gift, wallet and trade actions to the server and turns the replies into the client's own
// records. Each coroutine builds its request, hands it to the shared _gifts client together with
// the stub method and its name, and converts the answer through gifts_wire. After the await only
// the local reply is read and no member of the service, so the calls share no state and need no
// particular order among themselves. Trade calls that need just an id share one request builder,
// and both gift lists share one conversion.
tolvar::TradeRequest tradeRequest(const QString &id) {
    tolvar::TradeRequest request;
    request.set_id(str(id));
    return request;
}

// Keeps the server's order. An empty reply gives an empty list, while a failed call throws before
// this is reached.
QList<GiftItem> itemsFromPb(const tolvar::MyGiftsResponse &reply) {
    QList<GiftItem> items;
    items.reserve(reply.items_size());
    for (const tolvar::GiftItem &item : reply.items()) items.append(gifts_wire::fromPb(item));
    return items;
}

}  // namespace

QCoro::Task<GiftsHome> TolvarServiceImpl::getGiftsHome() {
    const auto reply = co_await _gifts->unary(&GiftsAsync::GetGiftsHome, "GetGiftsHome", tolvar::Empty());
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<WalletResponse> TolvarServiceImpl::getWallet() {
    const auto reply = co_await _gifts->unary(&GiftsAsync::GetWallet, "GetWallet", tolvar::Empty());
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<QList<GiftItem>> TolvarServiceImpl::listMyGifts() {
    // The request is empty: no user id is sent, in contrast to listUserGifts.
    const auto reply = co_await _gifts->unary(&GiftsAsync::ListMyGifts, "ListMyGifts", tolvar::Empty());
    co_return itemsFromPb(reply);
}

QCoro::Task<QList<GiftItem>> TolvarServiceImpl::listUserGifts(QString userId) {
    tolvar::UserGiftsRequest request;
    request.set_user_id(str(userId));
    // The request is moved into the call and must not be touched afterwards.
    const auto reply = co_await _gifts->unary(&GiftsAsync::ListUserGifts, "ListUserGifts", std::move(request));
    co_return itemsFromPb(reply);
}

QCoro::Task<GiftCollection> TolvarServiceImpl::getGiftCollection(QString id) {
    tolvar::GiftCollectionRequest request;
    request.set_id(str(id));
    const auto reply = co_await _gifts->unary(&GiftsAsync::GetGiftCollection, "GetGiftCollection", std::move(request));
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<GiftItem> TolvarServiceImpl::getGift(QString id) {
    tolvar::GiftRequest request;
    request.set_id(str(id));
    const auto reply = co_await _gifts->unary(&GiftsAsync::GetGift, "GetGift", std::move(request));
    co_return gifts_wire::fromPb(reply);
}

// The key comes from the caller and is passed on as it is. A repeated attempt has to carry the
// same key, since that is what lets the server recognise it as the same purchase.
QCoro::Task<BuyGiftResponse> TolvarServiceImpl::buyGift(QString collectionId, qint64 price, QString key) {
    tolvar::BuyGiftRequest request;
    request.set_collection_id(str(collectionId));
    request.set_idempotency_key(str(key));
    request.set_price(price);
    const auto reply = co_await _gifts->unary(&GiftsAsync::BuyGift, "BuyGift", std::move(request));
    co_return gifts_wire::fromPb(reply);
}

// The result is only the balance from the reply, not the moved gift, so a caller that shows the
// gift must refresh it separately.
QCoro::Task<qint64> TolvarServiceImpl::transferGift(QString itemId, QString toUserId, QString message, QString key,
                                                    QString toChannelId) {
    tolvar::TransferGiftRequest request;
    request.set_item_id(str(itemId));
    request.set_to_user_id(str(toUserId));
    request.set_message(str(message));
    request.set_idempotency_key(str(key));
    // Both receivers go out in every request, and the choice between a user and a channel is made
    // by the caller.
    request.set_to_channel_id(str(toChannelId));
    const auto reply = co_await _gifts->unary(&GiftsAsync::TransferGift, "TransferGift", std::move(request));
    co_return reply.balance();
}

QCoro::Task<GiftTrade> TolvarServiceImpl::getTrade(QString id) {
    const auto reply = co_await _gifts->unary(&GiftsAsync::GetTrade, "GetTrade", tradeRequest(id));
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<QList<GiftTrade>> TolvarServiceImpl::listTrades() {
    const auto reply = co_await _gifts->unary(&GiftsAsync::ListTrades, "ListTrades", tolvar::Empty());
    // Converted here in a loop of its own because itemsFromPb handles gift items only. The order
    // of the reply is kept.
    QList<GiftTrade> trades;
    trades.reserve(reply.trades_size());
    for (const tolvar::GiftTrade &trade : reply.trades()) trades.append(gifts_wire::fromPb(trade));
    co_return trades;
}

QCoro::Task<GiftTrade> TolvarServiceImpl::createTrade(CreateTradeRequest request) {
    // The one request converted by gifts_wire::toPb instead of being filled field by field.
    const auto reply = co_await _gifts->unary(&GiftsAsync::CreateTrade, "CreateTrade", gifts_wire::toPb(request));
    co_return gifts_wire::fromPb(reply);
}

// Answers with its own response type, whereas declining and cancelling return the trade itself.
QCoro::Task<AcceptTradeResponse> TolvarServiceImpl::acceptTrade(QString id) {
    const auto reply = co_await _gifts->unary(&GiftsAsync::AcceptTrade, "AcceptTrade", tradeRequest(id));
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<GiftTrade> TolvarServiceImpl::declineTrade(QString id) {
    const auto reply = co_await _gifts->unary(&GiftsAsync::DeclineTrade, "DeclineTrade", tradeRequest(id));
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<GiftTrade> TolvarServiceImpl::cancelTrade(QString id) {
    const auto reply = co_await _gifts->unary(&GiftsAsync::CancelTrade, "CancelTrade", tradeRequest(id));
    co_return gifts_wire::fromPb(reply);
}

QCoro::Task<PaidReactionResult> TolvarServiceImpl::sendPaidReaction(QString chatId, QString messageId, QString key) {
    tolvar::PaidReactionRequest request;
    request.set_chat_id(str(chatId));
    request.set_message_id(str(messageId));
    // The same rule as in buyGift: one key for each intended payment, repeated unchanged when the
    // call is tried again.
    request.set_idempotency_key(str(key));
    const auto reply = co_await _gifts->unary(&GiftsAsync::SendPaidReaction, "SendPaidReaction", std::move(request));
    co_return gifts_wire::fromPb(reply);
}

// Gives the same record type as getWallet, but for the chat named in the request.
QCoro::Task<WalletResponse> TolvarServiceImpl::getChannelWallet(QString chatId) {
    tolvar::ChatIdRequest request;
    request.set_chat_id(str(chatId));
    const auto reply = co_await _gifts->unary(&GiftsAsync::GetChannelWallet, "GetChannelWallet", std::move(request));
    co_return gifts_wire::fromPb(reply);
}
