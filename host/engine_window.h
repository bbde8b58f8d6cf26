#pragma once
// The program's main window. Creating it starts the engine on the application module in its
// client area, registers the plug-ins on that engine (and, through the multi-window hook, on
// every sub-window's), and creates the host's two channels; the window shows itself once the
// engine has drawn its first frame. Destroying it frees the call ring, then the media session
// reader, then the engine, in that order.

#include "platform/engine/engine.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

class QWidget;

namespace host {

class CallRing;
class MediaSessionReader;

class EngineWindow {
public:
    explicit EngineWindow(platform::EngineProject project);
    virtual ~EngineWindow();
    EngineWindow(const EngineWindow &) = delete;
    EngineWindow &operator=(const EngineWindow &) = delete;

    /// Creates the window, hidden, with `title`, its frame at `origin` and a client area of
    /// `size`, in logical pixels (the platform scales them by the screen's pixel ratio). Destroys
    /// an earlier window first. True when the engine and its view started.
    bool create(const QString &title, const QPoint &origin, const QSize &size);
    /// Frees the channel objects and the engine, then the window.
    void destroy();
    /// Whether closing the window ends the event loop (with 0).
    void setQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }

    /// The top-level widget; null before create.
    QWidget *window() const;
    platform::Engine *engine() const;
    CallRing *callRing() const { return _callRing.get(); }
    MediaSessionReader *mediaSessionReader() const { return _reader.get(); }

protected:
    /// Starts the engine in the client area and wires the host to it; false when the engine or
    /// its view could not be started, and then nothing else is made.
    virtual bool onCreated();
    /// Frees the call ring, the media session reader and the engine, in that order.
    virtual void onDestroyed();
    /// Makes the engine's view controller; null when the engine cannot be started.
    virtual std::unique_ptr<platform::ViewController> makeViewController(int width, int height,
                                                                         const platform::EngineProject &project);

private:
    class Frame;
    void _closed();

    platform::EngineProject _project;
    std::unique_ptr<Frame> _frame;
    std::unique_ptr<platform::ViewController> _controller;
    std::unique_ptr<MediaSessionReader> _reader;
    std::unique_ptr<CallRing> _callRing;
    bool _quitWhenClosed = false;
};

/// Creates `window` as the program's main window and runs the event loop until it is closed.
/// Gives 0 after the window was closed and 1, without running the loop, when it could not be
/// created.
int runMainWindow(EngineWindow &window);

}  // namespace host
