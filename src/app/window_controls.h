#pragma once
// The main window's set-up through the window manager (size and placement, minimum size,
// background, title, the hidden system title bar) and the caption actions of the title bars.
// The window's maximised flag and its placement saver live in the window's ModuleScope.

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;
class PlacementSaver;

namespace platform {
class Engine;
class PreferencesStore;
}  // namespace platform

/// One window's values: its maximised state as the application knows it, the saver registered
/// after the first show, and the preferences store (the process-wide one unless a test sets its own).
struct WindowControlsScope {
    bool maximized = false;
    QPointer<PlacementSaver> saver;
    platform::PreferencesStore *prefs = nullptr;
};

class WindowControls {
public:
    inline static constexpr int kDefaultWidth = 1180;
    inline static constexpr int kDefaultHeight = 760;
    inline static constexpr int kMinWidth = 940;
    inline static constexpr int kMinHeight = 620;

    /// Sets up the window of `engine`. The entry point starts it without waiting and ignores its
    /// outcome; nothing here may hold up the first frame.
    static QCoro::Task<> init(QPointer<platform::Engine> engine);

    // Caption actions; each does nothing outside an engine or without a window manager.
    static QCoro::Task<> minimize(QPointer<platform::Engine> engine);
    static QCoro::Task<> close(QPointer<platform::Engine> engine);
    static QCoro::Task<> startDrag(QPointer<platform::Engine> engine);
    /// Flips the maximised flag at once and asks for the change; a failed request flips it back.
    static QCoro::Task<> toggleMaximize(QPointer<platform::Engine> engine);
    static QCoro::Task<> setFullScreen(QPointer<platform::Engine> engine, bool on);

    static WindowControlsScope &scope(platform::Engine &engine);
    /// The engine that shows `widget`, or null.
    static QPointer<platform::Engine> engineOf(const QWidget *widget);
};
