/*
 * Ties a window manager to its engine: the manager is a direct child of the engine under a fixed
 * object name, and `of` finds it by that name. The optional operations fail here for managers that
 * do not override them.
 */
#include "platform/window_manager/window_manager.h"

#include <stdexcept>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/window_manager/qt_window_manager.h"

namespace platform {

namespace {
constexpr char kManagerName[] = "WindowManager";
}

WindowManager *WindowManager::of(Engine &engine) {
    return engine.findChild<WindowManager *>(QLatin1String(kManagerName), Qt::FindDirectChildrenOnly);
}

void WindowManager::install(Engine &engine, WindowManager *manager) {
    // An earlier manager is deleted first, so that the name stays unique; installing the current
    // one again keeps it.
    if (WindowManager *old = of(engine); old && old != manager) delete old;
    manager->setObjectName(QLatin1String(kManagerName));
    manager->setParent(&engine);
}

void WindowManager::registerWith(PluginRegistrar &registrar) {
    install(registrar.engine(), new QtWindowManager(registrar.engine()));
}

namespace {

// The unreachable co_return makes this a coroutine, so the exception is stored in the task and
// thrown where it is awaited, not at the call.
QCoro::Task<> unsupported(const char *what) {
    throw std::runtime_error(std::string(what) + " is not supported by this window manager");
    co_return;
}

}  // namespace

QCoro::Task<> WindowManager::setAsFrameless() { return unsupported("setAsFrameless"); }
QCoro::Task<> WindowManager::setAlwaysOnTop(bool) { return unsupported("setAlwaysOnTop"); }
QCoro::Task<> WindowManager::setResizable(bool) { return unsupported("setResizable"); }
QCoro::Task<> WindowManager::setAspectRatio(double) { return unsupported("setAspectRatio"); }
QCoro::Task<> WindowManager::setAlignment(Qt::Alignment) { return unsupported("setAlignment"); }
QCoro::Task<> WindowManager::hide() { return unsupported("hide"); }

}  // namespace platform
