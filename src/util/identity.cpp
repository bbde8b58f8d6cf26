/*
 * Derives a stable look from a display name and brings handles to one comparable form. displayFor
 * picks a palette entry from the name's bytes and adds initials and a lightened name colour, so
 * equal names give equal results with nothing stored. The handle functions all rest on bareHandle,
 * and case is folded only for comparing, never in what is returned.
 */
#include "util/identity.h"

#include <QColor>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

struct PalettePair {
    const char *first;
    const char *second;
    // The same colour as `first` in numeric form, for the arithmetic of the name colour; change
    // both together.
    QRgb firstRgb;
};

constexpr PalettePair kPalette[7] = {
    {"#7C5CFF", "#5B3BE8", 0x7C5CFF}, {"#C05CFF", "#7C5CFF", 0xC05CFF}, {"#5C8CFF", "#7C5CFF", 0x5C8CFF},
    {"#FF8A5C", "#FF5C7A", 0xFF8A5C}, {"#FF5C9E", "#9D5CFF", 0xFF5C9E}, {"#5CC8FF", "#5B8CE8", 0x5CC8FF},
    {"#34D399", "#0EA5A0", 0x34D399},
};

// How far a sender's name colour moves from the palette colour towards white.
constexpr double kNameLighten = 0.45;

// Moves one channel 45% of its way to 255: 0x7C (124) gains 59 and becomes 183, so #7C5CFF gives
// the name colour #b7a5ff.
int lighten(int c) { return std::clamp(c + static_cast<int>(std::lround((255 - c) * kNameLighten)), 0, 255); }

// The first `count` code points of `s` (a surrogate pair counts as one).
QString firstCodePoints(QStringView s, int count) {
    qsizetype end = 0;
    for (int k = 0; k < count && end < s.size(); ++k) {
        end += (s[end].isHighSurrogate() && end + 1 < s.size() && s[end + 1].isLowSurrogate()) ? 2 : 1;
    }
    return s.left(end).toString();
}

QString initialsOf(const QString &name) {
    // simplified() trims and turns every run of whitespace into one space.
    const QStringList words = name.simplified().split(QChar(u' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("?");
    if (words.size() == 1) return firstCodePoints(words.front(), 2).toUpper();
    // Middle words are ignored: "anna maria lopez" gives "AL".
    return (firstCodePoints(words.front(), 1) + firstCodePoints(words.back(), 1)).toUpper();
}

QString folded(const QString &s) { return s.toCaseFolded(); }

}  // namespace

Identity displayFor(const QString &name) {
    unsigned sum = 0;
    // The cast keeps bytes above 127 positive where char is signed. "Al" sums to 65 + 108 = 173,
    // and 173 % 7 = 5 picks the sixth pair.
    for (const char byte : name.toUtf8()) sum += static_cast<unsigned char>(byte);
    const PalettePair &pair = kPalette[sum % 7];

    const QRgb rgb = pair.firstRgb;
    const QString nameColor = QStringLiteral("#%1%2%3")
                                  .arg(lighten(qRed(rgb)), 2, 16, QLatin1Char('0'))
                                  .arg(lighten(qGreen(rgb)), 2, 16, QLatin1Char('0'))
                                  .arg(lighten(qBlue(rgb)), 2, 16, QLatin1Char('0'));
    return Identity{
        QStringLiteral("linear-gradient(135deg,%1,%2)").arg(QLatin1String(pair.first), QLatin1String(pair.second)),
        initialsOf(name), nameColor};
}

QString bareHandle(const QString &handle) {
    QString s = handle.trimmed();
    // Done before the loop so that it has one sign to strip; a full-width sign inside the handle
    // is changed as well.
    s.replace(QChar(0xFF20), QChar(u'@'));
    while (s.startsWith(u'@')) s = s.mid(1).trimmed();
    return s;
}

QString atHandle(const QString &handle) {
    const QString bare = bareHandle(handle);
    return bare.isEmpty() ? QString() : QStringLiteral("@") + bare;
}

QStringList uniqueHandles(const QStringList &handles) {
    QStringList out;
    QSet<QString> seen;
    for (const QString &h : handles) {
        const QString bare = bareHandle(h);
        if (bare.isEmpty()) continue;
        const QString key = folded(bare);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(bare);
    }
    return out;
}

QString extraHandlesCaption(const QStringList &handles) {
    QStringList written;
    for (const QString &h : uniqueHandles(handles)) written.append(atHandle(h));
    return written.join(QStringLiteral(", "));
}

// Two handles that are both empty once bare, such as "@" and "", count as the same.
bool sameHandle(const QString &a, const QString &b) { return folded(bareHandle(a)) == folded(bareHandle(b)); }
