/*
 * Plays one looping clip inside a widget, or paints a card when the clip is audio. The constructor
 * and setArgs both lead to _open, a coroutine that prepares the player and surface, resolves a
 * source and starts playback. Its waits can overlap with newer opens, so _openedKey names the
 * current one and an older one stops when it resumes. Position changes then reach _onPosition,
 * which reports the duration once for each opened source. Player and surface are reused between
 * opens and released through _dispose.
 */
#include "features/stories/media/story_clip.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "l10n/l10n.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"
#include "services/media_cache.h"
#include "services/signed_media_url.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QPainter>
#include <QTextLayout>

namespace story_clip {
namespace {

// Identifies what is opened: a video at /media/a without bytes gives "false|/media/a|0". Of the
// bytes only their count enters, so their contents are never compared.
QString keyOf(const StoryClipArgs &args) {
    return (args.audio ? QStringLiteral("true") : QStringLiteral("false")) + u'|' + args.src + u'|' +
           QString::number(args.localBytes ? args.localBytes->size() : 0);
}

}  // namespace
}  // namespace story_clip

StoryClip::StoryClip(StoryClipArgs args, QWidget *parent, std::optional<VideoMedia> media)
    : QWidget(parent),
      _args(std::move(args)),
      _media(std::move(media)) {
    // Holds because paintEvent fills the whole rectangle before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _open();
}

StoryClip::~StoryClip() { _dispose(); }

// Releases in reverse order of creation: the view lets go of the surface before that is disposed,
// and the surface goes before the player it was made for. Each pointer is tested, so a second call
// does nothing.
void StoryClip::_dispose() {
    disconnect(_position);
    if (_view) _view->setSurface(nullptr);
    if (_surface) _surface->dispose();
    if (_player) _player->dispose();
    _surface = nullptr;
    _player = nullptr;
}

void StoryClip::setArgs(StoryClipArgs args) {
    // Compared before _args is replaced; afterwards the old values are gone.
    const bool reopen = args.src != _args.src || args.audio != _args.audio;
    _args = std::move(args);
    // A new name alone repaints the audio card without touching playback.
    update();
    if (reopen) _open();
}

VideoMedia StoryClip::_mediaNow() const { return _media ? *_media : VideoMedia::forWidget(this); }

// Turns the inputs into something playable, or nullopt when there is nothing or the address is
// refused. The parameters are taken by value because setArgs may replace _args while this waits.
QCoro::Task<std::optional<platform::MediaSource>> StoryClip::_source(QString src, std::optional<QByteArray> bytes,
                                                                     VideoMedia media) {
    src = src.trimmed();
    // A data: address counts as no usable src and falls through to the bytes.
    if (!src.isEmpty() && !src.startsWith(QLatin1String("data:"))) {
        QString base = media.serviceBase;
        if (base.isEmpty() && media.cache) base = media.cache->env().serviceBase;
        // A clip another user chose plays only from a media path or an https address of the
        // service; a local path is this client's own file being edited.
        if (!mayFetchPeerMedia(src, base)) co_return std::nullopt;
        // A stored clip or a signed address of the service, never the bare path.
        if (src.contains(kMediaMarker) || src.startsWith(QLatin1String("/media")))
            co_return co_await videoSourceOf(MediaFile{.url = src}, std::move(media));
        co_return checkedVideoSource(src, base);
    }
    if (!bytes || bytes->isEmpty()) co_return std::nullopt;
    co_return platform::MediaSource::inMemory(*bytes);
}

QCoro::Task<> StoryClip::_open() {
    const QString key = story_clip::keyOf(_args);
    if (key == _openedKey) co_return;
    // Recorded before the first wait, so a second call for the same clip returns early.
    _openedKey = key;
    QPointer<StoryClip> self(this);
    try {
        const VideoMedia media = _mediaNow();
        platform::MediaEngine &engine = media.engineOrProcess();
        ensureMediaEngine(media.gate, engine);
        // Thrown into the handler below, which clears the key so that a later setArgs can try
        // again.
        if (media.gateHeld()) throw std::runtime_error("the media devices are held by a call");
        const bool video = !_args.audio;
        if (_player && video && !_playerHasVideo) {
            // An audio-only player cannot show a picture: the clip turned from audio to video.
            _dispose();
        }
        if (!_player) {
            _player = engine.createPlayer({.video = video});
            _playerHasVideo = video;
        }
        // A kept video player already has its surface and view, so going from video to audio and
        // back only hides and shows the view.
        if (video && !_surface) {
            _surface = engine.createVideoSurface(*_player);
            _view = new platform::VideoView(this);
            _view->setFit(platform::VideoView::Fit::Contain);
            _view->setGeometry(rect());
            _view->setSurface(_surface);
            _view->show();
        }
        if (_view) _view->setVisible(video);
        update();
        // While this waits for clip A, setArgs may switch to B and set B's key; A then resumes,
        // finds the mismatch and leaves B's playback alone.
        std::optional<platform::MediaSource> source = co_await _source(_args.src, _args.localBytes, media);
        if (!self || _openedKey != key) co_return;  // a newer open took over
        if (!source) {
            qCDebug(lcMedia) << "story clip: nothing to play";
            co_return;
        }
        // The player outlives one open, so the old connection must go or every open would add
        // another handler. Clearing _ready lets the new clip report its own duration.
        disconnect(_position);
        _ready = false;
        QPointer<platform::Player> player = _player;
        _position = connect(player, &platform::Player::positionChanged, this,
                            [this](platform::MediaTime position) { _onPosition(position); });
        // Looping is set before the open, so it already applies when playback begins.
        co_await player->setLoop(true);
        if (!self || !player || _openedKey != key) co_return;
        co_await player->open(std::move(*source), true);
    } catch (const std::exception &e) {
        // The widget may have gone during a wait; no member may be touched before this test.
        if (!self) co_return;
        qCWarning(lcMedia) << "story clip did not open:" << e.what();
        // The next change of the clip opens it again, even back to this source.
        if (_openedKey == key) _openedKey.clear();
    }
}

// Waits for real progress and a known duration. Position 0 is ignored; 40 ms with duration 0
// returns and leaves _ready false; 80 ms with duration 5 s reports 5 s, and later loops stay
// silent.
void StoryClip::_onPosition(platform::MediaTime position) {
    if (_ready || position <= platform::MediaTime(0) || !_player) return;
    const platform::MediaTime duration = _player->currentDuration();
    if (duration <= platform::MediaTime(0)) return;
    // Set before the callback, so a position change arriving during it cannot report twice.
    _ready = true;
    if (_args.onReady) _args.onReady(duration);
}

void StoryClip::resizeEvent(QResizeEvent *) {
    if (_view) _view->setGeometry(rect());
}

void StoryClip::paintEvent(QPaintEvent *) {
    namespace m = stories_metrics;
    QPainter p(this);
    p.fillRect(rect(), story_tokens::placeholder());
    if (!_args.audio) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(width() / 2.0 - m::kAudioDiscPx / 2, height() / 2.0 - m::kAudioDiscPx / 2, m::kAudioDiscPx,
                      m::kAudioDiscPx);
    p.setPen(Qt::NoPen);
    p.setBrush(story_tokens::audioDisc());
    p.drawEllipse(disc);
    QFont note = font();
    note.setPixelSize(int(m::kAudioNoteFontPx));
    p.setFont(note);
    // The disc was drawn with NoPen, and text needs a pen to show.
    p.setPen(story_tokens::onStory());
    p.drawText(disc, Qt::AlignCenter, QStringLiteral("\u266A"));

    QFont nameFont = font();
    nameFont.setPixelSize(int(m::kAudioNameFontPx));
    p.setFont(nameFont);
    const QString name = _args.name.isEmpty() ? l10n::tr("audio") : _args.name;
    const QFontMetricsF metrics(nameFont);
    // Keeps the width positive in a narrow widget: with side margins of 24, a width of 40 would
    // give -8 and becomes 1.
    const double lineWidth = std::max(1.0, width() - 2 * m::kAudioNameSidePx);
    // At most two centred lines; the second ends with an ellipsis when the name goes on.
    QTextLayout layout(name, nameFont);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QString> lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        lines.append(name.mid(line.textStart(), line.textLength()).trimmed());
        // If the second line starts at 20 and holds 18 of 50 characters, 38 < 50, so everything
        // from 20 on is elided to one line.
        if (lines.size() == 2 && line.textStart() + line.textLength() < name.size())
            lines.back() = metrics.elidedText(name.mid(line.textStart()), Qt::ElideRight, lineWidth);
    }
    layout.endLayout();
    double y = disc.bottom() + m::kAudioNameGapPx;
    for (const QString &line : lines) {
        p.drawText(QRectF(m::kAudioNameSidePx, y, lineWidth, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.height();
    }
}
