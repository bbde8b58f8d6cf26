/*
 * Maps a flag emoji to its cell in the sprite sheet. flagSheetIndex() turns the two regional
 * indicators back into letters and looks the pair up in flagSheetCodes(), whose order is the
 * sheet's order, so a code's place in the list is the answer.
 */
#include "widgets/flag_sheet_codes.h"

#include <QList>

namespace {

constexpr char32_t kRegionalA = 0x1F1E6;
constexpr char32_t kRegionalZ = 0x1F1FF;
// A regional indicator minus this is its letter.
constexpr char32_t kRegionalToLetter = 127397;

}  // namespace

// Split once, on the first call. Inserting or moving a code shifts the index of those after it, so
// the sheet has to change with the list.
const QStringList &flagSheetCodes() {
    static const QStringList codes =
        QStringLiteral(
            "AC AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT "
            "BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CP CR CU CV CW CX CY CZ DE DG DJ DK DM DO DZ EA EC EE "
            "EG EH ER ES ET EU FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN "
            "HR HT HU IC ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK "
            "LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG "
            "NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG "
            "SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TA TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG "
            "UM UN US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW")
            .split(QLatin1Char(' '));
    return codes;
}

std::optional<int> flagSheetIndex(QStringView emoji) {
    // Counts code points, not UTF-16 units: each indicator is a surrogate pair.
    const QList<uint> points = emoji.toUcs4();
    if (points.size() != 2) return std::nullopt;
    QString code;
    for (uint cp : points) {
        if (cp < kRegionalA || cp > kRegionalZ) return std::nullopt;
        // U+1F1E6 is 127462, minus 127397 gives 65, 'A'. The range check above keeps the result
        // within A to Z.
        code += QChar(char16_t(cp - kRegionalToLetter));
    }
    const qsizetype index = flagSheetCodes().indexOf(code);
    if (index < 0) return std::nullopt;
    return int(index);
}
