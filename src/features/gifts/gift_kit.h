#pragma once
// The gift screens' shared formats and values: rarity tiers, feather and rarity numbers, the
// translation of gift names and ledger titles, and the colours the service sends as hex text.

#include <QColor>
#include <QString>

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
