// AppState: the folder list and its edits, the binding of the signed-in account's folder
// replica (restore from the store, chained saves) and the three-way sync with the server.

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/auth_calls.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/completion.h"
#include "state/folder_store.h"
#include "util/log.h"
#include "util/tolvar_links.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// A burst of edits is uploaded once, this long after the last one.
constexpr int kFolderSyncDelayMs = 300;
// A throttled sync of a clean replica calls the server at most this often.
constexpr qint64 kFolderSyncGapMs = 30'000;
// Uploads per sync round while the server keeps answering with newer revisions.
constexpr int kMaxFolderUpdates = 4;

const QString kAll = u"all"_s;

bool isAll(const Folder &f) { return f.id == kAll; }

}  // namespace

// Puts a list in force and restores what the rest of the code counts on: "all" exists and stands
// first, and the selected folder is one of the list. It changes memory alone. Bumping the chat
// version, saving and notifying are left to the caller, because a reset, a restore and a server
// snapshot need different ones of these.
void AppState::_installFolders(QList<Folder> list) {
    const auto all = std::find_if(list.begin(), list.end(), isAll);
    if (all == list.end()) list.prepend(seedFolders().constFirst());
    else if (all != list.begin()) list.move(all - list.begin(), 0);

    // Folders made by older versions for unread chats: every kind of chat, no explicit chats.
    static const QStringList kAllKinds{u"contacts"_s, u"nonContacts"_s, u"groups"_s, u"channels"_s, u"bots"_s};
    for (Folder &f : list) {
        // A folder that already has "unreadOnly" is skipped, so running this again on the same
        // list changes nothing. The upgrade touches the installed list, not `folderReplica.local`.
        // It gets there with the next edit, when `_persistFolders` copies the list.
        if (f.builtIn || f.types.contains("unreadOnly"_L1) || !f.included.isEmpty()) continue;
        // The name may be held as the source text or in the language of the interface, so both
        // spellings are tried.
        if (f.name != u"Непрочитанные"_s && f.name != l10n::tr("Непрочитанные")) continue;
        if (!std::all_of(kAllKinds.begin(), kAllKinds.end(), [&f](const QString &t) { return f.types.contains(t); }))
            continue;
        f.types.append(u"unreadOnly"_s);
    }

    folders = std::move(list);
    // A list from the store or the server may lack the folder that is open now; the selection then
    // falls back to "all" instead of naming a missing folder.
    const QString &selected = openChat.folderId;
    if (std::none_of(folders.begin(), folders.end(), [&selected](const Folder &f) { return f.id == selected; }))
        openChat.folderId = kAll;
}

// Returns a copy, so changing the result does not edit the folder. Edits go through `folders`
// itself.
std::optional<Folder> AppState::folderById(const QString &id) const {
    for (const Folder &f : folders) {
        if (f.id == id) return f;
    }
    return std::nullopt;
}

// "all" is in the list at all times after `_installFolders`, so a single entry means there are no
// folders of the user's own.
bool AppState::hasCustomFolders() const { return folders.size() > 1; }

void AppState::setFolder(const QString &id) {
    if (openChat.folderId == id) return;
    openChat.folderId = id;
    notify();
}

QString AppState::_newFolderId() {
    // Strictly rising within the process, so that two folders made within one microsecond
    // still get ids of their own.
    static std::atomic<qint64> last{0};
    const qint64 now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    qint64 previous = last.load();
    qint64 next = 0;
    // With `last` at 1000 and a clock that also reads 1000, `next` is 1001. A clock set back gives
    // `previous + 1` as well. When another thread gets in first, the failed exchange reloads
    // `previous` and the id is worked out again.
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return u"f_"_s + QString::number(next);
}

Folder AppState::createFolder(const QString &name) { return createFolder(name, NewFolder()); }

Folder AppState::createFolder(const QString &name, NewFolder options) {
    Folder f;
    f.id = _newFolderId();
    const QString trimmed = name.trimmed();
    f.name = trimmed.isEmpty() ? u"Новая папка"_s : trimmed;
    f.emoji = options.emoji;
    f.color = options.color;
    if (options.types) f.types = *options.types;
    folders.append(f);
    _persistFolders();
    notify();
    return f;
}

void AppState::renameFolder(const QString &id, const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    for (Folder &f : folders) {
        if (f.id != id) continue;
        // An unchanged name returns here, so it costs neither a save nor an upload.
        if (f.name == trimmed) return;
        f.name = trimmed;
        _persistFolders();
        notify();
        return;
    }
}

void AppState::setFolderEmoji(const QString &id, const QString &emoji) {
    if (emoji.isEmpty()) return;
    for (Folder &f : folders) {
        if (f.id != id) continue;
        if (f.emoji == emoji) return;
        f.emoji = emoji;
        _persistFolders();
        notify();
        return;
    }
}

// `to` is an index into the list after the moved folder has been taken out. With [all, A, B, C],
// moving 1 to 3 leaves [all, B, C] and then gives [all, B, C, A]. Moving 2 to 0 ends at index 1,
// because "all" keeps the first place.
void AppState::reorderFolders(qsizetype from, qsizetype to) {
    if (from < 0 || from >= folders.size() || isAll(folders.at(from))) return;
    const Folder moved = folders.takeAt(from);
    qsizetype target = std::clamp<qsizetype>(to, 0, folders.size());
    if (!folders.isEmpty() && isAll(folders.constFirst()) && target < 1) target = 1;
    folders.insert(target, moved);
    _persistFolders();
    notify();
}

void AppState::deleteFolder(const QString &id) {
    if (id == kAll) return;
    if (folders.removeIf([&id](const Folder &f) { return f.id == id; }) == 0) return;
    // The selection must not keep the id of a folder that is gone.
    if (openChat.folderId == id) openChat.folderId = kAll;
    _persistFolders();
    notify();
}

// An exclusion beats an explicit inclusion, and both beat the folder's types. The chat itself is
// looked up only when the two lists have not decided.
bool AppState::folderContainsChat(const QString &folderId, const QString &chatId) const {
    if (folderId == kAll) return false;
    const auto folder = folderById(folderId);
    if (!folder || folder->excluded.contains(chatId)) return false;
    if (folder->included.contains(chatId)) return true;
    const auto chat = _lookupChat(chatId);
    return chat && _matchesTypes(*folder, *chat);
}

// Keeps a sum per folder together with the share of each counted chat. When only some rows or
// timelines changed, those shares are replaced one by one; when the folder, the open chat or the
// known history of changes does not allow that, everything is counted anew.
qint64 AppState::folderUnread(const QString &id) {
    _placeLiveRows();
    auto &memo = folderState._folderUnread[id];
    // Empty for "all", which makes `countOf` pass over the folder rules and take each shown chat.
    std::optional<Folder> folder = id == kAll ? std::nullopt : folderById(id);
    const QString &open = openChat.activeChatId;
    // What one chat adds to the folder's sum: the rule of `chatsForFolder`, for its unread rows.
    const auto countOf = [&](const Chat &chat) -> qint64 {
        if (chat.unread == 0 || !_shownInList(chat)) return 0;
        if (!folder) return chat.unread;
        if (folder->excluded.contains(chat.id)) return 0;
        // Zero has already returned above, so this test concerns negative counts. The open chat is
        // exempt, which is why the memo also depends on `activeChatId`.
        if (chat.unread < 1 && chat.id != open && folder->types.contains("unreadOnly"_L1)) return 0;
        return folder->included.contains(chat.id) || _matchesTypes(*folder, chat) ? chat.unread : 0;
    };
    const auto recount = [&](const QString &chatId) {
        // Takes the old share out before the new one goes in: a sum of 20 with a share of 5 that
        // is now 2 goes to 15, then to 17. A chat not counted before takes out 0, and one whose
        // row is gone adds nothing back.
        memo.sum -= memo.counted.take(chatId);
        const Chat *chat = _chatListRow(chatId);
        if (const qint64 n = chat ? countOf(*chat) : 0) {
            memo.counted.insert(chatId, n);
            memo.sum += n;
        }
    };
    if (memo.folder == folder && memo.activeChatId == open) {
        if (memo.chatsVersion == chatsVersion && memo.msgsVersion == msgsVersion) return memo.sum;
        // Only some rows or timelines changed: count those again.
        const auto rows = chatsChangedSince(memo.chatsVersion);
        const auto timelines = timelinesTouchedSince(memo.msgsVersion);
        // Either answer may be empty, and then the set of changed chats is not known and the full
        // count below has to run.
        if (rows && timelines) {
            for (const QString &chatId : rows->ids) recount(chatId);
            for (const QString &chatId : *timelines) {
                if (!rows->ids.contains(chatId)) recount(chatId);
            }
            memo.chatsVersion = chatsVersion;
            memo.msgsVersion = msgsVersion;
            return memo.sum;
        }
    }
    // Anything else: count every row once.
    memo.counted.clear();
    memo.sum = 0;
    for (const Chat &chat : chats) {
        // Shares are kept by chat id, so a second row with the same id must not add to the sum;
        // `recount` could later take out only one share.
        if (const qint64 n = countOf(chat); n != 0 && !memo.counted.contains(chat.id)) {
            memo.counted.insert(chat.id, n);
            memo.sum += n;
        }
    }
    // `countOf` reads `folder` by reference, so the move has to come after the last count.
    memo.folder = std::move(folder);
    memo.activeChatId = open;
    memo.chatsVersion = chatsVersion;
    memo.msgsVersion = msgsVersion;
    return memo.sum;
}

bool AppState::folderMuted(const QString &id) {
    const QList<Chat> list = chatsForFolder(id);
    // `all_of` is true for an empty list, so without the first test a folder with no chats would
    // show as muted.
    return !list.isEmpty() && std::all_of(list.begin(), list.end(), [](const Chat &c) { return c.mute; });
}

void AppState::toggleFolderMute(const QString &id) {
    const QList<Chat> list = chatsForFolder(id);
    if (list.isEmpty()) return;
    // A mixed folder is muted first: with one of three chats muted, the other two change. Only a
    // folder that is muted throughout is unmuted.
    const bool mute = !folderMuted(id);
    QSet<QString> changed;
    for (const Chat &chat : list) {
        if (chat.mute == mute || changed.contains(chat.id)) continue;
        changed.insert(chat.id);
        if (service) {
            // The call carries archive and pin along with mute, so their present values are sent
            // with it. The result is not awaited, and the local rows change whatever the server
            // answers.
            appstate::logged(service->setChatPrefs(chat.id, chatList.archivedIds.contains(chat.id), mute, chat.pin),
                             "setChatPrefs");
        }
    }
    // `list` is separate from `chats`, so the change has to be made in the rows themselves.
    for (Chat &row : chats) {
        if (changed.contains(row.id)) row.mute = mute;
    }
    _bumpChats();
    showToast(mute ? l10n::tr("Уведомления папки выключены") : l10n::tr("Уведомления папки включены"));
    notify();
}

QString AppState::folderShareText(const QString &id) {
    QStringList lines;
    for (const Chat &chat : chatsForFolder(id)) {
        if (chat.group && !chat.username.isEmpty()) lines << chat.name + u" — "_s + tolvarLink(chat.username);
    }
    return lines.join(u'\n');
}

// The end of each folder edit. The chat version is bumped even when signed out, since the edit may
// change which chats a folder shows. The replica takes the new list at once, before any wait, so
// that a restore still running finds the edit and merges it.
void AppState::_persistFolders() {
    _bumpChats();
    const QString owner = _myUserId();
    if (owner.isEmpty() || folderState._folderAccount != owner) return;  // signed out: memory only
    folderReplica.local = copyFolders(folders);
    _saveAndSyncAfterRestore(owner);
}

QCoro::Task<> AppState::_saveAndSyncAfterRestore(QString owner) {
    QPointer self(this);
    try {
        // Saving before the stored replica has been read would overwrite it with a list that lacks
        // its folders. The account may change during the wait, hence the second check of the
        // owner.
        co_await Completion::wait(folderState._folderRestore);
        if (!self || disposed || folderState._folderAccount != owner) co_return;
        _saveFolderReplica(owner);
        if (!folderState._folderSyncTimer) {
            auto *timer = new QTimer(this);
            timer->setSingleShot(true);
            timer->setInterval(kFolderSyncDelayMs);
            connect(timer, &QTimer::timeout, this, [this] { appstate::logged(syncFolders(false), "syncFolders"); });
            folderState._folderSyncTimer = timer;
        }
        // Starting a running timer sets it back: edits at 0, 200 and 400 ms give one sync, at
        // about 700 ms.
        folderState._folderSyncTimer->start();
    } catch (...) {
        qCWarning(lcState).noquote() << "[folders] persist failed:" << appstate::failureText(std::current_exception());
    }
}

void AppState::_saveFolderReplica(const QString &owner) {
    // The text is taken now: a save reaches the store with the state of its own moment.
    const QString text = folderReplica.encode();
    QPointer<Completion> previous = folderState._folderSaveChain;
    auto *done = new Completion(false, this);
    folderState._folderSaveChain = done;
    // Each save waits for the one before it, so an older text cannot land after a newer one.
    _folderSaveStep(&_prefs(), previous, done, owner, text);
}

// The body uses its arguments and no fields of the state, so a write under way does not depend on
// the state after a wait.
QCoro::Task<> AppState::_folderSaveStep(platform::PreferencesStore *prefs, QPointer<Completion> previous,
                                        QPointer<Completion> done, QString owner, QString text) {
    try {
        co_await Completion::wait(previous);
        if (previous) previous->deleteLater();
        co_await FolderStore::save(*prefs, owner, text);
    } catch (...) {
        qCCritical(lcState).noquote() << "[folders] local save failed:"
                                      << appstate::failureText(std::current_exception());
    }
    // Reached after a failure too; otherwise one failed write would hold up the later saves and
    // the next restore.
    if (done) done->complete();
}

void AppState::_resetFolders() {
    folderState._folderAccount.reset();
    folderState._folderRestore = nullptr;
    folderReplica = FolderReplica();
    // Restores and syncs that still wait compare this number and drop their results. Such a sync
    // no longer clears its flag either, so the flag is cleared here. The save chain stays, as
    // queued saves carry their own owner and text.
    ++folderState._replicaEpoch;
    folderState._folderSyncing = false;
    if (folderState._folderSyncTimer) folderState._folderSyncTimer->stop();
    folderState._lastFolderSync.reset();
    _installFolders(seedFolders());
    _bumpChats();
}

QCoro::Task<> AppState::restoreFolderAccount(bool allowLegacy) {
    const QString owner = _myUserId();
    if (owner.isEmpty() || disposed) co_return;
    if (folderState._folderAccount == owner) {
        // Each account is restored once per binding; a second caller waits for the same restore.
        co_await Completion::wait(folderState._folderRestore);
        co_return;
    }
    _resetFolders();
    // Set before the restore starts, so that a second call for the same account takes the waiting
    // branch above. The epoch passed on is the one after the reset.
    folderState._folderAccount = owner;
    auto *done = new Completion(false, this);
    folderState._folderRestore = done;
    _runFolderRestore(owner, allowLegacy, folderState._replicaEpoch, done);
    co_await Completion::wait(done);
}

QCoro::Task<> AppState::_runFolderRestore(QString owner, bool allowLegacy, qint64 replicaEpoch,
                                          QPointer<Completion> done) {
    QPointer self(this);
    try {
        // A save queued before this binding must land before the store is read.
        co_await Completion::wait(folderState._folderSaveChain);
        if (self && !disposed) {
            FolderReplica stored = co_await FolderStore::load(_prefs(), owner, allowLegacy);
            // The load may outlast a sign-out or a switch of account; its result then belongs to
            // no current replica and is dropped.
            if (self && !disposed && folderState._replicaEpoch == replicaEpoch && _myUserId() == owner) {
                // Folders made while the load ran join the stored ones.
                const bool editedMeanwhile = folderReplica.dirty();
                stored.local = mergeFolders({}, folderReplica.local, stored.local);
                folderReplica = std::move(stored);
                ++folderState._replicaEpoch;
                _installFolders(copyFolders(folderReplica.local));
                _bumpChats();
                notify();
                if (editedMeanwhile) _saveFolderReplica(owner);
            }
        }
    } catch (...) {
        qCWarning(lcState).noquote() << "[folders] local restore failed:"
                                     << appstate::failureText(std::current_exception());
    }
    // Completed after a failure as well, so that edits and syncs waiting for the restore go on.
    if (done) done->complete();
}

bool AppState::_folderSyncCurrent(qint64 replicaEpoch, const QString &owner) const {
    return !disposed && folderState._replicaEpoch == replicaEpoch && _myUserId() == owner;
}

void AppState::_acceptFolderSnapshot(const QString &owner, qint64 revision, const QString &foldersJson,
                                     const std::optional<QList<Folder>> &acknowledged) {
    // A server that never stored folders answers with an empty text.
    const QList<Folder> server = foldersJson.trimmed().isEmpty() ? QList<Folder>() : decodeFoldersText(foldersJson);
    const QString before = folderReplica.encode();
    folderReplica.accept(revision, server, acknowledged);
    // An answer that changes nothing ends here, so a regular sync causes no write and no redraw.
    if (folderReplica.encode() == before) return;
    _installFolders(copyFolders(folderReplica.local));
    _bumpChats();
    _saveFolderReplica(owner);
    notify();
}

QCoro::Task<> AppState::syncFolders(bool throttled) {
    QPointer self(this);
    const QString owner = _myUserId();
    if (owner.isEmpty() || disposed) co_return;
    co_await restoreFolderAccount(false);
    // One sync runs at a time, and a second caller leaves without waiting. An edit made meanwhile
    // is not lost: it keeps the replica dirty for the loop below or for the sync its own timer
    // starts.
    if (!self || disposed || folderState._folderAccount != owner || _myUserId() != owner || folderState._folderSyncing)
        co_return;
    // Read after the restore, which raises the epoch itself; a value taken earlier would make this
    // sync look outdated.
    const qint64 epoch = folderState._replicaEpoch;
    const auto &last = folderState._lastFolderSync;
    // A clean replica synced 10 s ago is skipped, as 10,000 is below 30,000. Unsent edits, or no
    // sync yet, go through in spite of the throttle.
    if (throttled && !folderReplica.dirty() && last && last->msecsTo(_clock()) < kFolderSyncGapMs) co_return;

    folderState._folderSyncing = true;
    try {
        const FolderSnapshot snapshot = co_await auth().getFolders();
        if (!self || !_folderSyncCurrent(epoch, owner)) co_return;  // the flag belongs to the new replica now
        _acceptFolderSnapshot(owner, snapshot.revision, snapshot.foldersJson, std::nullopt);
        folderState._lastFolderSync = _clock();
        for (int round = 0; round < kMaxFolderUpdates && folderReplica.dirty(); ++round) {
            // The user may edit while the upload is out, so the list as sent is kept: an
            // acknowledgement covers that list and not the newer one.
            const QList<Folder> sent = copyFolders(folderReplica.local);
            const FolderSnapshot reply =
                co_await authcalls::updateFolders(auth().client(), folderReplica.revision, foldersText(sent));
            if (!self || !_folderSyncCurrent(epoch, owner)) co_return;
            _acceptFolderSnapshot(owner, reply.revision, reply.foldersJson,
                                  reply.applied ? std::optional<QList<Folder>>(sent) : std::nullopt);
        }
    } catch (...) {
        // The replica stays dirty and the next sync tries again.
        qCDebug(lcState).noquote() << "[folders] sync failed:" << appstate::failureText(std::current_exception());
    }
    // Also reached after a failure. If the epoch has moved on, the flag may already stand for
    // another sync and is left alone.
    if (self && _folderSyncCurrent(epoch, owner)) folderState._folderSyncing = false;
}
