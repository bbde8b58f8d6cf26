// The video picture-in-picture sub-window: see video_pip_window_view.h.

#include "features/chat/video_pip_window/video_pip_window_view.h"

#include "features/chat/video_pip_window/video_pip_window_tokens.h"
#include "features/chat/viewer_video/video_source.h"
#include "platform/engine/engine.h"
#include "platform/media_player/video_view.h"
#include "platform/window_manager/window_manager.h"
#include "util/log.h"
#include "widgets/svg_icon.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QJsonValue>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

#include <cmath>

using namespace std::chrono;

namespace {

// Builds and runs a small video window. runVideoPipWindowView sizes the window, hands its look and
// placement to setUpWindow, then installs PipVideo as the root view. PipVideo reads the start
// arguments, opens a player and mirrors the player's signals into its own fields; _rebuild then
// pushes those fields into the hover controls, whose callbacks change the fields and call the
// player. The controls share one fade value, PipVideo's _veil, by pointer. The end goes through
// _leave, which sends a report first, or straight through _shutdown, which releases the player
// before the window is closed.
constexpr double kWidth = 340;
// These bound only the height that windowSize computes for the first show; later resizing by the
// user is held from below by kMinW and kMinH.
constexpr double kMinHeight = 100, kMaxHeight = 460;
constexpr int kMinW = 220, kMinH = 124;
constexpr double kRadius = 12;
constexpr int kFadeMs = 140;
constexpr double kMinRate = 0.5, kMaxRate = 2.0;
// nextRate steps through this list by index, so the order is the order of the clicks. Its ends
// equal kMinRate and kMaxRate, which keeps every preset inside the range the start argument is
// clamped to.
const QList<double> kRates{0.5, 1.0, 1.2, 1.5, 1.7, 2.0};

namespace pip_window_view {
const QString kPauseIcon = QStringLiteral("M7 5v14M17 5v14");
const QString kPlayIcon = QStringLiteral("M7 4.5 19 12 7 19.5Z");
}  // namespace pip_window_view
const QString kReplayIcon = QStringLiteral("M3 12a9 9 0 1 0 3-6.7M3 4v5h5");
namespace pip_window_view {
const QString kExpandIcon = QStringLiteral("M15 3h6v6M9 21H3v-6M21 3l-7 7M3 21l7-7");
const QString kCloseIcon = QStringLiteral("M18 6 6 18M6 6l12 12");
}  // namespace pip_window_view
const QString kMutedIcon = QStringLiteral("M11 5 6 9H2v6h4l5 4V5ZM23 9l-6 6M17 9l6 6");
const QString kSoundIcon =
    QStringLiteral("M11 5 6 9H2v6h4l5 4V5ZM15.54 8.46a5 5 0 0 1 0 7.07M19.07 4.93a10 10 0 0 1 0 14.14");

namespace pip_window_view {
// NaN is caught first because std::clamp would hand it back unchanged: its comparisons with NaN
// are all false.
double clamp01(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }
}  // namespace pip_window_view

void logStep(const char *step, const std::exception &e) {
    qCWarning(lcView).noquote()
        << QStringLiteral("[Pip] %1 failed: %2").arg(QLatin1String(step), QString::fromUtf8(e.what()));
}

// The hover controls take no input while they are faded out.
class Fading : public QWidget {
public:
    // Keeps the address, not the value, so each paint reads the current fade without being told of
    // it. The pointed-to double has to outlive the painting of the control.
    Fading(const double *fade, QWidget *parent)
        : QWidget(parent),
          _fade(fade) {}

protected:
    double fade() const { return *_fade; }

private:
    const double *_fade;
};

namespace pip_window_view {
// A round button: black at 45 % with the icon in white.
class PipBtn : public Fading {
public:
    PipBtn(const double *fade, double size, double iconSize, std::function<void()> onTap, QWidget *parent)
        : Fading(fade, parent),
          _iconSize(iconSize),
          _onTap(std::move(onTap)) {
        setFixedSize(int(size), int(size));
        setCursor(Qt::PointingHandCursor);
    }
    void setIcon(QString icon, bool filled = false) {
        // _rebuild calls this on every position report, so an unchanged icon must not cause a
        // repaint.
        if (icon == _icon && filled == _filled) return;
        _icon = std::move(icon);
        _filled = filled;
        update();
    }
    const QString &icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fade());
        p.setPen(Qt::NoPen);
        p.setBrush(pip_window_tokens::kButton);
        p.drawEllipse(QRectF(rect()));
        QRectF box(QPointF(0, 0), QSizeF(_iconSize, _iconSize));
        // A filled icon is drawn 1.5 px right of the centre; outlined icons sit exactly in the
        // middle.
        box.moveCenter(QRectF(rect()).center() + QPointF(_filled ? 1.5 : 0, 0));
        SvgIcon::paint(
            p, box, SvgIconArgs{.path = _icon, .size = _iconSize, .color = pip_window_tokens::kWhite, .fill = _filled});
    }
    // Accepting the left press keeps it from the parent, which would take it for a press on the
    // picture and start a drag or a tap. Other buttons are passed on.
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    // The default handler would treat this as a press. Both releases of a double click still reach
    // mouseReleaseEvent, so two quick clicks count as two taps.
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The tap counts on release, and only inside the widget, so a press can be called off by
        // moving away before letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    double _iconSize;
    std::function<void()> _onTap;
    QString _icon;
    bool _filled = false;
};
}  // namespace pip_window_view

// The rate chip: the rate's label on black at 45 %.
class RateChip : public Fading {
public:
    RateChip(const double *fade, std::function<void()> onTap, QWidget *parent)
        : Fading(fade, parent),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    void setText(const QString &text) {
        if (text == _text) return;
        _text = text;
        // The chip sizes itself from its text: 8 px of room on the left and right, 4 px above and
        // below. The font must match the one in paintEvent, or the label no longer fits the
        // measured size.
        QFont f = QApplication::font();
        f.setPixelSize(11);
        f.setBold(true);
        const QFontMetrics fm(f);
        setFixedSize(fm.horizontalAdvance(_text) + 16, fm.height() + 8);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fade());
        p.setPen(Qt::NoPen);
        p.setBrush(pip_window_tokens::kButton);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        QFont f = QApplication::font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(pip_window_tokens::kWhite);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
    QString _text;
};

// A bar of white at 30 % filled in white from the left; a press and a drag report a fraction.
class Bar : public Fading {
public:
    Bar(const double *fade, bool seek, std::function<void(double)> onChanged, QWidget *parent)
        : Fading(fade, parent),
          _seek(seek),
          _onChanged(std::move(onChanged)) {
        setCursor(Qt::PointingHandCursor);
    }
    // The value may come in while the user drags; it is stored, but paintEvent shows the dragged
    // fraction until the release.
    void setValue(double v) {
        if (v == _value) return;
        _value = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fade());
        // Only the seek bar grows, from 3.5 to 5 px, while hovered or dragged. The track is
        // centred in the height, so it thickens evenly up and down.
        const double thick = _seek && (_hover || _drag) ? 5 : 3.5;
        const QRectF track(0, (height() - thick) / 2, width(), thick);
        p.setPen(Qt::NoPen);
        p.setBrush(pip_window_tokens::kTrack);
        p.drawRoundedRect(track, thick / 2, thick / 2);
        const double v = _drag ? *_drag : pip_window_view::clamp01(_value);
        p.setBrush(pip_window_tokens::kWhite);
        if (v > 0) p.drawRoundedRect(QRectF(0, track.top(), width() * v, thick), thick / 2, thick / 2);
    }
    void enterEvent(QEnterEvent *) override {
        _hover = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hover = false;
        update();
    }
    double at(const QMouseEvent *e) const {
        // The fraction of the width under the pointer: x = 81 on a bar 324 wide gives 0.25. A drag
        // past either end is held at 0 or 1, and a bar without width gives 0.
        return width() > 0 ? pip_window_view::clamp01(e->position().x() / width()) : 0.0;
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        _pressX = e->position().x();
        // The press reports at once, so a plain click already sets the volume or seeks without any
        // movement.
        if (_onChanged) _onChanged(at(e));
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!_pressX) return;
        // The volume bar follows every move and never sets _drag; the value it paints comes back
        // through setValue.
        if (!_seek) {
            if (_onChanged) _onChanged(at(e));
            return;
        }
        // Small jitter after the press is not a drag. Once _drag is set the threshold no longer
        // applies, so the pointer can also return close to where it started.
        if (!_drag && std::abs(e->position().x() - *_pressX) < QApplication::startDragDistance()) return;
        _drag = at(e);
        update();
        if (_onChanged) _onChanged(*_drag);
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        _pressX.reset();
        // The last fraction is reported before _drag is cleared: the callback updates _value
        // through _rebuild, so the bar does not jump back to an older position when it stops
        // painting the drag.
        if (_drag && _onChanged) _onChanged(*_drag);
        _drag.reset();
        update();
    }
    // A bar hidden in the middle of a press may get no release, so the press and the drag are
    // dropped here.
    void hideEvent(QHideEvent *) override {
        _pressX.reset();
        _drag.reset();
    }

private:
    bool _seek;
    std::function<void(double)> _onChanged;
    double _value = 0;
    bool _hover = false;
    std::optional<double> _drag;
    std::optional<double> _pressX;
};

// Looked up anew after each wait instead of being kept, since the window can go away while a
// coroutine is suspended. Gives null without an engine, and callers must check for that.
platform::WindowManager *managerOf(const platform::WindowController &controller) {
    return controller.engine ? platform::WindowManager::of(*controller.engine) : nullptr;
}

// One window-manager step whose failure is logged as its own line.
QCoro::Task<> step(const char *name, QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        logStep(name, e);
    }
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------------------------

namespace pip_window {

// The width is fixed and the height follows the shape. 1920 × 1080 gives 340 / 1.778 = 191.25;
// 1080 × 1920 would give about 604 and is cut to 460; a 4:1 strip would give 85 and is raised to
// 100.
QSizeF windowSize(std::optional<double> vw, std::optional<double> vh) {
    const double aspect = vw && vh && *vw > 0 && *vh > 0 ? *vw / *vh : 16.0 / 9.0;
    return QSizeF(kWidth, std::clamp(kWidth / aspect, kMinHeight, kMaxHeight));
}

std::optional<double> numberArg(const QJsonObject &args, const char *key) {
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isUndefined()) return std::nullopt;
    // Only a missing key counts as absent. A JSON null is a value of another type, so it throws
    // just as a text does.
    if (!v.isDouble()) throw std::runtime_error(std::string("start argument ") + key + " is not a number");
    return v.toDouble();
}

// 1.0 is written as "1.0" and becomes "1x"; 1.5 stays "1.5x".
QString rateLabel(double rate) {
    QString text = QString::number(rate, 'f', 1);
    if (text.endsWith(QLatin1String(".0"))) text.chop(2);
    return text + QLatin1Char('x');
}

double nextRate(double rate) {
    // The match is within 0.05 because the rate may come from the start arguments and need not
    // equal a preset. 1.23 counts as 1.2 and goes on to 1.5, 2.0 wraps to 0.5, and 0.9 matches
    // nothing and falls back to 0.5.
    for (int i = 0; i < kRates.size(); ++i)
        if (std::abs(kRates[i] - rate) < 0.05) return kRates[(i + 1) % kRates.size()];
    return kRates.first();
}

QByteArray payload(qint64 positionMs, bool playing, double rate, double volume, bool muted) {
    // The ordered type keeps the keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json report;
    report["pos"] = positionMs;
    report["playing"] = playing;
    report["rate"] = rate;
    report["volume"] = volume;
    report["muted"] = muted;
    return QByteArray::fromStdString(report.dump());
}

}  // namespace pip_window

// ---- The window ---------------------------------------------------------------------------------

PipVideo::PipVideo(platform::WindowController controller, QJsonObject args, QWidget *parent)
    : QWidget(parent),
      _controller(std::move(controller)),
      _args(std::move(args)) {
    setMouseTracking(true);
    // The controls get the address of _veil, so one animation drives the picture's veil and all
    // the controls together.
    const double *veil = &_veil;
    _centre = new pip_window_view::PipBtn(
        veil, 46, 26, [this] { _toggle(); }, this);
    _expand = new pip_window_view::PipBtn(
        veil, 30, 16, [this] { _leave(QStringLiteral("expand")); }, this);
    _close = new pip_window_view::PipBtn(
        veil, 30, 16, [this] { _leave(QStringLiteral("closed")); }, this);
    _mute = new pip_window_view::PipBtn(
        veil, 26, 15, [this] { _toggleMuted(); }, this);
    _volumeBar = new Bar(
        veil, false, [this](double v) { _setVolume(v); }, this);
    _volumeBar->setFixedSize(56, 22);
    _rateChip = new RateChip(
        veil, [this] { _cycleRate(); }, this);
    _seek = new Bar(
        veil, true, [this](double x) { _seekFraction(x); }, this);
    // The header knows the controls only as QWidget, because their classes live in this file. The
    // casts here and in _rebuild rely on the types created above.
    static_cast<pip_window_view::PipBtn *>(_expand)->setIcon(pip_window_view::kExpandIcon);
    static_cast<pip_window_view::PipBtn *>(_close)->setIcon(pip_window_view::kCloseIcon);
    _fade.setDuration(kFadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _veil = v.toDouble();
        // One update of the whole window is enough, since the controls lie on top of it and are
        // repainted with it.
        update();
    });
    _tapTimer.setSingleShot(true);
    // A single tap waits out the double-click time before it toggles playback, so a double click
    // can still cancel it.
    _tapTimer.setInterval(QApplication::doubleClickInterval());
    connect(&_tapTimer, &QTimer::timeout, this, &PipVideo::_toggle);
    platform::MultiWindow::setWindowMethodHandler(_controller.windowId, this, [this](const QString &method) {
        // A close asked for from outside skips _leave, so no report is sent.
        if (method == QLatin1String(pip_window::kCloseMethod)) _shutdown();
    });
    // The controls need their icons, label and places before the first paint. _start runs after
    // this and goes on by itself up to its first wait.
    _rebuild();
    _start();
}

PipVideo::~PipVideo() {
    // After a finished shutdown _video and _player are already null, so this covers a window
    // destroyed without one. The connections go first, so disposing cannot call back into a
    // half-destroyed object.
    _mounted = false;
    platform::MultiWindow::setWindowMethodHandler(_controller.windowId, nullptr, {});
    for (const QMetaObject::Connection &c : std::as_const(_subs)) disconnect(c);
    if (_video) _video->dispose();
    if (_player) _player->dispose();
}

QCoro::Task<> PipVideo::_start() {
    // The widget can be deleted during any wait below, so self is checked before a member is
    // touched again.
    QPointer<PipVideo> self(this);
    try {
        const QJsonValue src = _args.value(QLatin1String("src"));
        if (!src.isUndefined() && !src.isString()) throw std::runtime_error("start argument src is not a text");
        const QString text = src.toString();
        // Without a source the window stays up with its empty frame and no player. A missing src
        // ends here too, because toString gives an empty text for it.
        if (text.isEmpty()) {
            _started = true;
            co_return;
        }
        const QJsonValue playing = _args.value(QLatin1String("playing"));
        if (!playing.isUndefined() && !playing.isBool())
            throw std::runtime_error("start argument playing is not a bool");
        _startMs = qint64(pip_window::numberArg(_args, "pos").value_or(0));
        _startPlaying = playing.toBool(true);
        // A rate of 0 or below stalls the engine: the window keeps to the viewer's range.
        const double rate = pip_window::numberArg(_args, "rate").value_or(1.0);
        _rate = std::clamp(std::isnan(rate) ? 1.0 : rate, kMinRate, kMaxRate);
        const double volume = pip_window::numberArg(_args, "volume").value_or(1.0);
        // A start volume of 0 is taken as muted with full volume behind it, so that unmuting gives
        // sound again instead of another silence.
        _muted = volume <= 0;
        _volume = _muted ? 1.0 : std::clamp(volume, 0.0, 1.0);
        // The address came with the start arguments: it passes the check every video player does.
        const std::optional<platform::MediaSource> source =
            checkedVideoSource(text, qEnvironmentVariable("HADREL_DEV_HTTPS_BASE"));
        // A refused source ends in the catch below: it is logged, and the window stays open
        // without a player.
        if (!source) throw std::runtime_error("the source may not be opened");
        platform::MediaEngine &engine = platform::MediaEngine::instance();
        platform::Player *player = engine.createPlayer({.video = true});
        // Stored before anything is awaited, so that a shutdown during the opening finds the
        // player and can dispose it.
        _player = player;
        _video = engine.createVideoSurface(*player);
        using platform::Player;
        _subs << connect(player, &Player::playingChanged, this, [this](bool v) {
            _playing = v;
            _rebuild();
        });
        _subs << connect(player, &Player::positionChanged, this, [this](platform::MediaTime d) {
            _position = d;
            _rebuild();
        });
        _subs << connect(player, &Player::durationChanged, this, [this](platform::MediaTime d) {
            _duration = d;
            // The start position is applied at the first duration above 0 and only once; later
            // duration reports must not throw the user back to it.
            if (!_startApplied && d > Duration(0) && _player) {
                _startApplied = true;
                videoCallUnawaited(_player->seek(milliseconds(_startMs)));
                if (!_startPlaying) videoCallUnawaited(_player->pause());
            }
            _rebuild();
        });
        _subs << connect(player, &Player::completedChanged, this, [this](bool v) {
            _completed = v;
            _rebuild();
        });
        // The signal only asks for a repaint; paintEvent fetches the frame itself.
        _subs << connect(_video, &platform::VideoSurface::frameReady, this, qOverload<>(&QWidget::update));
        // The resize events before this point found no surface, so the first target size is set
        // here.
        _video->setTargetSize((QSizeF(size()) * devicePixelRatioF()).toSize());
        _started = true;
        co_await player->open(*source, _startPlaying);
        // A shutdown sets _player to null while this waits. The comparison then fails, and the
        // disposed player gets no further calls.
        if (!self || _player != player) co_return;
        co_await player->setRate(_rate);
        if (!self || _player != player) co_return;
        // The window counts volume from 0 to 1 and the player from 0 to 100: 0.4 is sent as 40,
        // and a muted window sends 0.
        co_await player->setVolume(_playerVolume());
        if (self) _rebuild();
    } catch (const std::exception &e) {
        if (!self) co_return;
        _started = true;
        qCWarning(lcView).noquote() << "[Pip] start failed:" << e.what();
    }
}

QString PipVideo::centreIcon() const { return static_cast<pip_window_view::PipBtn *>(_centre)->icon(); }

void PipVideo::_toggle() {
    if (!_player) return;
    const QPointer<platform::Player> player = _player;
    // A video that has run to its end is taken back to the start before it plays, which is what
    // the replay icon stands for.
    if (_completed && !_playing) {
        videoCallUnawaited(player->seek(Duration(0)));
        videoCallUnawaited(player->play());
        return;
    }
    videoCallUnawaited(player->playOrPause());
}

// The field and the label change first, and the player is told without waiting, so the control
// answers at once. _setVolume and _toggleMuted work in the same order.
void PipVideo::_cycleRate() {
    _rate = pip_window::nextRate(_rate);
    _rebuild();
    if (_player) videoCallUnawaited(_player->setRate(_rate));
}

void PipVideo::_setVolume(double v) {
    _volume = pip_window_view::clamp01(v);
    // Raising the volume lifts the mute. Dragging down to 0 leaves _muted as it is; _rebuild shows
    // the muted icon for a volume of 0 as well.
    if (_volume > 0) _muted = false;
    _rebuild();
    if (_player) videoCallUnawaited(_player->setVolume(_playerVolume()));
}

void PipVideo::_toggleMuted() {
    // _volume is left alone, so unmuting returns to the level from before.
    _muted = !_muted;
    _rebuild();
    if (_player) videoCallUnawaited(_player->setVolume(_playerVolume()));
}

void PipVideo::_seekFraction(double x) {
    const qint64 d = duration_cast<milliseconds>(_duration).count();
    // Without a known duration a fraction has no position, so nothing happens.
    if (d <= 0) return;
    const qint64 target = std::llround(double(d) * pip_window_view::clamp01(x));
    // The position is set ahead of the player's own report, so the bar stays where the user put
    // it. With 60000 ms, a fraction of 0.25 gives 15000.
    _position = milliseconds(target);
    _rebuild();
    if (_player) videoCallUnawaited(_player->seek(milliseconds(target)));
}

QByteArray PipVideo::_payload() const {
    return pip_window::payload(duration_cast<milliseconds>(_position).count(), _playing, _rate, _volume, _muted);
}

QCoro::Task<> PipVideo::_leave(QString method) {
    // One report per window: a second leave while the first is under way does nothing.
    if (_closing || _leaving) co_return;
    _leaving = true;
    QPointer<PipVideo> self(this);
    // Taken before the pause, so "playing" tells how the video stood when the user left it.
    const QByteArray report = _payload();
    if (_player) videoCallUnawaited(_player->pause());
    try {
        co_await platform::MultiWindow::invokeChannel(QString::fromLatin1(pip_window::kChannel), method,
                                                      QString::fromUtf8(report));
    } catch (const std::exception &e) {
        // A report that fails to go out is only logged; the window still closes.
        qCWarning(lcView).noquote() << "[Pip] invoke " + method + " failed: " + QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    co_await _shutdown();
}

QCoro::Task<> PipVideo::_shutdown() {
    if (_closing) co_return;
    // Set before the first wait, so a second call, from _leave or from the close method, returns
    // at once.
    _closing = true;
    QPointer<PipVideo> self(this);
    platform::WindowManager *manager = managerOf(_controller);
    if (manager) {
        try {
            // The window disappears first, so the wait for the player below is not seen.
            co_await manager->hide();
        } catch (const std::exception &) {}
    }
    if (!self) co_return;
    for (const QMetaObject::Connection &c : std::as_const(_subs)) disconnect(c);
    _subs.clear();
    // Both members are emptied before disposing, so _start, resumed later, and the control
    // callbacks find no player to use.
    const QPointer<platform::VideoSurface> surface = std::exchange(_video, nullptr);
    const QPointer<platform::Player> player = std::exchange(_player, nullptr);
    if (surface) surface->dispose();
    if (player) {
        // Disposing may delete the player on the spot, which is why the QPointer is asked again
        // right after it.
        player->dispose();
        // A player lets itself go once disposed; one that does not within the limit is left.
        if (player) {
            // Ends at the limit, or at once when the player is gone.
            QTimer done;
            done.setSingleShot(true);
            done.start(disposeLimit);
            // The timer is the context object of this connection, so the connection ends with it
            // and cannot reach the local timer later.
            connect(player.data(), &QObject::destroyed, &done, [&done] { done.start(0); });
            co_await qCoro(done).waitForTimeout();
        }
    }
    if (!self) co_return;
    // Emitted once the player is gone or the limit has passed, and still ahead of closing the
    // window.
    Q_EMIT shutDown();
    manager = managerOf(_controller);
    if (manager) {
        try {
            co_await manager->close();
        } catch (const std::exception &) {}
    }
    if (self) platform::MultiWindow::closeWindow(_controller.windowId);
}

// ---- Look and pointer ---------------------------------------------------------------------------

void PipVideo::_rebuild() {
    auto *centre = static_cast<pip_window_view::PipBtn *>(_centre);
    // Playing wins over completed, so the replay icon shows only when the video has ended and
    // stands still.
    if (_playing) centre->setIcon(pip_window_view::kPauseIcon);
    else if (_completed) centre->setIcon(kReplayIcon);
    else centre->setIcon(pip_window_view::kPlayIcon, true);
    static_cast<pip_window_view::PipBtn *>(_mute)->setIcon(_muted || _volume == 0 ? kMutedIcon : kSoundIcon);
    static_cast<Bar *>(_volumeBar)->setValue(_muted ? 0.0 : _volume);
    static_cast<RateChip *>(_rateChip)->setText(pip_window::rateLabel(_rate));
    const qint64 d = duration_cast<milliseconds>(_duration).count();
    const double p =
        d > 0 ? pip_window_view::clamp01(double(duration_cast<milliseconds>(_position).count()) / double(d)) : 0.0;
    static_cast<Bar *>(_seek)->setValue(p);
    for (QWidget *control : {_centre, _expand, _close, _mute, _volumeBar, _rateChip, _seek})
        control->setAttribute(Qt::WA_TransparentForMouseEvents, !_hover);
    _layout();
    update();
}

void PipVideo::resizeEvent(QResizeEvent *) {
    // The surface is sized in device pixels: a 340 × 191 window at a ratio of 2 asks for 680 ×
    // 382.
    if (_video) _video->setTargetSize((QSizeF(size()) * devicePixelRatioF()).toSize());
    _layout();
}

// Everything is measured from the edges. At 340 × 191 the mute button lies at y = 143, the volume
// bar beside it at x = 38, y = 145, and the seek bar at y = 170 with a width of 324.
void PipVideo::_layout() {
    const int w = width(), h = height();
    _centre->move((w - _centre->width()) / 2, (h - _centre->height()) / 2);
    _expand->move(6, 6);
    _close->move(w - 6 - _close->width(), 6);
    _mute->move(8, h - 22 - _mute->height());
    _volumeBar->move(8 + _mute->width() + 4, _mute->y() + (_mute->height() - _volumeBar->height()) / 2);
    _rateChip->move(w - 8 - _rateChip->width(), h - 22 - _rateChip->height());
    _seek->setGeometry(8, h - 7 - 14, std::max(0, w - 16), 14);
}

void PipVideo::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the 1 px border falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(frame, pip_window_tokens::kFrame);
    p.save();
    p.setClipPath(frame);
    if (_video && !_video->frame().isNull()) {
        const QImage &picture = _video->frame();
        p.drawImage(platform::VideoView::placement(QSizeF(picture.size()), box, platform::VideoView::Fit::Cover),
                    picture);
    }
    const qint64 d = duration_cast<milliseconds>(_duration).count();
    // The thin progress line stands in for the seek bar while the controls are hidden. At a
    // quarter of the video it covers 85 of 340 px.
    if (!_hover && d > 0) {
        const double fraction =
            pip_window_view::clamp01(double(duration_cast<milliseconds>(_position).count()) / double(d));
        p.fillRect(QRectF(0, height() - 3, width() * fraction, 3), pip_window_tokens::kWhite);
    }
    if (_veil > 0) {
        p.setOpacity(_veil);
        p.fillRect(rect(), pip_window_tokens::kVeil);
        p.setOpacity(1);
    }
    // Drops the clip, which would otherwise cut off the outer half of the border.
    p.restore();
    p.setPen(QPen(pip_window_tokens::kBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

void PipVideo::setHover(bool hover) {
    if (hover == _hover) return;
    _hover = hover;
    _fade.stop();
    // Starts from the current value, so a pointer that leaves in the middle of the fade turns it
    // round without a jump.
    _fade.setStartValue(_veil);
    _fade.setEndValue(hover ? 1.0 : 0.0);
    _fade.start();
    // Hovering also decides whether the controls take mouse input, and _rebuild is what sets that.
    _rebuild();
}

void PipVideo::enterEvent(QEnterEvent *) { setHover(true); }
void PipVideo::leaveEvent(QEvent *) { setHover(false); }

void PipVideo::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    _pressAt = e->position();
}

void PipVideo::mouseMoveEvent(QMouseEvent *e) {
    if (!_pressAt || (e->position() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    // Forgetting the press means that the release after a drag is not taken for a tap.
    _pressAt.reset();
    // Dragging the picture moves the window.
    if (platform::WindowManager *manager = managerOf(_controller)) step("startDragging", manager->startDragging());
}

void PipVideo::mouseReleaseEvent(QMouseEvent *e) {
    if (!_pressAt || e->button() != Qt::LeftButton) return;
    _pressAt.reset();
    _tapTimer.start();
}

void PipVideo::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    // The release of the first click has started the timer; stopping it keeps the double click
    // from also toggling playback. With _pressAt empty, the second release does nothing.
    _tapTimer.stop();
    _pressAt.reset();
    _leave(QStringLiteral("expand"));
}

// ---- The entry ----------------------------------------------------------------------------------

namespace {

QCoro::Task<> setUpWindow(platform::WindowController controller, double aspect) {
    // Each step on its own: a step the platform refuses is logged, and the next one still runs.
    const QPointer<platform::WindowManager> manager = managerOf(controller);
    if (!manager) {
        qCWarning(lcView).noquote() << "[Pip] setAsFrameless failed: no window manager";
        co_return;
    }
    try {
        co_await manager->setAsFrameless();
    } catch (const std::exception &e) {
        logStep("setAsFrameless", e);
    }
    if (!manager) co_return;
    try {
        co_await manager->setAlwaysOnTop(true);
    } catch (const std::exception &e) {
        logStep("setAlwaysOnTop", e);
    }
    if (!manager) co_return;
    try {
        co_await manager->setResizable(true);
        // Shares the try with setResizable: if that is refused, the ratio is not set either.
        if (manager) co_await manager->setAspectRatio(aspect);
    } catch (const std::exception &e) {
        logStep("setResizable", e);
    }
    if (!manager) co_return;
    try {
        co_await manager->setAlignment(Qt::AlignBottom | Qt::AlignRight);
    } catch (const std::exception &e) {
        logStep("setAlignment", e);
    }
    if (!manager) co_return;
    try {
        co_await manager->show();
    } catch (const std::exception &e) {
        logStep("show", e);
    }
}

QCoro::Task<> whenReady(platform::WindowController controller, double aspect) {
    // The task is not awaited: it starts running here and carries on by itself, so the ready
    // callback finishes without waiting for the window steps.
    setUpWindow(std::move(controller), aspect);
    co_return;
}

}  // namespace

QCoro::Task<> runVideoPipWindowView(platform::WindowController controller, QJsonObject arguments) {
    platform::WindowManager *manager = managerOf(controller);
    if (manager) co_await manager->ensureInitialized();
    // A value of the wrong type throws here, before the window is shown or a view is created.
    const std::optional<double> vw = pip_window::numberArg(arguments, "vw");
    const std::optional<double> vh = pip_window::numberArg(arguments, "vh");
    const QSizeF size = pip_window::windowSize(vw, vh);
    // Resizing keeps the video's own shape, also where the first size was clamped.
    const double aspect = vw && vh && *vw > 0 && *vh > 0 ? *vw / *vh : 16.0 / 9.0;
    manager = managerOf(controller);
    if (manager) {
        platform::WindowOptions options;
        options.size = size.toSize();
        options.minimumSize = QSize(kMinW, kMinH);
        // A clear background leaves the corners outside the rounded frame see-through.
        options.backgroundColor = pip_window_tokens::kClear;
        options.skipTaskbar = true;
        options.hideTitleBar = true;
        // Captured by value, because the callback starts coroutines that can outlast this one.
        const std::function<QCoro::Task<>()> ready = [controller, aspect] { return whenReady(controller, aspect); };
        co_await manager->waitUntilReadyToShow(options, ready);
    }
    // The engine is checked again after the waits, and without it no view is created.
    if (!controller.engine) co_return;
    auto *root = new PipVideo(controller, arguments);
    root->resize(size.toSize());
    controller.engine->setRootView(root);
}
