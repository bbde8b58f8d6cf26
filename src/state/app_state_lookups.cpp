#include "state/app_state.h"

#include "services/adaptive_quality.h"

#include <QTime>

#include <limits>

bool AppState::motionReduced() const { return settings.reduceMotion || _adaptiveQuality->effectsReduced(); }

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

namespace {

bool isSystemClock(const AppState::Clock &clock) {
    const auto *fn = clock.target<QDateTime (*)()>();
    return fn && *fn == &AppState::systemNow;
}

/// The local wall time of the system clock, read once per epoch second: every local reading costs
/// a time-zone lookup (a file check), and a burst of messages stamps many within one second.
const QDateTime &systemLocalSecond(qint64 second) {
    thread_local qint64 held = std::numeric_limits<qint64>::min();
    thread_local QDateTime local;
    if (second != held) {
        held = second;
        local = QDateTime::fromSecsSinceEpoch(second).toLocalTime();
    }
    return local;
}

}  // namespace

qint64 AppState::_nowMs() const {
    // Every keystroke reads it: the epoch of the system clock needs no time-zone lookup.
    if (isSystemClock(_clock)) return QDateTime::currentMSecsSinceEpoch();
    return _clock().toMSecsSinceEpoch();
}

qint64 AppState::nowUnix(const Clock &clock) {
    // The epoch needs no time zone; the system clock's local reading would convert there and back.
    if (isSystemClock(clock)) return QDateTime::currentSecsSinceEpoch();
    return clock().toSecsSinceEpoch();
}

QString AppState::nowDate(const Clock &clock) {
    if (isSystemClock(clock))
        return systemLocalSecond(QDateTime::currentSecsSinceEpoch()).date().toString(QStringLiteral("yyyy-MM-dd"));
    return clock().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

/// The local "HH:mm" of the system clock at epoch second `second`, formatted once per second.
const QString &systemTimeText(qint64 second) {
    thread_local qint64 held = std::numeric_limits<qint64>::min();
    thread_local QString text;
    if (second != held) {
        held = second;
        text = systemLocalSecond(second).time().toString(QStringLiteral("HH:mm"));
    }
    return text;
}

}  // namespace

QString AppState::nowTime(const Clock &clock) {
    if (isSystemClock(clock)) return systemTimeText(QDateTime::currentSecsSinceEpoch());
    return clock().toLocalTime().time().toString(QStringLiteral("HH:mm"));
}

qint64 AppState::nowUnixInto(QString &timeText, const Clock &clock) {
    // One reading of the clock for both: a burst stamps a row per message, and each reading of
    // the system clock is a call into the kernel on some hosts.
    if (isSystemClock(clock)) {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        const QString &text = systemTimeText(second);
        // The text of this second already held: nothing to share again.
        if (timeText.constData() != text.constData() || timeText.size() != text.size()) timeText = text;
        return second;
    }
    const QDateTime now = clock();
    timeText = now.toLocalTime().time().toString(QStringLiteral("HH:mm"));
    return now.toSecsSinceEpoch();
}
