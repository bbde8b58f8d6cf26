#include "app/sub_window_runners.h"

#include "app/window_media.h"
#include "features/chat/video_pip_window/video_pip_window_view.h"
#include "state/playback_service.h"
#include "util/log.h"

namespace {

QCoro::Task<> startNothing(qint64 windowId, QString kind) {
    qCInfo(lcApp) << "sub-window" << windowId << "of kind" << kind << "has no window to run yet";
    co_return;
}

}  // namespace

void ensureMediaEngine(platform::Engine &engine) { ensureMediaEngine(&windowMediaGate(engine), appMediaEngine()); }

QCoro::Task<> runMiniChatWindow(platform::WindowController controller, QJsonObject) {
    return startNothing(controller.windowId, QStringLiteral("mini"));
}

QCoro::Task<> runFullChatWindow(platform::WindowController controller, QJsonObject) {
    return startNothing(controller.windowId, QStringLiteral("fullchat"));
}

QCoro::Task<> runVideoPipWindow(platform::WindowController controller, QJsonObject arguments) {
    return runVideoPipWindowView(std::move(controller), std::move(arguments));
}
