#pragma once
// The video surface controller of one player: renders the player's frames at the size the view
// asks for, off the UI thread, and hands the newest frame to the UI thread as a QImage.
// Made by MediaEngine::createVideoSurface; VideoView draws it.

#include <QImage>
#include <QObject>
#include <QSize>

namespace platform {

class VideoSurface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The size in device pixels frames are rendered at; an empty size renders nothing.
    virtual void setTargetSize(QSize size) = 0;
    /// The newest frame (null before the first).
    const QImage &frame() const { return _frame; }
    /// Stops rendering and lets the surface go; safe to call twice.
    virtual void dispose() = 0;

Q_SIGNALS:
    void frameReady();

protected:
    void _publish(QImage frame) {
        _frame = std::move(frame);
        Q_EMIT frameReady();
    }

private:
    QImage _frame;
};

}  // namespace platform
