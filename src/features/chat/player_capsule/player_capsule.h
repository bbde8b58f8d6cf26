#pragma once
// PlayerCapsule: the window's compact player bar for what the PlaybackService plays (a voice
// note, a round video note, a music file): previous, play or pause, next, cover and texts, the
// elapsed time, the equaliser, the volume, the speed and close, with a seek bar for music and an
// invisible seek strip for the rest. Also the two reads that tell its hosts where it belongs.
// The chat panel shows it under its header; the desktop shell floats one over covering surfaces.

#include "services/playback/cover_art.h"
#include "state/playback_service.h"

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
struct ThemeTokens;

/// A full-window surface covers the chat (settings, a modal, guild screens, pickers, staff views).
bool chatPlayerIsCovered(const AppState &state);
/// A call, the media viewer, the story viewer or the story creator is on screen.
bool immersivePlayback(const AppState &state);

namespace capsule {

class EqControl;
class HSlider;
class MusicSeekBar;
class SeekStrip;
class SpeedControl;

struct CapsuleTexts {
    QString main;
    QString secondary;
    bool operator==(const CapsuleTexts &) const = default;
};

/// The two lines for `now`: for music the title (tags, then stream metadata), else the file's
/// name, else the clip's title, over the artist and the file's name joined by " · " (the sent
/// label when neither is there); for the other kinds the clip's title over the sent label.
CapsuleTexts capsuleTexts(const NowPlaying &now, const std::optional<TrackTags> &tags,
                          const std::optional<QString> &streamTitle, const std::optional<QString> &streamArtist,
                          const QString &sentLabel);

/// What the capsule's row shows; the row is rebuilt only when this changes.
struct CapsuleRow {
    bool shown = false;
    PlaybackKind kind = PlaybackKind::voice;
    QString messageKey;  // the playing message's view key
    CapsuleTexts texts;
    QString coverKey;  // empty without cover bytes
    bool playing = false;
    bool muted = false;
    double volume = 1;
    bool volumeHover = false;
    bool operator==(const CapsuleRow &) const = default;
};

/// An icon-only tap area: the icon plus 5 on the left and right and 6 above and below.
class IconButton : public QWidget {
public:
    IconButton(AppState &state, const QString &name, std::function<void()> onTap, QWidget *parent = nullptr);
    /// `fill` draws the path filled; otherwise stroked at `strokeWidth`. `color` is a theme role.
    void setIcon(const QString &path, double size, bool fill, double strokeWidth, QColor (*color)(const ThemeTokens &));
    void setPad(double x, double y);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AppState &_state;
    std::function<void()> _onTap;
    QString _path;
    double _size = 13;
    bool _fill = false;
    double _stroke = 1.8;
    double _padX = 5, _padY = 6;
    QColor (*_color)(const ThemeTokens &) = nullptr;
};

/// The elapsed time with tabular digits; repaints on position ticks that change its text.
class TimeLabel : public QWidget {
public:
    TimeLabel(AppState &state, PlaybackService &player, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    int paints() const { return _paints; }
    /// Told when the text's width changes (9:59 to 10:00).
    std::function<void()> onResized;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _onTick();
    AppState &_state;
    QPointer<PlaybackService> _player;
    QString _text;
    int _paints = 0;
};

}  // namespace capsule

class PlayerCapsule : public QWidget {
public:
    /// `mobile`: the phone layouts (the volume control is the mute button alone, the speed menu
    /// opens on taps).
    PlayerCapsule(AppState &state, bool mobile, QWidget *parent = nullptr);
    ~PlayerCapsule() override;

    bool mobile() const { return _mobile; }
    QSize sizeHint() const override;
    /// Told when the capsule's height changes (it shows, hides, or gains the seek bar).
    std::function<void()> onHeightChanged;

    // Seen by tests, the gallery and the benchmark.
    const capsule::CapsuleRow &row() const { return _row; }
    int rowBuilds() const { return _rowBuilds; }
    int entrances() const { return _entrances; }
    bool entranceRunning() const { return _entrance.state() == QAbstractAnimation::Running; }
    double volumeWidth() const;
    bool volumeHover() const { return _volumeHover; }
    QWidget *body() const;
    capsule::EqControl *eqControl() const { return _eq; }
    capsule::SpeedControl *speedControl() const { return _speed; }
    capsule::HSlider *volumeSlider() const { return _volumeSlider; }
    QWidget *muteButton() const { return _mute; }
    QWidget *volumeRegion() const;
    capsule::MusicSeekBar *seekBar() const { return _seekBar; }
    capsule::SeekStrip *seekStrip() const { return _seekStrip; }
    capsule::TimeLabel *timeLabel() const { return _time; }
    QRectF textsRect() const { return _textsRect; }
    QRectF coverRect() const { return _coverRect; }
    bool hasCoverPicture() const { return !_cover.isNull(); }
    /// The decoded cover's size in device pixels (empty without one).
    QSize coverPixels() const { return _cover.size(); }
    /// A cover is being decoded.
    bool coverPending() const { return !_coverLoading.isEmpty(); }
    double fillFraction() const { return _fill; }
    int bodyPaints() const { return _bodyPaints; }
    /// The pointer entered or left the volume region (desktop).
    void setVolumeHover(bool on);

    // The body's pieces, painted by it; `dirty` is the part to repaint (a position tick marks
    // only the strip the fill moved over, which leaves the cover and the texts alone).
    void _paintBody(QPainter &p, const QRect &dirty);
    void _pressBody(QPointF at);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Body;
    class VolumeRegion;

    capsule::CapsuleRow _select() const;
    void _recheck();
    void _rebuild(const capsule::CapsuleRow &row);
    void _layout();
    void _onTick();
    void _startEntrance();
    void _applyEntrance();
    QCoro::Task<> _loadCover(QByteArray bytes, QString key, int pixels);

    AppState &_state;
    bool _mobile;
    PlaybackService &_player;
    capsule::CapsuleRow _row;
    int _rowBuilds = 0;
    bool _volumeHover = false;
    Body *_body = nullptr;
    capsule::IconButton *_prev = nullptr;
    capsule::IconButton *_play = nullptr;
    capsule::IconButton *_next = nullptr;
    capsule::TimeLabel *_time = nullptr;
    capsule::EqControl *_eq = nullptr;
    VolumeRegion *_volumeRegion = nullptr;
    capsule::HSlider *_volumeSlider = nullptr;
    capsule::IconButton *_mute = nullptr;
    capsule::SpeedControl *_speed = nullptr;
    capsule::IconButton *_close = nullptr;
    capsule::MusicSeekBar *_seekBar = nullptr;
    capsule::SeekStrip *_seekStrip = nullptr;
    QVariantAnimation _volumeAnim;
    QVariantAnimation _entrance;
    int _entrances = 0;
    QString _enteredKey;
    QRectF _textsRect;
    QRectF _coverRect;
    QImage _cover;
    QString _coverShown;  // the key `_cover` was decoded for
    QString _coverLoading;
    double _fill = 0;
    int _bodyPaints = 0;
    int _height = 0;
};

/// The shell's floating capsule: covers the window, places a capsule 16 from the left and right
/// and 42 from the top, and takes the pointer only over it.
class FloatingPlayerCapsule : public QWidget {
public:
    explicit FloatingPlayerCapsule(AppState &state, QWidget *parent = nullptr);
    PlayerCapsule *capsule() const { return _capsule; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();
    PlayerCapsule *_capsule;
};
