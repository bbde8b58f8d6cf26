// Stand-ins of the operations the message rows call before their own topics land, and the
// readers of discussions and topics that the rows ask. Each records "name:arg|arg" in
// `standInCalls`; the selection, the saved tags and the readers do the least the rows rely on.

#include "state/app_state.h"

#include <QTimer>

std::optional<QString> AppState::avatarUrlFor(const QString &userId) const {
    if (userId.isEmpty()) return std::nullopt;
    const auto it = paging.users.constFind(userId);
    if (it != paging.users.constEnd()) {
        if (it->avatarUrl.isEmpty()) return std::nullopt;
        return it->avatarUrl;
    }
    // The first ask for a person fetches the profile, once: the rows that ask draw the photo
    // when it has arrived and notified. Started on the next turn, since rows ask while they are
    // laid out.
    auto *self = const_cast<AppState *>(this);
    if (!self->paging._avatarFetches.contains(userId)) {
        self->paging._avatarFetches.insert(userId);
        QTimer::singleShot(0, self, [self, userId] { self->ensureUser(userId); });
    }
    return std::nullopt;
}

void AppState::noteVisiblePost(const QString &chatId, const QString &messageId) {
    standInCalls << QStringLiteral("noteVisiblePost:") + chatId + QLatin1Char('|') + messageId;
}
