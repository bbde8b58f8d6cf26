// AppState: the first history load of a chat (its offline snapshot, then the newest page),
// paging older history in front of the timeline, and the per-key retry timers of both.

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/mini_viewing.h"
#include "state/app_state_background.h"
#include "state/completion.h"
#include "util/log.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Newest and older pages alike hold this many messages.
constexpr int kHistoryPage = 60;
// An empty newest page over a shown snapshot is asked for again this many times.
constexpr qint64 kEmptyPageRetries = 6;
// The n-th retry under one key waits 500 ms × 2^(n-1), n held within 1..5.
constexpr qint64 kRetryBaseMs = 500;
constexpr qint64 kRetryMaxMs = 8000;

QString initKey(const QString &chatId) { return QStringLiteral("init:") + chatId; }
QString olderKey(const QString &chatId) { return QStringLiteral("older:") + chatId; }

void markOwn(QList<Message> &messages) {
    for (Message &m : messages) m.out = true;
}

// A task raced against a time limit: whichever ends first settles it. A task that ends after
// the limit still runs to its end (a late snapshot still lands in its timeline); only its
// result is no longer waited for.
template <class T>
struct Race {
    std::optional<T> value;
    std::exception_ptr failure;
    bool settled = false;
    Completion done;
};

template <class T>
QCoro::Task<> runRace(std::shared_ptr<Race<T>> race, QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (race->settled) co_return;
    race->settled = true;
    race->value = std::move(value);
    race->failure = failure;
    race->done.complete();
}

/// The task's result, or none when `limit` passed first; the task's failure is passed on.
template <class T>
QCoro::Task<std::optional<T>> withinLimit(QObject *context, QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto race = std::make_shared<Race<T>>();
    runRace(race, std::move(task));
    if (!race->settled) {
        QTimer::singleShot(limit, context, [race] {
            if (race->settled) return;
            race->settled = true;
            race->done.complete();
        });
        co_await Completion::wait(&race->done);
    }
    if (race->failure) std::rethrow_exception(race->failure);
    co_return std::move(race->value);
}

QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

}  // namespace

bool AppState::hasMoreHistory(const QString &chatId) const { return paging.hasMore.value(chatId, false); }

bool AppState::_historyCurrent(const AccountMark &mark, const QString &userId) const {
    return _sameAccount(mark) && _signedInUserId() == userId;
}

QCoro::Task<> AppState::_ensureHistory(QString chatId) {
    QPointer self(this);
    if (disposed || chatId.isEmpty()) co_return;
    if (openChat.pendingChat && openChat.pendingChat->id == chatId) co_return;
    if (sync.historyLoaded.contains(chatId) && !sync.staleHistory.contains(chatId)) co_return;
    if (paging.historyFetching.contains(chatId) || !service) co_return;

    TolvarService *facade = service;
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    const QString key = initKey(chatId);
    paging.historyFetching.insert(chatId);

    bool failed = false;
    std::optional<HistoryPage> page;
    try {
        co_await withinLimit(this, finished(restoreHistoryFromDisk(chatId)), _env.historyRestoreLimit);
        if (!self) co_return;
        if (_historyCurrent(mark, userId)) {
            notify();
            page = co_await withinLimit(this, facade->fetchHistory(chatId, 0, kHistoryPage), _env.historyPageLimit);
            if (!self) co_return;
            if (!page) failed = true;  // past the page's time limit
        }
    } catch (...) {
        if (!self) co_return;
        failed = true;
        qCWarning(lcState).noquote() << "[AppState] _ensureHistory failed:"
                                     << appstate::failureText(std::current_exception());
    }

    // A page that answers for another account (the facade's empty page after a switch among
    // them) marks nothing: after signing in again the chat loads as if never asked.
    if (!_historyCurrent(mark, userId)) {
        if (mark.session == _sessionEpoch && !disposed) paging.historyFetching.remove(chatId);
        co_return;
    }

    const bool open = active() == chatId;
    const auto timeline = msgs.constFind(chatId);
    const bool timelineEmpty = timeline == msgs.constEnd() || timeline->isEmpty();
    if (failed) {
        if (open && (timelineEmpty || sync.staleHistory.contains(chatId))) _retryEnsureHistory(chatId);
    } else if (!page->messages.isEmpty() || timelineEmpty) {
        if (isSaved(chatId)) markOwn(page->messages);
        msgs.insert(chatId, _mergeHistoryPage(chatId, *page));
        sync.historyLoaded.insert(chatId);
        sync.staleHistory.remove(chatId);
        paging.hasMore.insert(chatId, page->hasMore);
        _clearHistoryRetry(key);
        _bumpMsgsOf(chatId);
        _scheduleHistorySnapshot(chatId);
        notifyTimeline(TimelineChange{.chatId = chatId, .messageIds = {}, .what = TimelineChange::Reset});
        if (open || appstate::isViewingMini(*this, chatId)) _syncOpenedChatRead(chatId);
        if (open && search.pendingMentionJump == chatId) {
            const std::optional<QString> mention = latestMentionId(chatId);
            search.pendingMentionJump.reset();
            if (mention) search.jumpTarget = mention;
        }
    } else if (paging._historyRetryCounts.value(key, 0) < kEmptyPageRetries) {
        // The server answered nothing although the snapshot shows messages: ask again while
        // the chat is open; a chat left alone loads on its next request.
        if (open) _retryEnsureHistory(chatId);
    } else {
        // Asked often enough: the snapshot stays what is shown.
        sync.historyLoaded.insert(chatId);
        sync.staleHistory.remove(chatId);
    }
    paging.historyFetching.remove(chatId);
    notify();
}

void AppState::_retryEnsureHistory(const QString &chatId) {
    _retryHistorySoon(initKey(chatId), [this, chatId] { appstate::logged(_ensureHistory(chatId), "_ensureHistory"); });
}

QCoro::Task<> AppState::loadOlderMessages(QString chatId) {
    QPointer self(this);
    if (disposed || !service || !hasMoreHistory(chatId) || paging._loadingOlder.contains(chatId)) co_return;
    const auto timeline = msgs.constFind(chatId);
    if (timeline == msgs.constEnd() || timeline->isEmpty()) co_return;
    // The oldest message that has a sequence number names where the page ends.
    qint64 cursor = 0;
    for (const Message &m : *timeline) {
        if (m.seq > 0) {
            cursor = m.seq;
            break;
        }
    }
    if (cursor == 0) co_return;

    TolvarService *facade = service;
    const AccountMark mark = _accountMark();
    const QString userId = _signedInUserId();
    paging._loadingOlder.insert(chatId);
    notify();

    bool failed = false;
    std::optional<HistoryPage> page;
    try {
        page = co_await withinLimit(this, facade->lookupHistory(chatId, cursor, kHistoryPage), _env.historyPageLimit);
        if (!self) co_return;
        if (!page) failed = true;
    } catch (...) {
        if (!self) co_return;
        failed = true;
        qCWarning(lcState).noquote() << "[AppState] loadOlderMessages failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!_historyCurrent(mark, userId)) {
        if (mark.session == _sessionEpoch && !disposed) paging._loadingOlder.remove(chatId);
        co_return;
    }

    if (failed) {
        if (active() == chatId)
            _retryHistorySoon(olderKey(chatId),
                              [this, chatId] { appstate::logged(loadOlderMessages(chatId), "loadOlderMessages"); });
    } else {
        if (isSaved(chatId)) markOwn(page->messages);
        const auto current = msgs.find(chatId);
        if (current != msgs.end() && !page->messages.isEmpty()) {
            QSet<QString> ids;
            QSet<QString> postKeys;
            const auto postKey = [](const Message &m) { return m.postChatId + QLatin1Char('|') + m.postId; };
            for (const Message &m : std::as_const(*current)) {
                if (m.id && !m.id->isEmpty()) ids.insert(*m.id);
                if (!m.postId.isEmpty()) postKeys.insert(postKey(m));
            }
            QList<Message> kept;
            QStringList keptIds;
            for (Message &m : _withoutHidden(chatId, page->messages)) {
                const bool hasId = m.id && !m.id->isEmpty();
                if (hasId && ids.contains(*m.id)) continue;
                if (!m.postId.isEmpty() && postKeys.contains(postKey(m))) continue;
                if (hasId) {
                    ids.insert(*m.id);
                    keptIds << *m.id;
                }
                if (!m.postId.isEmpty()) postKeys.insert(postKey(m));
                kept.append(std::move(m));
            }
            if (!kept.isEmpty()) {
                *current = kept + *current;
                _bumpMsgsOf(chatId);
                notifyTimeline(
                    TimelineChange{.chatId = chatId, .messageIds = keptIds, .what = TimelineChange::Inserted});
            }
        }
        paging.hasMore.insert(chatId, page->hasMore);
        _clearHistoryRetry(olderKey(chatId));
    }
    paging._loadingOlder.remove(chatId);
    notify();
}

qint64 AppState::_historyRetryDelayMs(qint64 n) {
    const qint64 m = std::clamp<qint64>(n, 1, 5);
    return std::clamp<qint64>(kRetryBaseMs << (m - 1), kRetryBaseMs, kRetryMaxMs);
}

void AppState::_retryHistorySoon(const QString &key, std::function<void()> action) {
    if (disposed) return;
    if (const auto pending = paging._historyRetryTimers.value(key); pending && pending->isActive()) return;
    const qint64 n = paging._historyRetryCounts.value(key, 0) + 1;
    paging._historyRetryCounts.insert(key, n);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(static_cast<int>(_historyRetryDelayMs(n)));
    connect(timer, &QTimer::timeout, this, [this, timer, key, action = std::move(action)] {
        if (paging._historyRetryTimers.value(key) == timer) paging._historyRetryTimers.remove(key);
        timer->deleteLater();
        action();
    });
    paging._historyRetryTimers.insert(key, timer);
    timer->start();
}

void AppState::_clearHistoryRetry(const QString &key) {
    if (const auto timer = paging._historyRetryTimers.take(key)) {
        timer->stop();
        timer->deleteLater();
    }
    paging._historyRetryCounts.remove(key);
}
