#pragma once
// StoryClip: a story background that is a video or audio file, played in a loop through one
// player for the view's life. Video shows through a contained video surface on the dark fill;
// audio shows a card with a note and the file's name. Made by storyBackground.

#include "features/chat/viewer_video/video_source.h"
#include "platform/media_player/media_player.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {
class VideoSurface;
class VideoView;
}  // namespace platform

struct StoryClipArgs {
    QString src{};                           // a local path, a media reference or empty
    std::optional<QByteArray> localBytes{};  // played when there is no usable src
    bool audio = false;
    QString name{};                                      // shown on the audio card
    std::function<void(platform::MediaTime)> onReady{};  // the duration, once playback has begun
};

class StoryClip : public QWidget {
    Q_OBJECT
public:
    /// `media`: what the clip plays through; the window's (VideoMedia::forWidget) when none.
    explicit StoryClip(StoryClipArgs args, QWidget *parent = nullptr, std::optional<VideoMedia> media = std::nullopt);
    ~StoryClip() override;

    /// New inputs: a change of `src` or `audio` opens the clip again (the same clip is never
    /// restarted); new bytes alone do not.
    void setArgs(StoryClipArgs args);

    platform::Player *player() const { return _player; }
    platform::VideoView *videoView() const { return _view; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _open();
    QCoro::Task<std::optional<platform::MediaSource>> _source(QString src, std::optional<QByteArray> bytes,
                                                              VideoMedia media);
    void _onPosition(platform::MediaTime position);
    VideoMedia _mediaNow() const;
    void _dispose();

    StoryClipArgs _args;
    std::optional<VideoMedia> _media;
    QPointer<platform::Player> _player;
    bool _playerHasVideo = false;
    QPointer<platform::VideoSurface> _surface;
    platform::VideoView *_view = nullptr;
    QMetaObject::Connection _position;
    QString _openedKey;
    bool _ready = false;
};
