#pragma once
// Registers the platform plug-ins on an engine: on the main window's engine when it is created,
// and on every sub-window's engine through the multi-window facility's window-created hook.

#include <QStringList>

namespace platform {
class Engine;
}

namespace host {

/// The registrar names of the plug-ins, in the order attachPlugins registers them.
QStringList pluginRegistrarNames();

/// Registers every plug-in on `engine`, each once, in the fixed order.
void attachPlugins(platform::Engine &engine);

/// The window-created hook of the multi-window facility: registers the plug-ins on the engine of
/// the new sub-window's view controller (passed untyped). Only the plug-ins: the host's own
/// channels exist on the main window's engine alone.
void SubWindowCreated(void *viewController);

}  // namespace host
