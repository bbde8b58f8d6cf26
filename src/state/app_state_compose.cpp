// Starting a conversation: creating a group or a channel, the invite preview the compose and
// join preview modals ask through, and the public preview that development builds hold.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "services/service_refused.h"
#include "services/tolvar_service.h"
#include "state/app_state_background.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>

// Returns true only once the new chat heads the list and is open; a missing service, a failure or
// a changed account gives false. The arguments are held by value because the coroutine still needs
// `memberIds` after the await.
QCoro::Task<bool> AppState::createGroupChat(QString name, QString description, QStringList memberIds, QString kind) {
    if (!service) co_return false;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const QString myId = _myUserId();
    // The catch blocks only note the failure: showing a toast touches `this`, which may be gone
    // until `self` is checked below.
    std::optional<QString> failure;
    Chat chat;
    try {
        chat = co_await service->createGroup(name, description, memberIds, kind);
    } catch (const ServiceRefused &refused) {
        failure = refused.message;
    } catch (...) {
        qCWarning(lcState) << "[AppState] createGroup failed";
        failure = l10n::tr("Не удалось создать");
    }
    // A late answer for another account (or a closed window) changes nothing of this one.
    if (!self || !_sameAccount(mark)) co_return false;
    if (failure) {
        showToast(*failure);
        co_return false;
    }
    // An answer without a count is filled in from the request, leaving out the own id if it was
    // listed: {a, b} and {a, b, me} both give 2 + 1 = 3.
    if (chat.memberCount < 1) {
        const auto others =
            std::count_if(memberIds.cbegin(), memberIds.cend(), [&](const QString &id) { return id != myId; });
        chat.memberCount = others + 1;
    }
    _placeLiveRows();
    // The chat may already be listed under this id, so the old row goes first and the id stays
    // unique.
    chats.erase(std::remove_if(chats.begin(), chats.end(), [&](const Chat &c) { return c.id == chat.id; }),
                chats.end());
    chats.prepend(chat);
    // Messages already held for this id are kept.
    if (!msgs.contains(chat.id)) msgs.insert(chat.id, {});
    _bumpChats();
    _bumpMsgs();
    active(chat.id);
    _requestMobileChatOpen();
    notify();
    // The history is not awaited here, so true does not mean that it has loaded.
    appstate::logged(_ensureHistory(chat.id), "history of a new group");
    co_return true;
}

QCoro::Task<std::optional<InvitePreview>> AppState::previewInvite(QString slug) {
    if (!service) co_return std::nullopt;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    std::optional<InvitePreview> preview;
    try {
        preview = co_await service->previewInvite(slug);
    } catch (...) {
        // The caller gets nullopt, just as without a service.
        qCWarning(lcState) << "[AppState] invite preview failed";
    }
    if (!self || !_sameAccount(mark)) co_return std::nullopt;
    co_return preview;
}

void AppState::holdPublicPreview(InvitePreview preview) {
    previews.publicPreviewRequested = true;
    previews.publicPreview = std::move(preview);
    // Counts up even when an equal preview is held again, so repeated requests can be told apart.
    ++previews.publicPreviewSeq;
    notify();
}
