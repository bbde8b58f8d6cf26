// The window state's side of its desktop notifications: new messages shown and stacked
// notifications forgotten through the window's NotifyService.

#include "services/notify_service.h"
#include "state/app_state.h"

void AppState::notifyShow(const QString &title, const QString &body, const QString &chatId) {
    desktopNotifications().show(title, body, {.chatId = chatId});
}

void AppState::notifyCancel(const QString &chatId) { desktopNotifications().cancel(chatId); }
