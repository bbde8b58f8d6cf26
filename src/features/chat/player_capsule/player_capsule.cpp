/*
 * Shows what is playing as a capsule with transport buttons, cover, texts, volume, speed,
 * equaliser and seek controls. State flows one way: _select() condenses the player and the app
 * state into a CapsuleRow, and _rebuild() runs when that row differs from the last and updates
 * icons, visibility, cover, height and entrance. _layout() then places the children and computes
 * the cover and text boxes, which _paintBody() draws and _pressBody() tests for presses. Playback
 * ticks bypass the row: they repaint a narrow strip of the progress fill. FloatingPlayerCapsule
 * wraps the capsule for use over other content and follows its height.
 */
#include "features/chat/player_capsule/player_capsule.h"

#include "features/chat/bubble/voice_tile.h"
#include "features/chat/pane/day_grouping.h"
#include "features/chat/player_capsule/capsule_controls.h"
#include "features/chat/player_capsule/eq_control.h"
#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "features/chat/player_capsule/speed_control.h"
#include "l10n/l10n.h"
#include "services/media_image.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "widgets/glass_settings.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/tabular_digits.h"

#include <QCoro/QCoroFuture>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

// True while one of the listed pages, sheets, dialogs or pickers is open. The cast is needed
// because guilds() has no const form; the code just reads from the result. A new covering surface
// has to be added here to count.
bool chatPlayerIsCovered(const AppState &s) {
    auto &guilds = const_cast<AppState &>(s).guilds();
    return s.screens.settingsOpen || s.overlays.settingsSubPage.has_value() || s.overlays.appearanceOpen ||
           s.overlays.modal.has_value() || s.overlays.editProfileOpen || guilds.settingsGuildId.has_value() ||
           guilds.createOpen || guilds.membersSheetOpen || s.overlays.totpSetupOpen ||
           s.stickerState.stickerManagerOpen || s.stickerState.stickerCreateOpen ||
           s.stickerState.emojiStatusPickerOpen || s.stickerState.emojiCreateOpen || s.mediaSend.newPollOpen ||
           s.previewOpen() || s.viewer.forwardPickerOpen || s.viewer.forwardOptionsOpen || s.viewer.sharePickerOpen ||
           s.screens.staffQueueOpen || s.screens.staffDeskOpen || s.staffAdminOpen() || s.screens.myReportsOpen ||
           s.screens.myNoticesOpen;
}

// True during a call, with the media viewer open, or while a story is watched or created.
bool immersivePlayback(const AppState &s) {
    return s.call() != nullptr || s.viewer.viewerItems.has_value() || s.storyView.storyAuthorId.has_value() ||
           s.storyView.storyCreateOpen;
}

namespace capsule {
namespace {

constexpr auto kPrevPath = "M11.5 19.5 3 12l8.5-7.5v15ZM21 19.5 12.5 12 21 4.5v15Z";
constexpr auto kPausePath = "M7 5v14M17 5v14";
constexpr auto kPlayPath = "M7 4.5 19 12 7 19.5Z";
constexpr auto kNextPath = "M12.5 19.5 21 12l-8.5-7.5v15ZM3 19.5 11.5 12 3 4.5v15Z";
constexpr auto kClosePath = "M18 6 6 18M6 6l12 12";
constexpr auto kMutedPath = "M11 5 6 9H2v6h4l5 4V5ZM23 9l-6 6M17 9l6 6";
constexpr auto kVolumePath = "M11 5 6 9H2v6h4l5 4V5ZM15.5 8.5a5 5 0 0 1 0 7";
constexpr double kGap = 2;

// Plain functions, so IconButton can store a pointer to one, compare it cheaply, and resolve the
// colour from the current theme at each paint.
QColor dimColor(const ThemeTokens &t) { return t.dim; }
QColor faintColor(const ThemeTokens &t) { return t.faint; }
QColor accentColor(const ThemeTokens &t) { return t.accentText; }

QString present(const std::optional<QString> &text) {
    if (!text) return {};
    // A blank text counts as missing, but any other text is returned with its spaces kept.
    return text->trimmed().isEmpty() ? QString() : *text;
}

// The cover at `pixels` square, decoded on a worker under the decoder's limit; null when refused.
QImage decodeCover(QByteArray bytes, int pixels) {
    try {
        const MediaFrames frames = decodeMediaFrames(bytes, MediaDecodeRequest{.decodeWidth = pixels}, QString());
        const QImage first = frames.first();
        if (first.isNull()) return {};
        // Crops the largest centred square before scaling, so the cover is not stretched: 300 by
        // 200 gives a side of 200 taken from x = 50, y = 0.
        const int side = std::min(first.width(), first.height());
        const QImage square = first.copy((first.width() - side) / 2, (first.height() - side) / 2, side, side);
        return square.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception &) {
        // A decoder's exception ends here as a null image, which _loadCover() logs and treats as
        // no cover.
        return {};
    }
}

}  // namespace

CapsuleTexts capsuleTexts(const NowPlaying &now, const std::optional<TrackTags> &tags,
                          const std::optional<QString> &streamTitle, const std::optional<QString> &streamArtist,
                          const QString &sentLabel) {
    // Voice messages and circles carry no tags, so they show their own title and the time of
    // sending.
    if (now.kind != PlaybackKind::music) return {present(now.title), sentLabel};
    QString title = tags ? present(tags->title) : QString();
    // The file's tags win over the stream's metadata, separately for title and artist, so the two
    // can come from different sources.
    if (title.isEmpty()) title = present(streamTitle);
    QString artist = tags ? present(tags->artist) : QString();
    if (artist.isEmpty()) artist = present(streamArtist);
    const QString fileName = now.file ? now.file->name.trimmed() : QString();
    CapsuleTexts texts;
    // With title A, artist B and file c.mp3 the lines are "A" and "B · c.mp3". Without a title
    // they become "c.mp3" and "B", and without an artist as well, "c.mp3" and the sent label.
    texts.main = !title.isEmpty() ? title : !fileName.isEmpty() ? fileName : present(now.title);
    QStringList parts;
    if (!artist.isEmpty()) parts << artist;
    // The file name joins the second line just when a title holds the first; otherwise it would
    // appear twice.
    if (!title.isEmpty() && !fileName.isEmpty()) parts << fileName;
    texts.secondary = parts.isEmpty() ? sentLabel : parts.join(QStringLiteral(" · "));
    return texts;
}

// ---- IconButton ---------------------------------------------------------------------------------

IconButton::IconButton(AppState &state, const QString &name, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _onTap(std::move(onTap)) {
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void IconButton::setIcon(const QString &path, double size, bool fill, double strokeWidth,
                         QColor (*color)(const ThemeTokens &)) {
    // _rebuild() sets icons on each pass, so an unchanged icon must cost no repaint. Of the five
    // values, the size alone affects the size hint.
    if (path == _path && size == _size && fill == _fill && strokeWidth == _stroke && color == _color) return;
    const bool resized = size != _size;
    _path = path;
    _size = size;
    _fill = fill;
    _stroke = strokeWidth;
    _color = color;
    if (resized) updateGeometry();
    update();
}

void IconButton::setPad(double x, double y) {
    _padX = x;
    _padY = y;
    updateGeometry();
}

QSize IconButton::sizeHint() const { return {int(_size + 2 * _padX), int(_size + 2 * _padY)}; }

void IconButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _onTap) _onTap();
}

void IconButton::paintEvent(QPaintEvent *) {
    // Nothing is drawn until setIcon() has supplied a path and a colour function.
    if (_path.isEmpty() || !_color) return;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    const QRectF box((width() - _size) / 2, (height() - _size) / 2, _size, _size);
    SvgIcon::paint(p, box, {.path = _path, .size = _size, .color = _color(t), .strokeWidth = _stroke, .fill = _fill});
}

// ---- TimeLabel ----------------------------------------------------------------------------------

TimeLabel::TimeLabel(AppState &state, PlaybackService &player, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _player(&player) {
    setObjectName(QStringLiteral("CapsuleTime"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&player.position(), &ValueNotifierBase::changed, this, &TimeLabel::_onTick);
    _text = fmtClip(player.position().value());
}

void TimeLabel::_onTick() {
    if (!_player) return;
    QString text = fmtClip(_player->position().value());
    // Position changes come far more often than the shown text changes, so equal texts stop here.
    if (text == _text) return;
    // Digits are drawn at equal widths, so the label's width is taken to change with the number of
    // characters. The owner then lays out the row again through onResized.
    const bool resized = text.size() != _text.size();
    _text = std::move(text);
    if (resized) {
        updateGeometry();
        if (onResized) onResized();
    }
    update();
}

QSize TimeLabel::sizeHint() const {
    // The size and weight must match those in paintEvent(), or the text no longer fits the box
    // reserved for it.
    const QFont f = sized(font(), 11.5 * _state.tokens()->fontScale, 400);
    return {int(std::ceil(tabularTextWidth(f, _text))) + 2, int(std::ceil(QFontMetricsF(f).height()))};
}

void TimeLabel::paintEvent(QPaintEvent *) {
    ++_paints;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setFont(sized(font(), 11.5 * t.fontScale, 400));
    p.setPen(t.faint);
    drawTabularText(p, QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, _text);
}

}  // namespace capsule

// ---- The body and the volume region -------------------------------------------------------------

// Everything the capsule shows; it slides and fades in as one on the entrance.
class PlayerCapsule::Body : public QWidget {
public:
    explicit Body(PlayerCapsule *owner)
        : QWidget(owner),
          _owner(owner) {
        setObjectName(QStringLiteral("PlayerCapsuleBody"));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        // The dirty rectangle goes along so that a progress tick can skip the cover and the texts.
        _owner->_paintBody(p, event->rect());
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) _owner->_pressBody(event->position());
    }

private:
    PlayerCapsule *_owner;
};

// The mute button with the slider on its left: one pointer region.
class PlayerCapsule::VolumeRegion : public QWidget {
public:
    // The parent is the owner's _body, which must therefore exist before this region is made.
    explicit VolumeRegion(PlayerCapsule *owner)
        : QWidget(owner->_body),
          _owner(owner) {
        setObjectName(QStringLiteral("CapsuleVolume"));
    }

protected:
    // Moving between the region and its children sends the region no leave event, so the hover
    // holds while the pointer goes from the button to the slider.
    void enterEvent(QEnterEvent *) override { _owner->setVolumeHover(true); }
    void leaveEvent(QEvent *) override { _owner->setVolumeHover(false); }

private:
    PlayerCapsule *_owner;
};

PlayerCapsule::PlayerCapsule(AppState &state, bool mobile, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _mobile(mobile),
      _player(state.playback()) {
    setObjectName(QStringLiteral("PlayerCapsule"));
    _body = new Body(this);
    // The callbacks keep QPointers, so a tap after the state or the player has gone does nothing.
    QPointer<AppState> guard(&state);
    QPointer<PlaybackService> player(&_player);
    _prev = new capsule::IconButton(
        state, l10n::tr("Предыдущий"),
        [guard] {
            if (guard) guard->playAdjacentClip(-1);
        },
        _body);
    _prev->setIcon(capsule::kPrevPath, 13, true, 1.8, &capsule::dimColor);
    _play = new capsule::IconButton(
        state, l10n::tr("Воспроизвести"),
        [player] {
            if (player) runQuietly(player->toggle());
        },
        _body);
    _next = new capsule::IconButton(
        state, l10n::tr("Следующий"),
        [guard] {
            if (guard) guard->playAdjacentClip(1);
        },
        _body);
    _next->setIcon(capsule::kNextPath, 13, true, 1.8, &capsule::dimColor);
    _time = new capsule::TimeLabel(state, _player, _body);
    _eq = new capsule::EqControl(state, _player, _body);
    _volumeRegion = new VolumeRegion(this);
    _mute = new capsule::IconButton(
        state, l10n::tr("Звук"),
        [player] {
            if (player) player->toggleMuted();
        },
        _volumeRegion);
    _mute->setPad(capsule::kMutePad, capsule::kMutePad);
    // There is no hover on mobile to open the slider, so it is not created; _volumeSlider stays
    // null and is checked before each use.
    if (!mobile) {
        _volumeSlider = new capsule::HSlider(
            state,
            [player](double v) {
                if (player) player->setVolume(v);
            },
            _volumeRegion);
        _volumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    }
    _speed = new capsule::SpeedControl(state, _player, mobile, _body);
    _speed->onResized = [this] { _layout(); };
    _time->onResized = [this] { _layout(); };
    _close = new capsule::IconButton(
        state, l10n::tr("Закрыть"),
        [player] {
            if (player) runQuietly(player->stop());
        },
        _body);
    _close->setIcon(capsule::kClosePath, 15, false, 2.0, &capsule::faintColor);
    _seekBar = new capsule::MusicSeekBar(state, _player, _body);
    _seekStrip = new capsule::SeekStrip(_player, _body);

    _volumeAnim.setDuration(capsule::kVolumeMs);
    _volumeAnim.setEasingCurve(QEasingCurve::OutCubic);
    // Equal end values make volumeWidth() read 0 until the first hover.
    _volumeAnim.setStartValue(0.0);
    _volumeAnim.setEndValue(0.0);
    connect(&_volumeAnim, &QVariantAnimation::valueChanged, this, [this] { _layout(); });
    _entrance.setDuration(capsule::kEntranceMs);
    _entrance.setEasingCurve(QEasingCurve::OutCubic);
    _entrance.setStartValue(0.0);
    _entrance.setEndValue(1.0);
    connect(&_entrance, &QVariantAnimation::valueChanged, this, [this] { _applyEntrance(); });
    // The last value can arrive while the animation still counts as running. This extra call, made
    // once it has stopped, is what removes the opacity effect.
    connect(&_entrance, &QVariantAnimation::finished, this, [this] { _applyEntrance(); });

    connect(&_player.position(), &ValueNotifierBase::changed, this, &PlayerCapsule::_onTick);
    connect(&_player.duration(), &ValueNotifierBase::changed, this, &PlayerCapsule::_onTick);
    // The row has two sources: the player's signal leads to _recheck(), while observeSlice()
    // covers changes of the AppState. _rebuild() ignores a row it already has, so both may report
    // the same change.
    connect(&_player, &PlaybackService::changed, this, &PlayerCapsule::_recheck);
    observeSlice(
        this, &state, [this](const AppState &) { return _select(); },
        [this](const capsule::CapsuleRow &row) { _rebuild(row); });
    watchTokens(this, state, [this](const ThemeTokens &) { _layout(); });
}

PlayerCapsule::~PlayerCapsule() {
    // Stopped while the widget is still whole, because their callbacks reach _body and the child
    // controls.
    _volumeAnim.stop();
    _entrance.stop();
}

// Takes a snapshot of the values the capsule shows, apart from position and progress. What
// _rebuild() should react to must be in this row, as an equal row counts as no change.
capsule::CapsuleRow PlayerCapsule::_select() const {
    capsule::CapsuleRow r;
    r.volumeHover = _volumeHover;
    const std::optional<NowPlaying> &now = _player.nowPlaying;
    if (!now) return r;
    // A circle needs the capsule just while its picture-in-picture is visible; otherwise the row
    // stays hidden.
    if (now->kind == PlaybackKind::circle && !_player.pipVisible()) return r;
    r.shown = true;
    r.kind = now->kind;
    r.messageKey = now->message.viewKey();
    r.playing = _player.playing;
    r.muted = _player.muted;
    r.volume = _player.volume;
    auto &state = const_cast<AppState &>(_state);
    std::optional<TrackTags> tags;
    if (now->kind == PlaybackKind::music && now->file) {
        tags = state.trackTagsFor(*now->file);
        // The row carries a key in place of the cover's bytes, which keeps comparing rows cheap.
        // An empty key means the track has no cover.
        if (tags && tags->cover && !tags->cover->isEmpty()) r.coverKey = PlaybackService::_tagKey(*now->file);
    }
    r.texts =
        capsule::capsuleTexts(*now, tags, _player.title, _player.artist, sentWhenLabel(now->message, state.today()));
    return r;
}

void PlayerCapsule::_recheck() {
    capsule::CapsuleRow row = _select();
    if (row == _row) return;
    _rebuild(row);
}

void PlayerCapsule::setVolumeHover(bool on) {
    if (_mobile || on == _volumeHover) return;
    // Hover is part of the row, so the slider's animation starts in _rebuild() like other changes.
    _volumeHover = on;
    _recheck();
}

double PlayerCapsule::volumeWidth() const { return _volumeAnim.currentValue().toDouble(); }

void PlayerCapsule::_rebuild(const capsule::CapsuleRow &row) {
    // The first pass runs even for a row equal to the default one, since the icons and the
    // visibility still have to be set.
    if (row == _row && _rowBuilds > 0) return;
    ++_rowBuilds;
    const capsule::CapsuleRow before = _row;
    _row = row;
    _body->setVisible(row.shown);
    if (row.playing) _play->setIcon(capsule::kPausePath, 17, false, 2.6, &capsule::accentColor);
    else _play->setIcon(capsule::kPlayPath, 17, true, 1.8, &capsule::accentColor);
    _play->setAccessibleName(row.playing ? l10n::tr("Пауза") : l10n::tr("Воспроизвести"));
    if (row.muted) _mute->setIcon(capsule::kMutedPath, capsule::kMuteIcon, false, 2, &capsule::faintColor);
    else _mute->setIcon(capsule::kVolumePath, capsule::kMuteIcon, false, 2, &capsule::dimColor);
    // Muting shows the slider at 0 but leaves the player's volume alone, so unmuting brings the
    // slider back to it.
    if (_volumeSlider) _volumeSlider->setValue(row.muted ? 0 : row.volume);
    // Voice messages get no equaliser button. Music has the full seek bar, and the other kinds use
    // the thin strip instead.
    _eq->setVisible(row.shown && row.kind != PlaybackKind::voice);
    _seekBar->setVisible(row.shown && row.kind == PlaybackKind::music);
    _seekStrip->setVisible(row.shown && row.kind != PlaybackKind::music);
    if (!_mobile && row.volumeHover != before.volumeHover) {
        // Starting from the width reached so far lets a reversed hover turn back without a jump.
        const double from = volumeWidth();
        _volumeAnim.stop();
        _volumeAnim.setStartValue(from);
        _volumeAnim.setEndValue(row.volumeHover ? capsule::kVolumeOpen : 0.0);
        // With reduced motion the clock is set to its end without starting: the value jumps to the
        // final width, and valueChanged still triggers the layout.
        if (_state.motionReduced()) _volumeAnim.setCurrentTime(capsule::kVolumeMs);
        else _volumeAnim.start();
    }
    if (row.coverKey.isEmpty()) {
        _cover = QImage();
        _coverShown.clear();
    } else if (row.coverKey != _coverShown && row.coverKey != _coverLoading) {
        const std::optional<NowPlaying> &now = _player.nowPlaying;
        std::optional<TrackTags> tags;
        if (now && now->file) tags = _state.trackTagsFor(*now->file);
        if (tags && tags->cover) {
            _coverLoading = row.coverKey;
            // Decoded in device pixels to stay sharp on dense screens; rounding up avoids an image
            // one pixel short at fractional ratios.
            _loadCover(*tags->cover, row.coverKey, int(std::ceil(capsule::kCoverSize * devicePixelRatioF())));
        }
    }
    if (!row.shown) {
        // Idle, or the round video's own bubble took over: the next showing enters again. A
        // round video between two of its players (no picture yet) is neither.
        const std::optional<NowPlaying> &now = _player.nowPlaying;
        if (!now || _player.circleMountCount(now->message) > 0) _enteredKey.clear();
    } else if (row.messageKey != _enteredKey) {
        // Remembering the key makes the entrance run once per message, so pausing, muting or
        // hovering does not replay it.
        _enteredKey = row.messageKey;
        _startEntrance();
    }
    _fill = row.shown ? std::clamp(_player.fraction(), 0.0, 1.0) : 0;
    // A hidden capsule has no height; music adds the seek row under the controls.
    const int height = !row.shown ? 0
                                  : int(2 * capsule::kPadY + capsule::kRowHeight +
                                        (row.kind == PlaybackKind::music ? capsule::kSeekTop + capsule::kSeekRow : 0));
    if (height != _height) {
        _height = height;
        updateGeometry();
        // The owner may resize the capsule in this callback. _layout() still runs below, because
        // most rebuilds leave the height as it is.
        if (onHeightChanged) onHeightChanged();
    }
    _layout();
    _body->update();
}

// Decodes a cover off the GUI thread and installs it if it is still wanted. The bytes and the key
// are taken by value because the coroutine outlives the caller's variables.
QCoro::Task<> PlayerCapsule::_loadCover(QByteArray bytes, QString key, int pixels) {
    QPointer<PlayerCapsule> self(this);
    QImage cover = co_await QtConcurrent::run(capsule::decodeCover, bytes, pixels);
    // The widget may be gone after the wait, so self is tested before any member. If track B
    // starts loading while A is decoding, _coverLoading holds B's key, and A's late result is
    // dropped without disturbing B.
    if (!self || _coverLoading != key) co_return;
    _coverLoading.clear();
    // The load finished, but the row has since moved to another cover or to none.
    if (_row.coverKey != key) co_return;
    if (cover.isNull()) qCWarning(lcView) << "player cover refused, shown without it";
    cover.setDevicePixelRatio(devicePixelRatioF());
    _cover = std::move(cover);
    // Recorded for a refused cover too, or each rebuild would decode the same bytes again.
    _coverShown = key;
    _layout();
    _body->update();
}

void PlayerCapsule::_startEntrance() {
    ++_entrances;
    _entrance.stop();
    if (_state.motionReduced()) {
        // The animation is stopped here, so _applyEntrance() takes the finished position and
        // opacity at once.
        _entrance.setCurrentTime(capsule::kEntranceMs);
        _applyEntrance();
        return;
    }
    _entrance.setCurrentTime(0);
    _entrance.start();
    // Applied without waiting for the first step, so the body is not painted in its final place
    // before it starts to slide.
    _applyEntrance();
}

void PlayerCapsule::_applyEntrance() {
    const bool running = _entrance.state() == QAbstractAnimation::Running;
    const double t = running ? _entrance.currentValue().toDouble() : 1.0;
    // Slides down from kEntranceRise above to 0. A quarter of the way through, OutCubic gives 1 -
    // 0.75³, about 0.58, so 42% of the rise is left.
    _body->move(0, int(std::round((1 - t) * -capsule::kEntranceRise)));
    if (running) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(_body->graphicsEffect());
        if (!effect) {
            // The effect exists just during the entrance, as it sends the whole body through an
            // offscreen image. Setting a null effect afterwards deletes it.
            effect = new QGraphicsOpacityEffect(_body);
            _body->setGraphicsEffect(effect);
        }
        effect->setOpacity(t);
    } else if (_body->graphicsEffect()) {
        _body->setGraphicsEffect(nullptr);
    }
}

QWidget *PlayerCapsule::body() const { return _body; }
QWidget *PlayerCapsule::volumeRegion() const { return _volumeRegion; }

void PlayerCapsule::resizeEvent(QResizeEvent *) { _layout(); }

QSize PlayerCapsule::sizeHint() const { return {_height > 0 ? 320 : 0, _height}; }

// Places the transport buttons and the cover from the left and the other controls from the right;
// the texts get what remains between them. It runs on resizes, rebuilds, theme changes and each
// step of the volume animation, so it must stay cheap and repeatable.
void PlayerCapsule::_layout() {
    _body->resize(width(), std::max(_height, 0));
    if (!_row.shown) return;
    const double w = width();
    const double rowTop = capsule::kPadY;
    const auto centreY = [rowTop](double h) { return int(std::round(rowTop + (capsule::kRowHeight - h) / 2)); };
    double x = capsule::kPadX;
    for (capsule::IconButton *b : {_prev, _play, _next}) {
        const QSize s = b->sizeHint();
        b->setGeometry(int(x), centreY(s.height()), s.width(), s.height());
        x += s.width();
    }
    x += capsule::kGap;
    _coverRect = {};
    // The slot opens once an image is decoded; until then, and for a refused cover, the texts
    // start in its place.
    if (!_row.coverKey.isEmpty() && !_cover.isNull()) {
        _coverRect = QRectF(x, rowTop + (capsule::kRowHeight - capsule::kCoverSize) / 2, capsule::kCoverSize,
                            capsule::kCoverSize);
        x += capsule::kCoverSize + capsule::kCoverGap;
    }
    // From the right: close, speed, volume, equaliser, time.
    double right = w - capsule::kPadX;
    const QSize close = _close->sizeHint();
    right -= close.width();
    _close->setGeometry(int(right), centreY(close.height()), close.width(), close.height());
    const QSize speed = _speed->sizeHint();
    right -= speed.width() + capsule::kGap;
    _speed->setGeometry(int(right), centreY(speed.height()), speed.width(), speed.height());
    const QSize mute = _mute->sizeHint();
    const double slider = _mobile ? 0 : volumeWidth();
    const double volumeW = slider + mute.width();
    right -= volumeW + capsule::kGap;
    // The region's right edge is fixed by the controls beside it and the mute button sits at its
    // right end. The slider thus opens to the left and the button stays under the pointer, while
    // the equaliser, the time and the texts give way.
    _volumeRegion->setGeometry(int(right), int(rowTop), int(std::ceil(volumeW)), int(capsule::kRowHeight));
    _mute->setGeometry(int(slider), int((capsule::kRowHeight - mute.height()) / 2), mute.width(), mute.height());
    if (_volumeSlider) {
        // The gap to the mute button comes out of the animated width, so the slider stays hidden
        // until the animation has passed the gap.
        const double sliderW = std::max(0.0, slider - capsule::kVolumeGap);
        _volumeSlider->setVisible(sliderW > 0);
        _volumeSlider->setGeometry(0, int((capsule::kRowHeight - capsule::kHSliderHeight) / 2), int(sliderW),
                                   int(capsule::kHSliderHeight));
    }
    // isVisibleTo() asks about the button's own flag within the body, so the result is right even
    // before the capsule itself is on screen.
    if (_eq->isVisibleTo(_body)) {
        const QSize eq = _eq->sizeHint();
        right -= eq.width() + capsule::kGap;
        _eq->setGeometry(int(right), centreY(eq.height()), eq.width(), eq.height());
    }
    const QSize time = _time->sizeHint();
    right -= time.width() + 4;
    _time->setGeometry(int(right), centreY(time.height()), time.width(), time.height());
    // In a narrow window the controls can use up the whole row; the width then stops at 0, and
    // _paintBody() skips the texts.
    _textsRect = QRectF(x, rowTop, std::max(0.0, right - 6 - x), capsule::kRowHeight);
    if (_row.kind == PlaybackKind::music)
        _seekBar->setGeometry(int(capsule::kPadX + 4), int(rowTop + capsule::kRowHeight),
                              int(w - 2 * capsule::kPadX - 8), int(capsule::kSeekTop + capsule::kSeekRow));
    else _seekStrip->setGeometry(0, int(_height - capsule::kSeekStripHeight), int(w), int(capsule::kSeekStripHeight));
    // The strip overlaps the bottom of the body, so it is kept above its siblings to receive the
    // pointer.
    _seekStrip->raise();
}

void PlayerCapsule::_onTick() {
    if (!_row.shown) return;
    const double fill = std::clamp(_player.fraction(), 0.0, 1.0);
    // Clamped values can repeat, for instance at either end, and need no repaint.
    if (fill == _fill) return;
    const double w = width();
    const double a = std::min(fill, _fill) * w, b = std::max(fill, _fill) * w;
    _fill = fill;
    // Repaints just the band between the old and the new edge, with a margin for antialiasing. At
    // width 400, going from 0.25 to 0.375 moves the edge from 100 to 150 and updates 53 pixels
    // from x = 99.
    _body->update(QRect(int(std::floor(a)) - 1, 0, int(std::ceil(b - a)) + 3, _height));
}

void PlayerCapsule::_paintBody(QPainter &p, const QRect &dirty) {
    ++_bodyPaints;
    if (!_row.shown) return;
    const ThemeTokens &t = *_state.tokens();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(_body->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(plate, capsule::kRadius, capsule::kRadius);
    p.fillPath(shape, _state.glass().glassPlate(t));
    if (_fill > 0) {
        QColor fill = t.accent;
        fill.setAlphaF(t.isDark() ? capsule::kFillAlphaDark : capsule::kFillAlphaLight);
        p.save();
        // The clip makes the progress fill follow the plate's rounded corners. The border is drawn
        // afterwards, on top of the fill.
        p.setClipPath(shape);
        p.fillRect(QRectF(0, 0, _fill * _body->width(), _body->height()), fill);
        p.restore();
    }
    p.setPen(QPen(t.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (!_coverRect.isEmpty() && !_cover.isNull() && _coverRect.intersects(QRectF(dirty))) {
        QPainterPath round;
        round.addRoundedRect(_coverRect, capsule::kCoverRadius, capsule::kCoverRadius);
        p.save();
        p.setClipPath(round);
        p.drawImage(_coverRect, _cover);
        p.restore();
    }
    // A progress tick away from the texts ends here, before fonts are measured and lines elided.
    if (_textsRect.width() <= 0 || !_textsRect.intersects(QRectF(dirty))) return;
    const double s = t.fontScale;
    const QFont mainFont = capsule::sized(p.font(), 13 * s, 600);
    const QFont secondFont = capsule::sized(p.font(), 12 * s, 400);
    const QFontMetricsF mainM(mainFont), secondM(secondFont);
    const double avail = _textsRect.width();
    const double mainFull = mainM.horizontalAdvance(_row.texts.main);
    const double secondFull = secondM.horizontalAdvance(_row.texts.secondary);
    // The main line keeps its width first; the secondary line takes what is left.
    const double mainW = std::min(mainFull, _row.texts.secondary.isEmpty()
                                                ? avail
                                                : std::max(avail * 0.6, avail - secondFull - capsule::kTextGap));
    const double secondW = std::max(0.0, avail - mainW - capsule::kTextGap);
    p.setFont(mainFont);
    p.setPen(t.text);
    p.drawText(QRectF(_textsRect.left(), _textsRect.top(), mainW, _textsRect.height()),
               Qt::AlignLeft | Qt::AlignVCenter, mainM.elidedText(_row.texts.main, Qt::ElideRight, mainW));
    // A remainder of 8 or less has no room for readable text, so the second line is dropped.
    if (secondW > 8) {
        p.setFont(secondFont);
        p.setPen(t.faint);
        p.drawText(
            QRectF(_textsRect.left() + mainW + capsule::kTextGap, _textsRect.top(), secondW, _textsRect.height()),
            Qt::AlignLeft | Qt::AlignVCenter, secondM.elidedText(_row.texts.secondary, Qt::ElideRight, secondW));
    }
}

// Receives presses on the body itself; the buttons and sliders are children with their own
// handling. The cover opens in the viewer, the texts jump to the message being played, and a press
// elsewhere does nothing.
void PlayerCapsule::_pressBody(QPointF at) {
    if (!_row.shown) return;
    if (!_coverRect.isEmpty() && _coverRect.contains(at)) {
        const std::optional<NowPlaying> &now = _player.nowPlaying;
        if (!now || !now->file) return;
        // Looked up again because the capsule keeps just the small scaled image, while the viewer
        // gets the cover's full bytes.
        const std::optional<TrackTags> tags = _state.trackTagsFor(*now->file);
        if (!tags || !tags->cover) return;
        const QString name = now->file->name.isEmpty() ? QStringLiteral("cover.jpg") : now->file->name;
        _state.openCoverViewer(*tags->cover, name);
        return;
    }
    if (_textsRect.contains(at)) _state.jumpToPlaybackMessage();
}

// ---- The floating capsule -----------------------------------------------------------------------

FloatingPlayerCapsule::FloatingPlayerCapsule(AppState &state, QWidget *parent)
    : QWidget(parent),
      _capsule(new PlayerCapsule(state, false, this)) {
    setObjectName(QStringLiteral("PlayerCapsule"));  // the shell names its layers by their entries
    // The capsule sits in no layout, so a change of its height has to be applied by hand.
    _capsule->onHeightChanged = [this] { _place(); };
    _place();
}

void FloatingPlayerCapsule::resizeEvent(QResizeEvent *) { _place(); }

void FloatingPlayerCapsule::_place() {
    const int h = _capsule->sizeHint().height();
    // The width comes from this surface and the height from the capsule's own hint. The bound at 0
    // covers a surface narrower than the two side margins.
    _capsule->setGeometry(int(capsule::kFloatSide), int(capsule::kFloatTop),
                          std::max(0, width() - int(2 * capsule::kFloatSide)), h);
    // Idle, it lets every press through; shown, only the capsule's own box takes them (the
    // entrance slides inside that box), so the surface around it keeps its presses.
    setAttribute(Qt::WA_TransparentForMouseEvents, h == 0);
    if (h > 0) setMask(QRegion(_capsule->geometry()));
}
