/*
 * Walks one constant table of names and registration functions to set up an engine's plug-ins.
 * Each entry gets a registrar from the engine under its name, and its function installs what
 * answers there. Main and sub-window engines take the same path, the latter through the hook,
 * which first finds the engine behind an untyped pointer.
 */
#include "host/plugin_registrant.h"

#include "platform/engine/engine.h"
#include "platform/multi_window/multi_window.h"
#include "platform/window_manager/window_manager.h"

#include <iterator>

namespace host {
namespace {

// A kind whose platform layer is not here yet: its channel answers every call as a missing plug-in.
void registerMissingPlugin(platform::PluginRegistrar &registrar) {
    // Held by value in the handler, which is called after the caller's registrar has gone out of
    // scope.
    const QString channel = registrar.name();
    registrar.messenger().setMethodCallHandler(channel, [channel](const QString &method, const QVariant &) -> QVariant {
        throw platform::MissingPluginError(channel, method);
    });
}

struct Plugin {
    const char *registrarName;
    void (*registerWith)(platform::PluginRegistrar &);
};

// Every engine, main or sub-window, gets all of them in this order.
constexpr Plugin kPlugins[] = {
    {"camera", &registerMissingPlugin},       {"connectivity", &registerMissingPlugin},
    {"file_drop", &registerMissingPlugin},    {"multi_window", &platform::MultiWindow::registerWith},
    {"emoji_picker", &registerMissingPlugin}, {"push_core", &registerMissingPlugin},
    {"secure_store", &registerMissingPlugin}, {"rtc_media", &registerMissingPlugin},
    {"media_room", &registerMissingPlugin},   {"notifications", &registerMissingPlugin},
    {"media_player", &registerMissingPlugin}, {"media_player_video", &registerMissingPlugin},
    {"clipboard", &registerMissingPlugin},    {"recorder", &registerMissingPlugin},
    {"screen", &registerMissingPlugin},       {"url_launcher", &registerMissingPlugin},
    {"volume", &registerMissingPlugin},       {"window_manager", &platform::WindowManager::registerWith},
};
// Adding or removing an entry stops the build until this count is changed too.
static_assert(std::size(kPlugins) == 18);

}  // namespace

QStringList pluginRegistrarNames() {
    QStringList names;
    for (const Plugin &plugin : kPlugins) names.append(QLatin1String(plugin.registrarName));
    return names;
}

void attachPlugins(platform::Engine &engine) {
    for (const Plugin &plugin : kPlugins) {
        // A fresh registrar for each entry, gone at the end of the pass; a registration function
        // must not keep a reference to it.
        platform::PluginRegistrar registrar = engine.registrarForPlugin(QLatin1String(plugin.registrarName));
        plugin.registerWith(registrar);
    }
}

void SubWindowCreated(void *viewController) {
    // The cast is unchecked: the pointer must have been made from a platform::ViewController
    // pointer, not from another type.
    auto *controller = static_cast<platform::ViewController *>(viewController);
    // A null controller, or one without an engine, is passed over and gets no plug-ins.
    if (controller && controller->engine()) attachPlugins(*controller->engine());
}

}  // namespace host
