#pragma once
// The window manager facility: what the application asks of its own top-level window (options,
// frameless chrome, maximise, minimise, close, system move and resize, full screen) and the
// window events it reports back. One manager per engine, found through the engine.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

class Engine;
class PluginRegistrar;

enum class WindowEvent {
    maximize,
    unmaximize,
    minimize,
    restore,
    enterFullScreen,
    leaveFullScreen,
    resize,
    move,
    focus,
    blur,
    close,
};

struct WindowOptions {
    std::optional<QSize> size;
    bool center = false;
    std::optional<QSize> minimumSize;
    std::optional<QColor> backgroundColor;
    bool skipTaskbar = false;
    QString title;
    bool hideTitleBar = false;
};

class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The manager of `engine`'s window, or nullptr when none is registered (tests, gallery).
    static WindowManager *of(Engine &engine);
    /// Makes `manager` the one of `engine`; the engine owns it from then on.
    static void install(Engine &engine, WindowManager *manager);
    /// The plug-in entry: installs the Qt window manager on the registrar's engine.
    static void registerWith(PluginRegistrar &registrar);

    virtual QCoro::Task<> ensureInitialized() = 0;
    /// Applies `options` to the hidden window and runs `ready` once it can be shown (after the
    /// engine's next frame). Returns without waiting for `ready`.
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> ready) = 0;
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    virtual QCoro::Task<> maximize() = 0;
    virtual QCoro::Task<> unmaximize() = 0;
    virtual QCoro::Task<> minimize() = 0;
    virtual QCoro::Task<> close() = 0;
    /// Moves the window with the pointer until the button is released.
    virtual QCoro::Task<> startDragging() = 0;
    /// Resizes the window from `edges` with the pointer until the button is released.
    virtual QCoro::Task<> startResizing(Qt::Edges edges) = 0;
    virtual QCoro::Task<> setFullScreen(bool on) = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<QSize> getSize() = 0;

    // Small always-on-top windows. Each throws std::runtime_error where this manager or the
    // platform cannot do it (the defaults always do).
    /// Takes the title bar and the border away.
    virtual QCoro::Task<> setAsFrameless();
    virtual QCoro::Task<> setAlwaysOnTop(bool on);
    virtual QCoro::Task<> setResizable(bool on);
    /// From now on a resize keeps width ÷ height at `ratio` (0: any shape).
    virtual QCoro::Task<> setAspectRatio(double ratio);
    /// Moves the window to `alignment` of its screen's available area (placement; refused
    /// under Wayland).
    virtual QCoro::Task<> setAlignment(Qt::Alignment alignment);
    virtual QCoro::Task<> hide();

Q_SIGNALS:
    void windowEvent(platform::WindowEvent event);
};

}  // namespace platform
