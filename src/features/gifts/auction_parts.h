#pragma once
// The views of the auction page: the balance pill, the my-gifts banner with its tilted minis, the
// narrow carousel of collections on sale and its cards, the wide hero cards, the coming-soon grid
// and cards, the sold-out rows, the pulsing dot and the on-sale badge, with the numbers they show.

#include "features/gifts/gift_reminders.h"
#include "models/gifts.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class GiftButton;
class GiftImage;
class GiftLabel;
class GiftPager;
class QPainter;
class Sheen;

namespace auction {

/// Sold ÷ total, 0 for a total of 0.
double progress(const GiftCollection &collection);
/// Total − sold.
qint64 remaining(const GiftCollection &collection);
/// round(progress × 100).
int percent(const GiftCollection &collection);
/// "Пока пусто", the count label, or the count label with " · N легенд.".
QString myGiftsSubtitle(const QList<GiftItem> &gifts);
/// The soon grid's gap for `columns`: 12 below 3 columns, else 16.
int soonGap(int columns);

}  // namespace auction

using CollectionAction = std::function<void(const GiftCollection &)>;

/// The feather balance in the header; wide, a little larger with the green "Пополнить" chip. A
/// tap anywhere (the chip too) runs `onTap`.
class BalancePill : public QWidget {
public:
    BalancePill(qint64 balance, bool wide, std::function<void()> onTap, QWidget *parent = nullptr);
    void setBalance(qint64 balance);
    bool chipShown() const { return _wide; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qint64 _balance;
    bool _wide;
    std::function<void()> _onTap;
    QWidget *_icon;
};

/// Up to three tilted tiles of own gifts: tile k at k × step, turned −10°, 0° or +10°, stacked
/// 0, 2, 1 (the middle on top) when there are three.
class Minis : public QWidget {
public:
    Minis(QList<GiftItem> gifts, bool wide, QWidget *parent = nullptr);
    /// The tiles' indices from the bottom of the stack to its top.
    QList<int> paintOrder() const { return _order; }
    /// The turn of tile `index` in degrees.
    double tiltOf(int index) const;
    QSize sizeHint() const override;

private:
    QList<GiftItem> _gifts;
    bool _wide;
    QList<int> _order;
};

/// The banner that leads to the own gifts: the count, the legendary ones and the minis.
class MyGiftsBanner : public QWidget {
public:
    MyGiftsBanner(QList<GiftItem> gifts, bool wide, std::function<void()> onTap, QWidget *parent = nullptr);
    QString subtitle() const { return _subtitle; }
    Minis *minis() const { return _minis; }
    Sheen *sheen() const { return _sheen; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _wide;
    QString _subtitle;
    std::function<void()> _onTap;
    Minis *_minis = nullptr;
    Sheen *_sheen;
};

/// The green dot of a collection on sale, fading to 0.35 and back, 1600 ms each way, only while
/// shown.
class Pulse : public QWidget {
public:
    explicit Pulse(QWidget *parent = nullptr);
    bool running() const { return _fade.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation _fade;
};

/// The dark pill with the pulse and "Идёт продажа" over a cover.
QWidget *onSaleBadge(QWidget *parent = nullptr);

/// The narrow card of a collection on sale, `width` wide and width + 178 high.
class PhoneHero : public QWidget {
public:
    PhoneHero(GiftCollection collection, int width, std::function<void()> onTap, QWidget *parent = nullptr);
    const GiftCollection &collection() const { return _collection; }
    /// "Продано 37 из 100" and "37 %" as shown.
    QString soldText() const;
    QString percentText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _paintOver(QPainter &painter);

    GiftCollection _collection;
    int _width;
    std::function<void()> _onTap;
    GiftButton *_view;
};

/// The carousel of the collections on sale: one card alone, or a pager with a row of dots.
class HeroCarousel : public QWidget {
public:
    HeroCarousel(QList<GiftCollection> collections, int width, CollectionAction onOpen, int index,
                 std::function<void(int)> onIndex, QWidget *parent = nullptr);
    GiftPager *pager() const { return _pager; }
    QList<PhoneHero *> cards() const { return _cards; }
    int index() const;
    /// The dots' widths as drawn now; empty without dots.
    QList<double> dotWidths() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _onPage(int page);

    int _width;
    QList<PhoneHero *> _cards;
    GiftPager *_pager = nullptr;
    int _shown = 0;
    int _from = 0;
    bool _placed = false;
    std::function<void(int)> _onIndex;
    QVariantAnimation _dots;
};

/// The wide card of a collection on sale, 440 high: the cover opens it, "Купить за" buys.
class DesktopHero : public QWidget {
public:
    DesktopHero(GiftCollection collection, CollectionAction onOpen, CollectionAction onBuy, QWidget *parent = nullptr);
    const GiftCollection &collection() const { return _collection; }
    GiftButton *buyButton() const { return _buy; }
    GiftButton *viewButton() const { return _view; }
    QWidget *cover() const { return _cover; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _soldTop() const;

    GiftCollection _collection;
    QWidget *_cover;
    QWidget *_badge;
    QWidget *_price;
    GiftButton *_buy;
    GiftButton *_view;
    bool _stacked = false;  // the buttons one above the other in a tight column
};

/// A coming collection: cover, price, title, start line and the remind button. Wide cards lift
/// 3 px and darken their border while hovered.
class SoonCard : public QWidget {
public:
    SoonCard(GiftCollection collection, int width, bool wide, bool reminded, std::function<void()> onToggle,
             std::function<void()> onOpen, QWidget *parent = nullptr);
    const GiftCollection &collection() const { return _collection; }
    bool reminded() const { return _reminded; }
    void setReminded(bool reminded);
    GiftButton *remindButton() const { return _remind; }
    QWidget *cover() const { return _cover; }
    /// The lift drawn now, 0 to 3 logical pixels.
    double lift() const;
    static int heightFor(int width, bool wide);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _place();
    void _paintTag(QPainter &painter);

    GiftCollection _collection;
    bool _wide;
    bool _reminded;
    bool _hovered = false;
    QWidget *_cover;
    QWidget *_tag;
    GiftButton *_remind;
    QWidget *_bell;
    QVariantAnimation _hover;
};

/// The coming collections in rows of `columns` cards.
class SoonGrid : public QWidget {
public:
    SoonGrid(QList<GiftCollection> collections, int columns, const GiftReminderSet &reminders,
             std::function<void(QString)> onToggle, CollectionAction onOpen, QWidget *parent = nullptr);
    int columns() const { return _columns; }
    int gap() const { return auction::soonGap(_columns); }
    int cardWidth() const;
    QList<SoonCard *> cards() const { return _cards; }
    void setReminders(const GiftReminderSet &reminders);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _cardWidthFor(int width) const;

    int _columns;
    QList<SoonCard *> _cards;
};

/// A sold-out collection: small cover, title, "N из M" and the red "Распродано" pill.
class SoldRow : public QWidget {
public:
    SoldRow(GiftCollection collection, std::function<void()> onTap, QWidget *parent = nullptr);
    const GiftCollection &collection() const { return _collection; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    GiftCollection _collection;
    std::function<void()> _onTap;
    GiftImage *_cover;
};
