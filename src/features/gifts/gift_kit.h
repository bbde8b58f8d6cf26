#pragma once
// The gift screens' shared formats and values: rarity tiers, feather and rarity numbers, the
// translation of gift names and ledger titles, and the colours the service sends as hex text.

#include <QColor>
#include <QGradientStops>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>
#include <QString>

struct GiftAttr;
class QWidget;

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
