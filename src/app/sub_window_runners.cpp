/*
 * Forwards each entry point to the code that does the work; the runners are plain functions, not
 * coroutines, so the caller awaits the inner task itself and gets its exceptions directly.
 */
#include "app/sub_window_runners.h"

#include "app/full_chat_window.h"
#include "app/window_media.h"
#include "features/modals/mini/mini_chat_window.h"
#include "features/chat/video_pip_window/video_pip_window_view.h"
#include "state/playback_service.h"
#include "util/log.h"

// Calls the two-argument overload, not itself, pairing this engine's own gate with the engine from
// appMediaEngine().
void ensureMediaEngine(platform::Engine &engine) { ensureMediaEngine(&windowMediaGate(engine), appMediaEngine()); }

QCoro::Task<> runMiniChatWindow(platform::WindowController controller, QJsonObject arguments) {
    return runMiniChatWindowView(std::move(controller), std::move(arguments));
}

QCoro::Task<> runFullChatWindow(platform::WindowController controller, QJsonObject arguments) {
    return runFullChatWindowView(std::move(controller), std::move(arguments));
}

QCoro::Task<> runVideoPipWindow(platform::WindowController controller, QJsonObject arguments) {
    return runVideoPipWindowView(std::move(controller), std::move(arguments));
}
