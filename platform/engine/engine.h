#pragma once
// The per-window engine: the window's root view, its method channels, its plug-in registrar
// and its start arguments. The host makes one for the main window; the multi-window facility
// makes one for every sub-window. Everything here lives on the UI thread.

#include "platform/engine/method_channel.h"
#include "platform/engine/plugin_registrar.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace platform {

class Engine;
class FrameTimingSource;

/// The application's entry point, run once per engine on the UI thread.
using EntryPoint = std::function<void(Engine &)>;

/// Where the application module and its assets lie, and what its entry point receives.
struct EngineProject {
    QString assetsPath;   // asset folder inside "data"
    QString icuDataPath;  // kept for the Windows host; unused by the Qt engine
    QString aotLibraryPath;
    QStringList entrypointArguments;
    EntryPoint entryPoint;
};

class Engine : public QObject {
    Q_OBJECT
public:
    /// `windowArguments` is the sub-window's argument text; empty for the main window.
    Engine(EngineProject project, QString windowArguments, qint64 windowId, QObject *parent = nullptr);
    ~Engine() override;

    /// The engine whose view holds `widget`, or nullptr when the widget is in no engine's view.
    static Engine *of(const QWidget *widget);

    const EngineProject &project() const { return _project; }
    const QString &windowArguments() const { return _windowArguments; }
    qint64 windowId() const { return _windowId; }

    /// The engine's view: a plain container that the application fills with its root view.
    QWidget *view() const;
    /// Replaces the application's root view; the previous root is deleted.
    void setRootView(QWidget *root);
    QWidget *rootView() const;

    Messenger &messenger() { return _messenger; }

    /// Hands out the registrar of plug-in `name` and records the registration, in order.
    PluginRegistrar registrarForPlugin(const QString &name);
    const QStringList &registeredPlugins() const { return _registeredPlugins; }

    /// Runs `callback` once, right after the engine has produced its next frame. While the view
    /// is hidden the frame is rendered offscreen, so a window can wait for its first frame
    /// before it shows itself. A shown view that has painted makes its frame of what is dirty
    /// then: nothing dirty is an empty frame, and nothing is repainted for it.
    void addNextFrameCallback(std::function<void()> callback);
    /// Asks for a new frame at once.
    void scheduleFrame();
    /// The frame timings of the engine's window, measured from the first call on (a probe that
    /// watches the window's layout and paint deliveries; nothing is measured before).
    FrameTimingSource &frameTimings();

    /// Starts the project's entry point on the next turn of the event loop, after the host
    /// has registered its plug-ins.
    void start();

Q_SIGNALS:
    /// Emitted once when the engine shuts down, before its view is destroyed.
    void shuttingDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _produceFrame();
    void _runFrameCallbacks();

    EngineProject _project;
    QString _windowArguments;
    qint64 _windowId;
    QPointer<QWidget> _view;
    QPointer<QWidget> _root;
    Messenger _messenger;
    QStringList _registeredPlugins;
    FrameTimingSource *_frameTimings = nullptr;  // child, made on first use
    std::vector<std::function<void()>> _frameCallbacks;
    bool _frameScheduled = false;
    bool _started = false;
    bool _viewPainted = false;  // the view has painted since it was last shown
};

/// Creates an engine and its view at a given size, the way a host embeds the UI engine.
/// Owns the engine; the view is owned by whatever widget it is made a child of.
class ViewController {
public:
    ViewController(int width, int height, EngineProject project, QString windowArguments = {}, qint64 windowId = 0);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() const { return _engine.get(); }
    QWidget *view() const;
    void forceRedraw();

private:
    std::unique_ptr<Engine> _engine;
};

}  // namespace platform
