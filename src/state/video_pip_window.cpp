#include "state/video_pip_window.h"

#include "state/completion.h"

VideoPipWindow::VideoPipWindow(QObject *parent)
    : QObject(parent),
      _pending(new Completion(true, this)) {}
