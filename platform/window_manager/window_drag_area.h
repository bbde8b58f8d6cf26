#pragma once
// A drag area of the window manager: a press moves the window that holds it (a system move),
// a double click maximises it or restores it. It draws nothing; children on top of it take their
// own input. Used by the title strips of the frameless sub-windows.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace platform {

class Engine;

class WindowDragArea : public QWidget {
public:
    explicit WindowDragArea(QWidget *parent = nullptr);

    /// How many moves and maximise toggles this area started (for tests).
    int moves() const { return _moves; }
    int toggles() const { return _toggles; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    static QCoro::Task<> _move(QPointer<Engine> engine);
    static QCoro::Task<> _toggleMaximized(QPointer<Engine> engine);

    int _moves = 0;
    int _toggles = 0;
};

}  // namespace platform
