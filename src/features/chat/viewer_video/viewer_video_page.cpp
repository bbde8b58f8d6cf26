// ViewerVideoPage: the start of its player, the gate, the tap zones and the layers over the
// picture. Its control bar is viewer_video_controls.cpp.

#include "features/chat/viewer_video/viewer_video_page.h"

#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/viewer_video/viewer_video_controls.h"
#include "features/chat/viewer_video/viewer_video_metrics.h"
#include "features/chat/viewer_video/viewer_video_tokens.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "util/log.h"
#include "widgets/spin_arc.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace std::chrono;

namespace {

const QString kPlayMark = QStringLiteral("M7 4.5 19 12 7 19.5Z");

// The play disc in the middle while the video neither plays nor loads; it takes no input.
class PlayDisc : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the widget's whole rectangle with the disc, then paints the play mark over it. The
    // widget's size alone sets the disc's size, so _layout() must keep it square for a round disc.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(viewer_video::kPlayDiscFill);
        p.drawEllipse(QRectF(rect()));
        QRectF icon(QPointF(0, 0), QSizeF(viewer_video::kPlayDiscIcon, viewer_video::kPlayDiscIcon));
        // The mark's corners lie at x 7, 19 and 7, so its centre of mass is at 11 while the middle
        // of its box is at 13. Moving it 2 to the right makes up for that lean to the left.
        icon.moveCenter(QRectF(rect()).center() + QPointF(2, 0));
        SvgIcon::paint(
            p, icon,
            SvgIconArgs{
                .path = kPlayMark, .size = viewer_video::kPlayDiscIcon, .color = viewer_video::kWhite, .fill = true});
    }
};

// Cuts the fraction instead of rounding, so 1999 microseconds give 1 ms and a duration under one
// millisecond counts as 0.
qint64 wholeMs(microseconds d) { return duration_cast<milliseconds>(d).count(); }

}  // namespace

// ---- Pure rules ---------------------------------------------------------------------------------

double ViewerVideoPage::_controlsWidth(double pageWidth) {
    // A page 500 wide gives 500 - 48 = 452. A page of 300 would give 252 and is raised to 280, and
    // one of 1000 is held at 560. Below 280 the result is wider than the page itself.
    return std::clamp(pageWidth - viewer_video::kBarSideFree, viewer_video::kBarMinWidth, viewer_video::kBarMaxWidth);
}

QString ViewerVideoPage::_fmt(Duration d) {
    // Part seconds are dropped and a negative time reads as zero: 75.9 s gives 01:15. From 3600 s
    // on, the hours go in front without padding, so 3725 s gives 1:02:05.
    const qint64 s = std::max<qint64>(0, duration_cast<seconds>(d).count());
    const qint64 h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return h == 0 ? mmss : QString::number(h) + QLatin1Char(':') + mmss;
}

QString ViewerVideoPage::_trimSpeed(double x) {
    // 1.0 becomes "1.0" and is cut to "1", while 1.5 stays "1.5". The number is formatted first,
    // so the cut works on the rounded text and not on the value.
    QString text = QString::number(x, 'f', 1);
    if (text.endsWith(QLatin1String(".0"))) text.chop(2);
    return text;
}

bool ViewerVideoPage::_presetActive(double rate, double value) {
    // The comparison is strict and works in both directions: a rate of 1.04 lights the preset 1.0,
    // and 1.06 does not.
    return std::abs(rate - value) < viewer_video::kPresetNear;
}

std::optional<MediaFile> ViewerVideoPage::posterOf(const MediaFile &video) {
    MediaFile poster;
    poster.name = video.name;
    poster.kind = QStringLiteral("photo");
    poster.isImage = true;
    poster.w = video.w;
    poster.h = video.h;
    // An empty byte array or address counts as none, so empty bytes still fall through to the
    // address. The size set above is the video's own and not one measured from the poster.
    if (video.posterBytes && !video.posterBytes->isEmpty()) poster.bytes = video.posterBytes;
    else if (video.poster && !video.poster->isEmpty()) poster.url = video.poster;
    else return std::nullopt;
    return poster;
}

// ---- Start and end ----------------------------------------------------------------------------

ViewerVideoPage::ViewerVideoPage(ViewerVideoPageArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    _media = _args.media;
    // An engine given in the args is used as it is. Without one, the parent's window supplies the
    // engine and fills in the gate and cache, but only where the args left them unset.
    if (!_media.engine) {
        const VideoMedia window = VideoMedia::forWidget(parent);
        if (!_media.gate) _media.gate = window.gate;
        if (!_media.cache) _media.cache = window.cache;
        _media.engine = window.engine;
    }
    if (!_media.cache && _args.state) _media.cache = _args.state->mediaCache();
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not report a plain hover as activity.
    setMouseTracking(true);

    // Sibling widgets stack in the order they are created, so the poster comes first and lies
    // under the picture, the spinner, the disc and the bar. The layers over the page let the mouse
    // through, so that presses and moves reach the page itself.
    if (const auto poster = posterOf(_args.item.file)) {
        _poster = new ChatPhotoPreview(*poster, std::nullopt, PhotoFit::contain, this);
        _poster->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _view = new platform::VideoView(this);
    _view->setFit(platform::VideoView::Fit::Contain);
    // Frames are made at the picture's size: the bands beside it stay clear and cost nothing.
    if (_args.item.file.w > 0 && _args.item.file.h > 0)
        _view->setVideoSize(QSize(int(_args.item.file.w), int(_args.item.file.h)));
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    _view->hide();
    // Child widgets like this one belong to the page through their parent and are deleted by Qt
    // with it; the raw member pointers own nothing.
    _spinner = new ArcSpinner(QSize(int(viewer_video::kSpinnerBox), int(viewer_video::kSpinnerBox)),
                              viewer_video::kSpinner, viewer_video::kSpinnerStroke, this);
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    _disc = new PlayDisc(this);
    _disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    _controls = new ViewerVideoControls(*this, this);

    _tapTimer.setSingleShot(true);
    // A single tap waits the system's double-click time before it acts. Until then a second tap
    // can still turn it into a double tap.
    _tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&_tapTimer, &QTimer::timeout, this, [this] { _onTapUp(_tapAt); });
    _fade.setDuration(viewer_video::kControlsFadeMs);
    // The fade starts fully shown, in step with _fadeShown. The first _rebuild() then animates
    // nothing unless the bar is meant to be hidden.
    _fade.setStartValue(1.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _controls->setFade(v.toDouble()); });

    _resume = _args.resume;
    if (_media.gate)
        _gate = connect(&_media.gate->tick(), &ValueNotifierBase::changed, this, &ViewerVideoPage::_onGate);
    // Runs before the check for an inactive page, so a neighbour built ahead has its layers set
    // and placed too. Attaching and starting are then left to setActive(true).
    _rebuild();
    if (!_args.active) return;
    if (_args.onAttach) _args.onAttach(this);
    _start();
}

void ViewerVideoPage::setActive(bool active) {
    // Repeating the current state does nothing, which keeps the attach and detach calls paired and
    // avoids a second start.
    if (active == _args.active) return;
    _args.active = active;
    if (active) {
        if (_args.onAttach) _args.onAttach(this);
        _start();
        return;
    }
    // Off screen: nothing plays there, and the viewer's handle is the page on screen.
    _dropPlayer();
    // The player has been dropped and its signals disconnected by now, so no late signal can
    // overwrite these resets. They put the fields back to the values a newly built page has.
    _playing = false;
    _completed = false;
    _buffering = true;
    _position = Duration(0);
    if (_args.onDetach) _args.onDetach(this);
    _rebuild();
}

ViewerVideoPage::~ViewerVideoPage() {
    // Cleared first, so that a player signal or a gate change arriving during teardown returns
    // early. The timer and the fade stop next, since their callbacks use the page and its bar, and
    // the viewer is told to let go of the handle before the player goes.
    _mounted = false;
    disconnect(_gate);
    _tapTimer.stop();
    _fade.stop();
    if (_args.active && _args.onDetach) _args.onDetach(this);
    _dropPlayer();
}

void ViewerVideoPage::setChrome(bool chromeVisible, bool fullscreen, double bottomInset) {
    // Skips the whole rebuild when nothing differs, so the viewer may call this freely with
    // unchanged values.
    if (chromeVisible == _args.chromeVisible && fullscreen == _args.fullscreen && bottomInset == _args.bottomInset)
        return;
    _args.chromeVisible = chromeVisible;
    _args.fullscreen = fullscreen;
    _args.bottomInset = bottomInset;
    _rebuild();
}

QCoro::Task<> ViewerVideoPage::_start() {
    // Returns at once when the page is off screen, the gate is held or a player exists. Calling it
    // again is therefore harmless, and _onGate() starts the page later when the gate opens.
    if (!_args.active || _media.gateHeld() || _player) co_return;
    // A coroutine can outlive the page it was started on. This pointer turns null when the page is
    // deleted, so it must be checked after each wait, before any member is touched.
    QPointer<ViewerVideoPage> self(this);
    // Only the newest start may make a player: a drop or a later start bumps the generation.
    const quint64 generation = ++_startGeneration;
    std::optional<platform::MediaSource> source;
    try {
        source = co_await videoSourceOf(_args.item.file, _media);
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "viewer video: no playable address:" << e.what();
        co_return;
    }
    if (!self || !source) co_return;
    // Everything checked on entry may have changed while the address was being found, so it is all
    // checked again. Take a page switched off and on during the wait: it is active again, but the
    // generation has moved on, and only the newer start goes ahead.
    if (!_mounted || !_args.active || _media.gateHeld() || generation != _startGeneration || _player) co_return;
    platform::MediaEngine &engine = _media.engineOrProcess();
    ensureMediaEngine(_media.gate, engine);
    if (_media.gateHeld()) co_return;
    // Declared outside the try so that the catch can dispose of a player whose surface could not
    // be made. The member _player is set only after both exist, so the rest of the page does not
    // see half a pair.
    platform::Player *player = nullptr;
    try {
        player = engine.createPlayer({.video = true});
        _video = engine.createVideoSurface(*player);
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "viewer video: no player:" << e.what();
        if (player) player->dispose();
        _buffering = false;
        _rebuild();
        co_return;
    }
    _player = player;
    // The signals are connected before open() is called, so that states reported while opening are
    // not missed.
    _subscribe(player);
    _view->setSurface(_video);
    _rebuild();
    // Without resume data the video starts playing. With it, the play state it left off in
    // decides, so a paused video opens paused.
    const bool play = _resume ? _resume->playing : true;
    try {
        co_await player->open(*source, play);
    } catch (const std::exception &e) {
        if (!self) co_return;
        qCWarning(lcMedia) << "viewer video did not open:" << e.what();
        // An open that failed ends the wait: the page shows its poster and play disc.
        if (_player == player) {
            _buffering = false;
            _rebuild();
        }
        co_return;
    }
    // The gate, or the page going off screen, may have replaced or dropped the player during the
    // wait. Comparing with the local pointer keeps an old start from setting the rate or volume
    // after that.
    if (!self || _player != player) co_return;
    co_await videoCallUnawaited(player->setRate(videoRate()));
    if (!self || _player != player) co_return;
    co_await videoCallUnawaited(player->setVolume(_playerVolume()));
    if (self) _rebuild();
}

void ViewerVideoPage::_subscribe(platform::Player *player) {
    using platform::Player;
    _subs << connect(player, &Player::playingChanged, this, [this](bool v) {
        if (!_mounted) return;
        _playing = v;
        _activity();
        // Other audio has to give way only when this video starts with its sound on; a muted one
        // leaves it alone. A yieldAudio callback, when set, takes the place of the app state's
        // playback service.
        if (v && !videoMuted()) {
            if (_media.yieldAudio) _media.yieldAudio();
            else if (_args.state) videoCallUnawaited(_args.state->playback().yieldToVideo());
        }
        _rebuild();
    });
    _subs << connect(player, &Player::positionChanged, this, [this](platform::MediaTime d) {
        if (!_mounted) return;
        _position = d;
        // A tick comes with every frame and moves only the bar's seek line and times, which a
        // bar faded out does not show (it refreshes whole when it shows again).
        if (controlsShown() || _controls->fade() > 0) _controls->refreshPosition();
    });
    _subs << connect(player, &Player::durationChanged, this, [this](platform::MediaTime d) {
        if (!_mounted) return;
        _duration = d;
        // The resume position is sought once, at the first duration above zero, since before that
        // the length is unknown. The flag is set before the seek, so later duration reports cannot
        // pull the viewer back to the old place.
        if (_resume && !_resumeApplied && d > Duration(0) && _player) {
            _resumeApplied = true;
            videoCallUnawaited(_player->seek(_resume->position));
            if (!_resume->playing) videoCallUnawaited(_player->pause());
        }
        _rebuild();
    });
    _subs << connect(player, &Player::bufferingChanged, this, [this](bool v) {
        if (!_mounted) return;
        _buffering = v;
        _rebuild();
    });
    _subs << connect(player, &Player::bufferedPositionChanged, this, [this](platform::MediaTime d) {
        if (!_mounted) return;
        _buffered = d;
        _rebuild();
    });
    _subs << connect(player, &Player::completedChanged, this, [this](bool v) {
        if (!_mounted) return;
        _completed = v;
        if (v) _activity();
        _rebuild();
    });
    // An engine error ends the wait, so that a video that cannot play does not spin for ever.
    _subs << connect(player, &Player::errorOccurred, this, [this](const QString &error) {
        if (!_mounted) return;
        qCWarning(lcMedia) << "viewer video: engine error:" << error;
        _buffering = false;
        _rebuild();
    });
    // The size a file without one is measured by (the tap zones).
    _subs << connect(player, &Player::widthChanged, this, [this](qint64 w) {
        _reportedW = w;
        _measured();
    });
    _subs << connect(player, &Player::heightChanged, this, [this](qint64 h) {
        _reportedH = h;
        _measured();
    });
}

void ViewerVideoPage::_measured() {
    // A size stored in the file wins over the player's. Otherwise width and height arrive as
    // separate signals, so nothing is set until both are known and at least 1.
    if (_args.item.file.w > 0 && _args.item.file.h > 0) return;
    if (_reportedW && _reportedH && *_reportedW >= 1 && *_reportedH >= 1)
        _view->setVideoSize(QSize(int(*_reportedW), int(*_reportedH)));
}

void ViewerVideoPage::_onGate() {
    // The page stays connected to the gate while inactive, but then has no player to give up and
    // must not make one.
    if (!_mounted || !_args.active) return;
    if (_media.gateHeld()) {
        _dropPlayer();
        _rebuild();
        return;
    }
    if (!_player) _start();
}

void ViewerVideoPage::_dropPlayer() {
    // Makes any _start() still waiting for its address stand down, even when there is no player
    // yet to drop.
    ++_startGeneration;
    for (const QMetaObject::Connection &c : std::as_const(_subs)) disconnect(c);
    _subs.clear();
    // The view lets go of the surface before it is disposed of, and the surface goes before the
    // player it was made from. Each member is emptied by the exchange before dispose() runs, so
    // code reached from there finds no player on the page.
    if (_view) _view->setSurface(nullptr);
    if (const QPointer<platform::VideoSurface> surface = std::exchange(_video, nullptr)) surface->dispose();
    if (const QPointer<platform::Player> player = std::exchange(_player, nullptr)) player->dispose();
    // These sizes came from the dropped player; kept, they could mix with the next player's and
    // give a wrong picture size.
    _reportedW.reset();
    _reportedH.reset();
}

// ---- The handle -------------------------------------------------------------------------------

void ViewerVideoPage::toggle() { _toggle(); }

QCoro::Task<> ViewerVideoPage::_toggle() {
    // Holds the player this call began with, not the member, which may change during the wait. If
    // that player is deleted meanwhile, the pointer is null and play() is not called.
    const QPointer<platform::Player> player = _player;
    if (!player) co_return;
    QPointer<ViewerVideoPage> self(this);
    if (_completed && !_playing) {
        co_await videoCallUnawaited(player->seek(Duration(0)));
        if (!self || !player) co_return;
        co_await videoCallUnawaited(player->play());
        co_return;
    }
    co_await videoCallUnawaited(player->playOrPause());
}

void ViewerVideoPage::silence() {
    if (_player) videoCallUnawaited(_player->pause());
}

QCoro::Task<std::optional<QByteArray>> ViewerVideoPage::copyFrame() {
    const QPointer<platform::Player> player = _player;
    if (!player) co_return std::nullopt;
    try {
        // An empty result is turned into no value below, so callers have one case to test for a
        // missing frame, an absent player or a failed grab.
        QByteArray png = co_await player->screenshotPng();
        if (png.isEmpty()) co_return std::nullopt;
        co_return png;
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "viewer video: no frame:" << e.what();
        co_return std::nullopt;
    }
}

// ---- Operations -------------------------------------------------------------------------------

double ViewerVideoPage::videoVolume() const { return _args.state ? _args.state->viewer.videoVolume : _ownVolume; }
bool ViewerVideoPage::videoMuted() const { return _args.state ? _args.state->viewer.videoMuted : _ownMuted; }
double ViewerVideoPage::videoRate() const { return _args.state ? _args.state->viewer.videoRate : _ownRate; }

// Turns the page's 0 to 1 volume into the player's 0 to 100, so 0.4 becomes 40. Mute sends 0 and
// leaves the stored volume untouched, which is what brings the old level back on unmuting.
double ViewerVideoPage::_playerVolume() const { return videoMuted() ? 0.0 : videoVolume() * 100; }

void ViewerVideoPage::_seekFraction(double x) {
    // With no known duration a fraction has no meaning, so the call does nothing.
    const qint64 d = wholeMs(_duration);
    if (d <= 0) return;
    // A duration of 90000 ms and x = 0.25 give 22500 ms. NaN is replaced first because std::clamp
    // would let it through to llround.
    const qint64 target = std::llround(double(d) * std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 1.0));
    // The position is set before the player answers, so the bar shows the new place at once and
    // does not jump back until the next tick.
    _position = milliseconds(target);
    _rebuild();
    if (_player) videoCallUnawaited(_player->seek(milliseconds(target)));
}

void ViewerVideoPage::_setRate(double x) {
    const double clamped = std::clamp(std::isnan(x) ? 1.0 : x, viewer_video::kMinRate, viewer_video::kMaxRate);
    // Rounds to two decimals, so 1.234 is stored as 1.23. The limits 0.5 and 2.0 survive this
    // rounding unchanged, so the result stays within them.
    const double rate = QString::number(clamped, 'f', 2).toDouble();
    // Window-wide and without a notification: the next video and the overlay read it.
    if (_args.state) _args.state->viewer.videoRate = rate;
    else _ownRate = rate;
    if (_player) videoCallUnawaited(_player->setRate(rate));
    _rebuild();
}

void ViewerVideoPage::_setVolume(double v) {
    const double volume = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
    if (_args.state) {
        _args.state->viewer.videoVolume = volume;
        // Choosing a volume above zero also unmutes. Zero leaves the mute flag as it was, and so
        // does NaN, since it fails the comparison.
        if (v > 0) _args.state->viewer.videoMuted = false;
    } else {
        _ownVolume = volume;
        if (v > 0) _ownMuted = false;
    }
    if (_player) videoCallUnawaited(_player->setVolume(_playerVolume()));
    _rebuild();
}

void ViewerVideoPage::_toggleMuted() {
    if (_args.state) _args.state->viewer.videoMuted = !_args.state->viewer.videoMuted;
    else _ownMuted = !_ownMuted;
    if (_player) videoCallUnawaited(_player->setVolume(_playerVolume()));
    _rebuild();
}

void ViewerVideoPage::_setSpeedMenuOpen(bool open) {
    if (open == _speedMenuOpen) return;
    _speedMenuOpen = open;
    _rebuild();
}

// ---- Pointer ----------------------------------------------------------------------------------

QRectF ViewerVideoPage::_videoRect() const {
    const QRectF page(rect());
    double w = double(_args.item.file.w), h = double(_args.item.file.h);
    if (w <= 0 || h <= 0) {
        if (!_player || !_reportedW || !_reportedH || *_reportedW < 1 || *_reportedH < 1) return page;
        w = double(*_reportedW);
        h = double(*_reportedH);
    }
    // The smaller of the two scales fits the whole picture in. A 1920 × 1080 video in an 800 × 600
    // page has scales of about 0.417 and 0.556; the first gives 800 × 450, centred with bands of
    // 75 above and below.
    const double s = std::min(page.width() / w, page.height() / h);
    return QRectF((page.width() - w * s) / 2, (page.height() - h * s) / 2, w * s, h * s);
}

void ViewerVideoPage::_onTapUp(QPointF pos) {
    // An open speed menu takes the tap for itself, so closing it neither pauses the video nor
    // closes the viewer. Otherwise a tap on the picture toggles play, and one on the bands beside
    // it closes.
    if (_speedMenuOpen) {
        _setSpeedMenuOpen(false);
        return;
    }
    if (_videoRect().contains(pos)) {
        toggle();
        _activity();
        return;
    }
    if (_args.onClose) _args.onClose();
}

void ViewerVideoPage::tapAt(QPointF pos) {
    // A running timer means a first tap is still waiting. Stopping it cancels that tap's own
    // action, so a double tap changes full screen without also toggling play.
    if (_tapTimer.isActive()) {
        _tapTimer.stop();
        _onDoubleTap();
        return;
    }
    _tapAt = pos;
    _tapTimer.start();
}

void ViewerVideoPage::_onDoubleTap() {
    if (_args.onToggleFullscreen) _args.onToggleFullscreen();
    _activity();
}

void ViewerVideoPage::mousePressEvent(QMouseEvent *event) {
    // Left presses go on to the viewer, which pages by drags and hands taps back (tapAt).
    if (event->button() != Qt::RightButton) return event->ignore();
    event->accept();
    if (_args.onMenu) _args.onMenu(event->globalPosition().toPoint());
}

void ViewerVideoPage::mouseMoveEvent(QMouseEvent *event) {
    // The pointer moving over the picture brings the viewer's chrome back; the move goes on to
    // the viewer, which pages by drags.
    _activity();
    event->ignore();
}

void ViewerVideoPage::_activity() {
    if (_args.onActivity) _args.onActivity();
}

// ---- Layers -----------------------------------------------------------------------------------

QWidget *ViewerVideoPage::posterView() const { return _poster; }
QWidget *ViewerVideoPage::spinner() const { return _spinner; }

void ViewerVideoPage::_rebuild() {
    _view->setVisible(_video != nullptr);
    _spinner->setVisible(_buffering);
    _disc->setVisible(!_playing && !_buffering);
    const bool shown = controlsShown();
    // A hidden bar is only drawn with zero opacity and keeps its place, so it must let the mouse
    // through or it would still take clicks.
    _controls->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // The fade is touched only when the target changes. Rebuilds come often during playback, and
    // restarting it on each would keep it from finishing.
    if (shown != _fadeShown) {
        _fadeShown = shown;
        // Starts from the opacity now on screen, so a fade reversed halfway, at 0.5 say, carries
        // on from there without a jump.
        const double from = _controls->fade();
        const double to = shown ? 1.0 : 0.0;
        _fade.stop();
        const bool reduced = _args.state && _args.state->motionReduced();
        if (reduced || !isVisible()) {
            _controls->setFade(to);
        } else {
            _fade.setStartValue(from);
            _fade.setEndValue(to);
            _fade.start();
        }
    }
    // The bar reads its state back from this page, so it is refreshed after the fields have
    // changed. The layout follows because its place depends on the bottom inset.
    _controls->refresh();
    _layout();
}

void ViewerVideoPage::resizeEvent(QResizeEvent *) { _layout(); }

void ViewerVideoPage::_layout() {
    if (_poster) _poster->setGeometry(rect());
    _view->setGeometry(rect());
    const QPoint c = rect().center();
    const int s = int(viewer_video::kSpinnerBox);
    // With a box of 44 the corner lies 22 left of and above the centre; the disc below is placed
    // the same way with 36.
    _spinner->setGeometry(QRect(c - QPoint(s / 2, s / 2), QSize(s, s)));
    const int d = int(viewer_video::kPlayDisc);
    _disc->setGeometry(QRect(c - QPoint(d / 2, d / 2), QSize(d, d)));
    const QRect place = _controls->placement(size(), _args.bottomInset);
    if (_controls->geometry() != place) _controls->setGeometry(place);
    _controls->raise();
}
