#pragma once
// The handle of the video picture-in-picture sub-window of one main window. It is made hidden
// with the window's AppState; `open` starts the sub-window on a video through the multi-window
// facility and `close` ends it with the window call "window_close" (it then reports nothing).

#include "state/app_state_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Completion;

namespace platform {
class Engine;
}

class VideoPipWindow : public QObject {
    Q_OBJECT
public:
    explicit VideoPipWindow(QObject *parent = nullptr);

    /// The main window's engine the sub-window is started from; none: `open` does nothing.
    void setEngine(platform::Engine *engine);
    bool isShown() const;
    /// The last open or close of the sub-window; made already completed.
    Completion &pending() const { return *_pending; }

    /// Opens the sub-window on `source` (a local path or an address) at `resume`, with the
    /// window's rate, volume (0 to 1) and mute; `w` × `h` is the video's size (0 when unknown).
    /// A window already open is closed first. False without an engine.
    bool open(QString source, VideoResume resume, double rate, double volume, bool muted, qint64 w, qint64 h);
    /// Ends the sub-window without a report; nothing when none is open.
    void close();
    std::optional<qint64> windowId() const { return _windowId; }
    /// The start-argument text `open` hands the sub-window.
    static QString startArguments(const QString &source, VideoResume resume, double rate, double volume, bool muted,
                                  qint64 w, qint64 h);

private:
    Completion *_pending;  // child
    QPointer<platform::Engine> _engine;
    std::optional<qint64> _windowId;
};
