/*
 * Passes gift and trade calls to the window's connected service, remembers the latest home,
 * balance and own gifts, and turns failures into texts for the user. Each remembered read takes a
 * mark before its call and stores its result only if _mayStore still accepts that mark. So an
 * answer for an earlier session or account, or one overtaken by a later read, still reaches its
 * caller but leaves the remembered values alone.
 */
#include "state/gifts_api.h"

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/rpc_error.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"

#include <QPointer>

#include <stdexcept>

namespace gifts_api {

/// The failure as an RPC error, or null for any other failure.
const RpcError *rpcFailure(const std::exception_ptr &error, std::optional<RpcError> &holder) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &rpc) {
        // Copied into the caller's holder, so the pointer returned is good only as long as that
        // holder lives.
        holder.emplace(rpc);
    } catch (...) {
        return nullptr;
    }
    return &*holder;
}

}  // namespace gifts_api

QString giftErrorText(const std::exception_ptr &error) {
    std::optional<RpcError> holder;
    const RpcError *rpc = gifts_api::rpcFailure(error, holder);
    if (!rpc) return l10n::tr("Что-то пошло не так");
    // Matches case-sensitively against the message text, so these words must stay in step with the
    // service's messages.
    const auto has = [rpc](const char *word) { return rpc->message.contains(QLatin1String(word)); };
    switch (rpc->code) {
    case RpcCode::DeadlineExceeded:
    case RpcCode::Unavailable: return l10n::tr("Нет соединения с сервером");
    // Any message that does not name the recipient is taken to be about the gift.
    case RpcCode::NotFound: return has("recipient") ? l10n::tr("Получатель не найден") : l10n::tr("Подарок не найден");
    case RpcCode::PermissionDenied:
        return has("blocked") ? l10n::tr("Этому пользователю нельзя передать подарок")
                              : l10n::tr("Подарки пока недоступны");
    case RpcCode::ResourceExhausted: return l10n::tr("Коллекция распродана");
    case RpcCode::FailedPrecondition:
        // The first match decides: a message with both "feathers" and "price" gives the text about
        // feathers.
        if (has("feathers")) return l10n::tr("Не хватает перьев");
        if (has("price")) return l10n::tr("Цена изменилась, обновите экран");
        if (has("started")) return l10n::tr("Продажи ещё не начались");
        return l10n::tr("Сейчас это недоступно");
    default: return l10n::tr("Что-то пошло не так");
    }
}

QString tradeErrorText(const std::exception_ptr &error) {
    std::optional<RpcError> holder;
    if (const RpcError *rpc = gifts_api::rpcFailure(error, holder)) {
        const auto has = [rpc](const char *word) { return rpc->message.contains(QLatin1String(word)); };
        // These words are tried before the status. A NotFound with "trade not found" would
        // otherwise get giftErrorText's text about a missing gift.
        if (has("another trade")) return l10n::tr("Подарок уже участвует в другом обмене");
        if (has("too many")) return l10n::tr("Не больше 10 активных предложений");
        if (has("unavailable")) return l10n::tr("Обмен недоступен: подарка уже нет у владельца");
        if (has("closed")) return l10n::tr("Предложение уже закрыто");
        if (has("no gifts")) return l10n::tr("У этого человека пока нет доступа к подаркам");
        if (has("trade not found")) return l10n::tr("Предложение не найдено");
        if (has("bad offer")) return l10n::tr("Проверьте состав обмена");
    }
    return giftErrorText(error);
}

bool giftNoFunds(const std::exception_ptr &error) {
    std::optional<RpcError> holder;
    const RpcError *rpc = gifts_api::rpcFailure(error, holder);
    return rpc && rpc->code == RpcCode::FailedPrecondition && rpc->message.contains(QLatin1String("feathers"));
}

// ---- Trades -----------------------------------------------------------------------------------

TolvarGiftsCalls &GiftTradesApi::_calls() const {
    // Looked up on each call and not kept, so a call uses the service connected at that moment.
    if (!_state.service) throw std::runtime_error("gifts: no service connected");
    return *_state.service;
}

// Not a coroutine, like the other plain forwarders here: with no service connected it throws at
// the call itself, before there is a task to await.
QCoro::Task<GiftTrade> GiftTradesApi::trade(QString id) { return _calls().getTrade(std::move(id)); }

QCoro::Task<QList<GiftTrade>> GiftTradesApi::trades() { return _calls().listTrades(); }

QCoro::Task<GiftTrade> GiftTradesApi::createTrade(CreateTradeRequest request) {
    return _calls().createTrade(std::move(request));
}

QCoro::Task<AcceptTradeResponse> GiftTradesApi::acceptTrade(QString id) { return _calls().acceptTrade(std::move(id)); }

QCoro::Task<GiftTrade> GiftTradesApi::declineTrade(QString id) { return _calls().declineTrade(std::move(id)); }

QCoro::Task<GiftTrade> GiftTradesApi::cancelTrade(QString id) { return _calls().cancelTrade(std::move(id)); }

// ---- The gateway ------------------------------------------------------------------------------

GiftsApi::GiftsApi(AppState &state, platform::PreferencesStore *prefs, QObject *parent)
    : QObject(parent),
      GiftTradesApi(state),
      _tradesRev(std::make_unique<ValueNotifier<qint64>>(0)),
      _prefs(prefs ? prefs : &platform::PreferencesStore::instance()) {}

platform::PreferencesStore &GiftsApi::preferences() const { return *_prefs; }

GiftsApi::~GiftsApi() = default;

qint64 GiftsApi::bumpTrades() {
    const qint64 before = _tradesRev->value();
    _tradesRev->setValue(before + 1);
    return before;
}

void GiftsApi::clearSession() {
    // Reads in flight carry the old session number, so _mayStore turns them down when they end.
    ++_session;
    // _homeStored and _mineStored can stay as they are, because _started is not reset and later
    // reads get higher orders anyway.
    _balanceStored = 0;
    lastHome.reset();
    lastMine.reset();
}

GiftsApi::Mark GiftsApi::_mark() {
    // Generation 0 stands for no connected service, here and in _mayStore, so the two compare
    // alike.
    return Mark{_session, _state.service ? _state.service->generation() : 0, ++_started};
}

bool GiftsApi::_mayStore(const Mark &mark, quint64 storedOrder) const {
    const qint64 generation = _state.service ? _state.service->generation() : 0;
    // Reads are ranked by when they started, not when they ended. If reads 1 and 2 overlap and 2
    // ends first, storedOrder is 2 and read 1 is dropped, as 1 > 2 is false.
    return mark.session == _session && mark.generation == generation && mark.order > storedOrder;
}

QCoro::Task<GiftsHome> GiftsApi::home() {
    QPointer self(this);
    // Must be taken before the wait: a mark made afterwards would carry the current session and
    // pass as fresh.
    const Mark mark = _mark();
    GiftsHome home = co_await _calls().getGiftsHome();
    // self comes first, as the gateway may be gone after the wait and its members must not be
    // touched then. Suppose home starts as read 4 and wallet as 5, and wallet stores first: home
    // is still stored, but keeps the balance of read 5.
    if (self && _mayStore(mark, _homeStored)) {
        lastHome = home;
        _homeStored = mark.order;
        // A wallet read that started later already stored a newer balance.
        if (_balanceStored > mark.order) lastHome->balance = _balance;
        else _balanceStored = mark.order;
    }
    // The caller gets the home exactly as read, even where lastHome kept a newer balance.
    co_return home;
}

QCoro::Task<WalletResponse> GiftsApi::wallet() {
    QPointer self(this);
    const Mark mark = _mark();
    WalletResponse wallet = co_await _calls().getWallet();
    // With no lastHome there is nowhere to put the balance, so neither it nor its order is
    // recorded.
    if (self && lastHome && _mayStore(mark, _balanceStored)) {
        lastHome->balance = wallet.balance;
        _balance = wallet.balance;
        _balanceStored = mark.order;
    }
    co_return wallet;
}

QCoro::Task<QList<GiftItem>> GiftsApi::mine() {
    QPointer self(this);
    const Mark mark = _mark();
    QList<GiftItem> items = co_await _calls().listMyGifts();
    if (self && _mayStore(mark, _mineStored)) {
        lastMine = items;
        _mineStored = mark.order;
    }
    co_return items;
}

QCoro::Task<QList<GiftItem>> GiftsApi::userGifts(QString userId) { return _calls().listUserGifts(std::move(userId)); }

QCoro::Task<GiftCollection> GiftsApi::collection(QString id) { return _calls().getGiftCollection(std::move(id)); }

QCoro::Task<GiftItem> GiftsApi::gift(QString id) { return _calls().getGift(std::move(id)); }

QCoro::Task<BuyGiftResponse> GiftsApi::buy(QString collectionId, qint64 price, QString key) {
    // Sends the request once; repeating it is left to retry, whose action must pass the same key
    // each time.
    return _calls().buyGift(std::move(collectionId), price, std::move(key));
}

QCoro::Task<qint64> GiftsApi::transfer(QString itemId, QString toUserId, QString message, QString key,
                                       QString toChannelId) {
    return _calls().transferGift(std::move(itemId), std::move(toUserId), std::move(message), std::move(key),
                                 std::move(toChannelId));
}

QCoro::Task<bool> GiftsApi::probe() {
    QPointer self(this);
    bool answer = false;
    try {
        // home is a coroutine, so even a missing service surfaces at this await and is caught
        // below. A successful probe also refreshes lastHome, under home's own rule.
        co_await home();
        answer = true;
    } catch (...) {
        answer = false;
    }
    // The flag lives in the gateway, which may have been destroyed during the wait; the answer is
    // returned either way.
    if (self) available = answer;
    co_return answer;
}
