// AppState: the periodic sync of the main window, the chat-list refresh and its merge, paging of
// older chat rows, the catch-up of timelines that fell behind and the resync after a reconnect.

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "state/auth_controller.h"
#include "state/chat_list_diff.h"
#include "state/message_echo.h"
#include "util/heap_trim.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// The server answers the chat list in pages of this many rows, newest first.
constexpr qsizetype kChatPageSize = 50;
// A catch-up and the reconnect resync fetch this many of the newest messages.
constexpr int kCatchUpLimit = 60;
// A refresh whose answer and shown list hold more rows than this reads them without holding the
// window; it checks its slice of time every this many rows and starts over at most this often.
constexpr qsizetype kSlicedRefreshRows = 2'000;
constexpr qsizetype kRowsPerSliceCheck = 64;
constexpr int kSlicedRefreshAttempts = 3;

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

/// Whether two rows of one chat agree on every value `AppState::_chatPollSig` writes and on what
/// the chat's header and info pages read, compared without writing signatures: with a long list
/// the two texts would be megabytes each, every sync.
bool sameShownRow(const Chat &a, const Chat &b) {
    const auto shown = [](const Chat &c) {
        // A change of a linked group, a description or a setting alone is a new list.
        return std::tie(c.id, c.name, c.prev, c.timeUnix, c.unread, c.mentionCount, c.mute, c.archived, c.pin,
                        c.memberCount, c.onlineCount, c.avatarUrl, c.online, c.draft, c.peerReadSeq, c.status,
                        c.username, c.pinnedMessageId, c.verified, c.linkedChatId, c.description, c.signMessages,
                        c.callsDisabled, c.topicsEnabled, c.topicsAdminsOnly, c.ownerId, c.kind);
    };
    return shown(a) == shown(b);
}

/// `rows` without empty ids, repeated ids and second rows of one direct-chat peer, where the
/// canonical direct-chat id is made with the signed-in user `me`.
QList<Chat> dedupedChatRows(const QList<Chat> &rows, const QString &me) {
    if (rows.size() <= 1) return rows;
    // Worked out on positions, so that a list without repeats (the usual answer, however long)
    // comes back shared instead of copied row by row.
    bool dropped = false;
    QSet<QString> ids;
    ids.reserve(rows.size());
    std::vector<qsizetype> kept;
    kept.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Chat &row = rows[i];
        if (row.id.isEmpty() || ids.contains(row.id)) {
            dropped = true;
            continue;
        }
        ids.insert(row.id);
        kept.push_back(i);
    }
    // One row per direct-chat peer: the canonical "dm_" row wins, in the place of the first.
    QHash<QString, size_t> peerSlot;
    std::vector<bool> removed(kept.size(), false);
    for (size_t k = 0; k < kept.size(); ++k) {
        const Chat &row = rows[kept[k]];
        const bool direct = !row.group && row.guildId.isEmpty() && !row.kind.startsWith(QLatin1String("guild_")) &&
                            !row.peerId.isEmpty();
        if (!direct) continue;
        const auto slot = peerSlot.constFind(row.peerId);
        if (slot == peerSlot.constEnd()) {
            peerSlot.insert(row.peerId, k);
            continue;
        }
        dropped = true;
        removed[k] = true;
        if (row.id == directChatId(me, row.peerId)) kept[*slot] = kept[k];
    }
    if (!dropped) return rows;
    QList<Chat> result;
    result.reserve(qsizetype(kept.size()));
    for (size_t k = 0; k < kept.size(); ++k)
        if (!removed[k]) result.append(rows[kept[k]]);
    return result;
}

/// What a refresh reads of the server's answer alone.
struct PolledPage {
    QList<Chat> rows;                 // the answer without repeats
    QHash<QString, qsizetype> index;  // row id -> place in `rows`
    // The answer is the newest page only: when it is full, the local rows older than its oldest
    // row were paged in earlier and are kept behind the merged ones.
    bool full = false;
    qint64 oldest = std::numeric_limits<qint64>::max();
};

PolledPage readPolledPage(const QList<Chat> &fetched, const QString &me) {
    PolledPage page;
    page.full = fetched.size() >= kChatPageSize;
    page.rows = dedupedChatRows(fetched, me);
    page.index.reserve(page.rows.size());
    for (qsizetype i = 0; i < page.rows.size(); ++i) {
        page.oldest = std::min(page.oldest, page.rows[i].timeUnix);
        page.index.insert(page.rows[i].id, i);
    }
    return page;
}

/// The merge of the shown rows with a polled page, read one shown row at a time.
struct PollMerge {
    explicit PollMerge(const PolledPage &page)
        : taken(page.rows.size(), false) {
        merged.reserve(page.rows.size());
    }
    QList<bool> taken;
    QList<Chat> merged;
    QList<Chat> pagedIn;

    /// `inFront`: the window and its chat are in front; `activeId`: the open chat.
    void read(const Chat &local, const PolledPage &page, bool inFront, const QString &activeId) {
        const auto found = page.index.constFind(local.id);
        if (found == page.index.constEnd() || taken[*found]) {
            if (page.full && local.timeUnix < page.oldest) pagedIn.append(local);
            return;
        }
        taken[*found] = true;
        Chat row = page.rows[*found];
        const bool sameLast = row.timeUnix == local.timeUnix;
        // The local preview may be a decrypted text or a local edit the server shows as a placeholder.
        if (sameLast && !local.prev.isEmpty()) row.prev = local.prev;
        if (row.memberCount <= 0 && local.memberCount > 0) row.memberCount = local.memberCount;
        if (row.onlineCount <= 0 && local.onlineCount > 0) row.onlineCount = local.onlineCount;
        const bool openInFront = inFront && !local.id.isEmpty() && local.id == activeId;
        // A read done here wins over a server count that lags behind.
        if (local.unread == 0 && sameLast) row.unread = 0;
        else if (openInFront) row.unread = 0;
        if (!openInFront && local.mentionCount > row.mentionCount && (local.unread > 0 || row.unread > 0))
            row.mentionCount = local.mentionCount;
        merged.append(std::move(row));
    }
};

/// The merged list: the page's rows no shown row matched (new chats) first, then the merged
/// rows in their shown order, then the rows paged in earlier; without repeats, the saved-messages
/// chat as its own record.
QList<Chat> mergedChatList(const PolledPage &page, PollMerge merge, const QString &me, const QString &savedId) {
    QList<Chat> next;
    next.reserve(page.rows.size() + merge.pagedIn.size());
    for (qsizetype i = 0; i < page.rows.size(); ++i)
        if (!merge.taken[i]) next.append(page.rows[i]);
    next.append(std::move(merge.merged));
    next.append(std::move(merge.pagedIn));
    next = dedupedChatRows(next, me);
    if (!savedId.isEmpty())
        for (Chat &row : next)
            if (row.id == savedId) row = AppState::_asSaved(row);
    return next;
}

/// Lets the lists go on a worker: tens of thousands of rows take milliseconds to free.
template <typename... Lists>
void freeOffThread(Lists &&...lists) {
    QThreadPool::globalInstance()->start([... kept = std::move(lists)]() mutable { (kept.clear(), ...); });
}

qint64 highestSeq(const QList<Message> &timeline) {
    qint64 highest = 0;
    for (const Message &m : timeline) highest = std::max(highest, m.seq);
    return highest;
}

void markOwn(QList<Message> &messages) {
    for (Message &m : messages) m.out = true;
}

}  // namespace

void ChatListDiff::read(const ChatRows &shown, const QList<Chat> &next, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        const Chat &was = shown[i];
        const Chat &row = next[i];
        // The rows the refresh's reconciling reads beyond the changed ones: archived, pinned or
        // with a server draft.
        if (row.archived || !row.pinnedMessageId.isEmpty() || !row.draft.isEmpty()) marked.push_back(i);
        if (was == row) continue;
        if (was.id != row.id || was.peerId != row.peerId) sameRows = false;
        if (sameShown && !sameShownRow(was, row)) sameShown = false;
        if (qsizetype(changed.size()) <= kFewRows) changed.push_back(i);
    }
}

void AppState::startAutoSync(bool immediate) {
    // Sub-windows never sync; nor does a window nobody is signed into, nor one in the
    // background (its return to the foreground starts the sync again with a tick).
    if (disposed || subWindow || !_auth || !_auth->user || !sync.appForeground) {
        stopAutoSync();
        return;
    }
    if (!sync._autoSyncTimer) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("autoSync"));
        connect(timer, &QTimer::timeout, this, [this] { appstate::logged(_autoSyncTick(), "autoSync"); });
        sync._autoSyncTimer = timer;
    }
    sync._autoSyncTimer->stop();
    sync._autoSyncTimer->start(static_cast<int>(_env.autoSyncInterval.count()));
    if (immediate) appstate::logged(_autoSyncTick(), "autoSync");
}

void AppState::stopAutoSync() {
    if (sync._autoSyncTimer) sync._autoSyncTimer->stop();
}

QCoro::Task<> AppState::_autoSyncTick() {
    QPointer self(this);
    if (disposed || sync._autoSyncRunning) co_return;
    if (!_auth || !_auth->user) {
        stopAutoSync();
        co_return;
    }
    pruneExpiredMessages();
    if (!service) co_return;
    sync._autoSyncRunning = true;
    if (!outboxState.outbox.isEmpty()) appstate::logged(flushOutbox(), "flushOutbox");
    try {
        co_await syncNow();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] syncNow failed:" << appstate::failureText(std::current_exception());
    }
    // Cleared on every way out, disposal during the wait included, so no later tick is blocked.
    if (self) sync._autoSyncRunning = false;
}

QCoro::Task<> AppState::syncNow() {
    if (!service || disposed) co_return;
    QCoro::Task<> folders = syncFolders(true);
    QCoro::Task<> list = refreshChats();
    const bool storiesOnScreen = storyView.storyAuthorId.has_value() || storyView.storyCreateOpen;
    std::optional<QCoro::Task<>> stories;
    if (!storiesOnScreen) stories.emplace(loadStories());
    // No guild list yet: the full guild load; else only the open guild is reloaded.
    std::optional<QCoro::Task<>> guildPart;
    GuildState &guild = guilds();
    if (guild.guildList.isEmpty()) guildPart.emplace(guild.sync());
    else if (guild.activeGuildId) guildPart.emplace(guild.refreshGuild(*guild.activeGuildId));
    co_await std::move(folders);
    co_await std::move(list);
    if (stories) co_await std::move(*stories);
    if (guildPart) co_await std::move(*guildPart);
}

QCoro::Task<> AppState::refreshChats() {
    QPointer self(this);
    if (!service || disposed) co_return;
    const AccountMark mark = _accountMark();
    try {
        QList<Chat> fetched = co_await service->fetchChats();
        if (!self || !_sameAccount(mark)) co_return;
        // A long list is read without holding the window: what needs the answer alone runs on a
        // worker, and the shown rows are read a slice of time at a time (the event loop runs in
        // between). Reading them starts over when they change meanwhile; the third time it runs
        // through, so that a busy list still refreshes.
        const bool longList = fetched.size() + chats.size() > kSlicedRefreshRows;
        const QString me = _signedInUserId();
        PolledPage page;
        if (longList) page = co_await QtConcurrent::run(readPolledPage, fetched, me);
        else page = readPolledPage(fetched, me);
        if (!self || !_sameAccount(mark)) co_return;
        if (longList) freeOffThread(std::move(fetched));
        fetched.clear();
        const QList<Chat> &rows = page.rows;

        // One empty answer while rows are shown is taken for a glitch; a second in a row is believed.
        if (rows.isEmpty() && !chats.isEmpty() && sync._emptyChatListStreak == 0) {
            sync._emptyChatListStreak = 1;
            co_return;
        }
        sync._emptyChatListStreak = 0;

        _seedListReceipts(rows);
        _noteHistoryGaps(rows);

        QList<Chat> next;
        ChatListDiff diff;
        for (int attempt = 0;; ++attempt) {
            const bool sliced = longList && attempt < kSlicedRefreshAttempts;
            QElapsedTimer slice;
            slice.start();
            bool moved = false;
            // Whether the slice is spent at row `i`: the event loop runs before the next row.
            const auto spent = [&](qsizetype i) {
                return sliced && i % kRowsPerSliceCheck == 0 && slice.elapsed() >= _env.chatRefreshSlice.count();
            };

            // Rows moved by live messages take their places before the local rows are read.
            _placeLiveRows();
            const ChatListMark at = _chatListMark();
            const bool inFront = sync.appForeground && sync.chatForeground;
            const QString activeId = active();
            PollMerge merge(page);
            for (qsizetype i = 0; i < chats.size() && !moved; ++i) {
                if (spent(i)) {
                    moved = !co_await _chatRefreshTurn(mark, at);
                    slice.restart();
                }
                if (!moved) merge.read(std::as_const(chats)[i], page, inFront, activeId);
            }
            if (!self || !_sameAccount(mark)) co_return;
            if (moved) continue;

            const QString savedId = openChat.savedChatId;
            if (sliced) next = co_await QtConcurrent::run(mergedChatList, page, std::move(merge), me, savedId);
            else next = mergedChatList(page, std::move(merge), me, savedId);
            if (!self || !_sameAccount(mark)) co_return;
            if (_chatListMovedSince(at)) continue;

            // Read to the end while the answer may still be taken row by row; the first row the
            // views would show differently ends it otherwise.
            diff = ChatListDiff();
            diff.sameRows = chats.size() == next.size();
            diff.sameShown = diff.sameRows;
            for (qsizetype from = 0; diff.sameRows && diff.worthReading() && from < next.size() && !moved;
                 from += kRowsPerSliceCheck) {
                if (spent(from)) {
                    moved = !co_await _chatRefreshTurn(mark, at);
                    slice.restart();
                }
                if (!moved) diff.read(chats, next, from, std::min(next.size(), from + kRowsPerSliceCheck));
            }
            if (!self || !_sameAccount(mark)) co_return;
            if (!moved) break;
        }
        // What a long list's reading let go goes back to the system once the frees are done.
        if (longList) heap_trim::soon();
        if (diff.sameShown) {
            if (longList) freeOffThread(std::move(next), std::move(page.rows));
            co_return;
        }
        if (longList) freeOffThread(std::move(page.rows));
        ChatRows before = _takeRefreshedChats(next, diff);
        if (longList) freeOffThread(std::move(next), std::move(before));
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] refreshChats failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

void AppState::_applyServerArchive(const Chat &row) {
    bool archived = row.archived;
    const auto pending = chatList._archiveOverrides.constFind(row.id);
    if (pending != chatList._archiveOverrides.constEnd()) {
        if (*pending == row.archived) chatList._archiveOverrides.remove(row.id);
        else archived = *pending;
    }
    if (archived) chatList.archivedIds.insert(row.id);
    else chatList.archivedIds.remove(row.id);
}

ChatRows AppState::_takeRefreshedChats(QList<Chat> &next, const ChatListDiff &diff) {
    if (diff.few()) {
        _takeChangedChatRows(next, diff);
        notify();
        return {};
    }
    ChatRows before = std::exchange(chats, ChatRows(std::move(next)));
    for (const Chat &row : std::as_const(chats)) {
        _applyServerArchive(row);
        _applyServerPin(row);
    }
    _seedDraftsFromChats(false);
    _bumpChats();
    notify();
    return before;
}

void AppState::_takeChangedChatRows(QList<Chat> &next, const ChatListDiff &diff) {
    // The rows whose archive, pin and draft the walk over every row would reconcile: the changed
    // ones, the new rows that are archived, pinned or carry a draft, and the rows of every local
    // decision still held. For any other row that walk changes nothing, so it is left out.
    std::vector<qsizetype> places = diff.changed;
    places.insert(places.end(), diff.marked.begin(), diff.marked.end());
    const auto heldFor = [&](const auto &decisions) {
        for (auto it = decisions.cbegin(); it != decisions.cend(); ++it)
            if (const qsizetype at = _chatIndex.find(chats, it.key()); at >= 0) places.push_back(at);
    };
    heldFor(chatList._archiveOverrides);
    heldFor(openChat._unpinMarks);
    heldFor(openChat.localPins);
    heldFor(openChat._serverDrafts);
    for (const QString &id : std::as_const(chatList.archivedIds))
        if (const qsizetype at = _chatIndex.find(chats, id); at >= 0) places.push_back(at);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());

    // What each of those rows shows beside its record, to tell the rows whose display changed.
    struct Held {
        bool archived;
        std::optional<ReplyQuote> pin;
        std::optional<QString> unpin;
        std::optional<QString> draft;
    };
    const auto heldOf = [this](const QString &id) {
        const auto pin = openChat.localPins.constFind(id);
        const auto unpin = openChat._unpinMarks.constFind(id);
        const auto draft = openChat.drafts.constFind(id);
        return Held{chatList.archivedIds.contains(id),
                    pin == openChat.localPins.cend() ? std::nullopt : std::optional(*pin),
                    unpin == openChat._unpinMarks.cend() ? std::nullopt : std::optional(*unpin),
                    draft == openChat.drafts.cend() ? std::nullopt : std::optional(*draft)};
    };
    std::vector<Held> before;
    before.reserve(places.size());
    for (const qsizetype at : places) before.push_back(heldOf(chats[at].id));

    // The changed rows take their new values where they stand: the list keeps its rows, so its
    // index and the views' places stay valid.
    QSet<qsizetype> reordered;
    for (const qsizetype at : diff.changed) {
        Chat &row = chats[at];
        const Chat &fresh = next[at];
        // What orders the list or shows a row in it (an empty saved chat hides).
        if (row.pin != fresh.pin || row.timeUnix != fresh.timeUnix || row.prev.isEmpty() != fresh.prev.isEmpty())
            reordered.insert(at);
        row = std::move(next[at]);
    }
    const QHash<QString, QString> drafts = openChat.drafts;
    for (const qsizetype at : places) {
        _applyServerArchive(chats[at]);
        _applyServerPin(chats[at]);
        _seedDraftFromRow(chats[at]);
    }
    if (openChat.drafts != drafts) _persistDrafts();

    std::vector<std::pair<QString, bool>> touched;  // chat id, whether its place may change
    for (size_t k = 0; k < places.size(); ++k) {
        const qsizetype at = places[k];
        const QString &id = chats[at].id;
        const Held now = heldOf(id);
        const Held &was = before[k];
        const bool moves = reordered.contains(at) || now.archived != was.archived;
        const bool changed = std::binary_search(diff.changed.begin(), diff.changed.end(), at);
        if (moves || changed || now.pin != was.pin || now.unpin != was.unpin || now.draft != was.draft)
            touched.emplace_back(id, moves);
    }
    if (qsizetype(touched.size()) > ChatListDiff::kFewRows) {
        _bumpChats();
        return;
    }
    for (const auto &[id, moves] : touched) {
        if (moves) _touchChatOrder(id);
        else _touchChat(id);
    }
}

QCoro::Task<bool> AppState::_chatRefreshTurn(AccountMark mark, ChatListMark at) {
    QPointer self(this);
    ++sync._chatRefreshSlices;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!self) co_return false;
    co_return _sameAccount(mark) && !_chatListMovedSince(at);
}

QCoro::Task<bool> AppState::loadMoreChats() {
    QPointer self(this);
    if (!service || disposed || sync.loadingMoreChats) co_return false;
    const AccountMark mark = _accountMark();
    sync.loadingMoreChats = true;
    notify();
    bool added = false;
    try {
        std::optional<qint64> before;
        if (!chats.isEmpty()) before = chats.last().timeUnix;
        const QList<Chat> rows = co_await service->fetchChats(before, static_cast<int>(kChatPageSize));
        if (!self) co_return false;
        if (!_sameAccount(mark)) {
            sync.loadingMoreChats = false;
            co_return false;
        }
        QSet<QString> shown;
        for (const Chat &row : std::as_const(chats)) shown.insert(row.id);
        for (const Chat &row : rows) {
            if (row.id.isEmpty() || shown.contains(row.id)) continue;
            shown.insert(row.id);
            chats.append(row);
            added = true;
        }
        if (added) {
            _bumpChats();
            appstate::logged(persistChatsSnapshot(false), "persistChatsSnapshot");
        }
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] loadMoreChats failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self) co_return false;
    sync.loadingMoreChats = false;
    notify();
    co_return added;
}

QList<Chat> AppState::_dedupeChats(const QList<Chat> &rows) const { return dedupedChatRows(rows, _signedInUserId()); }

void AppState::_noteHistoryGaps(const QList<Chat> &rows) {
    for (const Chat &row : rows) {
        if (row.lastSeq < 1 || !sync.historyLoaded.contains(row.id)) continue;
        if (sync._historyGapSeq.value(row.id, 0) >= row.lastSeq) continue;
        if (highestSeq(msgs.value(row.id)) >= row.lastSeq) continue;
        sync._historyGapSeq.insert(row.id, row.lastSeq);
        if (row.id == active()) appstate::logged(_catchUpHistory(row.id), "_catchUpHistory");
        else sync.staleHistory.insert(row.id);
    }
}

QCoro::Task<> AppState::_catchUpHistory(QString chatId) {
    QPointer self(this);
    if (!service || disposed || paging.historyFetching.contains(chatId)) co_return;
    const AccountMark mark = _accountMark();
    paging.historyFetching.insert(chatId);
    try {
        HistoryPage page = co_await service->fetchHistory(chatId, 0, kCatchUpLimit);
        if (!self) co_return;
        if (!_sameAccount(mark)) {
            if (mark.session == _sessionEpoch) paging.historyFetching.remove(chatId);
            co_return;
        }
        if (!page.messages.isEmpty()) {
            if (isSaved(chatId)) markOwn(page.messages);
            const QList<Message> old = msgs.value(chatId);
            qint64 lowest = 0;
            for (const Message &m : std::as_const(page.messages))
                if (m.seq > 0 && (lowest == 0 || m.seq < lowest)) lowest = m.seq;
            const qint64 highest = highestSeq(old);
            QList<Message> timeline = _mergeHistoryPage(chatId, page);
            // A page that joins or overlaps the old timeline keeps the older messages in front;
            // past a hole the timeline restarts at the page.
            if (lowest > 0 && highest + 1 >= lowest) {
                QList<Message> older;
                for (const Message &m : old)
                    if (m.seq > 0 && m.seq < lowest) older.append(m);
                timeline = older + timeline;
            }
            msgs.insert(chatId, timeline);
            _bumpMsgsOf(chatId);
            persistHistorySnapshot(chatId);
            if (isViewingChat(chatId)) _syncOpenedChatRead(chatId);
        }
    } catch (...) {
        // Forgotten, so that the next refresh notes the gap again.
        if (self && _sameAccount(mark)) sync._historyGapSeq.remove(chatId);
        qCWarning(lcState).noquote() << "[AppState] _catchUpHistory failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self || mark.session != _sessionEpoch) co_return;
    paging.historyFetching.remove(chatId);
    notify();
}

QCoro::Task<> AppState::resyncAfterReconnect() {
    QPointer self(this);
    if (!service || disposed || !_auth || _auth->status != AuthStatus::signedIn) co_return;
    const AccountMark mark = _accountMark();
    appstate::logged(flushOutbox(), "flushOutbox");
    co_await refreshChats();
    if (!self || !_sameAccount(mark)) co_return;

    const QString open = active();
    const QStringList cached = msgs.keys();
    for (const QString &chatId : cached) {
        if (chatId == open) continue;
        const QList<Message> &timeline = msgs[chatId];
        const bool onlyServer = std::all_of(timeline.begin(), timeline.end(),
                                            [](const Message &m) { return m.id.has_value() || m.seq > 0; });
        if (onlyServer) {
            // Loads afresh when next opened.
            msgs.remove(chatId);
            _liveIds.forget(chatId);
            sync.historyLoaded.remove(chatId);
            sync.staleHistory.remove(chatId);
            paging.hasMore.remove(chatId);
        } else if (sync.historyLoaded.contains(chatId)) {
            sync.staleHistory.insert(chatId);
        }
    }

    if (open.isEmpty()) co_return;
    try {
        HistoryPage page = co_await service->fetchHistory(open, 0, kCatchUpLimit);
        if (!self || !_sameAccount(mark)) co_return;
        if (isSaved(open)) markOwn(page.messages);
        if (page.messages.isEmpty() && !msgs.value(open).isEmpty()) {
            notify();
            co_return;
        }
        msgs.insert(open, _mergeHistoryPage(open, page));
        paging.hasMore.insert(open, page.hasMore);
        _bumpMsgsOf(open);
        notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] resyncAfterReconnect failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

QCoro::Task<> AppState::_loadFullHistory(QString chatId) {
    QPointer self(this);
    if (!service || disposed) co_return;
    const AccountMark mark = _accountMark();
    try {
        HistoryPage page = co_await service->fetchHistory(chatId, 0, 0);
        if (!self || !_sameAccount(mark)) co_return;
        if (isSaved(chatId)) markOwn(page.messages);
        msgs.insert(chatId, _mergeHistoryPage(chatId, page));
        paging.hasMore.insert(chatId, false);
        _bumpMsgsOf(chatId);
        notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] _loadFullHistory failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

QString AppState::_chatPollSig(const QList<Chat> &rows) {
    QString sig;
    const QChar tab = QLatin1Char('\t');
    for (const Chat &c : rows) {
        sig += c.id + tab + c.name + tab + c.prev + tab + QString::number(c.timeUnix) + tab +
               QString::number(c.unread) + tab + QString::number(c.mentionCount) + tab + flag(c.mute) + tab +
               flag(c.archived) + tab + flag(c.pin) + tab + QString::number(c.memberCount) + tab +
               QString::number(c.onlineCount) + tab + c.avatarUrl + tab + flag(c.online) + tab + c.draft + tab +
               QString::number(c.peerReadSeq) + tab + c.status + tab + c.username + tab + c.pinnedMessageId + tab +
               flag(c.verified) + QLatin1Char('\n');
    }
    return sig;
}

QString AppState::_storiesPollSig(const QList<StoryAuthor> &authors) {
    QString sig;
    const QChar tab = QLatin1Char('\t');
    const QChar colon = QLatin1Char(':');
    for (const StoryAuthor &a : authors) {
        sig += a.id + tab + a.when + tab + QString::number(a.slides.size());
        for (const StorySlide &s : a.slides)
            sig += tab + s.id + colon + QString::number(s.views) + colon + QString::number(s.likes) + colon +
                   flag(s.liked) + colon + flag(s.seen);
        sig += QLatin1Char('\n');
    }
    return sig;
}
