#pragma once
// The libmpv video surface: mpv's software renderer at the asked size on a render thread of its
// own; each new frame goes to the UI thread as a QImage, or, while the view asks for frames in
// place, waits there at its time for the view to render it into its window while it paints. The render context is made
// and freed on that thread, and the player's handle is destroyed only after it has ended.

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
    void setInPlace(bool inPlace) override;

    struct Renderer;

protected:
    bool _renderInto(uchar *bits, QSize size, qsizetype stride) override;

private:
    Q_INVOKABLE void _takeFrame();
    Q_INVOKABLE void _announceFrame(QSize size);
    QCoro::Task<> _start(MpvPlayer *player);

    std::shared_ptr<Renderer> _renderer;
    bool _disposed = false;
};

}  // namespace platform
