#pragma once
// The donation page of the settings ("sponsor"): seven fixed amounts, a certificate card of the
// chosen one with the own name, and a button that opens the bank's payment page. SponsorSection
// owns the choice and the busy flag and starts the payment; SponsorView draws what it is given.
// Inside features/settings only; the section table and the gallery make it.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class PillButton;
class TiltCard;
class RollingAmount;
class Hologram;
class QLabel;
class TextBlock;

namespace settings {

/// One donation tier: the product code, the amount as shown and the Russian source of its name.
struct SponsorAmount {
    const char *code;
    QString priceLabel;
    const char *title;
};
/// The seven tiers in row order; the index is the choice.
const QList<SponsorAmount> &sponsorAmounts();

/// What the view shows of a tier.
struct SponsorTileVm {
    QString priceLabel;
    QString title;  // untranslated
    bool operator==(const SponsorTileVm &) const = default;
};

/// The digits of `n` (not negative) with a no-break space before every group of three.
QString formatThousands(qint64 n);
/// formatThousands(n), a no-break space and "₽".
QString formatRub(qint64 n);
/// The ASCII digits of `priceLabel` as a number; 0 when there are none.
qint64 _rubles(const QString &priceLabel);
/// The row icon of an untranslated tier title (a heart for any other title).
QString _amountIcon(const QString &title);

/// The certificate card of a tile: the card face inside a TiltCard (a flat face when motion is
/// reduced), the rolling amount, the owner's name and the hologram.
class SponsorCertificate : public QWidget {
public:
    SponsorCertificate(AppState &state, SponsorTileVm tile, QString ownerName, double layoutWidth = 0,
                       QWidget *parent = nullptr);
    void setValues(const SponsorTileVm &tile, const QString &ownerName);

    TiltCard *tiltCard() const { return _tilt; }
    RollingAmount *amount() const { return _amount; }
    Hologram *hologram() const { return _hologram; }
    QString nameText() const;
    QString subtitleText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _applyTexts();

    AppState &_state;
    SponsorTileVm _tile;
    QString _ownerName;
    QWidget *_face = nullptr;  // the tilt card, or the flat card
    TiltCard *_tilt = nullptr;
    RollingAmount *_amount = nullptr;
    Hologram *_hologram = nullptr;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    QLabel *_name = nullptr;
};

/// The stateless page: draws everything from its values; onSelect is told a newly chosen index.
class SponsorView : public QWidget {
public:
    SponsorView(AppState &state, QList<SponsorTileVm> tiles, int selected, bool busy, std::function<void(int)> onSelect,
                std::function<void()> onPay, QString ownerName, QWidget *parent = nullptr);

    void setValues(int selected, bool busy, const QString &ownerName);

    int selected() const { return _selected; }
    bool isWide() const { return _wide; }
    SponsorCertificate *certificate() const { return _certificate; }
    PillButton *payButton() const { return _pay; }
    /// The amount rows in tier order.
    const QList<QWidget *> &rows() const { return _rows; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool _wideFor(int width) const;
    void _build(bool wide);
    double _layout(int width, bool apply);
    void _applyLook();

    AppState &_state;
    QList<SponsorTileVm> _tiles;
    int _selected;
    bool _busy;
    std::function<void(int)> _onSelect;
    std::function<void()> _onPay;
    QString _ownerName;
    bool _wide = false;
    bool _built = false;

    QWidget *_emblem = nullptr;
    QLabel *_header = nullptr;  // "HADREL" (narrow only)
    QLabel *_title = nullptr;
    TextBlock *_intro = nullptr;
    SponsorCertificate *_certificate = nullptr;
    PillButton *_pay = nullptr;
    TextBlock *_note = nullptr;
    TextBlock *_caption = nullptr;
    QWidget *_amounts = nullptr;
    QList<QWidget *> _rows;
    TextBlock *_closing = nullptr;
    QRectF _closingCard;
    QRectF _glowAround;  // the certificate's place, for the glow behind it
};

/// The stateful page: the choice (2, the 500 ₽ tier, on every opening) and the busy flag.
class SponsorSection : public QWidget {
public:
    /// Starts the payment of a product code; answers nothing or the text to show.
    using Checkout = std::function<QCoro::Task<std::optional<QString>>(QString)>;

    explicit SponsorSection(AppState &state, Checkout checkout = {}, QWidget *parent = nullptr);

    int selected() const { return _selected; }
    bool busy() const { return _busy; }
    SponsorView *view() const { return _view; }

    QCoro::Task<> _pay();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    AppState &_state;
    Checkout _checkout;
    int _selected = 2;
    bool _busy = false;
    SponsorView *_view = nullptr;

public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
};

/// The section body of "sponsor".
QWidget *sponsorSection(AppState &state);

}  // namespace settings
