#include "state/app_state.h"

#include "services/tolvar_service.h"
#include "state/auth_controller.h"
#include "state/message_echo.h"
#include "util/log.h"

#include <QPointer>

QString AppState::_signedInUserId() const {
    if (service) {
        if (const auto bound = service->myUserId()) return *bound;
    }
    if (_auth && _auth->user) return _auth->user->id;
    return QString();
}

QString AppState::dmIdFor(const QString &peerId) const { return directChatId(_signedInUserId(), peerId); }

void AppState::ensureUser(const QString &userId) {
    if (userId.isEmpty() || paging.users.contains(userId) || paging._usersFetching.contains(userId)) return;
    _fetchUser(userId);
}

QCoro::Task<> AppState::_fetchUser(QString userId) {
    paging._usersFetching.insert(userId);
    QPointer<AppState> self(this);
    TolvarService *facade = service;
    std::optional<UserResult> user;
    if (facade) {
        const qint64 generation = facade->generation();
        try {
            user = co_await facade->getUser(userId);
        } catch (...) {
            // getUser gives none on failure; anything else thrown counts as no answer.
            user.reset();
        }
        if (!self || self->disposed) co_return;
        // A profile asked for by another account does not belong in this one's cache.
        if (self->service != facade || facade->generation() != generation) {
            self->paging._usersFetching.remove(userId);
            co_return;
        }
    }
    if (!user) {
        self->paging._usersFetching.remove(userId);
        co_return;
    }
    self->paging.users.insert(userId, *user);
    // The record's presence refreshes what the rows show, also when it says the user went away.
    if (user->online || self->isUserOnline(userId)) self->onRemotePresence(userId, user->online, user->lastSeenAt);
    self->notify();
}
