// AppState: the call invite picker (who may be invited to the current call, and the invitation),
// the other participant of a direct chat, and the suggested posts of channels.

#include "l10n/l10n.h"
#include "models/call_records.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/call_engine.h"
#include "state/message_echo.h"
#include "util/log.h"

#include <QPointer>
#include <QSet>

// Runs the picker that adds people to the current call, and the suggested posts of a channel. The
// picker opens only while a call exists; callInviteCandidates filters the chat rows for it, and
// addCallParticipants turns the chosen chat ids into user ids, lowers the flag and starts the
// invitation without waiting for it. Both fall back on dmPeerOf when a row carries no peer id. The
// suggestion tasks catch the service's exceptions and log them, and those that show a toast first
// check that the window and the account are still the same.
void AppState::openCallInvite() {
    if (!call() || mediaSend.callInviteOpen) return;
    mediaSend.callInviteOpen = true;
    notify();
}

void AppState::closeCallInvite() {
    if (!mediaSend.callInviteOpen) return;
    mediaSend.callInviteOpen = false;
    notify();
}

std::optional<QString> AppState::dmPeerOf(const QString &chatId) const {
    const QString me = _myUserId();
    const std::optional<QString> peer = directChatPeer(chatId, me);
    // The saved-messages chat is the user's chat with itself: it has no other participant.
    if (!peer || peer->isEmpty() || *peer == me) return std::nullopt;
    return peer;
}

QList<Person> AppState::callInviteCandidates() const {
    QList<Person> people;
    const CallState *current = call();
    if (!current) return people;
    // The set mixes chat ids and user ids, because a row is tested below by its own id as well as
    // by its peer.
    QSet<QString> excluded{current->chatId, QStringLiteral("me")};
    for (const Participant &p : current->participants) excluded.insert(p.id);
    const QString savedId = savedChatIdFor(_myUserId());
    for (const Chat &c : chats) {
        // Leaves only direct chats with people: a row with any kind set is dropped, as are groups,
        // bots and the saved chat, which is recognised by its flag or by its id.
        if (c.group || !c.kind.isEmpty() || c.bot || c.saved || c.id == savedId) continue;
        if (excluded.contains(c.id)) continue;
        if (!c.peerId.isEmpty() && excluded.contains(c.peerId)) continue;
        // A row without a peer id is judged by the peer its direct-chat id names.
        if (c.peerId.isEmpty()) {
            const std::optional<QString> peer = dmPeerOf(c.id);
            if (peer && excluded.contains(*peer)) continue;
        }
        // The id is the chat's, not the user's; addCallParticipants expects chat ids and resolves
        // the users itself.
        people.append(Person{.id = c.id, .name = c.name, .av = c.av, .txt = c.txt, .status = c.status});
    }
    return people;
}

void AppState::addCallParticipants(const QStringList &chatIds) {
    if (!call() || chatIds.isEmpty()) return;
    QStringList userIds;
    for (const QString &chatId : chatIds) {
        for (const Chat &c : chats) {
            if (c.id != chatId) continue;
            const QString peer = !c.peerId.isEmpty() ? c.peerId : dmPeerOf(c.id).value_or(QString());
            // Keeps the order of the choice and drops repeats: two chats that lead to the same
            // peer give one invitation. A chat without a known peer is passed over.
            if (!peer.isEmpty() && !userIds.contains(peer)) userIds.append(peer);
        }
    }
    mediaSend.callInviteOpen = false;
    notify();
    appstate::logged(calls().invite(userIds), "callInvite");
}

QCoro::Task<QList<SuggestionPost>> AppState::fetchSuggestions(QString channelId) {
    // An empty list stands for no service and for a failed request as well as for no suggestions;
    // only the log tells them apart.
    if (!service) co_return QList<SuggestionPost>();
    try {
        co_return co_await service->listSuggestions(channelId);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "listing suggestions failed:" << e.what();
    }
    co_return QList<SuggestionPost>();
}

QCoro::Task<> AppState::approveSuggestion(QString channelId, QString suggestionId) {
    if (!service) co_return;
    QPointer self(this);
    // Taken before the wait, so that an answer arriving after an account switch can be recognised.
    const AccountMark mark = _accountMark();
    bool failed = false;
    try {
        co_await service->approveSuggestion(channelId, suggestionId, hideChannelSignature(channelId));
    } catch (const std::exception &e) {
        qCWarning(lcState) << "approving a suggestion failed:" << e.what();
        failed = true;
    }
    // Only failure is shown. self is tested first because _sameAccount is a call on this object,
    // which may be gone after the wait.
    if (failed && self && _sameAccount(mark)) showToast(l10n::tr("Не удалось отправить сообщение"));
}

QCoro::Task<> AppState::rejectSuggestion(QString channelId, QString suggestionId) {
    if (!service) co_return;
    try {
        co_await service->rejectSuggestion(channelId, suggestionId);
    } catch (const std::exception &e) {
        // A failed rejection stays in the debug log; the user sees no toast.
        qCDebug(lcState) << "rejecting a suggestion failed:" << e.what();
    }
}

QCoro::Task<bool> AppState::submitSuggestion(QString channelId, QString text) {
    const QString trimmed = text.trimmed();
    // Text of nothing but whitespace counts as empty and is refused without a toast.
    if (trimmed.isEmpty() || !service) co_return false;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    bool accepted = true;
    try {
        co_await service->suggestPost(channelId, trimmed);
    } catch (const std::exception &e) {
        qCWarning(lcState) << "suggesting a post failed:" << e.what();
        accepted = false;
    }
    // The caller still learns the outcome when the window or account has changed; just the toast
    // is dropped.
    if (!self || !_sameAccount(mark)) co_return accepted;
    showToast(accepted ? l10n::tr("Пост отправлен на модерацию") : l10n::tr("Не удалось отправить"));
    co_return accepted;
}
