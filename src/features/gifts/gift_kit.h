#pragma once
// The gift screens' shared formats and values: rarity tiers, feather and rarity numbers, the
// translation of gift names and ledger titles, and the colours the service sends as hex text.

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QPointF>
#include <QPointer>
#include <QRadialGradient>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct GiftAttr;
class ArcSpinner;
class QPainter;
class Sheen;

/// A rarity tier by the key of GiftAttr::tier: its names (translated when built) and colours.
struct GiftTier {
    QString singular;
    QString plural;
    QColor main;  // texts and dots
    QColor soft;  // fills behind tier texts
    QColor dim;   // borders

    /// "leg", "epic" and "rare" have tiers of their own; any other key (also "") is common.
    static GiftTier of(const QString &key);
};

/// The amount with its thousands grouped by U+202F and U+2212 before a negative amount.
QString fmtFeathers(qint64 amount);
/// A permille as a percent: 20 gives "2%", 15 gives "1,5%".
QString fmtPermille(int permille);
/// A gift, model, backdrop or pattern name of the service, translated; "" stays "".
QString giftName(const QString &name);
/// A ledger title translated part by part (parts joined by " · "); "250 перьев Hadrel" keeps its
/// number and suffix and translates the word alone.
QString giftLedgerTitle(const QString &title);
/// A colour of the service's hex text: one "#" removed, six digits made opaque, one to eight hex
/// digits read as ARGB; `fallback` for anything else.
QColor giftHex(const QString &text, const QColor &fallback);

/// The backdrop of a copy: a radial gradient centred at `center` (alignment units, -1 to 1 on each
/// axis) with a radius of 0.85 of the shorter side and stops at 0, 0.34, 0.62 and 1, in a box of the corner radius.
struct GiftBackdrop {
    qreal radius = 0;
    QPointF center;
    QGradientStops stops;

    /// The gradient laid over `box`.
    QRadialGradient gradient(const QRectF &box) const;
};
/// The backdrop of `attr`: its four colours (an unreadable one as `neutral`), else the default
/// backdrop (fewer or more than four colours, or no backdrop at all).
GiftBackdrop giftBackdrop(const GiftAttr *attr, qreal radius, const QColor &neutral, QPointF center = {0, -0.16});
/// The wide layout of the gift screens: a window at least 900 logical pixels wide.
bool giftWide(const QWidget *widget);
/// Inter at `px` logical pixels and `weight` (100..900): the text of every gift view.
QFont giftFont(int px, int weight);
/// Whether the window state of `widget` asks animations to jump to their end (false outside
/// a window with a state).
bool giftMotionReduced(const QWidget *widget);

// ---- Kit views ----------------------------------------------------------------------------------

/// How a GiftButton looks: a fill or a gradient (the gradient wins), an optional one-pixel
/// border, its height and corners, and the sheen.
struct GiftButtonStyle {
    QColor fill = QColor::fromRgba(0xFF7C3AED);
    QGradientStops gradient{};  // horizontal; empty for the plain fill
    std::optional<QColor> border{};
    int height = 52;
    int radius = 14;
    bool sheen = true;
};

/// A full-width button with a painted label (white, 16 px, bold unless the label font says
/// otherwise). Enabled only with an action and while not busy; without an action it is drawn at
/// half opacity; while busy a 20 px spinner replaces the label.
class GiftButton : public QWidget {
public:
    GiftButton(QString label, std::function<void()> onTap, GiftButtonStyle style = {}, bool busy = false,
               QWidget *parent = nullptr);

    void setLabel(QString label);
    void setLabelFont(const QFont &font, std::optional<QColor> colour = std::nullopt);
    void setAction(std::function<void()> onTap);
    void setBusy(bool busy);

    bool isActive() const { return bool(_onTap) && !_busy; }
    double drawnOpacity() const { return _onTap ? 1.0 : 0.5; }
    bool spinnerShown() const;
    bool sheenShown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    QString _label;
    std::function<void()> _onTap;
    GiftButtonStyle _style;
    bool _busy;
    std::optional<QFont> _font;
    std::optional<QColor> _colour;
    ArcSpinner *_spinner;
    Sheen *_sheen = nullptr;
};

/// A page header: back button, title (one line, ellipsis) and an optional trailing view, in the
/// narrow or the wide metrics by giftWide.
class GiftHeader : public QWidget {
public:
    GiftHeader(QString title, std::function<void()> onBack, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    bool wide() const { return _wide; }
    /// Holds the narrow (false) or wide (true) metrics whatever the window's width; none
    /// follows giftWide again.
    void holdLayout(std::optional<bool> wide);
    QRect backRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _layout();

    QString _title;
    std::function<void()> _onBack;
    QPointer<QWidget> _trailing;
    QWidget *_back;
    bool _wide = false;
    std::optional<bool> _held;
};

/// A fully rounded pill of dim text on the card fill with a one-pixel border.
class HeaderChip : public QWidget {
public:
    explicit HeaderChip(QString text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

/// A section caption: upper case, 12 px wide and 11 px narrow, spaced, dim.
class GiftCaption : public QWidget {
public:
    explicit GiftCaption(QString text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font() const;
    QString _text;
};

/// A full-width 8 px bar: the share clamp(fraction, 0, 1) from the left in the accent gradient
/// over the track (the neutral fill unless given).
class SoldBar : public QWidget {
public:
    explicit SoldBar(double fraction, std::optional<QColor> track = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _fraction;
    std::optional<QColor> _track;
};

/// A failed first load: the message and a "Повторить" button that runs `retry`.
class GiftRetry : public QWidget {
public:
    GiftRetry(QString message, std::function<void()> retry, QWidget *parent = nullptr);
    QWidget *retryButton() const { return _button; }

private:
    QWidget *_button;
};

/// The rarity pill's look.
struct TierPillStyle {
    int height = 22;
    int fontSize = 11;
    bool onImage = false;
};
/// Draws the pill with its top left at `at`; its width.
int paintTierPill(QPainter &painter, QPointF at, const GiftTier &tier, const QString &text, TierPillStyle style);
/// The pill's width for `text`.
int tierPillWidth(const QString &text, TierPillStyle style);

class TierPill : public QWidget {
public:
    TierPill(GiftTier tier, QString text, TierPillStyle style = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GiftTier _tier;
    QString _text;
    TierPillStyle _style;
};
