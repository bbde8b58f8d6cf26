#pragma once
// The chats the user opened from search results (ids, newest first) and a remembered row for each,
// and the user's tags on saved messages, both in the device-wide preferences store. Stateless:
// AppState holds the live values and calls these after each change and once at start-up. The
// preferences store answers at once, so every call completes before it returns; none throws.

#include "models/chat.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class PreferencesStore;
}

namespace recent_keys {

inline constexpr auto kRecentIds = "tolvar_recent_search_v1";          // JSON array of chat ids
inline constexpr auto kRecentChats = "tolvar_recent_search_chats_v1";  // JSON object id -> chat
inline constexpr auto kSavedTags = "tolvar_saved_tags_v1";             // JSON object message id -> tags

}  // namespace recent_keys

/// Remembered chat rows by chat id.
using RecentChatRows = QHash<QString, Chat>;

class RecentSearchStore {
public:
    static void save(platform::PreferencesStore &prefs, const QStringList &ids);
    /// Writes the rows; those of direct chats ("dm_" ids) without their preview, pinned message
    /// and draft.
    static void saveChats(platform::PreferencesStore &prefs, const RecentChatRows &chats);
    /// Removes "prev", "pinned" and "draft" from a direct chat's row; returns the same object.
    static QJsonObject &_card(const QString &id, QJsonObject &chat);
    /// The stored ids; texts only, anything unreadable gives none.
    static QStringList load(platform::PreferencesStore &prefs);
    /// The stored rows; a row that does not decode is skipped (and stays stored). Direct-chat
    /// rows still holding a preview, pinned message or draft are cleaned and written back.
    static RecentChatRows loadChats(platform::PreferencesStore &prefs);
};

class SavedTagStore {
public:
    static void save(platform::PreferencesStore &prefs, const QHash<QString, QStringList> &tags);
    /// The stored tags by message id; none when nothing readable is stored or no entry is left.
    static std::optional<QHash<QString, QStringList>> load(platform::PreferencesStore &prefs);
};
