/*
 * Turns the recent ids, the remembered chat rows and the saved-message tags into compact JSON
 * texts and back, each under its own preference key, through the shared read and write helpers.
 * Chat rows pass through _card both when saved and when loaded, so a direct chat's message texts
 * are neither written nor handed out. Loading passes over entries of the wrong type and keeps the
 * rest; loadChats may also write to the preferences.
 */
#include "state/recent_search_store.h"

#include "platform/preferences/preferences_store.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const kDirectOnlyKeys[] = {"prev", "pinned", "draft"};

QString key(const char *name) { return QString::fromLatin1(name); }

QString compact(const QJsonDocument &doc) { return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)); }

// The stored document under `name`; a missing, empty or unreadable one is null.
QJsonDocument read(const platform::PreferencesStore &prefs, const char *name) {
    const std::optional<QString> text = prefs.getString(key(name));
    if (!text || text->isEmpty()) return {};
    return QJsonDocument::fromJson(text->toUtf8());
}

void write(platform::PreferencesStore &prefs, const char *name, const QJsonDocument &doc) {
    // A refused write keeps the values in memory; the next change writes them again.
    if (!prefs.setString(key(name), compact(doc))) qCWarning(lcState) << "[RecentSearchStore] write refused:" << name;
}

}  // namespace

// Edits `chat` in place and returns a reference to it, so the caller's object must outlive the
// result. Ids without the "dm_" prefix pass unchanged.
QJsonObject &RecentSearchStore::_card(const QString &id, QJsonObject &chat) {
    if (id.startsWith(QLatin1String("dm_")))
        for (const char *name : kDirectOnlyKeys) chat.remove(QLatin1String(name));
    return chat;
}

void RecentSearchStore::save(platform::PreferencesStore &prefs, const QStringList &ids) {
    write(prefs, recent_keys::kRecentIds, QJsonDocument(QJsonArray::fromStringList(ids)));
}

void RecentSearchStore::saveChats(platform::PreferencesStore &prefs, const RecentChatRows &chats) {
    // QJsonObject sorts its keys; the rows keep no order of their own in the document.
    QJsonObject doc;
    for (auto it = chats.cbegin(); it != chats.cend(); ++it) {
        // A named copy, since _card needs an object it can edit.
        QJsonObject row = it.value().toJson();
        doc.insert(it.key(), _card(it.key(), row));
    }
    write(prefs, recent_keys::kRecentChats, QJsonDocument(doc));
}

QStringList RecentSearchStore::load(platform::PreferencesStore &prefs) {
    const QJsonDocument doc = read(prefs, recent_keys::kRecentIds);
    QStringList ids;
    if (!doc.isArray()) return ids;
    for (const QJsonValue &v : doc.array())
        if (v.isString()) ids.append(v.toString());
    return ids;
}

RecentChatRows RecentSearchStore::loadChats(platform::PreferencesStore &prefs) {
    const QJsonDocument doc = read(prefs, recent_keys::kRecentChats);
    RecentChatRows rows;
    if (!doc.isObject()) return rows;
    QJsonObject stored = doc.object();
    bool rewrite = false;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().isObject()) continue;
        const QJsonObject original = it.value().toObject();
        QJsonObject row = original;
        _card(it.key(), row);
        // _card only removes keys, so a smaller row means something was stripped: 7 keys with
        // "prev" and "draft" among them become 5. This happens before decoding, so a row that then
        // fails to decode is still cleaned in the stored document.
        if (row.size() < original.size()) {
            it.value() = row;
            rewrite = true;
        }
        try {
            rows.insert(it.key(), Chat::fromJson(row));
        } catch (const std::exception &error) {
            qCWarning(lcState) << "[RecentSearchStore] skipped row" << it.key() << error.what();
        }
    }
    // One write after the loop covers all the cleaned rows. `stored` still holds the entries that
    // were skipped, so they survive it.
    if (rewrite) write(prefs, recent_keys::kRecentChats, QJsonDocument(stored));
    return rows;
}

void SavedTagStore::save(platform::PreferencesStore &prefs, const QHash<QString, QStringList> &tags) {
    QJsonObject doc;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) doc.insert(it.key(), QJsonArray::fromStringList(it.value()));
    write(prefs, recent_keys::kSavedTags, QJsonDocument(doc));
}

std::optional<QHash<QString, QStringList>> SavedTagStore::load(platform::PreferencesStore &prefs) {
    const QJsonDocument doc = read(prefs, recent_keys::kSavedTags);
    if (!doc.isObject()) return std::nullopt;
    QHash<QString, QStringList> tags;
    const QJsonObject stored = doc.object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.value().isArray()) continue;
        QStringList list;
        for (const QJsonValue &v : it.value().toArray()) {
            // A tag that is no text is kept as its JSON text. QJsonDocument takes only an array or
            // object at the top, so the value is wrapped and the brackets cut off: 5 becomes
            // "[5]", then "5".
            if (v.isString()) list.append(v.toString());
            else list.append(compact(QJsonDocument(QJsonArray{v})).mid(1).chopped(1));
        }
        // An empty array still makes an entry, so it counts as something loaded in the check
        // below.
        tags.insert(it.key(), list);
    }
    if (tags.isEmpty()) return std::nullopt;
    return tags;
}
