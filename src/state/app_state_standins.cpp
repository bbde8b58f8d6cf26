// AppState: the operations of topics built later that the start-up load, the sync, the
// snapshots and the sign-out call. Each records its call in `standInCalls`; those whose result
// their callers rely on do the least that result needs.

#include "services/outbox_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"

#include <algorithm>

QCoro::Task<> AppState::syncFolders(bool throttled) {
    standInCalls.append(throttled ? QStringLiteral("syncFolders:throttled") : QStringLiteral("syncFolders"));
    co_return;
}

QCoro::Task<> AppState::_loadServerSettings() {
    standInCalls.append(QStringLiteral("_loadServerSettings"));
    co_return;
}

QCoro::Task<> AppState::loadBlocked() {
    standInCalls.append(QStringLiteral("loadBlocked"));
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

void AppState::applyOwnOverrides() { standInCalls.append(QStringLiteral("applyOwnOverrides")); }

void AppState::_seedDraftsFromChats(bool adoptActive) {
    standInCalls.append(adoptActive ? QStringLiteral("_seedDraftsFromChats:adopt") : QStringLiteral("_seedDraftsFromChats"));
}

void AppState::flushPendingNotification() { standInCalls.append(QStringLiteral("flushPendingNotification")); }

void AppState::_syncOpenedChatRead(const QString &chatId) {
    standInCalls.append(QStringLiteral("_syncOpenedChatRead:") + chatId);
}

void AppState::pruneExpiredMessages() { standInCalls.append(QStringLiteral("pruneExpiredMessages")); }

void AppState::_seedListReceipts(const QList<Chat> &rows) {
    standInCalls.append(QStringLiteral("_seedListReceipts:%1").arg(rows.size()));
}

void AppState::_applyServerPin(const Chat &row) { standInCalls.append(QStringLiteral("_applyServerPin:") + row.id); }

void AppState::_resetFolders() {
    standInCalls.append(QStringLiteral("_resetFolders"));
    folderState._folderAccount.reset();
    folderReplica = FolderReplica();
    folders = seedFolders();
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

QList<Message> AppState::_mergeHistoryPage(const QString &chatId, const HistoryPage &page) const {
    // The page with the local messages it cannot know: unsent ones and server ones newer than it.
    qint64 newest = 0;
    QSet<QString> pageIds;
    QSet<QString> pageKeys;
    for (const Message &m : page.messages) {
        newest = std::max(newest, m.seq);
        if (m.id) pageIds.insert(*m.id);
        if (m.clientKey) pageKeys.insert(*m.clientKey);
    }
    QList<Message> merged = page.messages;
    QList<Message> unsent;
    for (const Message &m : msgs.value(chatId)) {
        if ((m.id && pageIds.contains(*m.id)) || (m.clientKey && pageKeys.contains(*m.clientKey))) continue;
        if (!m.id) unsent.append(m);
        else if (m.seq > newest) merged.append(m);
    }
    std::stable_sort(merged.begin(), merged.end(), [](const Message &a, const Message &b) { return a.seq < b.seq; });
    return merged + unsent;
}

QList<Message> AppState::_withoutHidden(const QString &, const QList<Message> &messages) const {
    const qint64 now = nowUnix(_clock);
    QList<Message> kept;
    for (const Message &m : messages)
        if (m.expiresUnix == 0 || m.expiresUnix > now) kept.append(m);
    return kept;
}

bool AppState::isViewingChat(const QString &chatId) const {
    return !chatId.isEmpty() && chatId == active() && sync.appForeground && sync.chatForeground;
}

QString AppState::_initials(const QString &name) {
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) initials += words[i].left(1);
    return initials.isEmpty() ? QStringLiteral("U") : initials;
}

QString AppState::savedChatIdFor(const QString &userId) {
    return QStringLiteral("dm_") + userId + QLatin1Char('_') + userId;
}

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
