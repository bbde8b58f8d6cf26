#pragma once
// The handle of the video picture-in-picture sub-window of one main window. It is made hidden
// with the window's AppState and opens its sub-window only when a video is moved out.

#include <QObject>

class Completion;

class VideoPipWindow : public QObject {
    Q_OBJECT
public:
    explicit VideoPipWindow(QObject *parent = nullptr);

    bool isShown() const { return false; }
    /// The last open or close of the sub-window; made already completed.
    Completion &pending() const { return *_pending; }

private:
    Completion *_pending;  // child
};
