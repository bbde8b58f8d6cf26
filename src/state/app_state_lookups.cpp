#include "state/app_state.h"

#include "services/adaptive_quality.h"

#include <QTime>

bool AppState::motionReduced() const { return settings.reduceMotion || AdaptiveQuality::effectsReduced(); }

bool AppState::isSaved(const QString &chatId) const { return !chatId.isEmpty() && chatId == openChat.savedChatId; }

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

QString AppState::nowTime(const Clock &clock) { return clock().toLocalTime().time().toString(QStringLiteral("HH:mm")); }
