// VideoPipOverlay: see video_pip_overlay.h.

#include "features/chat/video_pip/video_pip_overlay.h"

#include "features/chat/video_pip/video_pip_metrics.h"
#include "features/chat/video_pip/video_pip_tokens.h"
#include "l10n/l10n.h"
#include "platform/media_player/video_view.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "util/log.h"
#include "widgets/blur.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace std::chrono;

namespace {

// Rows per fill of the scrim over the picture.
constexpr int kScrimBand = 32;

const QString kPauseIcon = QStringLiteral("M7 5v14M17 5v14");
// The only closed shape of the four and the only one `_rebuild` asks to have filled; the other
// three are open strokes.
const QString kPlayIcon = QStringLiteral("M7 4.5 19 12 7 19.5Z");
const QString kExpandIcon = QStringLiteral("M15 3h6v6M9 21H3v-6M21 3l-7 7M3 21l7-7");
const QString kCloseIcon = QStringLiteral("M18 6 6 18M6 6l12 12");

// A round button of the card; it takes taps also while the controls are faded out.
class PipBtn : public QWidget {
public:
    // `fade` is kept as a pointer and read anew at each paint, so the overlay's one
    // `_controlsFade` drives all its buttons. The value must outlive any paint of the button.
    PipBtn(const double *fade, double size, double iconSize, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _fade(fade),
          _iconSize(iconSize),
          _onTap(std::move(onTap)) {
        setFixedSize(int(size), int(size));
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(QString icon, QString label, bool filled) {
        // Compared before the members are overwritten. `update()` only schedules the paint, which
        // then runs with the new look.
        if (icon != _icon || filled != _filled) update();
        _icon = std::move(icon);
        _filled = filled;
        // The card re-applies its looks on every position tick: an unchanged label sends nothing.
        if (label != toolTip()) setToolTip(label);
        if (label != accessibleName()) setAccessibleName(label);
    }
    const QString &icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *) override {
        // Faded out the button draws nothing; it still takes taps.
        if (!(*_fade > 0)) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(*_fade);
        p.setPen(Qt::NoPen);
        p.setBrush(video_pip::kButton);
        p.drawEllipse(QRectF(rect()));
        if (_hover) {
            p.setBrush(video_pip::kButtonHover);
            p.drawEllipse(QRectF(rect()));
        }
        QRectF box(QPointF(0, 0), QSizeF(_iconSize, _iconSize));
        // A filled icon, here the play triangle, sits 2 px right of the middle, as its mass lies
        // towards its flat left side.
        box.moveCenter(QRectF(rect()).center() + QPointF(_filled ? 2 : 0, 0));
        SvgIcon::paint(p, box,
                       SvgIconArgs{.path = _icon, .size = _iconSize, .color = video_pip::kWhite, .fill = _filled});
    }
    void enterEvent(QEnterEvent *) override {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hover = false;
        update();
    }
    // An accepted press stays with the button; passed on, it would reach the card and begin a tap
    // or a drag there. Presses of other buttons are ignored and travel on.
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Counts only if released over the button, so sliding off before letting go calls the tap
        // off.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    const double *_fade;
    double _iconSize;
    std::function<void()> _onTap;
    QString _icon;
    bool _filled = false;
    bool _hover = false;
};

// Over the picture: the controls' scrim and the progress line.
class CardFace : public QWidget {
public:
    CardFace(VideoPipOverlay &overlay, platform::VideoView *view)
        : QWidget(view),
          _overlay(overlay),
          _view(*view) {
        // The face spans the whole view, so the pointer has to pass through it to reach the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double progress = -1;  // 0..1; negative: no duration known

    /// Where the line ends for `fraction` (none drawn at 0 or below).
    double endOf(double fraction) const { return fraction > 0 ? width() * fraction : 0; }
    /// Takes a new fraction and repaints only the part of the line between the end last painted
    /// and the new one, once that moved by a device pixel. The repaint is asked of the picture's
    /// view under it, which is opaque there: the view and what lies on it repaint, nothing under
    /// the card does.
    void setProgress(double fraction) {
        progress = fraction;
        const double end = endOf(fraction);
        const double dpr = devicePixelRatioF();
        // Compared in device pixels. On a 300 px card at ratio 2, going from 0.5 to 0.5005 moves
        // the end from 150 to 150.15, both rounding to 300, and nothing is repainted; 0.501 gives
        // 150.3, which rounds to 301, and the strip between is.
        if (std::lround(end * dpr) == std::lround(_paintedEnd * dpr)) return;
        const double low = std::min(end, _paintedEnd), high = std::max(end, _paintedEnd);
        // Moved on at once, ahead of the paint: two ticks before one paint then ask for adjoining
        // strips that together cover the whole change.
        _paintedEnd = end;
        const QRect strip =
            QRectF(low, height() - video_pip::kProgress, high - low, video_pip::kProgress).toAlignedRect();
        parentWidget()->update(strip.translated(pos()));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        // Taken anew here, because a resize or a tick smaller than a device pixel moves the end
        // without an update from `setProgress`.
        _paintedEnd = endOf(progress);
        const double fade = _overlay.controlsOpacity();
        if (!(fade > 0) && !(progress > 0)) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // Clipped to the card's rounded corners, unless the picture's view under the face does
        // that already: holding a frame, it is masked to the whole pixels inside those corners,
        // which are all the face paints there.
        if (_view.coverRegion().isEmpty()) {
            QPainterPath clip;
            clip.addRoundedRect(box, video_pip::kRadius, video_pip::kRadius);
            p.setClipPath(clip);
        }
        if (fade > 0) {
            // In bands of rows, as the view draws its frame: under the view's mask of many
            // rectangles one fill of the whole card would go to Qt's thread pool every frame.
            p.setOpacity(fade);
            // The last band is cut to what remains: a card 90 px high is filled in rows of 32, 32
            // and 26.
            for (int y = 0; y < height(); y += kScrimBand)
                p.fillRect(QRectF(0, y, box.width(), std::min(kScrimBand, height() - y)), video_pip::kScrim);
            // Back to full opacity, so the progress line doesn't fade with the controls and stays
            // visible once they are gone.
            p.setOpacity(1);
        }
        if (progress > 0)
            p.fillRect(QRectF(0, box.height() - video_pip::kProgress, _paintedEnd, video_pip::kProgress),
                       video_pip::kWhite);
    }

private:
    VideoPipOverlay &_overlay;
    const platform::VideoView &_view;
    double _paintedEnd = 0;
};

// The card: its fill under the picture, the picture cropped to fill it (a view of its own, so
// that a frame repaints only the picture), the face and the buttons on it; its pointer drags the
// card or taps it back into the viewer.
class Card : public QWidget {
public:
    Card(VideoPipOverlay &overlay, QWidget *parent)
        : QWidget(parent),
          _overlay(overlay) {
        setCursor(Qt::PointingHandCursor);
        view = new platform::VideoView(this);
        view->setFit(platform::VideoView::Fit::Cover);
        view->setCornerRadius(video_pip::kRadius);
        view->setEdgeColor(video_pip::kCard);
        // The face and the buttons lie on the picture's view, not beside it: with nothing of
        // its own above it, a frame repaints the view and its children alone. The view takes
        // no press of its own, so presses go on to the card.
        face = new CardFace(overlay, view);
    }
    platform::VideoView *view = nullptr;
    CardFace *face = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(video_pip::kCard);
        p.drawRoundedRect(QRectF(rect()), video_pip::kRadius, video_pip::kRadius);
    }
    // The face is the view's child, so its geometry is in the view's coordinates; the card's own
    // rect fits both because the view starts at the card's origin.
    void resizeEvent(QResizeEvent *) override {
        view->setGeometry(rect());
        face->setGeometry(rect());
    }
    void enterEvent(QEnterEvent *) override { _overlay.setHover(true); }
    void leaveEvent(QEvent *) override { _overlay.setHover(false); }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        // Kept in global coordinates: the card moves under the pointer while dragged, so positions
        // local to it would shift along with it.
        _pressAt = e->globalPosition();
        _dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!_pressAt) return;
        const QPointF global = e->globalPosition();
        if (!_dragging) {
            // Below the platform's drag distance the press is still a tap. With a distance of 10,
            // an offset of (4, 5) counts 9 and waits, while (6, 5) counts 11 and starts the drag.
            // `_pressAt` stays at the press until then, so the first update carries the whole
            // travel and the card doesn't lag behind the pointer.
            if ((global - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
            _dragging = true;
            _overlay.dragStart();
        }
        _overlay.dragUpdate(global - *_pressAt);
        // The next delta is measured from here, since `dragUpdate` adds each one to the position
        // it already holds.
        _pressAt = global;
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!_pressAt || e->button() != Qt::LeftButton) return;
        _pressAt.reset();
        // The flag is cleared before the call, so a hide that follows doesn't cancel a drag
        // already ended. A release without a drag is the tap that goes back to the viewer.
        if (std::exchange(_dragging, false)) return _overlay.dragEnd();
        _overlay._expandBack();
    }
    // A card hidden under a held button may get no release. The press is forgotten here and a
    // running drag cancelled, or the next move would carry on from a stale point.
    void hideEvent(QHideEvent *) override {
        _pressAt.reset();
        if (std::exchange(_dragging, false)) _overlay.dragCancel();
    }

private:
    VideoPipOverlay &_overlay;
    std::optional<QPointF> _pressAt;
    bool _dragging = false;
};

namespace pip_overlay {
// Cuts off the part below a millisecond: a duration of 999 µs becomes 0, which `_showProgress`
// treats as unknown.
qint64 wholeMs(microseconds d) { return duration_cast<milliseconds>(d).count(); }
}  // namespace pip_overlay

}  // namespace

// ---- Geometry ---------------------------------------------------------------------------------

namespace video_pip {

// The width is fixed and the height follows the aspect within limits: 1920 × 1080 gives 168.75,
// while 1080 × 1920 would give 533 and is held at 420, and 4:1 would give 75 and is raised to 90.
// Past a limit the card no longer has the video's aspect, and the view's Cover fit crops the
// picture.
double cardHeight(qint64 w, qint64 h) {
    const double aspect = w >= 1 && h >= 1 ? double(w) / double(h) : 16.0 / 9.0;
    return std::clamp(kCardWidth / aspect, kMinHeight, kMaxHeight);
}

// The order is the meaning of `_corner`: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
// For an area of 1000 × 700 and a height of 168.75, right is 686 and low is 517.25. In a small
// area the points can fall outside it, so `target` clamps them.
std::array<QPointF, 4> restingPoints(QSizeF area, double cardH) {
    const double right = area.width() - kCardWidth - kEdge;
    const double low = area.height() - kEdge - cardH;
    return {QPointF(kEdge, kTopRest), QPointF(right, kTopRest), QPointF(kEdge, low), QPointF(right, low)};
}

QPointF clampPos(QPointF p, QSizeF area, double cardH) {
    // `std::clamp` needs its lower bound not to exceed the upper. In an area narrower than 328
    // (the card and an edge on both sides) the maximum falls back to the left edge, and the card
    // runs over on the right.
    const double maxX = std::max(kEdge, area.width() - kCardWidth - kEdge);
    const double maxY = std::max(kEdge, area.height() - kEdge - cardH);
    return QPointF(std::clamp(p.x(), kEdge, maxX), std::clamp(p.y(), kEdge, maxY));
}

// Measures top-left corner to top-left corner, which for one card size gives the same answer as
// comparing centres. In a 1000 × 700 area with a height of 168.75, (400, 300) is nearest to point
// 3: about 128994 squared, against 142312 for point 1.
int nearestCorner(QPointF p, QSizeF area, double cardH) {
    const std::array<QPointF, 4> points = restingPoints(area, cardH);
    int best = 0;
    double bestD = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF d = points[size_t(i)] - p;
        const double d2 = d.x() * d.x() + d.y() * d.y();
        if (i == 0 || d2 < bestD) {
            best = i;
            bestD = d2;
        }
    }
    return best;
}

}  // namespace video_pip

// ---- Start and end ----------------------------------------------------------------------------

VideoPipOverlay::VideoPipOverlay(AppState &state, QWidget *parent, VideoMedia media)
    : QWidget(parent),
      _state(state),
      _media(std::move(media)) {
    setObjectName(QStringLiteral("VideoPipOverlay"));
    // Media passed with an engine doesn't consult the window. Otherwise the window supplies the
    // engine, and the gate and cache only where the caller gave none.
    if (!_media.engine) {
        const VideoMedia window = VideoMedia::forWidget(parent);
        if (!_media.gate) _media.gate = window.gate;
        if (!_media.cache) _media.cache = window.cache;
        _media.engine = window.engine;
    }
    if (!_media.cache) _media.cache = state.mediaCache();
    auto *card = new Card(*this, this);
    _card = card;
    const double *fade = &_controlsFade;
    // Made after the card's face and on the same view, so the buttons stack above the scrim.
    _centre = new PipBtn(
        fade, video_pip::kCentreButton, video_pip::kCentreIcon, [this] { _togglePlay(); }, card->view);
    _expand = new PipBtn(
        fade, video_pip::kCornerButton, video_pip::kCornerIcon, [this] { _expandBack(); }, card->view);
    _close = new PipBtn(
        fade, video_pip::kCornerButton, video_pip::kCornerIcon, [this] { _closePip(); }, card->view);
    _glide.setDuration(video_pip::kGlideMs);
    _glide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _at = v.toPointF();
        _place();
    });
    _fade.setDuration(video_pip::kHoverFadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _controlsFade = v.toDouble();
        // The face spans the card, so repainting it takes the buttons lying on it along; they read
        // the same fade.
        static_cast<Card *>(_card)->face->update();
    });
    // Taken before the connection below, as `_onState` acts only on a difference from this value.
    _hideInline = state.hideInlineVideo();
    connect(&state, &AppState::changed, this, &VideoPipOverlay::_onState);
    if (_media.gate)
        _gate = connect(&_media.gate->tick(), &ValueNotifierBase::changed, this, &VideoPipOverlay::_onGate);
    // Shows the card and its controls at once, without a picture; `_start` brings that in when the
    // player exists.
    _rebuild();
    _start();
}

VideoPipOverlay::~VideoPipOverlay() {
    // Set first, so that a gate or player handler still called during the teardown returns without
    // doing anything.
    _mounted = false;
    disconnect(_gate);
    _glide.stop();
    _fade.stop();
    _dropPlayer();
}

// Resolves the address, makes the player and its surface, then opens it and applies rate and
// volume. During each wait the overlay may be destroyed or the player dropped, so after each one
// `self` is checked before any member is touched, then whether this run still counts.
QCoro::Task<> VideoPipOverlay::_start() {
    if (_media.gateHeld() || _player) co_return;
    if (!_state.viewer.videoPip) co_return;
    QPointer<VideoPipOverlay> self(this);
    const quint64 generation = ++_startGeneration;
    // A copy, since the state may clear or replace `videoPip` during the waits while this run
    // still reads the file and the resume record.
    const VideoPipData pip = *_state.viewer.videoPip;
    std::optional<platform::MediaSource> source;
    try {
        source = co_await videoSourceOf(pip.file, _media);
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "picture-in-picture: no playable address:" << e.what();
        co_return;
    }
    if (!self || !source) co_return;
    // Everything checked at the top may have changed during the wait. If run 1 waits while the
    // gate is taken and freed, `_dropPlayer` raises the generation to 2 and the new start to 3, so
    // run 1 ends here instead of making a second player.
    if (!_mounted || _media.gateHeld() || generation != _startGeneration || _player) co_return;
    platform::MediaEngine &engine = _media.engineOrProcess();
    ensureMediaEngine(_media.gate, engine);
    // Asked again after the engine's setup, so no player is made if the gate came to be held
    // meanwhile.
    if (_media.gateHeld()) co_return;
    platform::Player *player = nullptr;
    try {
        player = engine.createPlayer({.video = true});
        _video = engine.createVideoSurface(*player);
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "picture-in-picture: no player:" << e.what();
        // The surface can fail after the player was made. `_player` isn't set yet, so
        // `_dropPlayer` couldn't reach this one and it has to be disposed of here.
        if (player) player->dispose();
        co_return;
    }
    _player = player;
    // Subscribed before opening, so that the first duration and playing signals aren't lost; the
    // resume position hangs on the former.
    _subscribe(player);
    _rebuild();
    try {
        co_await player->open(*source, pip.resume.playing);
    } catch (const std::exception &e) {
        if (self) qCWarning(lcMedia) << "picture-in-picture did not open:" << e.what();
        co_return;
    }
    // The local pointer is only compared, not followed: `_dropPlayer` may have disposed of that
    // player during the wait.
    if (!self || _player != player) co_return;
    co_await videoCallUnawaited(player->setRate(_state.viewer.videoRate));
    if (!self || _player != player) co_return;
    // The state's volume times 100, so 0.5 is sent as 50. Muting sends 0 and leaves the stored
    // volume as it was.
    const double volume = _state.viewer.videoMuted ? 0.0 : _state.viewer.videoVolume * 100;
    co_await videoCallUnawaited(player->setVolume(volume));
    if (self) _rebuild();
}

// The connections are gathered in `_subs` so that `_dropPlayer` can cut them all before it
// disposes of the player.
void VideoPipOverlay::_subscribe(platform::Player *player) {
    using platform::Player;
    _subs << connect(player, &Player::playingChanged, this, [this](bool v) {
        if (!_mounted) return;
        _playing = v;
        // Only a video with sound makes other audio yield; a muted one leaves it playing. A
        // `yieldAudio` passed in the media replaces the call to the playback service.
        if (v && !_state.viewer.videoMuted) {
            if (_media.yieldAudio) _media.yieldAudio();
            else videoCallUnawaited(_state.playback().yieldToVideo());
        }
        _rebuild();
    });
    _subs << connect(player, &Player::positionChanged, this, [this](platform::MediaTime t) {
        if (!_mounted) return;
        _position = t;
        // A tick comes with every frame and moves only the progress line.
        if (_state.viewer.videoPip) _showProgress();
    });
    _subs << connect(player, &Player::durationChanged, this, [this](platform::MediaTime d) {
        if (!_mounted) return;
        _duration = d;
        // The seek waits for the first duration above zero. The flag keeps later duration changes
        // from throwing playback back to the resume position.
        if (!_resumeApplied && d > Duration(0) && _player && _state.viewer.videoPip) {
            _resumeApplied = true;
            videoCallUnawaited(_player->seek(_state.viewer.videoPip->resume.position));
            if (!_state.viewer.videoPip->resume.playing) videoCallUnawaited(_player->pause());
        }
        _rebuild();
    });
    _subs << connect(player, &Player::completedChanged, this, [this](bool v) {
        if (v && _mounted) _closePip();
    });
}

void VideoPipOverlay::_onGate() {
    if (!_mounted) return;
    if (_media.gateHeld()) {
        // Dropped before the rebuild, which then finds no surface and takes the picture off the
        // view.
        _dropPlayer();
        _rebuild();
        return;
    }
    if (!_player) _start();
}

// Raising the generation first makes a start still waiting for its address give up. The signals
// are cut before anything is disposed of, the surface goes before the player it was made for, and
// both members are already null when `dispose` runs.
void VideoPipOverlay::_dropPlayer() {
    ++_startGeneration;
    for (const QMetaObject::Connection &c : std::as_const(_subs)) disconnect(c);
    _subs.clear();
    if (const QPointer<platform::VideoSurface> surface = std::exchange(_video, nullptr)) surface->dispose();
    if (const QPointer<platform::Player> player = std::exchange(_player, nullptr)) player->dispose();
}

void VideoPipOverlay::_onState() {
    const bool hide = _state.hideInlineVideo();
    // `changed` reports any change of the state; only a flip of this flag affects the picture.
    if (hide == _hideInline) return;
    _hideInline = hide;
    _rebuild();
}

// ---- Actions ----------------------------------------------------------------------------------

void VideoPipOverlay::_togglePlay() {
    if (_player) videoCallUnawaited(_player->playOrPause());
}

void VideoPipOverlay::_expandBack() {
    // Read at the tap, not when the queued call runs, so the viewer resumes from what was on the
    // card at that moment.
    const VideoResume resume{.position = _position, .playing = _playing};
    // The state removes this overlay: queued, after the handler that asked.
    QPointer<AppState> state(&_state);
    QMetaObject::invokeMethod(
        &_state,
        [state, resume] {
            if (state) state->expandVideoPip(resume);
        },
        Qt::QueuedConnection);
}

// Queued as well: `completedChanged` calls this from inside the player's own signal, and removing
// the overlay there would dispose of the player in the middle of it.
void VideoPipOverlay::_closePip() {
    QPointer<AppState> state(&_state);
    QMetaObject::invokeMethod(
        &_state,
        [state] {
            if (state) state->closeVideoPip();
        },
        Qt::QueuedConnection);
}

// ---- Geometry and look ------------------------------------------------------------------------

double VideoPipOverlay::_cardH() const {
    const MediaFile *file = _state.viewer.videoPip ? &_state.viewer.videoPip->file : nullptr;
    return file ? video_pip::cardHeight(file->w, file->h) : video_pip::cardHeight(0, 0);
}

// A running drag decides the position, otherwise the corner does. The clamp matters in low areas:
// at a height of 200 and a card of 168.75, the top points' 54 is brought down to 17.25.
QPointF VideoPipOverlay::target() const {
    const QSizeF area = size();
    const double h = _cardH();
    if (_drag) return video_pip::clampPos(*_drag, area, h);
    return video_pip::clampPos(video_pip::restingPoints(area, h)[size_t(_corner)], area, h);
}

QRectF VideoPipOverlay::cardRect() const { return QRectF(_at, QSizeF(video_pip::kCardWidth, _cardH())); }

bool VideoPipOverlay::pictureShown() const { return _video && !_hideInline; }

void VideoPipOverlay::resizeEvent(QResizeEvent *) {
    // A running glide still heads for a point of the old area and would overwrite the position set
    // below.
    _glide.stop();
    _at = target();
    // Until the first resize `_at` is only the default origin, and `_moveTo` jumps rather than
    // glide from there.
    _placed = true;
    _place();
}

void VideoPipOverlay::paintEvent(QPaintEvent *) {
    // The shadow is painted by the overlay itself, under the card, and is left out when the card
    // is hidden or effects are reduced.
    if (!_card->isVisible() || _state.adaptiveQuality().effectsReduced()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBoxShadow(p, cardRect(), video_pip::kRadius,
                   BoxShadow{.color = video_pip::kShadow,
                             .offset = QPointF(0, video_pip::kShadowDown),
                             .blurRadius = video_pip::kShadowBlur});
}

void VideoPipOverlay::_moveTo(QPointF to, bool animate) {
    _glide.stop();
    if (!animate || !_placed || _state.motionReduced()) {
        _at = to;
        _place();
        return;
    }
    // Starts from the current position, so a move that interrupts another glide goes on without a
    // jump.
    _glide.setStartValue(_at);
    _glide.setEndValue(to);
    _glide.start();
}

void VideoPipOverlay::_place() {
    const QRectF card = cardRect();
    _card->setGeometry(card.toRect());
    const double room = video_pip::kShadowRoom;
    // The overlay spans its host's whole area; the mask cuts it down to the card and its shadow,
    // or it would take presses meant for what lies below. The shadow's offset of 10 and blur of 28
    // make 38, within the room of 40.
    setMask(QRegion(card.adjusted(-room, -room, room, room).toAlignedRect()));
    const QSize c = _card->size();
    // The buttons are placed from the card's new size, so this follows `setGeometry`. The centre
    // one, 42 wide on a card of 300, lands at x = 129.
    _centre->move((c.width() - _centre->width()) / 2, (c.height() - _centre->height()) / 2);
    _expand->move(int(video_pip::kCornerInset), int(video_pip::kCornerInset));
    _close->move(c.width() - int(video_pip::kCornerInset) - _close->width(), int(video_pip::kCornerInset));
    update();
}

// Brings the card in line with the current fields and can be called at any time, as it sets
// everything anew. Without a `videoPip` it hides the card, which also cancels a drag through the
// card's `hideEvent`.
void VideoPipOverlay::_rebuild() {
    if (!_state.viewer.videoPip) {
        _card->hide();
        return;
    }
    _card->show();
    // The button shows what a tap will do, not the present state: pause while playing, play
    // otherwise.
    static_cast<PipBtn *>(_centre)->setLook(_playing ? kPauseIcon : kPlayIcon,
                                            _playing ? l10n::tr("Пауза") : l10n::tr("Воспроизвести"), !_playing);
    static_cast<PipBtn *>(_expand)->setLook(kExpandIcon, l10n::tr("Развернуть"), false);
    static_cast<PipBtn *>(_close)->setLook(kCloseIcon, l10n::tr("Закрыть"), false);
    auto *card = static_cast<Card *>(_card);
    card->view->setSurface(pictureShown() ? _video.data() : nullptr);
    _showProgress();
}

void VideoPipOverlay::_showProgress() {
    auto *card = static_cast<Card *>(_card);
    const qint64 d = pip_overlay::wholeMs(_duration);
    // 30 s of 120 s give 0.25, a line of 75 px on the card. A position past the duration is held
    // at 1, and an unknown duration gives -1, which draws no line.
    const double progress = d > 0 ? std::clamp(double(pip_overlay::wholeMs(_position)) / double(d), 0.0, 1.0) : -1;
    if (progress != card->face->progress) card->face->setProgress(progress);
}

// ---- Gestures ---------------------------------------------------------------------------------

void VideoPipOverlay::setHover(bool hover) {
    if (hover == _hover) return;
    _hover = hover;
    const double to = hover ? 1.0 : 0.0;
    _fade.stop();
    // No animation runs here to report values, so the fade is set and the repaint asked for
    // directly.
    if (_state.motionReduced()) {
        _controlsFade = to;
        static_cast<Card *>(_card)->face->update();
        return;
    }
    // Starts from the fade reached so far, so a pointer leaving halfway through turns it round
    // without a jump.
    _fade.setStartValue(_controlsFade);
    _fade.setEndValue(to);
    _fade.start();
}

void VideoPipOverlay::dragStart() {
    _glide.stop();
    // Taken from where the card is now, not from its corner, so a card caught in mid-glide stays
    // under the pointer.
    _drag = _at;
}

void VideoPipOverlay::dragUpdate(QPointF delta) {
    if (!_drag) return;
    // The clamped position is what is kept, so travel beyond the edge isn't stored up: at x = 14,
    // a delta of -50 leaves 14, and a following +10 gives 24 at once.
    _drag = video_pip::clampPos(*_drag + delta, size(), _cardH());
    _moveTo(*_drag, false);
}

void VideoPipOverlay::dragEnd() {
    if (!_drag) return;
    // The corner is picked while `_drag` still holds the drop point; after the reset `target`
    // answers with that corner, and the card glides there.
    _corner = video_pip::nearestCorner(*_drag, size(), _cardH());
    _drag.reset();
    _moveTo(target(), true);
}

// `_corner` stays as it was, so the card returns to the corner it was dragged from.
void VideoPipOverlay::dragCancel() {
    _drag.reset();
    _moveTo(target(), true);
}

QWidget *makeVideoPipOverlay(AppState &state, QWidget *parent) { return new VideoPipOverlay(state, parent); }
