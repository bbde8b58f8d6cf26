#pragma once
// RecentEmojiStore: the recently picked emoji glyphs (newest first, at most 24) in the
// device-wide preferences store, as a JSON array text. AppState keeps the live list.

#include <QCoro/QCoroTask>
#include <QStringList>

namespace platform {
class PreferencesStore;
}

namespace recent_keys {
inline constexpr auto kRecentEmoji = "tolvar_recent_emoji_v1";
}

class RecentEmojiStore {
public:
    /// How many glyphs the list keeps.
    static constexpr qsizetype kMax = 24;

    /// The stored glyphs; a missing, empty or unreadable value, or anything but an array, gives
    /// an empty list; elements that are not texts are skipped. Never throws.
    static QCoro::Task<QStringList> load(platform::PreferencesStore &prefs);
    /// Writes the list; a refused write is ignored.
    static QCoro::Task<> save(platform::PreferencesStore &prefs, QStringList glyphs);
    /// The list at start-up: `picked` (glyphs picked before the load ended) followed by `stored`
    /// without duplicates, cut to 24.
    static QStringList merge(const QStringList &picked, const QStringList &stored);
};
