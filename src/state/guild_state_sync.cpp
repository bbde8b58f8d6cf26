// GuildState: the full guild load, one guild's refresh and merge, and the live guild and voice
// events.

#include "state/guild_state.h"

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "util/log.h"

#include <QPointer>

#include <exception>
#include <vector>

// A failed fetch keeps the old list, while a fetched empty list replaces it.
QList<Guild> GuildState::guildsAfterFetch(const QList<Guild> &old, const std::optional<QList<Guild>> &fetched) {
    return fetched ? *fetched : old;
}

// Takes the server's channels and keeps what this client knows better: what was read here and how
// far the peer has read. Channels missing from `fresh` are dropped.
QList<Chat> GuildState::mergeChannels(const QList<Chat> &old, QList<Chat> fresh, const QString &openInFront) {
    if (old.isEmpty()) return fresh;
    QHash<QString, const Chat *> byId;
    byId.reserve(old.size());
    // The map points into `old`, which must stay unchanged while it is used. For a repeated id the
    // first entry counts.
    for (const Chat &channel : old)
        if (!byId.contains(channel.id)) byId.insert(channel.id, &channel);
    for (Chat &channel : fresh) {
        const auto it = byId.constFind(channel.id);
        if (it == byId.cend()) continue;
        const Chat &before = **it;
        // A channel read here stays read while its time has not moved. With a held time of 100 and
        // no unread, a fresh 3 at time 100 becomes 0, but at 120 it stays 3 unless the channel is
        // open in front.
        const bool readHere = before.unread == 0 && before.timeUnix == channel.timeUnix;
        if (readHere || (!openInFront.isEmpty() && channel.id == openInFront)) channel.unread = 0;
        // The larger value wins, so a late answer with 38 can't pull a mark of 40 back.
        channel.peerReadSeq = std::max(channel.peerReadSeq, before.peerReadSeq);
    }
    return fresh;
}

QCoro::Task<> GuildState::sync() {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service || !app._auth || app._auth->status != AuthStatus::signedIn) {
        guildList.clear();
        snapshots.clear();
        activeGuildId.reset();
        // Signed out also counts as loaded: the empty list is the final answer, not a pending one.
        loaded = true;
        _notify();
        co_await app.resolvePendingWebRoute(app.sync.chatsLoaded);
        co_return;
    }

    std::optional<QList<Guild>> fetched;
    try {
        fetched = co_await service->fetchGuilds();
    } catch (...) {
        fetched.reset();
    }
    if (!self) co_return;
    if (!app._sameAccount(mark)) {
        // The facade bound the account while the list was on its way (a start-up with a saved
        // sign-in binds it during the first load, right after this sync starts): the list is
        // asked again for the bound account. After a sign-out nothing is asked or installed.
        if (!app.disposed && app._accountMark().session == mark.session) co_await sync();
        co_return;
    }
    guildList = guildsAfterFetch(guildList, fetched);
    if (!fetched) {
        // The old guilds stay on screen. `navRestored` is not set here, so a first load that fails
        // leaves the restoring to the next successful sync.
        loaded = true;
        _notify();
        app.flushPendingNotification();
        co_return;
    }
    // The open guild may be missing from the new list, and its id must not outlive it.
    if (activeGuildId && !guildById(*activeGuildId)) activeGuildId.reset();

    // Every guild loads at once; the tasks start as they are made and are awaited together.
    std::vector<QCoro::Task<>> loads;
    loads.reserve(static_cast<size_t>(guildList.size()));
    // Passing false holds back the notification of each guild; one follows below when all are in.
    for (const Guild &guild : std::as_const(guildList)) loads.push_back(refreshGuild(guild.id, false));
    for (auto &load : loads) co_await load;
    if (!self || !app._sameAccount(mark)) co_return;

    loaded = true;
    _notify();
    // Navigation is restored once, after the first full load. Later syncs leave the user where
    // they are and reload the open guild.
    if (navRestored) {
        app.flushPendingNotification();
        if (activeGuildId) co_await refreshGuild(*activeGuildId);
        co_return;
    }
    navRestored = true;
    co_await _restoreNav();
    if (!self || !app._sameAccount(mark)) co_return;
    app.flushPendingNotification();
}

QCoro::Task<> GuildState::refreshGuild(QString guildId, bool notify) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service || guildId.isEmpty()) co_return;
    std::optional<GuildSnapshot> loadedSnapshot;
    try {
        loadedSnapshot = co_await service->getGuild(guildId);
    } catch (...) {
        loadedSnapshot.reset();
    }
    // A failed load leaves the old snapshot and list entry as they were.
    if (!self || !app._sameAccount(mark) || !loadedSnapshot) co_return;

    GuildSnapshot snapshot = std::move(*loadedSnapshot);
    // `old` points into `snapshots`, so the merge has to finish before the insert below replaces
    // that entry.
    if (const GuildSnapshot *old = snapshots.find(guildId)) {
        const bool inFront = app.sync.appForeground && app.sync.chatForeground;
        snapshot.channels =
            mergeChannels(old->channels, std::move(snapshot.channels), inFront ? app.openChat.activeChatId : QString());
    }
    // Both are copied out first because the snapshot is moved into the map and can't be read
    // afterwards.
    const QList<VoiceState> voices = snapshot.voiceStates;
    const Guild guild = snapshot.guild;
    snapshots.insert(guildId, std::move(snapshot));
    _absorbVoiceStates(voices);
    bool listed = false;
    for (Guild &held : guildList) {
        if (held.id != guild.id) continue;
        held = guild;
        listed = true;
        break;
    }
    if (!listed) guildList.append(guild);
    if (notify) _notify();
}

// Adds or replaces one entry per user in a channel. Users absent from `states` are not removed;
// that is left to onVoiceState.
void GuildState::_absorbVoiceStates(const QList<VoiceState> &states) {
    for (const VoiceState &state : states) {
        QList<VoiceState> &inChannel = voiceStates[state.channelId];
        const auto it = std::find_if(inChannel.begin(), inChannel.end(),
                                     [&](const VoiceState &held) { return held.userId == state.userId; });
        if (it != inChannel.end()) *it = state;
        else inChannel.append(state);
    }
}

// Installs a guild from a create or join answer without notifying; an entry already listed is
// replaced in place, so its position holds.
void GuildState::_adoptSnapshot(const GuildSnapshot &snapshot) {
    const QString id = snapshot.guild.id;
    snapshots.insert(id, snapshot);
    _absorbVoiceStates(snapshot.voiceStates);
    for (Guild &held : guildList) {
        if (held.id == id) {
            held = snapshot.guild;
            return;
        }
    }
    guildList.append(snapshot.guild);
}

void GuildState::_dropGuild(const QString &guildId) {
    snapshots.remove(guildId);
    guildList.removeIf([&](const Guild &guild) { return guild.id == guildId; });
    // An empty `activeGuildId` never equals an id, so only the open guild closes the members
    // sheet.
    if (activeGuildId == guildId) {
        activeGuildId.reset();
        membersSheetOpen = false;
    }
    _notify();
}

QCoro::Task<> GuildState::onGuildEvent(QString guildId, QString kind) {
    if (kind == QLatin1String("deleted") || kind == QLatin1String("left")) {
        _dropGuild(guildId);
        co_return;
    }
    // A new guild runs the full sync; any kind not named here reloads just the one guild.
    if (kind == QLatin1String("created")) {
        co_await sync();
        co_return;
    }
    co_await refreshGuild(guildId);
}

void GuildState::onVoiceState(const VoiceState &state) {
    if (state.present) {
        // A user is held in one channel at a time, so on a move from A to B the entry in A is
        // removed before B gets its own.
        for (auto it = voiceStates.begin(); it != voiceStates.end(); ++it) {
            if (it.key() == state.channelId) continue;
            it.value().removeIf([&](const VoiceState &held) { return held.userId == state.userId; });
        }
        _absorbVoiceStates({state});
    } else {
        if (auto it = voiceStates.find(state.channelId); it != voiceStates.end())
            it.value().removeIf([&](const VoiceState &held) { return held.userId == state.userId; });
        // The server already knows the user left: nothing is sent back.
        if (state.userId == app.myUserId() && voiceChannelId == state.channelId) _teardownVoice();
    }
    _notify();
}
