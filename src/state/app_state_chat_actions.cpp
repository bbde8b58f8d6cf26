// AppState: the window's one toast and the actions the chat list and the chat header offer on a
// whole chat (archive, unread mark, mute, pin, clear, leave), plus the work done when the
// application comes back to the foreground. Local rows change at once; the server is told in the
// background, except for leaving, which waits for the server's word.

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "l10n/l10n.h"
#include "util/log.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// How long a toast stays; a newer one restarts the time.
constexpr int kToastLifeMs = 2400;

QCoro::Task<> hydrateAfterRefresh(QPointer<AppState> state) {
    if (!state) co_return;
    co_await state->auth().refreshMe();
    if (!state || state->disposed) co_return;
    state->hydrateOwnFromAuthUser();
    state->notify();
}

}  // namespace

void AppState::showToast(const QString &text) {
    composer.toast = text;
    // Every toast gets a life timer of its own, made before the previous one goes, so observers
    // can tell a new toast from the one on screen also when the text is the same.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (composer._toastTimer != timer || !composer.toast) return;
        composer.toast.reset();
        notify();
    });
    if (composer._toastTimer) {
        composer._toastTimer->stop();
        composer._toastTimer->deleteLater();
    }
    composer._toastTimer = timer;
    timer->start(kToastLifeMs);
    notify();
}

Chat *AppState::_chatRowOrActive(const QString &chatId) {
    for (Chat &row : chats)
        if (row.id == chatId) return &row;
    const QString &active = openChat.activeChatId;
    for (Chat &row : chats)
        if (row.id == active) return &row;
    return nullptr;
}

QList<Chat> AppState::archivedChats() const {
    QList<Chat> out;
    for (const Chat &row : chats)
        if (chatList.archivedIds.contains(row.id) && !chatList.deletedChatIds.contains(row.id)) out.append(row);
    return out;
}

void AppState::toggleArchivedView() {
    chatList.archivedView = !chatList.archivedView;
    notify();
}

void AppState::unarchiveChat(const QString &chatId) {
    const Chat *row = _chatRowOrActive(chatId);
    const QString id = row ? row->id : chatId;
    chatList.archivedIds.remove(id);
    chatList._archiveOverrides.insert(id, false);
    _bumpChats();
    if (service) service->setChatPrefs(id, false, row && row->mute, row && row->pin);
    if (archivedChats().isEmpty()) chatList.archivedView = false;
    closeCtx();
    showToast(l10n::tr("Чат возвращён из архива"));
}

void AppState::markUnread(const QString &chatId) {
    Chat *row = _chatRowOrActive(chatId);
    if (row && row->unread == 0) row->unread = 1;
    if (service) service->markUnread(row ? row->id : chatId, true);
    closeCtx();
    notify();
}

void AppState::_toggleChatFlag(const QString &chatId, bool Chat::*flag) {
    Chat *row = _chatRowOrActive(chatId);
    if (!row) {
        closeCtx();
        notify();
        return;
    }
    row->*flag = !(row->*flag);
    // A mute changes the row in place; a pin moves it into or out of the pinned block.
    if (flag == &Chat::mute) _touchChat(row->id);
    else _bumpChats();
    if (service) service->setChatPrefs(row->id, chatList.archivedIds.contains(row->id), row->mute, row->pin);
    closeCtx();
    notify();
}

void AppState::toggleMuteChat(const QString &chatId) { _toggleChatFlag(chatId, &Chat::mute); }

void AppState::togglePinChat(const QString &chatId) { _toggleChatFlag(chatId, &Chat::pin); }

void AppState::clearHistory(const QString &chatId) {
    const Chat *row = _chatRowOrActive(chatId);
    const QString id = row ? row->id : chatId;
    msgs.insert(id, QList<Message>());
    _recomputePreview(id);
    _bumpMsgsOf(id);
    notifyTimeline({id, {}, TimelineChange::Reset});
    if (service) _bg(QStringLiteral("clearHistory"), service->clearHistory(id));
    closeCtx();
    showToast(l10n::tr("История очищена"));
}

void AppState::_reassignActive(const QString &chatId) {
    if (openChat.activeChatId != chatId) return;
    active(QString());
    sync.chatForeground = false;
}

QCoro::Task<> AppState::leaveChat(QString chatId) {
    QPointer self(this);
    if (guilds().channelById(chatId)) {
        closeCtx();
        closeModal();
        const std::optional<Guild> guild = guilds().guildOfChannel(chatId);
        const QString guildId = guild ? guild->id : guilds().channelById(chatId)->guildId;
        if (guild && guild->iAmOwner) co_await guilds().deleteGuild(guildId);
        else co_await guilds().leaveGuild(guildId);
        co_return;
    }
    const Chat *found = _chatListRow(chatId);
    if (!found) co_return;
    const Chat chat = *found;
    const QString me = _myUserId();
    if (iAmOwnerOf(chat)) {
        co_await _deleteOwnedChat(chatId);
        co_return;
    }

    closeCtx();
    closeModal();
    _dropChatRow(chatId);
    _forgetChat(chatId, true);
    _bumpChats();
    _reassignActive(chatId);
    notify();

    const bool isChannel = chat.kind == QLatin1String("channel");
    if (!service) co_return;
    bool failed = false;
    try {
        const std::optional<QString> outcome = co_await service->removeMember(chatId, me);
        if (!self || disposed) co_return;
        if (!outcome) {
            showToast(isChannel ? l10n::tr("Вы отписались от канала") : l10n::tr("Вы вышли из группы"));
        } else {
            // Also when the server knows the user as the owner: leaving never deletes the chat
            // for everyone. The fresh list brings it back as the user's, and its menu offers the
            // deletion, behind its confirmation.
            showToast(l10n::tr("Не удалось выйти"));
            co_await refreshChats();
        }
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] leaveChat failed:"
                                     << appstate::failureText(std::current_exception());
        failed = true;
    }
    if (!failed || !self || disposed) co_return;
    showToast(l10n::tr("Не удалось выйти"));
    co_await refreshChats();
}

void AppState::onAppResumed() {
    pruneExpiredMessages();
    calls().reshowIncoming();
    if (!_auth || !_auth->user) return;
    appstate::logged(syncFolders(false), "syncFolders");
    appstate::logged(_loadServerSettings(), "_loadServerSettings");
    appstate::logged(hydrateAfterRefresh(this), "refreshMe");
}
