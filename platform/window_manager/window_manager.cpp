#include "platform/window_manager/window_manager.h"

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
    if (WindowManager *old = of(engine); old && old != manager) delete old;
    manager->setObjectName(QLatin1String(kManagerName));
    manager->setParent(&engine);
}

void WindowManager::registerWith(PluginRegistrar &registrar) {
    install(registrar.engine(), new QtWindowManager(registrar.engine()));
}

}  // namespace platform
