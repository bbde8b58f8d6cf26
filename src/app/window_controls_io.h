#pragma once
// The main window's stored placement (size and maximised state in the preferences) and the
// listener that saves it again as the window changes.

#include <QObject>
#include <QSizeF>

#include <optional>

class QTimer;

namespace platform {
class PreferencesStore;
class WindowManager;
enum class WindowEvent;
}  // namespace platform

namespace windowprefs {
inline constexpr char kWidthKey[] = "window.w";
inline constexpr char kHeightKey[] = "window.h";
inline constexpr char kMaximizedKey[] = "window.max";
}  // namespace windowprefs

struct WindowPlacement {
    QSizeF size;
    bool maximized = false;

    /// None without both a width and a height; the width is clamped to 940..8000, the height to
    /// 620..8000; a missing maximised flag reads as false.
    static std::optional<WindowPlacement> fromValues(std::optional<double> width, std::optional<double> height,
                                                     std::optional<bool> maximized);
    /// The stored placement, or none.
    static std::optional<WindowPlacement> load(const platform::PreferencesStore &prefs);
    /// Writes what is given: the width and then the height, the maximised flag. Failures are ignored.
    static void save(platform::PreferencesStore &prefs, std::optional<QSizeF> size, std::optional<bool> maximized);

    bool operator==(const WindowPlacement &) const = default;
};

/// Follows one window's events: keeps its maximised flag and saves the last normal size of a
/// burst of resizes, `debounceMs` after the last one. Lives as long as the window.
class PlacementSaver : public QObject {
    Q_OBJECT
public:
    PlacementSaver(platform::WindowManager &manager, platform::PreferencesStore &prefs, bool &maximized,
                   int debounceMs = 400, QObject *parent = nullptr);

    void onWindowEvent(platform::WindowEvent event);

    bool minimized = false;
    bool fullScreen = false;

private:
    void _saveSize();

    platform::WindowManager &_manager;
    platform::PreferencesStore &_prefs;
    bool &_maximized;  // the window's flag, owned by its scope
    QTimer *_debounce;
};
