// AppState: the window's theme tokens, the animated change between two appearances and the
// one-time notice that adaptive quality reduced the effects on its own.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "services/adaptive_quality.h"
#include "state/appearance_limits.h"
#include "widgets/glass_settings.h"

#include <QEasingCurve>
#include <QHashFunctions>
#include <QVariantAnimation>

#include <algorithm>
#include <bit>

namespace {

constexpr QColor kDefaultAccent(0x7C, 0x5C, 0xFF);
constexpr QRgb kDefaultAccentRgba = 0xFF7C5CFF;
constexpr int kThemeAnimationMs = 1000;
// The document keeps any font scale it is given; the tokens never go past the range the
// appearance screen offers, so a stored 0 cannot make the texts vanish.

double darknessOf(AppTheme theme) { return theme == AppTheme::dark ? 1.0 : 0.0; }

/// The ease-in-out timing curve: the cubic Bézier through (0.42, 0) and (0.58, 1).
const QEasingCurve &easeInOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

/// The wallpaper name's hash, computed again only when the name is another string: the copy
/// kept here holds the last one's characters alive, so the same characters mean the same text.
/// (Names built from literals share no counted data, so the characters' address is compared.)
size_t wallpaperHash(const QString &wallpaper) {
    static QString last;
    static size_t hash = qHash(last);
    if (wallpaper.constData() != last.constData() || wallpaper.size() != last.size()) {
        last = wallpaper;
        hash = qHash(last);
    }
    return hash;
}

}  // namespace

std::shared_ptr<const ThemeTokens> AppState::_buildTokens() const {
    const auto &a = appearance;
    return std::make_shared<const ThemeTokens>(
        a.accent.value_or(kDefaultAccent), a.theme, static_cast<int>(a.themeVariant), a.wallpaper,
        std::clamp(a.fontScale, appearance_limits::kFontScaleMin, appearance_limits::kFontScaleMax));
}

std::shared_ptr<const ThemeTokens> AppState::tokens() const {
    const auto &a = appearance;
    if (a._tokensProgress < 1.0 && a._tokensFrom && a._tokensTo)
        return std::make_shared<const ThemeTokens>(ThemeTokens::lerp(*a._tokensFrom, *a._tokensTo, a._tokensProgress));
    // The idle read runs on every build of every view, so its key is a few integer steps (FNV
    // style) rather than a general hash.
    constexpr size_t kPrime = 0x100000001b3ULL;
    size_t key = static_cast<size_t>(a.theme) | static_cast<size_t>(_glass->useLiveBlur()) << 1 |
                 static_cast<size_t>(a.themeVariant) << 2;
    key = (key * kPrime) ^ (a.accent ? a.accent->rgba() : kDefaultAccentRgba);
    key = (key * kPrime) ^ wallpaperHash(a.wallpaper);
    key = (key * kPrime) ^ std::bit_cast<quint64>(a.fontScale);
    key = (key * kPrime) ^ std::bit_cast<quint64>(_glass->transparency());
    if (!a._tokensCache || a._tokensCacheKey != key) {
        a._tokensCache = _buildTokens();
        a._tokensCacheKey = key;
    }
    return a._tokensCache;
}

void AppState::_animateAppearance(const std::function<void()> &change) {
    auto &a = appearance;
    const auto before = _buildTokens();
    const double darkBefore = darknessOf(a.theme);
    change();
    if (motionReduced()) {
        // Reduced motion jumps to the end: the next read builds the new set.
        if (a._themeTicker) a._themeTicker->stop();
        a._tokensFrom.reset();
        a._tokensTo.reset();
        a._tokensProgress = 1.0;
        notify();
        return;
    }
    a._tokensFrom = before;
    a._tokensTo = _buildTokens();
    a._darknessFrom = darkBefore;
    a._darknessTo = darknessOf(a.theme);
    a._tokensProgress = 0.0;
    if (!a._themeTicker) {
        auto *ticker = new QVariantAnimation(this);
        ticker->setStartValue(0.0);
        ticker->setEndValue(1.0);
        ticker->setDuration(kThemeAnimationMs);
        connect(ticker, &QVariantAnimation::valueChanged, this,
                [this, ticker] { _onThemeTick(static_cast<qint64>(ticker->currentTime()) * 1000); });
        a._themeTicker = ticker;
    }
    a._themeTicker->stop();
    a._themeTicker->start();
    notify();
}

void AppState::_onThemeTick(qint64 elapsedUs) {
    auto &a = appearance;
    const double t = std::clamp(static_cast<double>(elapsedUs) / 1'000'000.0, 0.0, 1.0);
    if (t >= 1.0) {
        if (a._themeTicker) a._themeTicker->stop();
        a._tokensProgress = 1.0;
        a._tokensFrom.reset();
        a._tokensTo.reset();
    } else {
        a._tokensProgress = easeInOut().valueForProgress(t);
    }
    notify();
}

double AppState::themeDarkness() const {
    const auto &a = appearance;
    if (a._tokensFrom && a._tokensTo && a._tokensProgress < 1.0)
        return a._darknessFrom + (a._darknessTo - a._darknessFrom) * a._tokensProgress;
    return darknessOf(a.theme);
}

void AppState::_onQualityChanged() {
    if (disposed) return;
    _glass->setLowPower(_adaptiveQuality->lowPower());
    if (_adaptiveQuality->effectsReduced() && _adaptiveQuality->reducedNow() && !settings._qualityToastShown) {
        settings._qualityToastShown = true;
        showToast(l10n::tr("Анимации упрощены: устройству не хватает мощности. Вернуть можно в настройках."));
    }
    notify();
}
