#include "features/stories/media/story_video.h"

#include "features/stories/media/story_background.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"
#include "services/media_cache.h"
#include "services/signed_media_url.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace story_video {

/// The poster's picture (or the placeholder) over the first frames, fading out with `fade`.
class Veil : public QWidget {
public:
    Veil(QPixmap poster, const QVariantAnimation &fade, QWidget *parent)
        : QWidget(parent),
          _poster(std::move(poster)),
          _fade(fade) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setOpacity(1.0 - std::clamp(_fade.currentValue().toDouble(), 0.0, 1.0));
        if (_poster.isNull()) p.fillRect(rect(), story_tokens::placeholder());
        else p.drawPixmap(rect(), _poster);
    }

private:
    QPixmap _poster;
    const QVariantAnimation &_fade;
};

}  // namespace story_video

StoryVideo::StoryVideo(StoryVideoArgs args, QWidget *parent, std::optional<VideoMedia> media)
    : QWidget(parent),
      _args(std::move(args)),
      _media(std::move(media)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!_args.poster.isEmpty()) {
        _poster = storyBackground(_args.poster, {.fit = StoryFit::Cover}, this);
        _poster->setGeometry(rect());
    }
    _fade.setDuration(stories_metrics::kVideoFadeMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] {
        if (_veil) _veil->update();
    });
    connect(&_fade, &QVariantAnimation::finished, this, [this] { delete _veil.data(); });
    _start();
}

StoryVideo::~StoryVideo() {
    _fade.stop();
    delete _veil.data();
    for (const QMetaObject::Connection &c : std::as_const(_subs)) disconnect(c);
    _subs.clear();
    if (_view) _view->setSurface(nullptr);
    // Disposal settles the player's calls at once, and the start that waits on one of them
    // resumes here: with the player taken out first it sees that the view gave it up and stops
    // instead of opening the disposed player.
    if (QPointer<platform::VideoSurface> surface = std::exchange(_surface, nullptr)) surface->dispose();
    if (QPointer<platform::Player> player = std::exchange(_player, nullptr)) player->dispose();
}

VideoMedia StoryVideo::_mediaNow() const { return _media ? *_media : VideoMedia::forWidget(this); }

bool StoryVideo::_motionReduced() const {
    if (_args.motionReduced) return *_args.motionReduced;
    const AppState *state = AppState::of(this);
    return state && state->motionReduced();
}

void StoryVideo::setPaused(bool paused) {
    if (paused == _args.paused) return;
    _args.paused = paused;
    if (!_player) return;
    videoCallUnawaited(paused ? _player->pause() : _player->play());
}

QCoro::Task<> StoryVideo::_start() {
    QPointer<StoryVideo> self(this);
    const VideoMedia media = _mediaNow();
    std::optional<platform::MediaSource> source;
    try {
        QString base = media.serviceBase;
        if (base.isEmpty() && media.cache) base = media.cache->env().serviceBase;
        // The story's address comes from its author: only a media path or an https address of
        // the service is signed and played.
        const QString src = _args.src.trimmed();
        const bool served = src.startsWith(QLatin1String("/media")) || src.startsWith(QLatin1String("https://"));
        if (!served || !mayFetchPeerMedia(src, base)) {
            qCWarning(lcMedia) << "story video: refused an address that is not the service's own";
            co_return;
        }
        source = co_await videoSourceOf(MediaFile{.url = src}, media);
        if (!self) co_return;
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "story video: no playable address:" << e.what();
        co_return;
    }
    if (!source) co_return;  // videoSourceOf logged the refusal
    platform::MediaEngine &engine = media.engineOrProcess();
    ensureMediaEngine(media.gate, engine);
    if (media.gateHeld()) co_return;
    platform::Player *player = nullptr;
    try {
        player = engine.createPlayer({.video = true});
        _surface = engine.createVideoSurface(*player);
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "story video: no player:" << e.what();
        if (player) player->dispose();
        co_return;
    }
    _player = player;
    _subscribe(player);
    _view = new platform::VideoView(this);
    _view->setFit(platform::VideoView::Fit::Cover);
    _view->setGeometry(rect());
    _view->setSurface(_surface);
    // Hidden over the poster until the first frame plays; then it fades in.
    _view->hide();
    co_await videoCallUnawaited(player->setVolume(100));
    if (!self || _player != player) co_return;
    try {
        co_await player->open(std::move(*source), !_args.paused);
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "story video did not open:" << e.what();
    }
}

void StoryVideo::_subscribe(platform::Player *player) {
    using platform::Player;
    _subs << connect(player, &Player::positionChanged, this, [this](platform::MediaTime position) {
        if (position <= platform::MediaTime(0) || !_player) return;
        if (!_started) {
            _started = true;
            _fadeIn();
        }
        const platform::MediaTime duration = _player->currentDuration();
        if (!_durationSent && duration > platform::MediaTime(0)) {
            _durationSent = true;
            if (_args.onDuration) _args.onDuration(duration);
        }
    });
    _subs << connect(player, &Player::completedChanged, this, [this](bool completed) {
        if (!completed || _ended) return;
        _ended = true;
        if (_args.onEnd) _args.onEnd();
    });
    _subs << connect(player, &Player::playingChanged, this, [this](bool playing) {
        if (playing) _yieldAudio();
    });
}

void StoryVideo::_yieldAudio() {
    const VideoMedia media = _mediaNow();
    if (media.yieldAudio) return media.yieldAudio();
    if (AppState *state = AppState::of(this)) videoCallUnawaited(state->playback().yieldToVideo());
}

void StoryVideo::_fadeIn() {
    if (!_view) return;
    _view->show();
    if (!_motionReduced()) {
        // A picture of the poster lies over the video and fades out; the video view itself is
        // never drawn through an effect (an opacity effect on a video view that went while the
        // fade ran corrupted the heap).
        _veil = new story_video::Veil(_poster ? _poster->grab() : QPixmap(), _fade, this);
        _veil->setGeometry(rect());
        _veil->show();
        _veil->raise();
        _fade.start();
    }
}

void StoryVideo::resizeEvent(QResizeEvent *) {
    if (_poster) _poster->setGeometry(rect());
    if (_view) _view->setGeometry(rect());
    if (_veil) _veil->setGeometry(rect());
}

void StoryVideo::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), story_tokens::placeholder());
}
