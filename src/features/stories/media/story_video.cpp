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

#include <QGraphicsOpacityEffect>
#include <QPainter>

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
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_opacity) _opacity->setOpacity(value.toDouble());
    });
    connect(&_fade, &QVariantAnimation::finished, this, [this] {
        if (_view) _view->setGraphicsEffect(nullptr);
        _opacity = nullptr;
    });
    _start();
}

StoryVideo::~StoryVideo() {
    _fade.stop();
    for (const QMetaObject::Connection &c : std::as_const(_subs)) disconnect(c);
    _subs.clear();
    if (_view) _view->setSurface(nullptr);
    if (_surface) _surface->dispose();
    if (_player) _player->dispose();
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
    if (!_motionReduced()) {
        // The effect draws the view through a picture of its own: it is there only while the
        // fade runs, and the finished fade takes it off again.
        _opacity = new QGraphicsOpacityEffect(_view);
        _opacity->setOpacity(0);
        _view->setGraphicsEffect(_opacity);
        _fade.start();
    }
    _view->show();
}

void StoryVideo::resizeEvent(QResizeEvent *) {
    if (_poster) _poster->setGeometry(rect());
    if (_view) _view->setGeometry(rect());
}

void StoryVideo::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), story_tokens::placeholder());
}
