#pragma once
// The feather wallet: WalletPage (the balance card, the top-up packs with the card checkout and
// the history of feather movements), its pure rules, and showNoFeathers, the not-enough-feathers
// dialog of every spending flow, whose confirm button opens the wallet.

#include "models/gifts.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class GiftButton;
class GiftLabel;
class GiftRefresh;
class GiftRetry;
class GiftSnackHost;
class GiftHeader;
class GiftPageBody;
class QAbstractButton;
class QScrollArea;

namespace walletpage {

/// "Сегодня, 09:05", "Вчера, 21:40" or "07.03, 09:05": the day of `atUnix` in `zone` against the
/// calendar day of `now` there (a day that clocks change on is still one day).
QString dayLabel(qint64 atUnix, const QDateTime &now, const QTimeZone &zone);
/// The price of `kopecks` in whole roubles (remainder dropped) with " ₽".
QString priceText(qint64 kopecks);
/// The undiscounted price of `feathers`: 150 roubles per 100, remainder dropped, with " ₽".
QString fullPriceText(qint64 feathers);
/// The selected pack after a load of `packs` packs: kept while it exists, else the first.
int selectionAfterLoad(int selected, qsizetype packs);

enum class EntryIcon { gift, forward, up };
/// How a history row shows its entry: the icon by kind, green for a credit, the signed amount.
struct EntryLook {
    EntryIcon icon = EntryIcon::up;
    bool credit = false;
    QString amount;
    bool operator==(const EntryLook &) const = default;
};
EntryLook entryLook(const LedgerEntry &entry);

/// What the user still lacks: `needed` − `balance` when the balance is known and below it.
std::optional<qint64> shortfall(std::optional<qint64> balance, qint64 needed);

}  // namespace walletpage

/// What a wallet page takes from its surroundings; tests record the checkout and fix the clock.
struct WalletPageEnv {
    using Checkout = std::function<QCoro::Task<std::optional<QString>>(QString code)>;
    Checkout checkout{};               // startPlanCheckout when empty
    std::function<QDateTime()> now{};  // the system clock when empty
    std::optional<QTimeZone> zone{};   // the system's zone when none
};

/// The history card: one painted row per entry in the service's order; only the rows inside the
/// painted area are laid out.
class WalletHistory : public QWidget {
public:
    WalletHistory(QList<LedgerEntry> entries, std::function<QDateTime()> now, QTimeZone zone,
                  QWidget *parent = nullptr);
    qsizetype count() const { return _entries.size(); }
    /// Rows laid out by the last paint.
    int rowsLaidOut() const { return _laidOut; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _paintRow(QPainter &painter, const LedgerEntry &entry, const QRect &row, bool first);

    QList<LedgerEntry> _entries;
    std::function<QDateTime()> _now;
    QTimeZone _zone;
    int _laidOut = 0;
};

class WalletPage : public QWidget {
public:
    explicit WalletPage(WalletPageEnv env = {}, QWidget *parent = nullptr);
    ~WalletPage() override;

    const std::optional<WalletResponse> &wallet() const { return _wallet; }
    bool hasError() const { return bool(_error); }
    int selected() const { return _selected; }
    bool busy() const { return _busy; }
    /// Makes pack `index` the selected one (a tap on its row).
    void select(int index);

    bool spinnerShown() const;
    GiftRetry *retryView() const;
    GiftButton *topUpButton() const;
    QList<QAbstractButton *> packRows() const;
    /// The pack card is shown (a wallet with packs).
    bool packsShown() const;
    QString noteText() const;
    WalletHistory *history() const { return _historyCard; }
    GiftSnackHost *snackHost() const { return _snack; }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _topUp();
    void _startLoad();
    void _onAppState(Qt::ApplicationState state);
    void refresh();
    void _rebuild();
    void _place();
    QWidget *_balance(const WalletResponse &wallet);
    QWidget *_packs(const WalletResponse &wallet);
    QWidget *_pack(const FeatherPack &pack, int index);
    QWidget *_history(const WalletResponse &wallet);

    WalletPageEnv _env;
    std::optional<WalletResponse> _wallet;
    std::exception_ptr _error;
    int _selected;
    bool _busy = false;
    bool _started = false;
    quint64 _loadToken = 0;  // rises with every load started; only the latest applies
    quint64 _shownRevision = 0;
    quint64 _revision = 0;  // rises with every applied wallet
    std::optional<bool> _builtWide;
    Qt::ApplicationState _appState;

    GiftHeader *_header;
    GiftSnackHost *_snack;
    GiftPageBody *_body;
    QScrollArea *_scroll;
    GiftRefresh *_refresh;
    QPointer<GiftButton> _topUpButton;
    QPointer<GiftLabel> _note;
    QPointer<WalletHistory> _historyCard;
    QList<QPointer<QAbstractButton>> _rows;
};

/// The not-enough-feathers dialog's content: the badge, the title, the shortfall of `needed`
/// against `balance` (or the plain request to top up) and its two buttons, which close the dialog
/// with true ("Пополнить баланс") or false ("Не сейчас").
class NoFeathers : public QWidget {
public:
    NoFeathers(qint64 needed, std::optional<qint64> balance, QWidget *parent = nullptr);
    std::optional<qint64> shortfall() const { return _shortfall; }
    QString message() const;
    GiftButton *topUpButton() const { return _topUp; }
    GiftButton *laterButton() const { return _later; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<qint64> _shortfall;
    GiftButton *_topUp;
    GiftButton *_later;
};

/// Shows the not-enough-feathers dialog over `context`; true once the user chose to top up and
/// the wallet it opened has been closed again, false at once otherwise.
QCoro::Task<bool> showNoFeathers(QWidget *context, std::optional<qint64> balance, qint64 needed,
                                 WalletPageEnv env = {});
