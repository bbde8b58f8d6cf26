// AppState: deleting and archiving a whole chat from the chat menu. A direct chat is only hidden
// on this device; a group or channel is deleted on the server by its owner and left by anyone
// else. Archiving changes the list at once and tells the server without waiting.

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"

#include <QPointer>

bool AppState::_isDirectRow(const Chat &row) {
    return !row.group && row.kind != QLatin1String("channel") && row.kind != QLatin1String("group");
}

void AppState::_dropChatRow(const QString &chatId) {
    _placeLiveRows();
    chats.removeIf([&chatId](const Chat &c) { return c.id == chatId; });
}

void AppState::_forgetChat(const QString &chatId, bool timeline) {
    _forgetChatPermissions(chatId);
    admin.members.remove(chatId);
    if (!timeline) return;
    msgs.remove(chatId);
    _liveIds.forget(chatId);
    sync.historyLoaded.remove(chatId);
    sync.staleHistory.remove(chatId);
}

void AppState::deleteChat(const QString &chatId) {
    const Chat *found = _chatListRow(chatId);
    if (!found) {
        composer.ctxMenu.reset();
        return;
    }
    const Chat row = *found;
    if (_isDirectRow(row)) {
        // Hidden here only: the chat comes back when something new happens in it.
        chatList.archivedIds.remove(chatId);
        chatList.deletedChatIds.insert(chatId);
        _persistDeletedChats();
        _bumpChats();
        _reassignActive(chatId);
        closeCtx();
        showToast(l10n::tr("Чат удалён"));
        return;
    }
    if (!iAmOwnerOf(row) && !row.ownerId.isEmpty()) {
        appstate::logged(leaveChat(chatId), "leaveChat");
        return;
    }
    appstate::logged(_deleteOwnedChat(chatId), "_deleteOwnedChat");
}

QCoro::Task<> AppState::_deleteOwnedChat(QString chatId) {
    const Chat *found = _chatListRow(chatId);
    if (!found) co_return;
    const bool channel = found->kind == QLatin1String("channel");
    const bool owner = iAmOwnerOf(*found);
    closeCtx();
    closeModal();
    if (service) {
        QPointer self(this);
        const AccountMark mark = _accountMark();
        const bool deleted = co_await service->deleteOwnedGroup(chatId);
        if (!self || disposed || !_sameAccount(mark)) co_return;
        if (!deleted) {
            if (owner) {
                showToast(l10n::tr("Не удалось удалить"));
                co_await refreshChats();
            } else {
                // Someone else owns it after all: the user leaves it instead.
                co_await leaveChat(chatId);
            }
            co_return;
        }
    }
    _dropChatRow(chatId);
    _forgetChat(chatId, true);
    _bumpChats();
    _reassignActive(chatId);
    notify();
    showToast(channel ? l10n::tr("Канал удалён") : l10n::tr("Группа удалена"));
}

void AppState::archiveChat(const QString &chatId) {
    chatList.archivedIds.insert(chatId);
    chatList._archiveOverrides.insert(chatId, true);
    _bumpChats();
    const Chat *row = _chatListRow(chatId);
    if (!row) row = _chatListRow(active());
    const bool mute = row && row->mute, pin = row && row->pin;
    if (service) appstate::logged(service->setChatPrefs(chatId, true, mute, pin), "setChatPrefs");
    _reassignActive(chatId);
    closeCtx();
    showToast(l10n::tr("Чат перемещён в архив"));
}
