#pragma once
// The libmpv video surface: mpv's software renderer at the asked size on a render thread of its
// own; each new frame goes to the UI thread as a QImage. The render context is made and freed on
// that thread, and the player's handle is destroyed only after it has ended.

#include "platform/media_player/video_surface.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace platform {

class MpvPlayer;

class MpvVideoSurface : public VideoSurface {
    Q_OBJECT
public:
    explicit MpvVideoSurface(MpvPlayer &player);
    ~MpvVideoSurface() override;

    void setTargetSize(QSize size) override;
    void dispose() override;

    struct Renderer;

private:
    Q_INVOKABLE void _takeFrame();
    QCoro::Task<> _start(MpvPlayer *player);

    std::shared_ptr<Renderer> _renderer;
    bool _disposed = false;
};

}  // namespace platform
