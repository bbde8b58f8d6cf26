#pragma once
// The root view of the main window, placed under the window's AppStateProvider by the entry
// point. It switches by the sign-in state; while that state is unknown it shows the boot splash.

#include <QWidget>

class TolvarApp : public QWidget {
    Q_OBJECT
public:
    explicit TolvarApp(QWidget *parent = nullptr);
};
