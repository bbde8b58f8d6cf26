// AppState: the operations of topics built later that the start-up load, the sync, the
// snapshots and the sign-out call. Each records its call in `standInCalls`; those whose result
// their callers rely on do the least that result needs.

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


void AppState::pruneExpiredMessages() { standInCalls.append(QStringLiteral("pruneExpiredMessages")); }

void AppState::_seedListReceipts(const QList<Chat> &rows) {
    standInCalls.append(QStringLiteral("_seedListReceipts:%1").arg(rows.size()));
}

void AppState::_applyServerPin(const Chat &row) { standInCalls.append(QStringLiteral("_applyServerPin:") + row.id); }

QString AppState::savedChatIdFor(const QString &userId) { return ::savedChatIdFor(userId); }

Chat AppState::_asSaved(const Chat &row) const {
    Chat saved = row;
    saved.name = QStringLiteral("Избранное");
    saved.av = QStringLiteral("linear-gradient(135deg,#7C5CFF,#5B3BE8)");
    saved.callsDisabled = true;
    saved.group = false;
    saved.kind.clear();
    saved.linkedChatId.clear();
    saved.signMessages = false;
    saved.ownerId.clear();
    saved.description.clear();
    saved.saved = true;
    return saved;
}
