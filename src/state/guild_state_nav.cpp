// GuildState: entering and leaving guilds, the channel on screen, collapsed categories, and the
// navigation memory kept per account in the preferences.

#include "state/guild_state.h"

#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/guild_prefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace guild_state_nav {

/// The stored value of `name` for the signed-in user as JSON; none when there is no user, no
/// value, an empty one, or one that is not JSON.
std::optional<QJsonDocument> readJson(platform::PreferencesStore &prefs, const QString &userId, const char *name) {
    // Without a user id the key is empty, and reading stops before the store is asked.
    const QString key = guild_keys::guildNavKey(userId, name);
    if (key.isEmpty()) return std::nullopt;
    const std::optional<QString> text = prefs.getString(key);
    if (!text || text->isEmpty()) return std::nullopt;
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    // The document may be an object or an array, so callers check for the shape they expect.
    return doc;
}

// Stores the text as given: the active guild id goes in raw, while the other values are compact
// JSON made by the callers.
void write(platform::PreferencesStore &prefs, const QString &userId, const char *name, const QString &value) {
    const QString key = guild_keys::guildNavKey(userId, name);
    if (key.isEmpty()) return;
    prefs.setString(key, value);  // a failed write only loses the memory
}

QString compact(const QJsonDocument &doc) { return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)); }

}  // namespace guild_state_nav

QCoro::Task<> GuildState::openGuild(QString guildId, bool enterChannel, bool requestMobile) {
    // The object may be destroyed or the account switched while this coroutine is suspended; both
    // are checked after the await, before any member is touched.
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    // Taken only when coming from chats mode. Going from guild A to guild B keeps the chat
    // remembered on entering A, so exitGuild can return to it.
    if (!activeGuildId) chatBeforeGuild = app.openChat.activeChatId;
    if (!snapshots.contains(guildId)) {
        co_await refreshGuild(guildId);
        if (!self || !app._sameAccount(mark)) co_return;
    }
    // An empty activeGuildId also compares unequal, so entering from chats mode passes here too,
    // while reopening the current guild sends no extra notification.
    if (activeGuildId != guildId) {
        activeGuildId = guildId;
        _notify();
    }
    // Looked up only now because the load above may have stored the snapshot. If it is still
    // absent or has no channels, the guild stays active with no channel chosen.
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    if (!snapshot || snapshot->channels.isEmpty()) co_return;

    const QList<Chat> &channels = snapshot->channels;
    QString target = lastChannel.value(guildId);
    const auto named = [&](const QString &id) {
        return std::any_of(channels.cbegin(), channels.cend(), [&](const Chat &c) { return c.id == id; });
    };
    // The remembered channel counts only while the guild still lists it. Otherwise the first
    // guild_text channel is taken, or the first channel of any kind: with a voice channel followed
    // by a text one, the text one wins.
    if (target.isEmpty() || !named(target)) {
        const auto text = std::find_if(channels.cbegin(), channels.cend(),
                                       [](const Chat &c) { return c.kind == QLatin1String("guild_text"); });
        target = text != channels.cend() ? text->id : channels.constFirst().id;
    }
    if (enterChannel) {
        openChannel(target, requestMobile);
        co_return;
    }
    // The channel is remembered without being opened, the way _restoreNav uses this.
    lastChannel.insert(guildId, target);
    _persistNav();
}

void GuildState::openChannel(const QString &channelId, bool requestMobile) {
    // In chats mode there is no guild to file the channel under, so lastChannel stays unchanged.
    if (activeGuildId) lastChannel.insert(*activeGuildId, channelId);
    app.openChatWith(channelId, requestMobile);
    _persistNav();
}

void GuildState::exitGuild() {
    if (!activeGuildId) return;
    activeGuildId.reset();
    const QString before = chatBeforeGuild;
    // The chat may have left the list since guild mode was entered; then no chat is opened and the
    // views are just told that the guild is gone.
    if (!before.isEmpty() && app._chatListRow(before)) app.openChatWith(before);
    else _notify();
    // Runs after the reset, so the saved active guild becomes empty and the next start stays in
    // chats mode.
    _persistNav();
}

void GuildState::toggleCatCollapsed(const QString &guildId, const QString &categoryId) {
    if (guildId.isEmpty() || categoryId.isEmpty()) return;
    QSet<QString> &set = collapsed[guildId];
    // remove() reports whether the id was there, which makes this a toggle: with {a} stored,
    // toggling a gives {} and toggling b gives {a, b}.
    if (!set.remove(categoryId)) set.insert(categoryId);
    // Drops the entry that operator[] created or that just ran empty. `set` refers into the hash
    // and must not be used after this.
    if (set.isEmpty()) collapsed.remove(guildId);
    _persistCollapsed();
    _notify();
}

// Writes the active guild and the whole channel map each time, replacing the stored values.
void GuildState::_persistNav() {
    guild_state_nav::write(app._prefs(), app.myUserId(), guild_keys::kActive, activeGuildId.value_or(QString()));
    QJsonObject channels;
    for (auto it = lastChannel.cbegin(); it != lastChannel.cend(); ++it) channels.insert(it.key(), it.value());
    guild_state_nav::write(app._prefs(), app.myUserId(), guild_keys::kChannels,
                           guild_state_nav::compact(QJsonDocument(channels)));
}

void GuildState::_persistCollapsed() {
    QJsonObject out;
    for (auto it = collapsed.cbegin(); it != collapsed.cend(); ++it) {
        if (it.value().isEmpty()) continue;
        QStringList ids(it.value().cbegin(), it.value().cend());
        // QSet has no fixed order; sorting makes equal sets give equal text.
        ids.sort();
        out.insert(it.key(), QJsonArray::fromStringList(ids));
    }
    guild_state_nav::write(app._prefs(), app.myUserId(), guild_keys::kCollapsed,
                           guild_state_nav::compact(QJsonDocument(out)));
}

// With nothing archived this writes an empty array, which _restoreNav reads back as an empty set.
void GuildState::_persistArchived() {
    QStringList ids(archivedIds.cbegin(), archivedIds.cend());
    ids.sort();
    guild_state_nav::write(app._prefs(), app.myUserId(), guild_keys::kArchived,
                           guild_state_nav::compact(QJsonDocument(QJsonArray::fromStringList(ids))));
}

QCoro::Task<> GuildState::_restoreNav() {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    using guild_state_nav::readJson;

    // Saved channels are merged into lastChannel, replacing entries for the same guild and leaving
    // others. The collapsed and archived sets below are instead replaced whole, but only if their
    // stored value has the right shape.
    if (const auto doc = readJson(app._prefs(), app.myUserId(), guild_keys::kChannels); doc && doc->isObject()) {
        const QJsonObject object = doc->object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString channel = it.value().toString();
            if (it.value().isString() && !channel.isEmpty()) lastChannel.insert(it.key(), channel);
        }
    }
    if (const auto doc = readJson(app._prefs(), app.myUserId(), guild_keys::kCollapsed); doc && doc->isObject()) {
        collapsed.clear();
        const QJsonObject object = doc->object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().isEmpty() || !it.value().isArray()) continue;
            QSet<QString> ids;
            for (const QJsonValue &item : it.value().toArray())
                if (item.isString() && !item.toString().isEmpty()) ids.insert(item.toString());
            // May store an empty set when no id in the array was usable; _persistCollapsed skips
            // such entries.
            collapsed.insert(it.key(), ids);
        }
    }
    if (const auto doc = readJson(app._prefs(), app.myUserId(), guild_keys::kArchived); doc && doc->isArray()) {
        archivedIds.clear();
        for (const QJsonValue &item : doc->array())
            if (item.isString() && !item.toString().isEmpty()) archivedIds.insert(item.toString());
    }

    // The stored maps are loaded before this await, so they are already in place if a guild is
    // opened while it is suspended.
    const bool routed = co_await app.resolvePendingWebRoute(app.sync.chatsLoaded);
    if (!self || !app._sameAccount(mark) || routed) co_return;
    // A guild opened in the meantime takes precedence over the saved one and is only reloaded.
    if (activeGuildId) {
        co_await refreshGuild(*activeGuildId);
        co_return;
    }
    const QString key = guild_keys::guildNavKey(app.myUserId(), guild_keys::kActive);
    // The id is stored as plain text, so readJson does not apply.
    const QString active = key.isEmpty() ? QString() : app._prefs().getString(key).value_or(QString());
    // The saved guild must still be in guildList and not archived, which relies on archivedIds
    // having been restored above. If not, the user stays in chats mode.
    if (active.isEmpty() || !guildById(active) || archivedIds.contains(active)) co_return;
    // Makes the guild active and settles its channel, but opens no chat.
    co_await openGuild(active, false, false);
}
