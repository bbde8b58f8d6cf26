// AppState: what goes into the sealed offline snapshots and when. The chat list is written 2 s
// after its last change, each chat's history 3 s after that chat's last change, both at once
// where a caller needs it; disposal writes what is still pending.

#include "platform/secure_store/secure_store.h"
#include "services/offline_store.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/debounce_timer.h"

#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace {

// Only the newest messages of a chat are kept on disk.
constexpr qsizetype kHistorySnapshotMessages = 60;

// The store is held by the write itself, so a write started at disposal finishes after the
// state is gone.
QCoro::Task<> writeChats(std::shared_ptr<OfflineStore> store, QList<QJsonObject> rows) {
    co_await store->saveChats(std::move(rows));
}

QCoro::Task<> writeHistory(std::shared_ptr<OfflineStore> store, QString chatId, QList<QJsonObject> messages) {
    co_await store->saveHistory(std::move(chatId), std::move(messages));
}

}  // namespace

std::shared_ptr<OfflineStore> AppState::_offlineShared() {
    if (!_offline) {
        platform::SecureStore *secure = _env.secureStore ? _env.secureStore : &platform::SecureStore::instance();
        _offline = std::make_shared<OfflineStore>(secure, _env.supportDir);
    }
    return _offline;
}

OfflineStore &AppState::offlineStore() { return *_offlineShared(); }

QCoro::Task<> AppState::persistChatsSnapshot(bool immediate) {
    if (!immediate) {
        _deferChatsSnapshot();
        co_return;
    }
    if (sync._chatsSnapshotTimer) {
        sync._chatsSnapshotTimer->stop();
        sync._chatsSnapshotTimer->deleteLater();
        sync._chatsSnapshotTimer = nullptr;
    }
    _placeLiveRows();
    // The store keeps the first rows of the list only: those alone are encoded, so the write
    // costs the same with 20,000 chats as with 200.
    const qsizetype kept = std::min<qsizetype>(chats.size(), OfflineStore::kMaxChats);
    QList<QJsonObject> rows;
    rows.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) rows.append(std::as_const(chats)[i].toJson());
    co_await appstate::logged(writeChats(_offlineShared(), std::move(rows)), "persistChatsSnapshot");
}

void AppState::_deferChatsSnapshot() {
    if (disposed) {
        if (sync._chatsSnapshotTimer) sync._chatsSnapshotTimer->stop();
        return;
    }
    auto *timer = static_cast<DebounceTimer *>(sync._chatsSnapshotTimer.data());
    if (!timer) {
        timer = new DebounceTimer(this);
        timer->setObjectName(QStringLiteral("chatsSnapshot"));
        connect(timer, &QTimer::timeout, this, [this] { _persistChatListSnapshot(); });
        sync._chatsSnapshotTimer = timer;
    }
    timer->poke(_env.chatsSnapshotDelay);
}

void AppState::_persistChatListSnapshot() { appstate::logged(persistChatsSnapshot(true), "persistChatsSnapshot"); }

void AppState::_scheduleHistorySnapshot(const QString &chatId) {
    if (disposed) return;
    // A pending write waits again: one timer per chat, however many messages come.
    if (QTimer *pending = sync._historySnapshotTimers.value(chatId)) {
        static_cast<DebounceTimer *>(pending)->poke(_env.historySnapshotDelay);
        return;
    }
    sync._historySnapshotTimers.remove(chatId);
    auto *timer = new DebounceTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, chatId] {
        if (sync._historySnapshotTimers.value(chatId) == timer) sync._historySnapshotTimers.remove(chatId);
        timer->deleteLater();
        persistHistorySnapshot(chatId);
    });
    sync._historySnapshotTimers.insert(chatId, timer);
    timer->poke(_env.historySnapshotDelay);
}

void AppState::persistHistorySnapshot(const QString &chatId) {
    const auto timeline = msgs.constFind(chatId);
    // An emptied timeline leaves the previous snapshot in place.
    if (timeline == msgs.constEnd() || timeline->isEmpty()) return;
    QList<QJsonObject> done;
    for (qsizetype i = std::max<qsizetype>(0, timeline->size() - kHistorySnapshotMessages); i < timeline->size(); ++i) {
        const Message &m = timeline->at(i);
        if (m.status == QLatin1String("done")) done.append(m.toJson());
    }
    appstate::logged(writeHistory(_offlineShared(), chatId, std::move(done)), "persistHistorySnapshot");
}
