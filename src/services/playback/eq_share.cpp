/*
 * Turns ten gains into the engine's filter text and into a share link, and reads them back from a
 * link. Numbers are written and parsed independently of the user's locale, since a decimal comma
 * would collide with the comma between bands. The parser returns gains alone and does not read
 * "on".
 */
#include "services/playback/eq_share.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

// One decimal in the C locale whatever the process's locale; "-0.0" is written "0.0".
QString oneDecimal(double g) {
    QString text = QString::number(g, 'f', 1);
    if (text == QLatin1String("-0.0")) text = QStringLiteral("0.0");
    return text;
}

}  // namespace

double clampEqGain(double gain) {
    // Tested first because comparisons with not-a-number are false, so std::clamp would hand it
    // back unchanged.
    if (std::isnan(gain)) return kEqGainLimit;
    return std::clamp(gain, -kEqGainLimit, kEqGainLimit);
}

QString eqFilterText(const EqGains &gains) {
    QStringList bands;
    for (size_t i = 0; i < gains.size(); ++i) {
        const double g = clampEqGain(gains[i]);
        // Such a gain would be written as 0.0, a band without effect.
        if (std::abs(g) < 0.05) continue;
        bands << QStringLiteral("equalizer=f=%1:t=o:w=1.1:g=%2").arg(kEqBands[i]).arg(oneDecimal(g));
    }
    if (bands.isEmpty()) return {};
    return QStringLiteral("lavfi=[") + bands.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString eqShareLink(bool enabled, const EqGains &gains) {
    QStringList parts;
    for (double g : gains) parts << oneDecimal(g);
    return QStringLiteral("tolvar://eq?on=") + (enabled ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("&g=") + parts.join(QLatin1Char(','));
}

std::optional<EqGains> parseEqShareLink(const QString &text) {
    // Every message preview asks: most texts are settled by their first letter, without a copy.
    const auto first = std::find_if_not(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    // The letters are those of the two schemes accepted below; another scheme needs its first
    // letter here too.
    if (first == text.cend() || (*first != u't' && *first != u'h')) return std::nullopt;
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("tolvar://eq?")) && !t.startsWith(QLatin1String("hadrel://eq?")))
        return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString g = QUrlQuery(url).queryItemValue(QStringLiteral("g"), QUrl::FullyDecoded);
    if (g.isEmpty()) return std::nullopt;
    EqGains gains{};
    gains.fill(0.0);
    const QStringList parts = g.split(QLatin1Char(','));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = QLocale::c().toDouble(parts[i].trimmed(), &ok);
        if (!ok) return std::nullopt;
        // Gains past the tenth must still be numbers but are dropped. "3,-20" gives 3, -12 and
        // eight zeros.
        if (i < qsizetype(gains.size())) gains[size_t(i)] = clampEqGain(v);
    }
    return gains;
}
