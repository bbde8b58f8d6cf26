#pragma once
// The window manager over Qt's own window API (QWidget / QWindow): frameless hint, geometry,
// window states, startSystemMove / startSystemResize, and window events from the state changes.

#include "platform/window_manager/window_manager.h"

#include <QPoint>
#include <QPointer>

class QWidget;

namespace platform {

class QtWindowManager : public WindowManager {
    Q_OBJECT
public:
    /// Manages the top-level window that holds `engine`'s view.
    explicit QtWindowManager(Engine &engine);
    ~QtWindowManager() override;

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow(WindowOptions options, std::function<QCoro::Task<>()> ready) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<> minimize() override;
    QCoro::Task<> close() override;
    QCoro::Task<> startDragging() override;
    QCoro::Task<> startResizing(Qt::Edges edges) override;
    QCoro::Task<> setFullScreen(bool on) override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<QSize> getSize() override;
    QCoro::Task<> setAsFrameless() override;
    QCoro::Task<> setAlwaysOnTop(bool on) override;
    QCoro::Task<> setResizable(bool on) override;
    QCoro::Task<> setAspectRatio(double ratio) override;
    QCoro::Task<> setAlignment(Qt::Alignment alignment) override;
    QCoro::Task<> hide() override;

    /// The height a resize to `size` is corrected to for `ratio` (width ÷ height; 0 keeps it).
    static QSize keptToRatio(QSize size, double ratio);
    /// Where a window of frame size `frame` goes for `alignment` inside `available`.
    static QPoint aligned(QSize frame, QRect available, Qt::Alignment alignment);

    /// The frame within which a press starts a system resize of a frameless window.
    static constexpr int kResizeBorderPx = 6;
    /// The edges of `size` that `pos` lies on, within the resize border.
    static Qt::Edges edgesAt(const QPoint &pos, const QSize &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_window() const;
    void _watch();

    QPointer<Engine> _engine;
    QPointer<QWidget> _watched;
    bool _frameless = false;
    double _aspect = 0;
    bool _correcting = false;  // the ratio's own resize is under way
};

}  // namespace platform
