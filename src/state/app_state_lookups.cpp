#include "state/app_state.h"

#include "services/adaptive_quality.h"

#include <QHashFunctions>
#include <QTime>

namespace {

constexpr QColor kDefaultAccent(0x7C, 0x5C, 0xFF);

}  // namespace

bool AppState::motionReduced() const { return settings.reduceMotion || AdaptiveQuality::effectsReduced(); }

bool AppState::isSaved(const QString &chatId) const {
    return !chatId.isEmpty() && chatId == openChat.savedChatId;
}

bool AppState::protectsDirectText(const QString &chatId) const {
    return chatId.startsWith(QLatin1String("dm_")) && !isSaved(chatId);
}

bool AppState::historySettled(const QString &chatId) const {
    return sync.historyLoaded.contains(chatId) && !paging.historyFetching.contains(chatId) &&
           !sync.staleHistory.contains(chatId);
}

void AppState::toggleStoriesCollapsed() {
    settings.storiesCollapsed = !settings.storiesCollapsed;
    _saveSettingsPrefs();
    notify();
}

qint64 AppState::nowUnix(const Clock &clock) { return clock().toSecsSinceEpoch(); }

QString AppState::nowDate(const Clock &clock) {
    return clock().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString AppState::nowTime(const Clock &clock) {
    return clock().toLocalTime().time().toString(QStringLiteral("HH:mm"));
}

std::shared_ptr<const ThemeTokens> AppState::tokens() const {
    const auto &a = appearance;
    if (a._tokensFrom && a._tokensTo && a._tokensProgress < 1.0) {
        return std::make_shared<const ThemeTokens>(ThemeTokens::lerp(*a._tokensFrom, *a._tokensTo, a._tokensProgress));
    }
    const QColor accent = a.accent.value_or(kDefaultAccent);
    const size_t key = qHashMulti(0, static_cast<int>(a.theme), a.themeVariant, accent.rgba(), a.wallpaper,
                                  a.fontScale, a.glassTransparency);
    if (!a._tokensCache || a._tokensCacheKey != key) {
        a._tokensCache = std::make_shared<const ThemeTokens>(accent, a.theme, static_cast<int>(a.themeVariant),
                                                              a.wallpaper, a.fontScale);
        a._tokensCacheKey = key;
    }
    return a._tokensCache;
}
