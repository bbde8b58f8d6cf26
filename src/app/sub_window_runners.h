#pragma once
// The entries of the desktop sub-window kinds, called by the module's entry point in a window
// whose start arguments name a kind, and the media engine start-up that runs before any of them.
// Each runner completes once its window's application has been started; a failure propagates to
// the caller.

#include "platform/multi_window/multi_window.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

namespace platform {
class Engine;
}

/// Initialises the media player engine once per engine; a failure is swallowed and retried by
/// the next call.
void ensureMediaEngine(platform::Engine &engine);

/// The mini chat window (340 x 460), fed by the main window over the window channels.
QCoro::Task<> runMiniChatWindow(platform::WindowController controller, QJsonObject arguments);
/// The full chat window (900 x 640) of the chat under "chatId", with its own AppState.
QCoro::Task<> runFullChatWindow(platform::WindowController controller, QJsonObject arguments);
/// The always-on-top video picture-in-picture window.
QCoro::Task<> runVideoPipWindow(platform::WindowController controller, QJsonObject arguments);
