#pragma once
// The multi-window facility: secondary top-level windows, each with its own engine started
// on the same entry point with JSON start arguments, and the window-created hook that lets the
// host register its plug-ins on every new engine.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

class Engine;
class PluginRegistrar;
class ViewController;

/// What a window's code may know of the window it runs in.
struct WindowController {
    qint64 windowId = 0;      // 0 is the main window
    QString arguments;        // the start arguments as JSON text; empty for the main window
    QPointer<Engine> engine;  // the window's engine; null once it has shut down
};

class MultiWindow {
public:
    /// The plug-in's registration entry.
    static void registerWith(PluginRegistrar &registrar);

    /// The hook run with every new sub-window's ViewController (as an untyped pointer) before
    /// its entry point starts. Process-wide; set once by the host.
    static void setWindowCreatedCallback(std::function<void(void *viewController)> callback);

    /// Opens a sub-window whose engine runs `from`'s entry point with `argumentsJson`.
    /// Returns the new window's id. The window stays hidden until its code shows it.
    static qint64 createWindow(Engine &from, const QString &argumentsJson, int width = 360, int height = 640);

    /// Closes a sub-window and frees its engine; unknown ids are ignored.
    static void closeWindow(qint64 windowId);
    /// The top-level widget of a sub-window, or nullptr.
    static class QWidget *windowWidget(qint64 windowId);
    /// The engine of a sub-window, or nullptr.
    static Engine *windowEngine(qint64 windowId);
    /// Closes every sub-window and frees its engine at once; the host calls it when the process ends.
    static void closeAllWindows();

    /// The controller of the window that `engine` runs in.
    static QCoro::Task<WindowController> currentWindowController(Engine &engine);

    // ---- Window channels: one-way named channels between the windows of this process ----------
    using ChannelReceiver = std::function<void(const QString &method, const QString &argument)>;
    /// Receives what is invoked on `name` (one receiver per name; an empty one stops). The receiver
    /// runs on the UI thread and must not outlive `context`.
    static void setChannelReceiver(const QString &name, QObject *context, ChannelReceiver receiver);
    /// Hands `method` and `argument` to the receiver of `name` on the next turn of the event
    /// loop; completes once it ran. Throws std::runtime_error when no window receives on `name`.
    static QCoro::Task<> invokeChannel(QString name, QString method, QString argument);

    // ---- Window method calls: calls made to one window -----------------------------------------
    using WindowMethodHandler = std::function<void(const QString &method)>;
    /// Handles the calls made to window `windowId` (an empty handler stops).
    static void setWindowMethodHandler(qint64 windowId, QObject *context, WindowMethodHandler handler);
    /// Calls `method` on window `windowId`; false when that window handles no calls.
    static bool invokeWindowMethod(qint64 windowId, const QString &method);
    /// Calls `method` on window `windowId` on a later turn of the event loop and completes once
    /// its handler ran. Throws MissingPluginError when that window handles no calls (never
    /// opened, or closed by then).
    static QCoro::Task<> callWindow(qint64 windowId, QString method);

    // ---- Named channels: answered calls between the windows of this process -----------------
    // One handler per name in the whole process. A call is delivered on a later turn of the
    // event loop, as a message from another engine would be; calls made one after another are
    // delivered in that order, whichever engines they come from.
    using ChannelHandler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;
    /// Makes `handler` answer `name` while `context` lives. False (and nothing changes) when
    /// another living context answers the name already.
    static bool setChannelHandler(const QString &name, QObject *context, ChannelHandler handler);
    /// Stops `context` answering `name`; nothing when another context answers it.
    static void removeChannelHandler(const QString &name, const QObject *context);
    /// Whether a living context answers `name`.
    static bool hasChannelHandler(const QString &name);
    /// Calls `method` on `name` and gives the handler's answer. Throws MissingPluginError when
    /// nobody answers the name (also when its handler's context ends before the call is
    /// delivered), and whatever the handler throws.
    static QCoro::Task<QVariant> invokeChannelMethod(QString name, QString method, QVariant arguments = {});
};

}  // namespace platform
