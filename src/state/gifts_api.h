#pragma once
// The window's way to the gifts service: every gift and trade call over the facade, the last
// gifts home and own-gift list that were read (which pages show before their own load ends),
// the trades revision that every trade view follows, the retry rule of the paid actions and
// the texts of failed gift and trade operations. Made on first use by AppState::gifts(), one
// per window; UI thread only. Its calls pass every failure on unchanged, except `probe`.

#include "models/gifts.h"
#include "services/facade_failure.h"
#include "util/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class TolvarGiftsCalls;
namespace platform {
class PreferencesStore;
}

/// The user's text for a failed gift operation; "Что-то пошло не так" for anything that is not
/// an RPC failure with a known status.
QString giftErrorText(const std::exception_ptr &error);
/// The user's text for a failed trade operation: a known trade keyword in the failure's
/// message, whatever its status, else giftErrorText.
QString tradeErrorText(const std::exception_ptr &error);
/// Whether the failure is the service's "not enough feathers" (status 9 naming "feathers").
bool giftNoFunds(const std::exception_ptr &error);

/// Runs `action` (one paid action: buy, transfer, create or accept a trade offer) and, after a
/// failure of status 14 or 4, runs it again after 600 ms and then 1200 ms: three runs at most.
/// `action` builds its request from values it holds, so every run sends the same idempotency
/// key. Any other failure, and the third, reaches the caller unchanged.
template <typename T>
QCoro::Task<T> giftRetry(std::function<QCoro::Task<T>()> action, RetryWait wait = realRetryWait) {
    for (int retries = 0;; ++retries) {
        try {
            co_return co_await action();
        } catch (const RpcError &error) {
            const bool transient = error.code == RpcCode::Unavailable || error.code == RpcCode::DeadlineExceeded;
            if (!transient || retries >= 2) throw;
        }
        co_await wait(std::chrono::milliseconds(600 * (retries + 1)));
    }
}

/// The trade calls of the gateway.
class GiftTradesApi {
public:
    virtual ~GiftTradesApi() = default;

    QCoro::Task<GiftTrade> trade(QString id);
    /// The account's offers in the service's order.
    QCoro::Task<QList<GiftTrade>> trades();
    QCoro::Task<GiftTrade> createTrade(CreateTradeRequest request);
    QCoro::Task<AcceptTradeResponse> acceptTrade(QString id);
    QCoro::Task<GiftTrade> declineTrade(QString id);
    QCoro::Task<GiftTrade> cancelTrade(QString id);

protected:
    explicit GiftTradesApi(AppState &state)
        : _state(state) {}
    /// The window's facade; throws a state error while none is connected.
    TolvarGiftsCalls &_calls() const;

    AppState &_state;
};

/// Fetches the gift pictures ahead, given the home and the own gifts; never fails.
using GiftWarmUp = std::function<QCoro::Task<>(GiftsHome, QList<GiftItem>)>;

class GiftsApi : public QObject, public GiftTradesApi {
    Q_OBJECT
public:
    /// `prefs` holds the gift screens' preference keys; none takes the process-wide store.
    explicit GiftsApi(AppState &state, platform::PreferencesStore *prefs = nullptr, QObject *parent = nullptr);
    ~GiftsApi() override;

    /// The window's preferences store (the gift reminders live there).
    platform::PreferencesStore &preferences() const;

    /// The last gifts home and own-gift list read for the signed-in account; none at start and
    /// after a sign-out.
    std::optional<GiftsHome> lastHome{};
    std::optional<QList<GiftItem>> lastMine{};
    /// What the last probe answered.
    bool available = false;
    /// Run after the probe's read of the own gifts (AppState::setGiftWarmUp).
    GiftWarmUp warmUp{};

    /// Rises with every change of a trade, never reset; trade views reload when it moves.
    ValueNotifier<qint64> &tradesRev() const { return *_tradesRev; }
    /// Adds 1 to the trades revision; the value before.
    qint64 bumpTrades();

    /// Forgets the last home and own gifts; a read still in flight stores nothing.
    void clearSession();

    /// Stores it as lastHome, unless the account changed meanwhile or a later home was stored.
    QCoro::Task<GiftsHome> home();
    /// Writes the wallet's balance into lastHome, when there is one, under the same rule: a
    /// balance read after the stored one replaces it, an older read changes nothing.
    QCoro::Task<WalletResponse> wallet();
    /// Stores it as lastMine, under the same rule as home.
    QCoro::Task<QList<GiftItem>> mine();
    QCoro::Task<QList<GiftItem>> userGifts(QString userId);
    QCoro::Task<GiftCollection> collection(QString id);
    QCoro::Task<GiftItem> gift(QString id);
    QCoro::Task<BuyGiftResponse> buy(QString collectionId, qint64 price, QString key);
    /// To a person (`toChannelId` empty) or a channel (`toUserId` empty); the new balance.
    QCoro::Task<qint64> transfer(QString itemId, QString toUserId, QString message, QString key, QString toChannelId);
    /// Reads the home; true when it was read, false on any failure. Never throws.
    QCoro::Task<bool> probe();

    /// giftRetry with this gateway's wait.
    template <typename T>
    QCoro::Task<T> retry(std::function<QCoro::Task<T>()> action) const {
        return giftRetry<T>(std::move(action), _retryWait);
    }
    /// Tests put a recording wait here.
    void setRetryWait(RetryWait wait) { _retryWait = std::move(wait); }

private:
    /// Who a read was started for: the session of this gateway and the facade's account.
    struct Mark {
        qint64 session = 0;
        qint64 generation = 0;
        quint64 order = 0;  // rises with every read started
    };
    Mark _mark();
    bool _mayStore(const Mark &mark, quint64 storedOrder) const;

    std::unique_ptr<ValueNotifier<qint64>> _tradesRev;
    platform::PreferencesStore *_prefs;
    RetryWait _retryWait = realRetryWait;
    qint64 _session = 0;  // rises at every clearSession
    quint64 _started = 0;
    quint64 _homeStored = 0;     // the order of the read that stored lastHome
    quint64 _balanceStored = 0;  // the order of the read that stored lastHome's balance
    qint64 _balance = 0;         // that balance
    quint64 _mineStored = 0;
};
