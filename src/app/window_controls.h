#pragma once
// The main window's set-up through the window manager: size and placement, minimum size,
// background, title and the hidden system title bar.

#include <QCoro/QCoroTask>
#include <QPointer>

namespace platform {
class Engine;
}

class WindowControls {
public:
    /// Sets up the window of `engine`. The entry point starts it without waiting and ignores its
    /// outcome; nothing here may hold up the first frame.
    static QCoro::Task<> init(QPointer<platform::Engine> engine);
};
