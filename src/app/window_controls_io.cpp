/*
 * Keeps the window's size and maximised state in the preferences and updates them from window
 * manager events. A maximise or unmaximise is written at once, while a resize only restarts a
 * timer, and the size is asked for and stored when that runs out. The saver changes the maximised
 * flag through a reference it does not own, so the flag, the manager and the preferences must
 * outlive it. Sizes are limited when read, not when written.
 */
#include "app/window_controls_io.h"

#include "platform/preferences/preferences_store.h"
#include "platform/window_manager/window_manager.h"
#include "util/log.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The two minimums equal those in WindowControls; change them together, or a stored size could
// fall below the window's own minimum.
constexpr double kMinWidth = 940, kMinHeight = 620, kMaxSide = 8000;

// A free function with its own copies of the pointers, so it can finish after the saver is gone.
// The preferences must still exist when the size arrives.
QCoro::Task<> saveCurrentSize(QPointer<platform::WindowManager> manager, platform::PreferencesStore *prefs) {
    try {
        if (!manager) co_return;
        const QSize size = co_await manager->getSize();
        if (size.isValid()) WindowPlacement::save(*prefs, QSizeF(size), std::nullopt);
    } catch (...) {
        qCWarning(lcApp) << "window size not saved";
    }
}

}  // namespace

std::optional<WindowPlacement> WindowPlacement::fromValues(std::optional<double> width, std::optional<double> height,
                                                           std::optional<bool> maximized) {
    if (!width || !height) return std::nullopt;
    // Each side is limited on its own: a stored 500 by 9000 comes back as 940 by 8000.
    return WindowPlacement{QSizeF(std::clamp(*width, kMinWidth, kMaxSide), std::clamp(*height, kMinHeight, kMaxSide)),
                           maximized.value_or(false)};
}

std::optional<WindowPlacement> WindowPlacement::load(const platform::PreferencesStore &prefs) {
    return fromValues(prefs.getDouble(QLatin1String(windowprefs::kWidthKey)),
                      prefs.getDouble(QLatin1String(windowprefs::kHeightKey)),
                      prefs.getBool(QLatin1String(windowprefs::kMaximizedKey)));
}

void WindowPlacement::save(platform::PreferencesStore &prefs, std::optional<QSizeF> size,
                           std::optional<bool> maximized) {
    if (size) {
        prefs.setDouble(QLatin1String(windowprefs::kWidthKey), size->width());
        prefs.setDouble(QLatin1String(windowprefs::kHeightKey), size->height());
    }
    if (maximized) prefs.setBool(QLatin1String(windowprefs::kMaximizedKey), *maximized);
}

PlacementSaver::PlacementSaver(platform::WindowManager &manager, platform::PreferencesStore &prefs, bool &maximized,
                               int debounceMs, QObject *parent)
    : QObject(parent),
      _manager(manager),
      _prefs(prefs),
      _maximized(maximized),
      _debounce(new QTimer(this)) {
    // Starting a running timer begins its interval again, so with 400 ms, resizes at 0, 100 and
    // 300 ms lead to one save at 700 ms.
    _debounce->setSingleShot(true);
    _debounce->setInterval(debounceMs);
    connect(_debounce, &QTimer::timeout, this, &PlacementSaver::_saveSize);
    connect(&manager, &platform::WindowManager::windowEvent, this, &PlacementSaver::onWindowEvent);
}

void PlacementSaver::onWindowEvent(platform::WindowEvent event) {
    using platform::WindowEvent;
    switch (event) {
    case WindowEvent::maximize:
    case WindowEvent::unmaximize:
        _maximized = event == WindowEvent::maximize;
        // Passing no size leaves the stored one untouched, so the last normal size survives while
        // the window is maximised.
        WindowPlacement::save(_prefs, std::nullopt, _maximized);
        break;
    case WindowEvent::minimize: minimized = true; break;
    case WindowEvent::restore: minimized = false; break;
    case WindowEvent::enterFullScreen: fullScreen = true; break;
    case WindowEvent::leaveFullScreen: fullScreen = false; break;
    case WindowEvent::resize: _debounce->start(); break;
    default: break;
    }
}

// The state is judged when the timer fires, not when the resize came. A resize caused by
// maximising is therefore dropped even if its event arrived shortly before the maximise event.
void PlacementSaver::_saveSize() {
    // Only a normal window's size is kept, so that leaving maximised restores the last normal size.
    if (_maximized || minimized || fullScreen) return;
    // The task is started and not awaited; it handles its own exceptions, since nobody here would
    // see them.
    saveCurrentSize(&_manager, &_prefs);
}
