/*
 * Prepares the main window through the window manager and carries out the title bar's caption
 * actions. At start-up, init turns the stored placement into window options and hands over a
 * callback; once the window is ready, that callback maximises, shows and focuses it, reads back
 * its real state and creates the PlacementSaver. The maximised flag in the window's scope is
 * shared by this start-up path, toggleMaximize and the saver. The engine or the manager may be
 * destroyed while a coroutine is suspended, so both are held as QPointer and tested again before
 * further use.
 */
#include "app/window_controls.h"

#include "app/module_scope.h"
#include "app/window_controls_io.h"
#include "platform/engine/engine.h"
#include "platform/preferences/preferences_store.h"
#include "platform/window_manager/window_manager.h"
#include "util/log.h"

#include <QColor>

namespace {

constexpr QColor kWindowBackground(0x08, 0x08, 0x0C);
constexpr char kWindowTitle[] = "Hadrel Chat";

platform::WindowManager *managerOf(const QPointer<platform::Engine> &engine) {
    return engine ? platform::WindowManager::of(*engine) : nullptr;
}

platform::PreferencesStore &prefsOf(platform::Engine &engine) {
    WindowControlsScope &scope = WindowControls::scope(engine);
    return scope.prefs ? *scope.prefs : platform::PreferencesStore::instance();
}

// Runs once the window can be shown: maximise when stored so, show, focus, read the state, and
// start saving the placement.
QCoro::Task<> onReadyToShow(QPointer<platform::Engine> engine, bool maximized) {
    QPointer<platform::WindowManager> manager = managerOf(engine);
    if (!manager) co_return;
    if (maximized) {
        try {
            co_await manager->maximize();
        } catch (...) {
            qCInfo(lcApp) << "window could not be maximised at start";
        }
    }
    // A failed maximise has only been logged by now, so the window is still shown, at its normal
    // size. The manager is tested again because the await above may have outlived it.
    if (!manager || !engine) co_return;
    co_await manager->show();
    if (!manager) co_return;
    co_await manager->focus();
    if (!manager || !engine) co_return;
    WindowControlsScope &scope = WindowControls::scope(*engine);
    // The flag comes from the window itself, not from the stored value, so it is right even when
    // the maximise above failed. If the query throws, the flag keeps its earlier value.
    try {
        const bool isMaximized = co_await manager->isMaximized();
        if (!engine) co_return;
        scope.maximized = isMaximized;
    } catch (...) {}
    // A second saver would store each change twice, so an existing one is kept. The manager is the
    // saver's parent: both go together, and the scope's QPointer then reads null.
    if (!manager || !engine || scope.saver) co_return;
    scope.saver = new PlacementSaver(*manager, prefsOf(*engine), scope.maximized, 400, manager);
}

// Takes the task by value, so that this coroutine's frame owns it until it ends, and keeps its
// exceptions from reaching the window manager.
QCoro::Task<> runQuietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcApp) << "window start-up step failed";
    }
}

}  // namespace

WindowControlsScope &WindowControls::scope(platform::Engine &engine) {
    return ModuleScope::of(engine).value<WindowControlsScope>();
}

QPointer<platform::Engine> WindowControls::engineOf(const QWidget *widget) { return platform::Engine::of(widget); }

QCoro::Task<> WindowControls::init(QPointer<platform::Engine> engine) {
    QPointer<platform::WindowManager> manager = managerOf(engine);
    if (!manager) co_return;
    co_await manager->ensureInitialized();
    if (!manager || !engine) co_return;
    std::optional<WindowPlacement> placement;
    try {
        placement = WindowPlacement::load(prefsOf(*engine));
    } catch (...) {}
    platform::WindowOptions options;
    // Without a stored placement, or when reading it throws, the window opens at 1180 by 760 and
    // not maximised. A fractional stored size is rounded, so a width of 1180.6 gives 1181.
    options.size = placement ? placement->size.toSize() : QSize(kDefaultWidth, kDefaultHeight);
    options.center = true;
    options.minimumSize = QSize(kMinWidth, kMinHeight);
    options.backgroundColor = kWindowBackground;
    options.skipTaskbar = false;
    options.title = QLatin1String(kWindowTitle);
    options.hideTitleBar = true;
    const bool maximized = placement && placement->maximized;
    // Plain values only: the callback may run after this coroutine's frame is gone.
    std::function<QCoro::Task<>()> ready = [engine, maximized]() {
        return runQuietly(onReadyToShow(engine, maximized));
    };
    co_await manager->waitUntilReadyToShow(std::move(options), std::move(ready));
}

// Unlike toggleMaximize, this and the next three actions catch nothing: an exception from the
// manager reaches whoever awaits the task.
QCoro::Task<> WindowControls::minimize(QPointer<platform::Engine> engine) {
    if (auto *manager = managerOf(engine)) co_await manager->minimize();
}

QCoro::Task<> WindowControls::close(QPointer<platform::Engine> engine) {
    if (auto *manager = managerOf(engine)) co_await manager->close();
}

QCoro::Task<> WindowControls::startDrag(QPointer<platform::Engine> engine) {
    if (auto *manager = managerOf(engine)) co_await manager->startDragging();
}

QCoro::Task<> WindowControls::setFullScreen(QPointer<platform::Engine> engine, bool on) {
    if (auto *manager = managerOf(engine)) co_await manager->setFullScreen(on);
}

QCoro::Task<> WindowControls::toggleMaximize(QPointer<platform::Engine> engine) {
    QPointer<platform::WindowManager> manager = managerOf(engine);
    if (!manager || !engine) co_return;
    // This reference is used only before the first await; afterwards the scope is looked up again
    // through the engine, which may be gone.
    bool &maximized = scope(*engine).maximized;
    maximized = !maximized;
    const bool wanted = maximized;
    try {
        if (wanted) co_await manager->maximize();
        else co_await manager->unmaximize();
    } catch (...) {
        // Writes the opposite of what was asked instead of flipping the current value, because a
        // window event may have changed the flag meanwhile. A failed maximise (wanted is true)
        // thus ends as false either way.
        if (engine) scope(*engine).maximized = !wanted;
    }
}
