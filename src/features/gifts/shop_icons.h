#pragma once
// The path data (24 × 24 view box, stroked) of the icons that the gift shop's pages draw through
// SvgIcon: the ledger kinds, the selected pack's check, the reminder bells and the chevrons.

#include <QString>

namespace shop_icons {

inline const QString kGiftBox = QStringLiteral(
    "M4 11h16v9a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1zM3 7h18v4H3zM12 7v14M12 7c-1.5-3-5-3.5-5-1.5S10 7 12 7zm0 "
    "0c1.5-3 5-3.5 5-1.5S14 7 12 7z");
inline const QString kForward = QStringLiteral("M5 12h14M13 6l6 6-6 6");
inline const QString kUp = QStringLiteral("M12 19V5M6 11l6-6 6 6");
inline const QString kCheck = QStringLiteral("M5 12.5l4.5 4.5L19 7.5");
inline const QString kBell = QStringLiteral("M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15zM10 20.5a2.2 2.2 0 0 0 4 0");
inline const QString kBellRing = QStringLiteral(
    "M6 16V11a6 6 0 0 1 12 0v5l1.5 2h-15zM10 20.5a2.2 2.2 0 0 0 4 0M3 9.5a8 8 0 0 1 2.5-5M21 9.5a8 8 0 0 "
    "0-2.5-5");
inline const QString kChevronRight = QStringLiteral("M9 5l7 7-7 7");
inline const QString kGiftCard = QStringLiteral(
    "M3 8h18v12H3zM3 12h18M12 8v12M12 8c-1.2-2.6-4.5-3-4.5-1.2S10 8 12 8zm0 0c1.2-2.6 4.5-3 4.5-1.2S14 8 12 8z");

}  // namespace shop_icons
