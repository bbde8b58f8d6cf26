/*
 * A left press starts a system move and a left double click switches between maximised and normal,
 * both through the manager of the engine the area belongs to. Each handler counts the gesture and
 * starts a coroutine it does not wait for, which logs a failure. Without an engine or a manager,
 * only the count changes.
 */
#include "platform/window_manager/window_drag_area.h"

#include "platform/engine/engine.h"
#include "platform/window_manager/window_manager.h"

#include <QLoggingCategory>
#include <QMouseEvent>

namespace platform {
namespace {

Q_LOGGING_CATEGORY(lcDrag, "hadrel.platform.window_manager")

WindowManager *managerOf(const QPointer<Engine> &engine) { return engine ? WindowManager::of(*engine) : nullptr; }

}  // namespace

WindowDragArea::WindowDragArea(QWidget *parent)
    : QWidget(parent) {}

void WindowDragArea::mousePressEvent(QMouseEvent *event) {
    // An ignored press is passed on to the parent widget.
    if (event->button() != Qt::LeftButton) return event->ignore();
    ++_moves;
    _move(Engine::of(this));
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    ++_toggles;
    _toggleMaximized(Engine::of(this));
}

// Static and given a guarded engine, so that it never touches the area, which may be deleted while
// the coroutine is suspended.
QCoro::Task<> WindowDragArea::_move(QPointer<Engine> engine) {
    try {
        if (WindowManager *manager = managerOf(engine)) co_await manager->startDragging();
    } catch (const std::exception &e) {
        qCWarning(lcDrag) << "window move failed:" << e.what();
    }
}

QCoro::Task<> WindowDragArea::_toggleMaximized(QPointer<Engine> engine) {
    try {
        WindowManager *manager = managerOf(engine);
        if (!manager) co_return;
        // The manager may be deleted while its answer is awaited, so it is checked again before
        // use.
        QPointer<WindowManager> guard(manager);
        const bool maximized = co_await manager->isMaximized();
        if (!guard) co_return;
        if (maximized) co_await guard->unmaximize();
        else co_await guard->maximize();
    } catch (const std::exception &e) {
        qCWarning(lcDrag) << "window maximise failed:" << e.what();
    }
}

}  // namespace platform
