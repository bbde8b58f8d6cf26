// Profiles: opening the profile modal and the user record behind it, which chat its media
// browser reads and the browser's paged lookup, handles tapped in messages, the origin of a
// forwarded message and the profile's "message" and "call" buttons; selecting, deleting and
// forwarding the browser's items, the own-profile editor and the settings sub-page.

#include "state/app_state.h"

#include "services/tolvar_service.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "util/identity.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "util/log.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Milliseconds that a debounced start waits before its first page. Each new start stops the
// running wait, so three calls 100 ms apart lead to one page, 220 ms after the third.
constexpr int kMaterialsDelayMs = 220;

/// The handle as compared: no leading at signs, trimmed, lower case.
QString normalHandle(const QString &text) { return bareHandle(text).toLower(); }

// Expects the output of normalHandle, because the comparison is case-sensitive: "@Everyone" is
// refused only once it has become "everyone".
bool refusedHandle(const QString &h) {
    return h.isEmpty() || h == QLatin1String("everyone") || h == QLatin1String("here");
}

// Matches the main handle or any additional one. Empty entries are skipped before sameHandle, so a
// user without a handle cannot match through one.
bool userHasHandle(const UserResult &user, const QString &h) {
    if (!user.username.isEmpty() && sameHandle(user.username, h)) return true;
    return std::any_of(user.usernames.cbegin(), user.usernames.cend(),
                       [&h](const QString &u) { return !u.isEmpty() && sameHandle(u, h); });
}

// Either mark is enough: a row whose kind is "channel" counts even when its group flag is unset.
bool isGroupLike(const Chat &c) {
    return c.group || c.kind == QLatin1String("group") || c.kind == QLatin1String("channel");
}

}  // namespace

// ---- Opening a profile ----------------------------------------------------------------------

void AppState::openProfile(const QString &userId, const QString &name) {
    hideIme();
    overlays.modal = QStringLiteral("profile");
    // An empty id means the own profile. It is stored as nullopt, which viewingOwnProfile and
    // profileChat test for.
    overlays.profileUserId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    overlays.drawerOpen = false;
    if (!userId.isEmpty()) {
        // The seed lets the modal show a name and avatar before the fetch answers. It is made only
        // for an unknown user, since it would otherwise replace a fuller record, handles included,
        // with these four fields.
        if (!name.isEmpty() && !paging.users.contains(userId)) {
            const Identity identity = displayFor(name);
            UserResult seed;
            seed.id = userId;
            seed.name = name;
            seed.avatar = identity.gradient;
            seed.initials = identity.initials;
            paging.users.insert(userId, seed);
        }
        appstate::logged(_fetchUser(userId), "profile fetch");
    }
    // The user id, tab and query must all be set before _startMaterials: it picks the chat through
    // profileChat and copies the tab and query into the new lookup.
    overlays.profileTab = QStringLiteral("media");
    overlays.profileMediaQuery.clear();
    _startMaterials();
    notify();
    // The keyboard may come back while the modal takes the focus; hide it once more after it.
    QTimer::singleShot(0, this, [] { hideIme(); });
}

bool AppState::viewingOwnProfile() const {
    // The own profile can also be open under its explicit id. While the signed-in id is unknown, a
    // profile with an id does not count as own.
    if (!overlays.profileUserId) return true;
    const QString me = _signedInUserId();
    return !me.isEmpty() && *overlays.profileUserId == me;
}

// ---- The media browser ----------------------------------------------------------------------

std::optional<Chat> AppState::profileChat() {
    // The materials view of the chat info modal takes precedence: it names its chat directly, and
    // a profile id left in the overlays is not consulted.
    if (overlays.modal == QLatin1String("chatInfo") && admin.chatInfoView == QLatin1String("materials"))
        return _chatRow(admin.chatInfoChatId.value_or(QString()));
    if (!overlays.profileUserId) {
        for (const Chat &c : chats)
            if (c.saved) return c;
        return std::nullopt;
    }
    const QList<qsizetype> rows = _chatRowsOfPeer(*overlays.profileUserId);
    qsizetype first = -1;
    // The lowest position wins whatever order the peer's rows come in, and groups are passed over:
    // for rows 7, 2 and 4, with 2 a group, the result is row 4.
    for (const qsizetype i : rows)
        if (!chats[i].group && (first < 0 || i < first)) first = i;
    if (first < 0) return std::nullopt;
    return chats[first];
}

QList<Message> AppState::profileMsgs() {
    // Builds the browser's list from the lookup's results if they belong to this chat, otherwise
    // from the whole timeline, and keeps it until one of the cached inputs changes.
    const std::optional<Chat> chat = profileChat();
    if (!chat) return {};
    const QString chatId = chat->id;
    const qint64 version = msgsVersion;
    const HistoryLookup *lookup = search.materialsLookup.get();
    // -1 keeps "no lookup" apart from a lookup that has found nothing yet, which gives 0.
    const qsizetype found = lookup ? lookup->results.size() : -1;
    auto &cache = search._profileMsgsCache;
    // The result count is part of the key because pages are appended to the same lookup object
    // without a change of msgsVersion: growth from 30 to 60 results must rebuild the list.
    if (cache.valid && cache.version == version && cache.chatId == chatId && cache.lookup == lookup &&
        cache.resultCount == found && cache.hasFacade == (service != nullptr))
        return cache.list;
    const auto timeline = msgs.constFind(chatId);
    // The unsent messages' view keys are fixed in the timeline before copying, so that every
    // list built from it names them alike (they key the selection).
    if (timeline != msgs.constEnd())
        for (const Message &m : *timeline)
            if (!m.id) (void)m.viewKey();
    QList<Message> out;
    if (lookup && lookup->chatId == chatId && service) {
        out.reserve(lookup->results.size());
        // Results are walked backwards, then the timeline's messages without a positive seq are
        // added, as the lookup does not bring them. Results with seq 30, 20, 10 and one unsent
        // message give 10, 20, 30, unsent.
        for (auto it = lookup->results.crbegin(); it != lookup->results.crend(); ++it) out.append(*it);
        if (timeline != msgs.constEnd())
            for (const Message &m : *timeline)
                if (m.seq < 1) out.append(m);
    } else if (timeline != msgs.constEnd()) {
        out = *timeline;
    }
    cache = {true, version, chatId, lookup, found, service != nullptr, out};
    return out;
}

void AppState::_startMaterials(bool debounce) {
    // The timer is stopped and the old lookup dropped before the chat is checked, so that a
    // profile without a chat keeps neither a pending load nor the previous profile's results.
    if (search._materialsTimer) search._materialsTimer->stop();
    search.materialsLookup.reset();
    const std::optional<Chat> chat = profileChat();
    if (!chat || !service) return;
    // The lookup keeps the query and tab it was made with, so a change of either needs a new one.
    // The query is normalised here: "  Cat " is searched as "cat".
    search.materialsLookup =
        std::make_shared<HistoryLookup>(chat->id, overlays.profileMediaQuery.trimmed().toLower(), overlays.profileTab);
    if (!debounce) {
        appstate::logged(loadMoreMaterials(), "media lookup page");
        return;
    }
    // One timer is made on first need and reused. Its handler reads the current lookup when it
    // fires, so it needs no reconnecting when the lookup is replaced.
    if (!search._materialsTimer) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kMaterialsDelayMs);
        connect(timer, &QTimer::timeout, this, [this] { appstate::logged(loadMoreMaterials(), "media lookup page"); });
        search._materialsTimer = timer;
    }
    search._materialsTimer->start();
}

QCoro::Task<> AppState::loadMoreMaterials() {
    // This copy keeps the lookup alive during the wait, even if _startMaterials replaces it
    // meanwhile.
    std::shared_ptr<HistoryLookup> lookup = search.materialsLookup;
    if (!lookup) co_return;
    QPointer self(this);
    const std::optional<QList<Message>> page = co_await _nextLookupPage(lookup);
    // The object may be gone after the wait, so `self` is tested first. A page that belongs to a
    // replaced lookup is dropped, or results of the previous tab or query would reach the new
    // list.
    if (!self || !page || page->isEmpty() || !self->_currentLookup(lookup.get())) co_return;
    lookup->results.append(*page);
    self->notify();
}

bool AppState::materialsMore() const { return service && search.materialsLookup && search.materialsLookup->more; }

bool AppState::materialsFailed() const { return search.materialsLookup && search.materialsLookup->failed; }

bool AppState::materialsLoading() const {
    // The debounce wait counts as loading too, so the 220 ms before the first request are not
    // reported as a finished, empty lookup.
    return (search._materialsTimer && search._materialsTimer->isActive()) ||
           (search.materialsLookup && search.materialsLookup->loading);
}

// ---- Handles --------------------------------------------------------------------------------

bool AppState::_ownsHandle(const QString &h) const {
    const OwnUser &own = overlays.own;
    if (!own.user.isEmpty() && sameHandle(own.user, h)) return true;
    return std::any_of(own.usernames.cbegin(), own.usernames.cend(),
                       [&h](const QString &u) { return !u.isEmpty() && sameHandle(u, h); });
}

// Answers from memory only, without a request. The own handles come first, so that an own handle
// opens the own profile even if paging.users also holds a record of this account.
bool AppState::_openCachedUserByHandle(const QString &h) {
    if (_ownsHandle(h)) {
        openProfile(QString(), QString());
        return true;
    }
    for (auto it = paging.users.cbegin(); it != paging.users.cend(); ++it) {
        if (!userHasHandle(*it, h)) continue;
        openProfile(it->id, it->name);
        return true;
    }
    return false;
}

QCoro::Task<std::optional<bool>> AppState::_openServerUserByHandle(QString h) {
    // nullopt: the search failed, and the caller stops; false: no user has the handle.
    TolvarService *facade = service;
    // Without a service the answer is false rather than nullopt, so the caller goes on to its
    // other sources instead of stopping.
    if (!facade) co_return false;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    QList<UserResult> found;
    try {
        found = co_await facade->searchUsers(h);
    } catch (...) {
        co_return std::nullopt;
    }
    // A change of account during the search is reported like a failure: the results belong to the
    // former account and must not enter the new one's cache.
    if (!self || !self->_sameAccount(mark)) co_return std::nullopt;
    for (const UserResult &user : found) {
        // A search result counts only if the user really carries the handle; other hits are passed
        // over, and with none left the answer is false.
        if (!userHasHandle(user, h)) continue;
        // Stored before the profile opens, so that openProfile finds the full record and does not
        // seed a bare one.
        self->paging.users.insert(user.id, user);
        self->openProfile(user.id, user.name);
        co_return true;
    }
    co_return false;
}

void AppState::openProfileByHandle(const QString &handle) {
    appstate::logged(_openProfileByHandle(handle), "profile by handle");
}

// Tries the sources in turn and stops at the first match: own and cached users, group and channel
// rows, users on the server, groups on the server, joined guilds, and last the guild slug. The
// handle is taken by value because the coroutine outlives the reference its caller holds.
QCoro::Task<> AppState::_openProfileByHandle(QString handle) {
    const QString h = normalHandle(handle);
    if (refusedHandle(h)) co_return;
    if (_openCachedUserByHandle(h)) co_return;
    for (const Chat &c : chats) {
        if (!isGroupLike(c) || c.username.isEmpty() || normalHandle(c.username) != h) continue;
        // The id is copied so that opening the chat does not work on a reference into `chats`,
        // which may be reordered meanwhile.
        const QString id = c.id;
        openChatWith(id);
        co_return;
    }
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const std::optional<bool> user = co_await _openServerUserByHandle(h);
    // Only a definite false goes on. True means that the profile is already open; nullopt means
    // that the search failed or the account changed, and then a group of the same name must not
    // open in the user's place.
    if (!self || !user || *user || !self->_sameAccount(mark)) co_return;
    // Without a service only the group search is skipped; the guild list and the slug are still
    // tried.
    if (TolvarService *facade = self->service) {
        const QList<GroupResult> groups = co_await facade->searchGroups(h);
        if (!self || !self->_sameAccount(mark)) co_return;
        for (const GroupResult &g : groups) {
            QString name = g.username;
            if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
            if (name.toLower() != h) continue;
            self->openGroupResult(g);
            co_return;
        }
    }
    for (const Guild &guild : self->guilds().guildList) {
        if (guild.username.isEmpty() || normalHandle(guild.username) != h) continue;
        // Copied before the wait, during which guildList may change; the loop is left afterwards
        // without touching `guild` again.
        const QString guildId = guild.id;
        co_await self->guilds().openGuild(guildId);
        if (!self || !self->_sameAccount(mark)) co_return;
        self->requestMobileServersTab();
        co_return;
    }
    const std::optional<GuildInvitePreview> preview = co_await self->guilds().previewSlug(h);
    if (!self || !self->_sameAccount(mark)) co_return;
    if (!preview) {
        self->showToast(l10n::tr("Не найдено"));
    } else if (preview->alreadyMember) {
        const QString guildId = preview->guild.id;
        co_await self->guilds().openGuild(guildId);
        if (!self || !self->_sameAccount(mark)) co_return;
        self->requestMobileServersTab();
    } else {
        // _openJoinPreview looks for a user with this handle once more before it shows the
        // preview, so a profile may still open here.
        co_await self->_openJoinPreview(h);
    }
}

QCoro::Task<bool> AppState::tryOpenUserProfile(QString handle) {
    const QString h = normalHandle(handle);
    if (refusedHandle(h)) co_return false;
    if (_openCachedUserByHandle(h)) co_return true;
    // Nothing of this object is touched after the wait, so no guard is needed here. A failed
    // search and an unknown handle both become false; callers that must tell them apart use
    // _openServerUserByHandle directly.
    const std::optional<bool> opened = co_await _openServerUserByHandle(h);
    co_return opened.value_or(false);
}

void AppState::openJoinPreview(const QString &slug) { appstate::logged(_openJoinPreview(slug), "join preview"); }

QCoro::Task<> AppState::_openJoinPreview(QString slug) {
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // tryOpenUserProfile in steps: a failed user search must end here without the preview.
    const QString h = normalHandle(slug);
    // A refused handle skips only the user search; the preview still opens for it.
    if (!refusedHandle(h)) {
        if (_openCachedUserByHandle(h)) co_return;
        const std::optional<bool> user = co_await _openServerUserByHandle(h);
        if (!self || !user || *user || !self->_sameAccount(mark)) co_return;
    }
    // The slug is stored as it was given; the normalised form served only the user search.
    self->previews.joinPreviewSlug = slug;
    self->overlays.modal = QStringLiteral("joinPreview");
    self->notify();
}

// ---- Forwarded origins ----------------------------------------------------------------------

bool AppState::_forwardOriginIsUserChat(const Chat &c) const {
    return !c.group && c.kind != QLatin1String("channel") && c.kind != QLatin1String("group") && !c.saved;
}

QString AppState::_resolveForwardOriginId(const QString &originId) const {
    // An origin may be named by the id of a direct chat. It is turned into the peer's id: with a
    // row "d1" whose peer is "u7", "d1" gives "u7". Groups, channels, the saved row and unknown
    // ids come back unchanged.
    for (const Chat &c : chats) {
        if (c.id != originId) continue;
        if (_forwardOriginIsUserChat(c) && !c.peerId.isEmpty()) return c.peerId;
        break;
    }
    return originId;
}

void AppState::openForwardedOrigin(const QString &fromId, const QString &fromName) {
    if (fromId.isEmpty()) return;
    const QString id = _resolveForwardOriginId(fromId);
    const QString me = _signedInUserId();
    // The id says the origin is this account, but the name may be someone else's. With the own
    // name "Boris" and fromName "Anna", the first direct chat named "Anna" gives the profile; if
    // there is none, the id is used after all.
    if (!me.isEmpty() && id == me && !fromName.isEmpty()) {
        const QString ownName =
            (_auth && _auth->user && !_auth->user->name.isEmpty()) ? _auth->user->name : overlays.own.name;
        if (fromName != ownName) {
            for (const Chat &c : chats) {
                if (!_forwardOriginIsUserChat(c) || c.peerId.isEmpty() || c.name != fromName) continue;
                const QString peer = c.peerId;
                openProfile(peer, fromName);
                return;
            }
        }
    }
    const auto row = std::find_if(chats.cbegin(), chats.cend(), [&id](const Chat &c) { return c.id == id; });
    // No chat row has this id, so it is taken for a user id.
    if (row == chats.cend()) {
        openProfile(id, fromName);
        return;
    }
    if (_forwardOriginIsUserChat(*row) && !row->peerId.isEmpty()) {
        const QString peer = row->peerId;
        const QString name = fromName.isEmpty() ? row->name : fromName;
        openProfile(peer, name);
        return;
    }
    // Groups, channels, the saved row and direct rows without a peer id open as chats. The id is
    // copied first because `row` points into `chats`.
    const QString chatId = row->id;
    closeModal();
    openChatWith(chatId);
}

// ---- The profile's buttons ------------------------------------------------------------------

void AppState::messageProfileUser() {
    if (!overlays.profileUserId) return;
    // Copied before closeModal, so that the steps below do not depend on what closing leaves in
    // the overlays.
    const QString userId = *overlays.profileUserId;
    closeModal();
    const auto known = paging.users.constFind(userId);
    if (known != paging.users.constEnd()) {
        const UserResult user = *known;
        openDmWithUser(user);
    } else {
        openChatWith(dmIdFor(userId));
    }
}

void AppState::callProfileUser(bool video) {
    if (!overlays.profileUserId) return;
    const QString userId = *overlays.profileUserId;
    closeModal();
    const auto known = paging.users.constFind(userId);
    if (known != paging.users.constEnd()) {
        const UserResult user = *known;
        openDmWithUser(user);
    }
    // The call goes to the direct chat's id in both cases; a cached record only adds opening that
    // chat first.
    startCall(dmIdFor(userId), video);
}

// ---- Selecting and acting on the browser's items ----------------------------------------------

void AppState::enterProfileSelection(const QString &key) {
    overlays.profileSelecting = true;
    // Starts over with this one item, dropping any earlier selection. Keys must be those profKey
    // gives, as _profSelectedMsgs compares with them.
    overlays.profileSelection = {key};
    composer.ctxMenu.reset();
    notify();
}

void AppState::toggleProfileSel(const QString &key) {
    // remove returns false when the key was absent, and then it is added. Taking out the last key
    // does not leave selection mode.
    if (!overlays.profileSelection.remove(key)) overlays.profileSelection.insert(key);
    notify();
}

qint64 AppState::profSelCount() const { return overlays.profileSelection.size(); }

QString AppState::profSelLabel() const {
    const qint64 n = profSelCount();
    if (n == 0) return l10n::tr("Выберите элементы");
    return _plural(n, l10n::tr("элемент"), l10n::tr("элемента"), l10n::tr("элементов"));
}

void AppState::exitProfileSelection() {
    if (!overlays.profileSelecting && overlays.profileSelection.isEmpty()) return;
    overlays.profileSelecting = false;
    overlays.profileSelection.clear();
    notify();
}

QList<Message> AppState::_profSelectedMsgs() {
    QList<Message> out;
    if (overlays.profileSelection.isEmpty()) return out;
    // The selection holds keys only, so the messages are looked up in the current list and come
    // out in its order. A key whose message has left the list yields nothing, so the result can be
    // shorter than profSelCount.
    for (const Message &m : profileMsgs())
        if (overlays.profileSelection.contains(profKey(m))) out.append(m);
    return out;
}

void AppState::deleteProfileSel() {
    // The item menu offers "Удалить" only on the own profile or for outgoing messages; the
    // selection keeps to the same rule, so another's message on their profile stays.
    const bool own = viewingOwnProfile();
    // The messages are collected before exitProfileSelection, which clears the keys they are found
    // by.
    QList<Message> chosen = _profSelectedMsgs();
    chosen.removeIf([own](const Message &m) { return !own && !m.out; });
    exitProfileSelection();
    // One number covers the whole selection, so that a refusal of any of its messages is found
    // under it below.
    const quint64 action = ++composer._deleteActions;
    qint64 deleted = 0;
    // The hidden list and the outbox are stored once for the whole selection.
    if (!_prefs().apply([&] {
            // Counts the deletions taken up here; true does not mean that the server has confirmed
            // one.
            for (const Message &m : chosen) deleted += _deleteProfileMessage(m, action) ? 1 : 0;
        }))
        qCWarning(lcState) << "[AppState] the deletion is not on disk";
    // A refusal that came back already keeps its toast; a success toast would hide it.
    if (deleted > 0 && !composer._deleteFailShown.contains(action))
        showToast(_plural(deleted, l10n::tr("сообщение удалено"), l10n::tr("сообщения удалено"),
                          l10n::tr("сообщений удалено")));
    notify();
}

void AppState::forwardProfileSel() {
    const QList<Message> chosen = _profSelectedMsgs();
    exitProfileSelection();
    if (chosen.isEmpty()) return;
    // The chat is found before closeModal, since profileChat depends on the open modal and its
    // profile id.
    const std::optional<Chat> chat = profileChat();
    const std::optional<QString> from = chat ? std::optional<QString>(chat->id) : std::nullopt;
    closeModal();
    beginForward(chosen, from);
}

void AppState::deleteProfileMessage(const Message &m, bool silent) {
    // `silent` leaves out only the success toast; the views are still told.
    if (!_deleteProfileMessage(m, ++composer._deleteActions)) return;
    if (!silent) showToast(l10n::tr("Сообщение удалено"));
    notify();
}

bool AppState::_deleteProfileMessage(const Message &m, quint64 action) {
    const std::optional<Chat> chat = profileChat();
    if (!chat) return false;
    const QString chatId = chat->id;
    // Copies of one message share its id, or for an unconfirmed one its view key.
    const auto matches = [&m](const Message &other) {
        if (&other == &m) return true;
        if (m.id) return other.id == m.id;
        return !other.id && other.viewKey() == m.viewKey();
    };
    // The shorter result list is also what makes profileMsgs rebuild its cache when the timeline
    // holds no copy of the message.
    if (const std::shared_ptr<HistoryLookup> lookup = search.materialsLookup) lookup->results.removeIf(matches);
    auto timeline = msgs.find(chatId);
    if (timeline != msgs.end()) {
        const auto at = std::find_if(timeline->cbegin(), timeline->cend(), matches);
        if (at != timeline->cend()) {
            timeline->erase(at);
            _bumpMsgsOf(chatId);
            // Must follow the erase, as the preview is taken from the newest "done" message left
            // in the timeline: deleting the last of three shows the second one's line.
            _recomputePreview(chatId);
            _scheduleHistorySnapshot(chatId);
        }
    }
    // As in the chat itself: on the server only what the user may delete there; another
    // member's message is hidden for this user instead of being refused by the server.
    const QString me = _signedInUserId();
    // The sender id also marks a message as own when its `out` flag is unset. An unknown signed-in
    // id matches no sender.
    const bool own = m.out || (m.senderId && !me.isEmpty() && *m.senderId == me);
    // Reached even when the timeline held no copy, so a message known only from the lookup can be
    // deleted as well.
    _deleteOneOf(chatId, m, own || _canDeleteOthersIn(*chat), action);
    return true;
}

void AppState::forwardProfileMessage(const Message &m) {
    const std::optional<Chat> chat = profileChat();
    if (!chat) return;
    const QString chatId = chat->id;
    closeModal();
    beginForward({m}, chatId);
}

void AppState::jumpToProfileMessage(const Message &m) {
    const std::optional<Chat> chat = profileChat();
    if (!chat) return;
    const QString chatId = chat->id;
    const std::optional<QString> messageId = m.id;
    closeModal();
    openChatWith(chatId);
    // A message without an id has no target to jump to, so the chat just opens.
    if (messageId && !messageId->isEmpty()) jumpToReplyTarget(*messageId);
    notify();
}

void AppState::setProfileTab(const QString &tab) {
    overlays.profileTab = tab;
    // A new lookup is needed because the old one is bound to its tab. The query is kept and the
    // first page is asked for at once.
    _startMaterials();
    notify();
}

// ---- The own-profile editor, the settings sub-page, the public preview ------------------------

void AppState::openEditProfile() {
    overlays.editProfileOpen = true;
    // Edits go to this copy, so closing the editor without saving leaves the own profile as it
    // was.
    overlays.editProfileCopy = overlays.own;
    notify();
}

void AppState::closeEditProfile() {
    if (!overlays.editProfileOpen && !overlays.editProfileCopy) return;
    overlays.editProfileOpen = false;
    overlays.editProfileCopy.reset();
    notify();
}

void AppState::patchEditProfile(const EditProfilePatch &patch) {
    // A patch that arrives after the editor has closed is ignored.
    if (!overlays.editProfileCopy) return;
    OwnUser &copy = *overlays.editProfileCopy;
    // An unset field keeps its value, while a field set to an empty string empties it.
    if (patch.name) copy.name = *patch.name;
    if (patch.user) copy.user = *patch.user;
    if (patch.av) copy.av = *patch.av;
    if (patch.banner) copy.banner = *patch.banner;
    if (patch.bio) copy.bio = *patch.bio;
    notify();
}

void AppState::saveProfile() {
    if (!overlays.editProfileCopy) {
        overlays.editProfileOpen = false;
        notify();
        return;
    }
    const OwnUser copy = *overlays.editProfileCopy;
    // An emptied field, or the untouched fallback of an account without a name, sends none.
    const bool fallback = overlays.own.username.isEmpty() && copy.user == overlays.own.user;
    const QString handle = fallback ? QString() : atHandle(copy.user);
    QString name = copy.name.trimmed();
    // A name of spaces only is trimmed to nothing and gets this fallback too, so the saved name
    // and the initials made from it are never based on an empty text.
    if (name.isEmpty()) name = QStringLiteral("Пользователь");
    overlays.own.initials = _initials(name);
    _applyOwnEdit(copy.bio, name, handle,
                  OwnProfileExtras{.av = copy.av, .banner = copy.banner, .profileAccent = copy.profileAccent});
    // The account's answer is watched: a refusal (a taken handle, no network) is told later.
    appstate::logged(_sendOwnProfile(true, !handle.isEmpty()), "own profile update");
    // The editor closes without waiting for the server's answer; the edit has already been applied
    // locally.
    overlays.editProfileOpen = false;
    overlays.editProfileCopy.reset();
    showToast(l10n::tr("Профиль обновлён"));
    notify();
}

void AppState::openSettingsSub() {
    overlays.drawerOpen = false;
    overlays.settingsSubPage = QStringLiteral("folders");
    notify();
}

void AppState::closeSettingsSub() {
    if (!overlays.settingsSubPage) return;
    overlays.settingsSubPage.reset();
    notify();
}

void AppState::exitPublicPreviewToAuth() {
    if (!previews.publicPreviewRequested) return;
    previews.publicPreviewRequested = false;
    notify();
}
