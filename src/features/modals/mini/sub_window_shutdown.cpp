/*
 * Ends a sub-window in two awaited steps, hide then close, and shows a new one without its frame.
 * A process-wide set of window ids lets the first shutdownSubWindow() call for an id through and
 * turns later ones away, wherever they come from. Both coroutines hold the window manager in a
 * QPointer and test it again after an await, since the manager can be destroyed meanwhile.
 */
#include "features/modals/mini/sub_window_shutdown.h"

#include "platform/engine/engine.h"
#include "platform/window_manager/window_manager.h"
#include "util/log.h"

#include <QSet>

namespace mini {
namespace {

QSet<qint64> &shuttingDown() {
    // Ids are not taken out again, so an id counts as shutting down until the process ends.
    static QSet<qint64> ids;
    return ids;
}

}  // namespace

bool subWindowShuttingDown(qint64 windowId) { return shuttingDown().contains(windowId); }

QCoro::Task<> shutdownSubWindow(platform::WindowController controller) {
    if (shuttingDown().contains(controller.windowId)) co_return;
    // Marked before the first co_await: a second request that arrives while hide() is suspended
    // already finds the id and returns.
    shuttingDown().insert(controller.windowId);
    QPointer<platform::WindowManager> manager =
        controller.engine ? platform::WindowManager::of(*controller.engine) : nullptr;
    if (!manager) {
        qCInfo(lcView) << "sub-window" << controller.windowId << "has no window manager to close it";
        co_return;
    }
    try {
        co_await manager->hide();
    } catch (const std::exception &e) {
        qCWarning(lcView) << "sub-window hide failed:" << e.what();
    }
    if (!manager) co_return;
    try {
        co_await manager->close();
    } catch (const std::exception &e) {
        qCWarning(lcView) << "sub-window close failed:" << e.what();
    }
}

void installWindowCloseHandler(const platform::WindowController &controller, QObject *context) {
    platform::MultiWindow::setWindowMethodHandler(controller.windowId, context, [controller](const QString &method) {
        // The task is not awaited; a QCoro task starts at once and runs on without its handle.
        if (method == QLatin1String("window_close")) shutdownSubWindow(controller);
    });
}

QCoro::Task<> showFrameless(QPointer<platform::Engine> engine) {
    QPointer<platform::WindowManager> manager = engine ? platform::WindowManager::of(*engine) : nullptr;
    if (!manager) co_return;
    try {
        co_await manager->setAsFrameless();
    } catch (const std::exception &e) {
        qCWarning(lcView) << "sub-window frameless failed:" << e.what();
    }
    if (!manager) co_return;
    try {
        co_await manager->show();
    } catch (const std::exception &e) {
        qCWarning(lcView) << "sub-window show failed:" << e.what();
    }
}

}  // namespace mini
