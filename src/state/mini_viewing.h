#pragma once
// Whether the window's floating mini chat shows a chat to the user: what it shows is read there,
// as in the main pane, so that no counter is left behind for it (app_state_mini.cpp).

class AppState;
class QString;

namespace appstate {

/// Whether the mini chat shows `chatId` (a listed chat) while the window is in the foreground.
bool isViewingMini(const AppState &state, const QString &chatId);

}  // namespace appstate
