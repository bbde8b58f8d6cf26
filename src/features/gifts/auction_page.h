#pragma once
// AuctionPage: the first page of the gifts screen. It shows the feather balance, the banner of
// the own gifts and the gifts home's collections on sale, coming soon and sold out, in a narrow
// layout (a carousel) or a wide one (hero cards with buy buttons), and reloads whenever a page it
// pushed is popped. The views it is made of are in auction_parts.h.

#include "features/gifts/auction_parts.h"
#include "features/gifts/gift_reminders.h"
#include "models/gifts.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>

class GiftPageBody;
class GiftHeader;
class GiftRefresh;
class GiftRetry;
class QScrollArea;

class AuctionPage : public QWidget {
public:
    explicit AuctionPage(QWidget *parent = nullptr);
    ~AuctionPage() override;

    /// The collections of `home` with `status`, in the service's order.
    static QList<GiftCollection> collectionsOf(const GiftsHome &home, GiftCollectionStatus status);

    const std::optional<GiftsHome> &home() const { return _home; }
    const QList<GiftItem> &mine() const { return _mine; }
    const GiftReminderSet &reminders() const { return _reminders; }
    bool hasError() const { return bool(_error); }

    bool spinnerShown() const;
    GiftRetry *retryView() const;
    BalancePill *balancePill() const { return _pill; }
    MyGiftsBanner *banner() const { return _banner; }
    HeroCarousel *carousel() const { return _carousel; }
    QList<DesktopHero *> heroes() const;
    SoonGrid *soonGrid() const { return _soon; }
    QList<SoldRow *> soldRows() const;
    /// The section captions shown, top to bottom.
    QStringList captions() const { return _captions; }
    bool noteShown() const { return _noteShown; }
    /// The wide layout is built.
    bool wideLayout() const { return _builtWide.value_or(false); }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _loadReminders();
    QCoro::Task<> _push(QWidget *page);
    QCoro::Task<> _buy(GiftCollection collection);
    QCoro::Task<> _toggleRemind(QString id);
    void _open(const GiftCollection &collection);
    void _openMine();
    void _openWallet();
    void refresh();
    void _rebuild();
    void _rebuildHeader();
    void _place();
    int _narrowWidth() const;
    QWidget *_phone(const GiftsHome &home);
    QWidget *_desktop(const GiftsHome &home);
    /// The sections shared by both layouts: coming soon, sold out and the closing note.
    void _addSoonAndSold(QWidget *column, const GiftsHome &home, int columns);

    std::optional<GiftsHome> _home;
    QList<GiftItem> _mine;
    GiftReminderSet _reminders;
    std::exception_ptr _error;
    bool _started = false;
    quint64 _loadToken = 0;  // rises with every load started; only the latest applies
    quint64 _revision = 0;   // rises with every home applied
    quint64 _builtRevision = 0;
    std::optional<bool> _builtWide;
    int _builtWidth = 0;
    int _carouselIndex = 0;  // kept across reloads
    std::optional<bool> _headerWide;
    bool _headerHasPill = false;

    GiftHeader *_header = nullptr;
    GiftPageBody *_body;
    QScrollArea *_scroll;
    GiftRefresh *_refresh;
    QPointer<BalancePill> _pill;
    QPointer<MyGiftsBanner> _banner;
    QPointer<HeroCarousel> _carousel;
    QList<QPointer<DesktopHero>> _heroes;
    QPointer<SoonGrid> _soon;
    QList<QPointer<SoldRow>> _sold;
    QStringList _captions;
    bool _noteShown = false;
};
