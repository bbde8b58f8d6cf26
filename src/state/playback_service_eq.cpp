// PlaybackService: the ten-band equaliser, its filter text and its share link.

#include "platform/media_player/media_player.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace {

double clampGain(double g) {
    if (std::isnan(g)) return kEqGainLimit;
    return std::clamp(g, -kEqGainLimit, kEqGainLimit);
}

// One decimal in the C locale whatever the process's locale; "-0.0" is written "0.0".
QString oneDecimal(double g) {
    QString text = QString::number(g, 'f', 1);
    if (text == QLatin1String("-0.0")) text = QStringLiteral("0.0");
    return text;
}

}  // namespace

QString PlaybackService::eqFilter(const EqGains &gains) {
    QStringList bands;
    for (size_t i = 0; i < gains.size(); ++i) {
        // Every number is ours: the gain is clamped and written by us, so no text of a link
        // can shape the filter chain.
        const double g = clampGain(gains[i]);
        if (std::abs(g) < 0.05) continue;
        bands << QStringLiteral("equalizer=f=%1:t=o:w=1.1:g=%2").arg(kEqBands[i]).arg(oneDecimal(g));
    }
    if (bands.isEmpty()) return {};
    return QStringLiteral("lavfi=[") + bands.join(QLatin1Char(',')) + QLatin1Char(']');
}

void PlaybackService::setEqEnabled(bool on) {
    eqEnabled = on;
    _applyEq();
    _notify();
}

void PlaybackService::setEqPreset(const QList<double> &gains) {
    for (int i = 0; i < static_cast<int>(eqGains.size()); ++i)
        eqGains[i] = clampGain(i < gains.size() ? gains[i] : 0.0);
    if (eqEnabled) _applyEq();
    _notify();
}

void PlaybackService::setEqGain(int band, double gain) {
    if (band < 0 || band >= static_cast<int>(eqGains.size())) return;
    eqGains[band] = clampGain(gain);
    if (eqEnabled) _applyEq();
    _notify();
}

QCoro::Task<> PlaybackService::_applyEq() {
    const QPointer<platform::Player> player = _mediaPlayer;
    if (!player || !player->hasProperties()) co_return;
    co_await _applyEqTo(player, eqEnabled ? eqFilter(eqGains) : QString());
}

QCoro::Task<> PlaybackService::_applyEqTo(QPointer<platform::Player> player, QString text) {
    QPointer<PlaybackService> self(this);
    bool failed = false;
    try {
        co_await player->setProperty(QStringLiteral("af"), text);
        if (!player) co_return;
        const QString back = co_await player->property(QStringLiteral("af"));
        const bool accepted = text.isEmpty() || !back.trimmed().isEmpty();
        if (!self || !player) co_return;
        if (accepted != eqSupported && player == _mediaPlayer) {
            eqSupported = accepted;
            _notify();
        }
        if (!accepted) co_await player->setProperty(QStringLiteral("af"), QString());
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "equaliser filter refused:" << e.what();
        failed = true;
    }
    if (!failed) co_return;
    try {
        if (player) co_await player->setProperty(QStringLiteral("af"), QString());
    } catch (...) {}
    if (self && player && player == _mediaPlayer && eqSupported) {
        eqSupported = false;
        _notify();
    }
}

QString PlaybackService::eqShareText() const {
    QStringList gains;
    for (double g : eqGains) gains << oneDecimal(g);
    return QStringLiteral("tolvar://eq?on=") + (eqEnabled ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("&g=") + gains.join(QLatin1Char(','));
}

std::optional<EqGains> PlaybackService::parseEqShare(const QString &text) {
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
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = QLocale::c().toDouble(parts[i].trimmed(), &ok);
        if (!ok) return std::nullopt;
        if (i < static_cast<int>(gains.size())) gains[i] = clampGain(v);
    }
    return gains;
}
