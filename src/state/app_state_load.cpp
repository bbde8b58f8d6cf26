// AppState: the start-up load from disk and server after a sign-in, one chat's timeline from
// its offline snapshot, and the own profile record built from the account user.

#include "models/json_type_error.h"
#include "services/offline_store.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/auth_controller.h"
#include "state/completion.h"
#include "state/message_echo.h"
#include "state/read_marks.h"
#include "util/heap_trim.h"
#include "util/identity.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace appstate {

// Rethrowing is the way to reach what() through an exception_ptr. A null pointer and a thrown type
// outside std::exception both end at "unknown error", so the caller gets a printable text in
// either case.
QString failureText(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {}
    return QStringLiteral("unknown error");
}

// Ends a task's failure in the log. Callers that drop the returned task depend on this, because
// nobody is left to receive its exception. `label` is kept as a bare pointer across the
// suspension, so it must outlive the task, as a string literal does.
QCoro::Task<> logged(QCoro::Task<> task, const char *label) {
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcState).noquote() << QStringLiteral("[AppState] %1 failed: %2")
                                            .arg(QLatin1String(label), failureText(std::current_exception()));
    }
}

// Lets a task with an answer go where Task<> is expected. A false answer leaves no trace; only an
// exception is logged.
QCoro::Task<> logged(QCoro::Task<bool> task, const char *label) {
    try {
        const bool answer = co_await std::move(task);
        Q_UNUSED(answer);
    } catch (...) {
        qCWarning(lcState).noquote() << QStringLiteral("[AppState] %1 failed: %2")
                                            .arg(QLatin1String(label), failureText(std::current_exception()));
    }
}

}  // namespace appstate

namespace {

// The account's outbox is loaded beside the rest of the start-up; the disk timelines that
// carry client message ids wait for it through `outboxLoaded`.
QCoro::Task<> loadOutboxThenFlush(QPointer<AppState> state, QPointer<Completion> loaded) {
    try {
        if (state) co_await state->_loadOutbox();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] outbox load failed:"
                                     << appstate::failureText(std::current_exception());
    }
    // Completed after a failed load too: restoreHistoryFromDisk waits on this object and would
    // otherwise never show its timeline.
    if (loaded) loaded->complete();
    // The state may have been destroyed or disposed while the outbox was loading.
    if (!state || state->disposed) co_return;
    co_await appstate::logged(state->flushOutbox(), "flushOutbox");
}

}  // namespace

// Empty means that nobody is signed in; callers test for that instead of for a null user.
QString AppState::_myUserId() const {
    if (!_auth || !_auth->user) return {};
    return _auth->user->id;
}

// Pairs the sign-in session with the service's generation, with 0 for no service. Take it before a
// suspension and compare it with _sameAccount afterwards.
AppState::AccountMark AppState::_accountMark() const { return {_sessionEpoch, service ? service->generation() : 0}; }

// Both halves must match: a mark {3, 1} fails once the session is 4 or the generation is 2. It
// reads members, so a coroutine has to test its QPointer first.
bool AppState::_sameAccount(const AccountMark &mark) const {
    return !disposed && mark.session == _sessionEpoch && (service ? service->generation() : 0) == mark.generation;
}

// Shows what the disk holds first, then binds the service to the user and replaces the list with
// the server's. The object can vanish or change account during a co_await, so each step that
// touches it afterwards is preceded by a check.
QCoro::Task<> AppState::loadFromServer() {
    QPointer self(this);
    if (disposed) co_return;
    const qint64 session = _sessionEpoch;
    const QString userId = _myUserId();
    // Until the facade is bound below, a sign-out is what ends this load.
    auto stillSession = [self, session] { return self && !self->disposed && self->_sessionEpoch == session; };

    // A QCoro task starts running when called, so the folder restore is already under way while
    // the outbox load below starts; it is awaited further down.
    QCoro::Task<> folderRestore = restoreFolderAccount(false);
    offlineStore().use(userId);

    ++sync.serverLoadsStarted;
    auto *loaded = new Completion(false, this);
    // Published before the load starts, so that a timeline restored in the meantime waits for this
    // load.
    outboxState.outboxLoaded = loaded;
    loadOutboxThenFlush(this, loaded);

    co_await std::move(folderRestore);
    if (!stillSession()) co_return;
    // Starts only after the folder restore has finished, and is not awaited: a slow or failing
    // sync does not hold up the chat list.
    appstate::logged(syncFolders(false), "syncFolders");

    co_await _restoreChatsFromDisk();
    if (!stillSession()) co_return;
    co_await _restoreDraftsFromDisk();
    if (!stillSession()) co_return;

    hydrateOwnFromAuthUser();
    if (service) {
        // The recovery page follows the vault's stage for the account that is loading now.
        QPointer<AppState> guard(this);
        // An empty id becomes nullopt, which refreshHistoryRecovery ignores. The id is captured by
        // value, so a stage reported after a switch to another account no longer matches and
        // causes no redraw.
        const std::optional<QString> listenerUser = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
        service->setOnRecoveryStage([guard, listenerUser] {
            if (guard) guard->refreshHistoryRecovery(listenerUser);
        });
    }

    if (service && !userId.isEmpty()) {
        co_await service->setMyUserId(userId);
        if (!stillSession()) co_return;
    }
    // Taken after setMyUserId has finished, so a generation changed by that call does not end this
    // load.
    const AccountMark bound = _accountMark();
    if (service) appstate::logged(service->publishE2eeKeys(), "publishE2eeKeys");
    if (service) {
        co_await service->reconnect();
        if (!self || !_sameAccount(bound)) co_return;
        // Read marks that a closing window had not sent go out now.
        for (const ReadMarks::Mark &mark : ReadMarks::takeKept(_prefs(), userId)) _readMarks->read(mark);
    }

    // These run beside the chat fetch. Each is wrapped in logged(), so one failure neither stops
    // the others nor throws when awaited at the end.
    std::vector<QCoro::Task<>> sideLoads;
    sideLoads.push_back(appstate::logged(_loadServerSettings(), "_loadServerSettings"));
    sideLoads.push_back(appstate::logged(loadBlocked(), "loadBlocked"));
    sideLoads.push_back(appstate::logged(loadStories(), "loadStories"));
    sideLoads.push_back(appstate::logged(loadFavoriteGifs(), "loadFavoriteGifs"));

    // isSaved compares with this id, so it must be set before the fetched rows are tested below.
    // While it is empty, isSaved is false for every chat.
    openChat.savedChatId = userId.isEmpty() ? QString() : savedChatIdFor(userId);

    if (service) {
        try {
            const QList<Chat> rows = co_await service->fetchChats();
            if (!self || !_sameAccount(bound)) co_return;
            _placeLiveRows();
            chats = _dedupeChats(rows);
            _seedListReceipts(chats);
            for (Chat &row : chats)
                if (isSaved(row.id)) row = _asSaved(row);
            for (const Chat &row : std::as_const(chats)) {
                if (row.archived) chatList.archivedIds.insert(row.id);
                _applyServerPin(row);
            }
            appstate::logged(persistChatsSnapshot(false), "persistChatsSnapshot");
        } catch (...) {
            // The disk list stays on screen; the periodic sync fetches again within one interval.
            qCWarning(lcState).noquote() << "[AppState] fetchChats failed:"
                                         << appstate::failureText(std::current_exception());
        }
        // Repeated for the path through the catch: a fetch that throws after a sign-out has not
        // been checked yet.
        if (!self || !_sameAccount(bound)) co_return;
        _seedDraftsFromChats(true);
        _bumpChats();
        // Set after a failed fetch as well, so the start-up finishes with the rows from disk.
        sync.chatsLoaded = true;
        co_await resolvePendingWebRoute(guilds().loaded);
        if (!self || !_sameAccount(bound)) co_return;
        notify();
        flushPendingNotification();
        startAutoSync(false);
    }

    // Nothing below uses a member of this object, so no check is needed after these waits.
    for (auto &load : sideLoads) co_await std::move(load);
    // The start-up's conversions, snapshot texts and decoded pictures are freed by now.
    heap_trim::soon();
}

// Fills the chat list from the snapshot only while it is empty. That is tested again after the
// read, so an older snapshot never replaces rows that arrived meanwhile.
QCoro::Task<> AppState::_restoreChatsFromDisk() {
    QPointer self(this);
    if (disposed || !chats.isEmpty()) co_return;
    const AccountMark mark = _accountMark();
    try {
        // The shared pointer keeps the store alive during the read even if the state is destroyed.
        std::shared_ptr<OfflineStore> store = _offlineShared();
        const auto stored = co_await store->loadChats();
        if (!self || !_sameAccount(mark)) co_return;
        if (!stored || stored->isEmpty() || !chats.isEmpty()) co_return;
        QList<Chat> rows;
        rows.reserve(stored->size());
        for (const QJsonObject &object : *stored) {
            // Caught per row, so a malformed chat costs only itself. Another kind of exception
            // leaves through the outer catch, before `chats` has been touched.
            try {
                rows.append(Chat::fromJson(object));
            } catch (const JsonTypeError &) {
                qCWarning(lcState) << "[AppState] skipped a malformed chat of the snapshot";
            }
        }
        if (rows.isEmpty()) co_return;
        _placeLiveRows();
        chats = _dedupeChats(rows);
        // Previews can have expired since the snapshot was written: one due at 1000 is recomputed
        // when the clock reads 1500. It walks `chats`, so the rows must be assigned first, and it
        // runs outside the loop below because it may change them.
        pruneExpiredMessages();
        for (Chat &row : chats)
            if (isSaved(row.id)) row = _asSaved(row);
        _bumpChats();
        notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] _restoreChatsFromDisk failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

// Shows one chat's stored messages until the server's arrive. `chatId` is taken by value because
// the coroutine outlives the caller's argument.
QCoro::Task<> AppState::restoreHistoryFromDisk(QString chatId) {
    QPointer self(this);
    if (disposed || !msgs.value(chatId).isEmpty()) co_return;
    const AccountMark mark = _accountMark();
    try {
        std::shared_ptr<OfflineStore> store = _offlineShared();
        const auto stored = co_await store->loadHistory(chatId);
        if (!self || !_sameAccount(mark)) co_return;
        if (!stored || stored->isEmpty()) co_return;
        const bool carriesClientIds = std::any_of(stored->begin(), stored->end(), [](const QJsonObject &object) {
            return object.contains(QLatin1String("ck"));
        });
        // The outbox test below needs the account's outbox, which may still be loading.
        if (carriesClientIds) {
            co_await Completion::wait(outboxState.outboxLoaded);
            if (!self || !_sameAccount(mark)) co_return;
        }
        // Tested after both waits: a timeline filled in the meantime wins over the one from disk.
        if (!msgs.value(chatId).isEmpty()) co_return;
        QList<Message> restored;
        for (const QJsonObject &object : *stored) {
            try {
                Message message = Message::fromJson(object);
                if (_outboxKeeps(message)) restored.append(std::move(message));
            } catch (const JsonTypeError &) {
                qCWarning(lcState) << "[AppState] skipped a malformed message of the snapshot";
            }
        }
        msgs.insert(chatId, _withoutHidden(chatId, restored));
        // Keeps historySettled false for this chat, so the disk copy does not count as the loaded
        // history.
        sync.staleHistory.insert(chatId);
        _bumpMsgsOf(chatId);
        notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] restoreHistoryFromDisk failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

void AppState::hydrateOwnFromAuthUser() {
    if (!_auth || !_auth->user) return;
    const AuthUser &u = *_auth->user;
    // A reference into the record that is replaced at the end, so it must not be read after that
    // assignment.
    const OwnUser &old = overlays.own;
    OwnUser next;
    next.name = u.name;
    next.username = atHandle(u.username);
    // Without a handle the first eight characters of the id serve: "a1b2c3d4e5" gives "@a1b2c3d4".
    next.user = !next.username.isEmpty() ? next.username : QStringLiteral("@") + u.id.left(8);
    next.initials = !u.initials.isEmpty() ? u.initials : _initials(u.name);
    next.av = u.avatar;
    next.bio = u.bio;
    // An empty banner or picture address keeps the value already held, whereas an empty bio or
    // avatar is taken over as empty.
    next.banner = !u.banner.isEmpty() ? u.banner : old.banner;
    next.avatarUrl = !u.avatarUrl.isEmpty() ? u.avatarUrl : old.avatarUrl;
    next.bannerUrl = !u.bannerUrl.isEmpty() ? u.bannerUrl : old.bannerUrl;
    next.collectible = u.collectible;
    next.profileAccent = u.profileAccent;
    next.verified = u.verified;
    next.nameBadges = u.nameBadges;
    next.usernames = u.usernames;
    overlays.own = std::move(next);
    // Comes last because the assignment above replaced the whole record, including overrides
    // applied to it earlier.
    applyOwnOverrides();
}

// Redraws only if the user is still signed in and one of the two settings sections named below is
// open.
void AppState::refreshHistoryRecovery(std::optional<QString> userId) {
    if (disposed || !userId) return;
    if (*userId != _myUserId() || !screens.settingsOpen) return;
    const QString &section = screens.settingsSection;
    if (section != QLatin1String("historyRecovery") && section != QLatin1String("privacy")) return;
    notify();
}

QCoro::Task<bool> AppState::resolvePendingWebRoute(bool) { co_return false; }
