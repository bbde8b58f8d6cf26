// AppState: the operations of topics built later that the start-up load, the sync, the
// snapshots and the sign-out call. Each records its call in `standInCalls`; those whose result
// their callers rely on do the least that result needs.

#include "services/outbox_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/message_echo.h"

#include <algorithm>

QCoro::Task<> AppState::_loadServerSettings() {
    standInCalls.append(QStringLiteral("_loadServerSettings"));
    co_return;
}

QCoro::Task<> AppState::loadStories() {
    standInCalls.append(QStringLiteral("loadStories"));
    co_return;
}

QCoro::Task<> AppState::loadFavoriteGifs() {
    standInCalls.append(QStringLiteral("loadFavoriteGifs"));
    co_return;
}


QCoro::Task<> AppState::flushOutbox() {
    standInCalls.append(QStringLiteral("flushOutbox"));
    co_return;
}

QCoro::Task<> AppState::_loadOutbox() {
    standInCalls.append(QStringLiteral("_loadOutbox"));
    const QString userId = _myUserId();
    if (userId.isEmpty()) co_return;
    const OutboxStore store(_prefs());
    QList<OutboxEntry> entries = outboxLive(store.load(userId), _clock().toMSecsSinceEpoch());
    // Entries queued while the stored ones were read stay queued.
    for (const OutboxEntry &entry : std::as_const(outboxState.outbox)) entries = outboxWith(entries, entry);
    outboxState.outbox = entries;
    store.save(userId, entries);
}

bool AppState::_outboxKeeps(const Message &message) const {
    if (message.status != QLatin1String("done") || !message.clientKey || message.id) return true;
    const QString &key = *message.clientKey;
    if (outboxState._outboxSending.contains(key)) return true;
    return std::any_of(outboxState.outbox.begin(), outboxState.outbox.end(),
                       [&key](const OutboxEntry &entry) { return entry.clientMsgId == key; });
}

void AppState::_clearOutbox() {
    outboxState.outbox.clear();
    outboxState._outboxSending.clear();
    outboxState._outboxFailures.clear();
    OutboxStore(_prefs()).clearAll();
}

QString AppState::savedChatIdFor(const QString &userId) { return ::savedChatIdFor(userId); }
