#pragma once
// StoryVideo: a published video story in the viewer. It plays the video once with sound, can be
// held paused, shows the poster until the first frame fades in, and reports the duration once
// playback has begun and the end once. A new story gets a new view.

#include "features/chat/viewer_video/video_source.h"
#include "platform/media_player/media_player.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {
class VideoSurface;
class VideoView;
}  // namespace platform

struct StoryVideoArgs {
    QString src{};     // the story's media address
    QString poster{};  // a background string shown beneath the video; may be empty
    bool paused = false;
    std::function<void()> onEnd{};
    std::function<void(platform::MediaTime)> onDuration{};
    std::optional<bool> motionReduced{};  // the window's setting when none
};

class StoryVideo : public QWidget {
    Q_OBJECT
public:
    /// `media`: what the video plays through; the window's (VideoMedia::forWidget) when none.
    explicit StoryVideo(StoryVideoArgs args, QWidget *parent = nullptr, std::optional<VideoMedia> media = std::nullopt);
    ~StoryVideo() override;

    /// Holds or resumes playback; before the player exists only the value is kept (the open
    /// uses it).
    void setPaused(bool paused);

    platform::Player *player() const { return _player; }
    platform::VideoView *videoView() const { return _view; }
    bool started() const { return _started; }
    /// Whether the fade-in over the poster is running.
    bool fading() const { return _fade.state() == QVariantAnimation::Running; }
    /// What lies over the first frames while they fade in: a picture of the poster that fades
    /// out (painted, with no effect on the video view); null when no fade runs.
    QWidget *fadeVeil() const { return _veil; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _start();
    void _subscribe(platform::Player *player);
    void _yieldAudio();
    void _fadeIn();
    bool _motionReduced() const;
    VideoMedia _mediaNow() const;

    StoryVideoArgs _args;
    std::optional<VideoMedia> _media;
    QWidget *_poster = nullptr;
    QPointer<platform::Player> _player;
    QPointer<platform::VideoSurface> _surface;
    platform::VideoView *_view = nullptr;
    QPointer<QWidget> _veil;
    QVariantAnimation _fade;
    QList<QMetaObject::Connection> _subs;
    bool _started = false;
    bool _ended = false;
    bool _durationSent = false;
};
