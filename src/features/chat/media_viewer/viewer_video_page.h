#pragma once
// What a video page of the media viewer offers the viewer while it is on screen
// (ViewerVideoHandle), and the video page: for now the video's poster with a play disc, until the
// page with its own player takes its place.

#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ChatPhotoPreview;

/// The video page now on screen, as the viewer drives it.
class ViewerVideoHandle {
public:
    virtual ~ViewerVideoHandle() = default;
    virtual bool playing() const = 0;
    virtual std::chrono::microseconds position() const = 0;
    /// Play or pause; a clip that has ended starts again from zero.
    virtual void toggle() = 0;
    /// The current frame as PNG bytes; none without a player or when grabbing fails.
    virtual QCoro::Task<std::optional<QByteArray>> copyFrame() = 0;
    /// Pause.
    virtual void silence() = 0;
};

/// How the viewer builds a video page and what the page may call back.
struct ViewerVideoPageArgs {
    ViewerItem item{};
    bool chromeVisible = true;
    bool fullscreen = false;
    double bottomInset = 12;
    std::optional<VideoResume> resume{};
    std::function<void(ViewerVideoHandle *)> onAttach{};
    std::function<void(ViewerVideoHandle *)> onDetach{};
    std::function<void()> onActivity{};
    std::function<void()> onToggleFullscreen{};
    std::function<void()> onPip{};
    std::function<void()> onClose{};
    std::function<void(QPoint globalPos)> onMenu{};
};

class ViewerVideoPage : public QWidget {
    Q_OBJECT
public:
    explicit ViewerVideoPage(ViewerVideoPageArgs args, QWidget *parent = nullptr);
    const ViewerVideoPageArgs &args() const { return _args; }
    /// The poster's file: the video's poster bytes, else its poster address; none without either.
    static std::optional<MediaFile> posterOf(const MediaFile &video);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ViewerVideoPageArgs _args;
    ChatPhotoPreview *_poster = nullptr;
    QWidget *_disc = nullptr;
};
