#pragma once
// The application module's entry point, run once per engine (main window or sub-window), and
// the start-up views that other parts of the module show: the boot splash and the error page.

#include "platform/multi_window/multi_window.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace platform {
class Engine;
}

namespace app {

using SubWindowRunner = std::function<QCoro::Task<>(platform::WindowController, QJsonObject)>;
using WindowTask = std::function<QCoro::Task<>(QPointer<platform::Engine>)>;

/// The steps of the start-up that reach outside the entry point. An empty hook stands for the
/// module's own implementation; tests replace some of them.
struct MainHooks {
    /// Looks up the controller of the window that the engine runs in.
    std::function<QCoro::Task<platform::WindowController>(platform::Engine &)> currentWindowController;
    /// How long the start-up waits for that controller before it starts a main window.
    std::chrono::milliseconds probeLimit{400};
    std::function<void(platform::Engine &)> ensureMediaEngine;
    SubWindowRunner runMiniChatWindow;
    SubWindowRunner runFullChatWindow;
    SubWindowRunner runVideoPipWindow;
    WindowTask windowControlsInit;
    WindowTask notifyServiceInit;
    WindowTask adaptiveQualityStart;
    /// Builds the main window's root view; also what "Перезагрузить" builds again.
    std::function<QWidget *()> buildRootView;
};

/// Finds out which kind of window `engine` runs and starts it. Installs the window's error
/// paths first: before the main window's first frame a failure shows the start-up error page,
/// after it a failure is reported to the console and a failed view is replaced by an empty one.
/// Returns at once; the start-up goes on in the engine's event loop.
void main(platform::Engine &engine);
void main(platform::Engine &engine, MainHooks hooks);

/// The main window's root: the AppState provider around TolvarApp. Made under `parent` (the
/// engine's view), the window state finds the window's engine-scoped services as it is made.
QWidget *makeMainRootView();
QWidget *makeMainRootView(QWidget *parent);

/// The splash shown while the sign-in state is still unknown: the logo on the dark backdrop.
QWidget *makeDesktopBootSplash(QWidget *parent = nullptr);

/// The full-window page of a failed start with the error text, its stack trace (an empty text
/// when there is none) and the "Перезагрузить" button that runs `onReload`.
QWidget *makeStartupError(QString error, std::optional<QString> stack, std::function<void()> onReload,
                          QWidget *parent = nullptr);

}  // namespace app
