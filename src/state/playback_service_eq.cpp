// PlaybackService: the ten-band equaliser, its filter text and its share link.

#include "platform/media_player/media_player.h"
#include "state/playback_service.h"
#include "util/log.h"

QString PlaybackService::eqFilter(const EqGains &gains) { return eqFilterText(gains); }

// Switching off goes through `_applyEq()` too, since the empty text it then sends is what clears
// the filter. The gains stay, so switching on again restores the same curve.
void PlaybackService::setEqEnabled(bool on) {
    eqEnabled = on;
    _applyEq();
    _notify();
}

void PlaybackService::setEqPreset(const QList<double> &gains) {
    // Every band gets a new value: a list of three gains sets bands 0 to 2 and puts the rest at
    // 0.0, and surplus gains are ignored.
    for (int i = 0; i < static_cast<int>(eqGains.size()); ++i)
        eqGains[i] = clampEqGain(i < gains.size() ? gains[i] : 0.0);
    // While the equaliser is off the gains are only stored; `setEqEnabled(true)` sends them later.
    if (eqEnabled) _applyEq();
    _notify();
}

void PlaybackService::setEqGain(int band, double gain) {
    if (band < 0 || band >= static_cast<int>(eqGains.size())) return;
    eqGains[band] = clampEqGain(gain);
    if (eqEnabled) _applyEq();
    _notify();
}

QCoro::Task<> PlaybackService::_applyEq() {
    const QPointer<platform::Player> player = _mediaPlayer;
    if (!player || !player->hasProperties()) co_return;
    // Built before the await: a conditional temporary inside a co_await is destroyed twice by
    // this compiler.
    QString text;
    if (eqEnabled) text = eqFilter(eqGains);
    co_await _applyEqTo(player, std::move(text));
}

QCoro::Task<> PlaybackService::_applyEqTo(QPointer<platform::Player> player, QString text) {
    QPointer<PlaybackService> self(this);
    bool failed = false;
    try {
        co_await player->setProperty(QStringLiteral("af"), text);
        if (!player) co_return;
        // A refused filter need not throw, so the property is read back: blank after a non-empty
        // text counts as refused. An empty text always counts as accepted.
        const QString back = co_await player->property(QStringLiteral("af"));
        const bool accepted = text.isEmpty() || !back.trimmed().isEmpty();
        if (!self || !player) co_return;
        // A clip change during the awaits can replace the player, and an old player's answer must
        // not decide `eqSupported`.
        if (accepted != eqSupported && player == _mediaPlayer) {
            eqSupported = accepted;
            _notify();
        }
        if (!accepted) co_await player->setProperty(QStringLiteral("af"), QString());
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "equaliser filter refused:" << e.what();
        // C++ forbids `co_await` inside a catch handler, so the flag carries the failure to the
        // clean-up below.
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

QString PlaybackService::eqShareText() const { return eqShareLink(eqEnabled, eqGains); }

std::optional<EqGains> PlaybackService::parseEqShare(const QString &text) { return parseEqShareLink(text); }
