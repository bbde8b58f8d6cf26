#pragma once
// The window's player of voice notes, round videos and music: one clip at a time, speeds, volume,
// the ten-band equaliser and the cache of audio tags. Owned by the window's AppState; bubbles,
// the player capsule and the video views observe it. UI thread only.
// Parts: playback_service.cpp (clips, speed, volume, round videos), playback_service_eq.cpp
// (the equaliser and its share link), playback_service_tags.cpp (the tag cache).

#include "models/media_kind.h"
#include "models/message.h"
#include "platform/media_player/media_player.h"
#include "platform/media_player/video_surface.h"
#include "services/playback/cover_art.h"
#include "services/playback/eq_share.h"
#include "state/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class MediaGate;

namespace platform {
class Messenger;
}  // namespace platform

using ClipTime = std::chrono::microseconds;

enum class PlaybackKind { circle, voice, music };

/// The clip now playing. Messages are values: the clip's message is the one with the same
/// `viewKey()`, its file the one at `fileIndex` of that message's media.
struct NowPlaying {
    QString chatKey;  // the chat's id, or "profile" for a profile track
    Message message;
    std::optional<MediaFile> file;  // music only
    int fileIndex = -1;             // index of `file` in `message.media`; -1 without a file
    PlaybackKind kind = PlaybackKind::voice;
    std::optional<QString> title;
};

/// What the service takes from its window. Unset members: the process's engine, no gate (never
/// held), no messenger (focus calls fail quietly), no remote fetch (tags of remote files empty).
struct PlaybackEnv {
    platform::MediaEngine *engine = nullptr;
    const MediaGate *gate = nullptr;
    platform::Messenger *messenger = nullptr;
    /// Fetches a remote file's bytes for its tags, or nothing; never throws.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString address)> fetchRemote{};
    /// Reads a local file's bytes for its tags (readLocalCoverFile unless a test sets it).
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> readLocal{};
    /// Attempts and gap of the music metadata read.
    int metadataAttempts = 10;
    std::chrono::milliseconds metadataGap{200};
};

class PlaybackService : public QObject {
    Q_OBJECT
public:
    explicit PlaybackService(PlaybackEnv env = {}, QObject *parent = nullptr);
    ~PlaybackService() override;

    // ---- State (read-only for views) -------------------------------------------------------
    std::optional<NowPlaying> nowPlaying;
    bool playing = false;
    double speed = 1.0;   // 0.5..2.0
    double volume = 1.0;  // 0..1
    bool muted = false;
    int pipCorner = 3;             // 0..3
    std::optional<QString> title;  // from a music stream's metadata
    std::optional<QString> artist;
    bool eqEnabled = false;
    EqGains eqGains{};
    bool eqSupported = true;
    /// Called when a clip reaches its end; without it the service stops.
    std::function<void(const NowPlaying &)> onCompleted;

    // Fast values: their changes do not emit `changed()`.
    ValueNotifier<ClipTime> &position() { return _position; }
    ValueNotifier<ClipTime> &duration() { return _duration; }
    ValueNotifier<bool> &buffering() { return _buffering; }
    /// Bound to the player of the current round video or music clip; views draw it.
    platform::VideoSurface *videoController() const { return _videoController; }

    // ---- Playing -------------------------------------------------------------------------
    /// Plays the message's voice note; nothing when it has none with a path. An open failure
    /// stops playback and does not reach the caller.
    QCoro::Task<> playVoice(QString chatKey, Message message, std::optional<QString> title);
    /// Plays the message's round video; nothing when it has none with a path. Throws when the
    /// video cannot be opened (playback has then stopped).
    QCoro::Task<> playCircle(QString chatKey, Message message, std::optional<QString> title);
    /// Plays `message.media[fileIndex]` from `source`. Throws when it cannot be opened.
    QCoro::Task<> playMusic(QString chatKey, Message message, int fileIndex, QString source,
                            std::optional<QString> title);
    QCoro::Task<> stop();
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    QCoro::Task<> toggle();
    /// Pauses the current clip when it plays (a video with sound starts).
    QCoro::Task<> yieldToVideo();
    QCoro::Task<> seekTo(ClipTime t);
    QCoro::Task<> seekFraction(double x);
    double fraction() const;

    void setSpeed(double v);
    void toggleSpeed();
    QString speedLabel() const;
    void setVolume(double v);
    void toggleMuted();

    void mountCircle(const Message &m);
    void unmountCircle(const Message &m);
    bool pipVisible() const;
    /// How many round video tiles count `m` on screen now.
    int circleMountCount(const Message &m) const { return _circleMounts.value(m.viewKey(), 0); }
    void setPipCorner(int c);

    bool isCurrent(const Message &m) const;
    bool isCurrentFile(const Message &m, int fileIndex) const;
    /// Whether b is the clip a names (not symmetric).
    static bool sameClip(const Message &a, const Message &b);

    // ---- Equaliser (playback_service_eq.cpp) -----------------------------------------------
    void setEqEnabled(bool on);
    void setEqPreset(const QList<double> &gains);
    void setEqGain(int band, double gain);
    QString eqShareText() const;
    /// The ten gains of a share link ("tolvar://eq?…" or "hadrel://eq?…"), or nothing.
    static std::optional<EqGains> parseEqShare(const QString &text);
    /// The engine's filter text for `gains` (empty when no band is set).
    static QString eqFilter(const EqGains &gains);

    // ---- Tags (playback_service_tags.cpp) --------------------------------------------------
    /// The cached tags of `file`, or nothing while they load; `source` is where to read the
    /// file from when its bytes are not in memory.
    std::optional<TrackTags> trackTags(const MediaFile &file, const std::optional<QString> &source);
    static QString _tagKey(const MediaFile &file);
    int tagLoadsRunning() const { return static_cast<int>(_tagLoads.size()); }

    void dispose();
    bool isDisposed() const { return _disposed; }

    // Seen by tests.
    platform::Player *_voicePlayerForTest() const { return _voicePlayer; }
    platform::Player *_mediaPlayerForTest() const { return _mediaPlayer; }

Q_SIGNALS:
    void changed();

private:
    void _notify();
    platform::MediaEngine &_engine() const;
    QCoro::Task<> _startMedia(NowPlaying clip, QString source, QString lengthText);
    void _finish();
    QCoro::Task<> _stopEngines();
    QCoro::Task<> _gainAudioFocus();
    QCoro::Task<> _dropAudioFocus();
    void _focus(const QString &method);
    QCoro::Task<> _readMetadata(QPointer<platform::Player> player);
    void _applyVolume();
    QCoro::Task<> _applyEq();
    QCoro::Task<> _applyEqTo(QPointer<platform::Player> player, QString text);
    QCoro::Task<> _loadTags(QString key, MediaFile file, std::optional<QString> source);
    bool _isCurrentPlayer(const platform::Player *player) const;

    PlaybackEnv _env;
    bool _disposed = false;
    double _lastSpeed = 2.0;
    bool _completed = false;
    bool _openReturned = false;
    QPointer<platform::Player> _voicePlayer;
    QPointer<platform::Player> _mediaPlayer;
    QPointer<platform::VideoSurface> _videoController;
    QList<QMetaObject::Connection> _subscriptions;
    QHash<QString, int> _circleMounts;  // by view key
    QHash<QString, Message> _circleMounted;
    QHash<QString, TrackTags> _tags;
    QSet<QString> _tagLoads;
    ValueNotifier<ClipTime> _position{ClipTime(0)};
    ValueNotifier<ClipTime> _duration{ClipTime(0)};
    ValueNotifier<bool> _buffering{false};
};

/// Starts the media engine once per process; nothing while `gate` is held. A failing start is
/// tried again by the next call.
void ensureMediaEngine(const MediaGate *gate, platform::MediaEngine &engine);

/// "m:ss" → a time span; zero unless the text has exactly two parts.
ClipTime parseClipDur(const QString &text);
/// "m:ss", 0:00 to 599:59.
QString fmtClip(ClipTime t);
/// The rate with two decimals, trailing zeros and point removed ("1", "1.5", "1.25").
QString fmtSpeed(double v);
