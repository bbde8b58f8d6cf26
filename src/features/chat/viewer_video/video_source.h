#pragma once
// What the viewer's video page and the in-window picture-in-picture play through (the engine,
// the calls' gate, the signing of server addresses, the app player's yield), and how they turn
// a MediaFile into a source a player may open.

#include "models/message_media.h"
#include "platform/media_player/media_player.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class MediaCache;
class MediaGate;
class QWidget;

struct VideoMedia {
    platform::MediaEngine *engine = nullptr;  // the process's when none
    MediaGate *gate = nullptr;                // none is never held
    MediaCache *cache = nullptr;              // signs server addresses; none: they stay as they are
    /// Turns a server address into what a player opens; MediaCache::playable when unset.
    std::function<QCoro::Task<QString>(QString)> playable{};
    /// The service's web base a signed address must be on; the cache's when empty.
    QString serviceBase{};
    /// Pauses the app-wide clip when a video starts with sound; PlaybackService::yieldToVideo
    /// of the page's state when unset.
    std::function<void()> yieldAudio{};

    bool gateHeld() const;
    platform::MediaEngine &engineOrProcess() const;
    /// The window's media of `widget` (its engine, gate and cache), or an empty set.
    static VideoMedia forWidget(const QWidget *widget);
};

/// A text source that may be opened: an absolute local path of this client's own files (not a
/// service path, no scheme) or an https address of the service at `serviceBase`. None otherwise.
std::optional<platform::MediaSource> checkedVideoSource(const QString &text, const QString &serviceBase);

/// The source of `file`: its `url` through `playable`, else its `path`, else its bytes in
/// memory; each passes checkedVideoSource. None when there is nothing usable. Throws what the
/// signing throws.
QCoro::Task<std::optional<platform::MediaSource>> videoSourceOf(MediaFile file, VideoMedia media);

/// A player call whose result nobody waits for: a failure only ends it (logged as debug).
QCoro::Task<> videoCallUnawaited(QCoro::Task<> task);
