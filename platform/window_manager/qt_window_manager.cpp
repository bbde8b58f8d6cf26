/*
 * Carries out window requests on the top-level window that holds the engine's view, looking that
 * window up afresh for each request. Without a window the basic requests do nothing or give an
 * empty answer, while the sub-window ones throw. An event filter on the window turns Qt's state,
 * geometry and activation events into windowEvent signals; for a frameless window the filter also
 * sits on the application, to catch presses on the rim. Both need a watched window, which
 * ensureInitialized, waitUntilReadyToShow or setAspectRatio sets.
 */
#include "platform/window_manager/qt_window_manager.h"

#include "platform/engine/engine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cmath>
#include <stdexcept>

namespace platform {

QtWindowManager::QtWindowManager(Engine &engine)
    : _engine(&engine) {}

QtWindowManager::~QtWindowManager() {
    // The application object may already be gone here, so qApp is checked first.
    if (qApp) qApp->removeEventFilter(this);
}

// Null when the engine is gone or has no view. A view without a parent is its own top-level
// window, since QWidget::window() then returns the widget itself.
QWidget *QtWindowManager::_window() const {
    if (!_engine || !_engine->view()) return nullptr;
    return _engine->view()->window();
}

// Repeated calls leave the same window alone. If the view has moved to another top-level window,
// the filter moves with it, so the old window stops reporting.
void QtWindowManager::_watch() {
    QWidget *window = _window();
    if (!window || window == _watched) return;
    if (_watched) _watched->removeEventFilter(this);
    _watched = window;
    window->installEventFilter(this);
}

// Tests each side on its own, so a corner gives two edges. In an 800x600 window with the 6 px
// border, (3, 597) gives left and bottom (3 < 6, 597 >= 594), and (400, 300) gives none.
Qt::Edges QtWindowManager::edgesAt(const QPoint &pos, const QSize &size) {
    Qt::Edges edges;
    if (pos.x() < kResizeBorderPx) edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - kResizeBorderPx) edges |= Qt::RightEdge;
    if (pos.y() < kResizeBorderPx) edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - kResizeBorderPx) edges |= Qt::BottomEdge;
    return edges;
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
    _watch();
    co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> ready) {
    _watch();
    QWidget *window = _window();
    // With no window `ready` is never run.
    if (!window) co_return;
    if (options.hideTitleBar) {
        // Set while the window is still hidden: changing the flags of a shown window re-creates it.
        const bool wasVisible = window->isVisible();
        window->setWindowFlag(Qt::FramelessWindowHint, true);
        // Changing a flag hides a shown widget, so it has to be shown again.
        if (wasVisible) window->show();
        _frameless = true;
        // The application's filter sees a press before the child widget under the pointer gets it;
        // a filter on the window alone would miss those presses.
        qApp->installEventFilter(this);
    }
    // Set before the size below, whose clamping reads this minimum.
    if (options.minimumSize) window->setMinimumSize(*options.minimumSize);
    if (!options.title.isEmpty()) window->setWindowTitle(options.title);
    if (options.backgroundColor) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, *options.backgroundColor);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    window->setWindowFlag(Qt::Tool, options.skipTaskbar);
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Without a screen this rectangle is invalid, and both the clamping and the centring are
    // skipped.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (options.size) {
        // The minimum is applied last, so it wins over the screen. For example, 1600x1000 on an
        // available 1366x728 with a minimum of 800x600 opens at 1366x728.
        QSize size = *options.size;
        // A stored size larger than this screen opens within it; the stored value is not touched.
        if (available.isValid()) size = size.boundedTo(available.size()).expandedTo(window->minimumSize());
        window->resize(size);
    }
    if (options.center && available.isValid()) {
        // Centres by the size just set, so this has to follow the resize.
        QRect frame(QPoint(), window->size());
        frame.moveCenter(available.center());
        window->move(frame.topLeft());
    }
    // The frame callback may run after this manager is deleted, so it checks a guarded pointer.
    QPointer<QtWindowManager> self(this);
    _engine->addNextFrameCallback([self, ready = std::move(ready)] {
        if (self && ready) ready();
    });
    // Asks for the frame explicitly, so that `ready` does not depend on something else causing
    // one.
    _engine->scheduleFrame();
}

QCoro::Task<> QtWindowManager::show() {
    if (QWidget *window = _window()) window->show();
    co_return;
}

QCoro::Task<> QtWindowManager::focus() {
    if (QWidget *window = _window()) {
        window->raise();
        window->activateWindow();
    }
    co_return;
}

QCoro::Task<> QtWindowManager::maximize() {
    // Dropping the minimised bit lets a minimised window come up maximised.
    if (QWidget *window = _window())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    co_return;
}

QCoro::Task<> QtWindowManager::unmaximize() {
    if (QWidget *window = _window()) window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    co_return;
}

QCoro::Task<> QtWindowManager::minimize() {
    // The other state bits stay, so a maximised window is still maximised once it is restored.
    if (QWidget *window = _window()) window->setWindowState(window->windowState() | Qt::WindowMinimized);
    co_return;
}

QCoro::Task<> QtWindowManager::close() {
    if (QWidget *window = _window()) window->close();
    co_return;
}

QCoro::Task<> QtWindowManager::startDragging() {
    QWidget *window = _window();
    // The window handle is null until the native window has been created, and there is nothing to
    // move before that.
    if (window && window->windowHandle()) window->windowHandle()->startSystemMove();
    co_return;
}

QCoro::Task<> QtWindowManager::startResizing(Qt::Edges edges) {
    QWidget *window = _window();
    if (window && window->windowHandle() && edges) window->windowHandle()->startSystemResize(edges);
    co_return;
}

QCoro::Task<> QtWindowManager::setFullScreen(bool on) {
    if (QWidget *window = _window()) {
        const Qt::WindowStates state = window->windowState();
        // Only the full-screen bit changes, so a maximised window that leaves full screen is
        // maximised again.
        window->setWindowState(on ? (state | Qt::WindowFullScreen) : (state & ~Qt::WindowFullScreen));
    }
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMaximized() {
    QWidget *window = _window();
    co_return window && window->isMaximized();
}

QCoro::Task<QSize> QtWindowManager::getSize() {
    QWidget *window = _window();
    co_return window ? window->size() : QSize();
}

// Observes the watched window's own events without consuming them, and consumes a left press on
// the rim of a frameless window once it has started a resize there.
bool QtWindowManager::eventFilter(QObject *watched, QEvent *event) {
    QWidget *window = _watched.data();
    if (window && watched == window) {
        switch (event->type()) {
        case QEvent::WindowStateChange: {
            const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
            const Qt::WindowStates now = window->windowState();
            // Compares one flag in the old and the new state, so unchanged flags stay silent:
            // minimising a maximised window, which keeps its maximised bit, reports minimize
            // alone.
            const auto changed = [&](Qt::WindowState flag) { return (before & flag) != (now & flag); };
            if (changed(Qt::WindowMinimized))
                Q_EMIT windowEvent(now & Qt::WindowMinimized ? WindowEvent::minimize : WindowEvent::restore);
            if (changed(Qt::WindowMaximized))
                Q_EMIT windowEvent(now & Qt::WindowMaximized ? WindowEvent::maximize : WindowEvent::unmaximize);
            if (changed(Qt::WindowFullScreen))
                Q_EMIT windowEvent(now & Qt::WindowFullScreen ? WindowEvent::enterFullScreen
                                                              : WindowEvent::leaveFullScreen);
            break;
        }
        case QEvent::Resize:
            // Qt has no aspect ratio for a window: a resize off the ratio is corrected here.
            if (_aspect > 0 && !_correcting) {
                const QSize kept = keptToRatio(window->size(), _aspect);
                if (kept != window->size()) {
                    // The resize below can deliver a nested Resize event; the flag lets that one
                    // through without another correction.
                    _correcting = true;
                    window->resize(kept);
                    _correcting = false;
                }
            }
            Q_EMIT windowEvent(WindowEvent::resize);
            break;
        case QEvent::Move: Q_EMIT windowEvent(WindowEvent::move); break;
        case QEvent::WindowActivate: Q_EMIT windowEvent(WindowEvent::focus); break;
        case QEvent::WindowDeactivate: Q_EMIT windowEvent(WindowEvent::blur); break;
        case QEvent::Close: Q_EMIT windowEvent(WindowEvent::close); break;
        default: break;
        }
        return false;
    }
    // A frameless window has no system border: a press on its outer rim starts a system resize.
    if (_frameless && window && event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The application's filter also sees presses in other windows and on objects that are not
        // widgets; those go on untouched.
        if (!widget || widget->window() != window || mouse->button() != Qt::LeftButton) return false;
        // A maximised or full-screen window is not resized from its rim.
        if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
        // The event's own position is relative to the pressed widget, so the global one is mapped
        // to the window.
        const QPoint pos = window->mapFromGlobal(mouse->globalPosition().toPoint());
        const Qt::Edges edges = edgesAt(pos, window->size());
        if (!edges || !window->windowHandle()) return false;
        window->windowHandle()->startSystemResize(edges);
        // Consumes the press, so that the widget under the rim does not act on it as well.
        return true;
    }
    return false;
}

// The width leads and the height follows: 300x300 at a ratio of 1.5 becomes 300x200. The height is
// at least 1. The negated test also turns away a NaN ratio, leaving the size as it is.
QSize QtWindowManager::keptToRatio(QSize size, double ratio) {
    if (!(ratio > 0) || size.width() <= 0) return size;
    return QSize(size.width(), std::max(1, int(std::lround(size.width() / ratio))));
}

// Both axes start centred, and each flag overrides its own axis. A 320x180 frame in a 1920x1040
// area at (0, 0) goes to (1600, 860) for right and bottom, and to (1600, 430) for right alone. The
// far sides are computed from left plus width because QRect::right() is one pixel less.
QPoint QtWindowManager::aligned(QSize frame, QRect available, Qt::Alignment alignment) {
    int x = available.left() + (available.width() - frame.width()) / 2;
    int y = available.top() + (available.height() - frame.height()) / 2;
    if (alignment & Qt::AlignLeft) x = available.left();
    if (alignment & Qt::AlignRight) x = available.left() + available.width() - frame.width();
    if (alignment & Qt::AlignTop) y = available.top();
    if (alignment & Qt::AlignBottom) y = available.top() + available.height() - frame.height();
    return QPoint(x, y);
}

QCoro::Task<> QtWindowManager::setAsFrameless() {
    QWidget *window = _window();
    if (!window) throw std::runtime_error("no window");
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    if (wasVisible) window->show();
    // waitUntilReadyToShow may already have installed the filter, which `_frameless` records.
    if (!_frameless) qApp->installEventFilter(this);
    _frameless = true;
    co_return;
}

QCoro::Task<> QtWindowManager::setAlwaysOnTop(bool on) {
    QWidget *window = _window();
    if (!window) throw std::runtime_error("no window");
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (wasVisible) window->show();
    co_return;
}

QCoro::Task<> QtWindowManager::setResizable(bool on) {
    QWidget *window = _window();
    if (!window) throw std::runtime_error("no window");
    if (on) window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    else window->setFixedSize(window->size());
    co_return;
}

QCoro::Task<> QtWindowManager::setAspectRatio(double ratio) {
    QWidget *window = _window();
    if (!window) throw std::runtime_error("no window");
    // The ratio is enforced in eventFilter, so it takes effect only on a watched window.
    _watch();
    // The size it has now stays; the next resize takes the ratio.
    _aspect = ratio > 0 ? ratio : 0;
    co_return;
}

QCoro::Task<> QtWindowManager::setAlignment(Qt::Alignment alignment) {
    QWidget *window = _window();
    if (!window) throw std::runtime_error("no window");
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        throw std::runtime_error("a window cannot place itself under Wayland");
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) throw std::runtime_error("no screen");
    const QRect frame = window->frameGeometry();
    const QPoint to = aligned(frame.size(), screen->availableGeometry(), alignment);
    // Adds any offset between pos() and the frame's corner, so that the frame's corner is what
    // lands on the target.
    window->move(to + (window->pos() - frame.topLeft()));
    co_return;
}

QCoro::Task<> QtWindowManager::hide() {
    QWidget *window = _window();
    if (!window) throw std::runtime_error("no window");
    window->hide();
    co_return;
}

}  // namespace platform
