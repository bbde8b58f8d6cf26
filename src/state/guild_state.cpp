// GuildState: construction and reset, the snapshot store and its channel index, the lookups and
// the panel flags.

#include "state/guild_state.h"

#include "state/app_state.h"

namespace guild_state {

// The create modal opens this long after the menu that asked for it, so the menu closes first.
constexpr int kCreateAfterMenuMs = 290;

}  // namespace guild_state

// ---- GuildSnapshots -------------------------------------------------------------------------

const GuildSnapshot *GuildSnapshots::find(const QString &guildId) const {
    for (const auto &item : _items)
        if (item.first == guildId) return &item.second;
    return nullptr;
}

// The scan reads through a const reference because indexing a non-const QList detaches it when it
// is shared; only a hit takes the mutable path. The pointer returned is good until the list next
// changes.
GuildSnapshot *GuildSnapshots::find(const QString &guildId) {
    const QList<std::pair<QString, GuildSnapshot>> &held = _items;
    for (qsizetype i = 0; i < held.size(); ++i)
        if (held[i].first == guildId) return &_items[i].second;
    return nullptr;
}

// The revision moves on a replacement too, since the new snapshot may hold other channels at other
// positions than the ones GuildState indexed.
void GuildSnapshots::insert(const QString &guildId, GuildSnapshot snapshot) {
    ++_revision;
    if (GuildSnapshot *stored = find(guildId)) {
        *stored = std::move(snapshot);
        return;
    }
    _items.append({guildId, std::move(snapshot)});
}

// Later snapshots move down one place, so positions indexed earlier no longer fit. An unknown id
// leaves the revision alone and so costs no rebuild.
bool GuildSnapshots::remove(const QString &guildId) {
    const qsizetype before = _items.size();
    _items.removeIf([&](const auto &item) { return item.first == guildId; });
    if (_items.size() == before) return false;
    ++_revision;
    return true;
}

void GuildSnapshots::clear() {
    if (_items.isEmpty()) return;
    _items.clear();
    ++_revision;
}

// ---- GuildState -----------------------------------------------------------------------------

GuildState::GuildState(AppState &owner, QObject *parent)
    : QObject(parent),
      app(owner) {
    // Single shot: one request opens the modal once, 290 ms later, on its create page because
    // openCreate runs with its default argument.
    _createTimer.setSingleShot(true);
    _createTimer.setInterval(guild_state::kCreateAfterMenuMs);
    connect(&_createTimer, &QTimer::timeout, this, [this] { openCreate(); });
}

GuildState::~GuildState() = default;

void GuildState::_notify() { app.notify(); }

void GuildState::clear() {
    // Also resets selfMuted and selfDeafened, which the assignments below do not cover.
    _teardownVoice();
    // A pending openCreateAfterMenu would otherwise open the modal after the reset.
    _createTimer.stop();
    guildList.clear();
    snapshots.clear();
    archivedIds.clear();
    lastChannel.clear();
    collapsed.clear();
    voiceStates.clear();
    memberRoles.clear();
    // Lets the next account restore its own saved navigation.
    navRestored = false;
    activeGuildId.reset();
    settingsGuildId.reset();
    selectedRoleId.reset();
    voiceChannelId.reset();
    voiceGuildId.reset();
    voiceRoom = nullptr;
    streaming = false;
    stageOpen = false;
    membersSheetOpen = false;
    createOpen = false;
    createJoin = false;
    memberListVisible = true;
}

void GuildState::_teardownVoice() {
    voiceChannelId.reset();
    voiceGuildId.reset();
    selfMuted = false;
    selfDeafened = false;
    streaming = false;
    stageOpen = false;
    voiceRoom = nullptr;
}

// ---- Lookups --------------------------------------------------------------------------------

const GuildState::ChannelAt *GuildState::_channelAt(const QString &id) const {
    // Other chat ids leave here, before they can trigger an index rebuild.
    if (!id.startsWith(QLatin1String("gch_"))) return nullptr;
    // The index is rebuilt lazily, on the first lookup after the revision moved. _indexRevision
    // starts at the largest quint64 while the store starts at 0, so the very first lookup builds
    // it as well. In-place edits leave the revision alone, which is why they must not move
    // channels.
    if (_indexRevision != snapshots.revision()) {
        _channelIndex.clear();
        const auto &items = snapshots.items();
        for (qsizetype s = 0; s < items.size(); ++s) {
            const QList<Chat> &channels = items[s].second.channels;
            // The first holder wins: an id found in snapshots 0 and 2 stays indexed at snapshot 0.
            for (qsizetype c = 0; c < channels.size(); ++c)
                if (!_channelIndex.contains(channels[c].id)) _channelIndex.insert(channels[c].id, ChannelAt{s, c});
        }
        _indexRevision = snapshots.revision();
    }
    const auto it = _channelIndex.constFind(id);
    // This points into the index itself, so use it before anything can trigger a rebuild.
    return it == _channelIndex.cend() ? nullptr : &it.value();
}

// Gives a copy; changing it does not touch guildList.
std::optional<Guild> GuildState::guildById(const QString &id) const {
    for (const Guild &guild : guildList)
        if (guild.id == id) return guild;
    return std::nullopt;
}

std::optional<Chat> GuildState::channelById(const QString &id) const {
    const ChannelAt *at = _channelAt(id);
    if (!at) return std::nullopt;
    return snapshots.items()[at->snapshot].second.channels[at->channel];
}

Chat *GuildState::mutableChannelById(const QString &id) {
    const ChannelAt *at = _channelAt(id);
    if (!at) return nullptr;
    // The index holds positions, not addresses, so it stays right even if itemsInPlace makes the
    // list detach and copy its data. The revision does not move, as counters do not affect
    // positions.
    return &snapshots.itemsInPlace()[at->snapshot].second.channels[at->channel];
}

std::optional<Guild> GuildState::guildOfChannel(const QString &channelId) const {
    const ChannelAt *at = _channelAt(channelId);
    if (!at) return std::nullopt;
    // The guild comes from the channel's own guildId, not from the key its snapshot is stored
    // under, and the result is none when guildList lacks that guild.
    return guildById(snapshots.items()[at->snapshot].second.channels[at->channel].guildId);
}

const GuildSnapshot *GuildState::activeSnapshot() const {
    return activeGuildId ? snapshots.find(*activeGuildId) : nullptr;
}

QList<Guild> GuildState::visibleGuilds() const {
    QList<Guild> out;
    for (const Guild &guild : guildList)
        if (!archivedIds.contains(guild.id)) out.append(guild);
    return out;
}

QList<Guild> GuildState::archivedGuilds() const {
    QList<Guild> out;
    for (const Guild &guild : guildList)
        if (archivedIds.contains(guild.id)) out.append(guild);
    return out;
}

qint64 GuildState::guildUnread(const QString &guildId) const {
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    if (!snapshot) return 0;
    qint64 sum = 0;
    // Muted channels add nothing: 3 unread in an open channel and 5 in a muted one give 3.
    for (const Chat &channel : snapshot->channels)
        if (!channel.mute) sum += channel.unread;
    return sum;
}

qint64 GuildState::guildMentions(const QString &guildId) const {
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    if (!snapshot) return 0;
    qint64 sum = 0;
    // Unlike guildUnread, muted channels count here, so mentions still show for a muted guild.
    for (const Chat &channel : snapshot->channels) sum += channel.mentionCount;
    return sum;
}

bool GuildState::guildMuted(const QString &guildId) const {
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    // all_of is true for an empty range, so without this check a guild with no channels would
    // count as muted.
    if (!snapshot || snapshot->channels.isEmpty()) return false;
    return std::all_of(snapshot->channels.cbegin(), snapshot->channels.cend(), [](const Chat &c) { return c.mute; });
}

// An unknown channel gives an empty list, and value() adds no entry for it.
QList<VoiceState> GuildState::voiceIn(const QString &channelId) const { return voiceStates.value(channelId); }

// ---- Panel flags ----------------------------------------------------------------------------

void GuildState::openSettings(const QString &guildId, const QString &section) {
    settingsGuildId = guildId;
    settingsSection = section;
    // A role picked in the settings of another guild must not stay selected here.
    selectedRoleId.reset();
    _notify();
}

// settingsSection keeps its value; openSettings sets it anew.
void GuildState::closeSettings() {
    settingsGuildId.reset();
    selectedRoleId.reset();
    _notify();
}

void GuildState::setSettingsSection(const QString &section) {
    settingsSection = section;
    _notify();
}

void GuildState::selectRole(const QString &roleId) {
    selectedRoleId = roleId;
    _notify();
}

// Both flags are set before the single notification, so views never see the modal open on the
// wrong page.
void GuildState::openCreate(bool join) {
    createJoin = join;
    createOpen = true;
    _notify();
}

void GuildState::closeCreate() {
    createOpen = false;
    createJoin = false;
    _notify();
}

void GuildState::openCreateAfterMenu() {
    if (app.motionReduced()) {
        openCreate();
        return;
    }
    // Starting a running timer restarts it, so a second request within the 290 ms still opens the
    // modal once, counted from the later request.
    _createTimer.start();
}

void GuildState::openMembersSheet() {
    membersSheetOpen = true;
    _notify();
}

void GuildState::closeMembersSheet() {
    membersSheetOpen = false;
    _notify();
}

void GuildState::toggleMemberList() {
    memberListVisible = !memberListVisible;
    _notify();
}

// Only the panel flag changes; the voice fields stay as they are.
void GuildState::closeStage() {
    stageOpen = false;
    _notify();
}
