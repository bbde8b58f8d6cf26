#pragma once
// Busy-until marks that screens set while they are under load: a chat opening (1.5 s), the
// message list scrolling (0.4 s) and the window's metrics changing (0.5 s). One per engine
// (a child of it), on a monotonic clock that starts with the first mark. UI thread only.

#include <QElapsedTimer>
#include <QObject>

#include <optional>

class QWidget;

namespace platform {
class Engine;
}

class PerfMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kChatOpenedMs = 1500;
    static constexpr qint64 kChatScrollingMs = 400;
    static constexpr qint64 kKeyboardMovingMs = 500;

    /// The monitor of `engine`'s window; the process's own one for no engine.
    static PerfMonitor &forEngine(platform::Engine *engine);
    /// The monitor of the window that holds `widget`.
    static PerfMonitor &of(const QWidget *widget);

    explicit PerfMonitor(QObject *parent = nullptr);

    void markChatOpened();
    void markChatScrolling();
    void markKeyboardMoving();

    /// The deadlines on the monitor's clock, in ms; none before the first mark.
    std::optional<qint64> chatOpenedUntil() const { return _chatOpenedUntil; }
    std::optional<qint64> chatScrollingUntil() const { return _chatScrollingUntil; }
    std::optional<qint64> keyboardMovingUntil() const { return _keyboardMovingUntil; }
    qint64 nowMs() const { return _clock.elapsed(); }

private:
    QElapsedTimer _clock;
    std::optional<qint64> _chatOpenedUntil;
    std::optional<qint64> _chatScrollingUntil;
    std::optional<qint64> _keyboardMovingUntil;
};
