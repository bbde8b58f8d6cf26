// The media room's own microphone, camera and screen share, and what it receives of the others.

#include "state/live_kit_room.h"

#include "services/call_diag_log.h"
#include "util/log.h"

#include <QPointer>

#include <algorithm>

namespace live_kit_room_media {

// A "[LiveKit] " line on the debug console (kept out of the coroutines: the logging macro's
// local type cannot live in a coroutine frame of a unity batch).
void warn(const char *what, const std::exception &error) {
    qCWarning(lcCalls).noquote() << "[LiveKit]" << what << error.what();
}

// Counts the sound of a share as screen too, not just its picture.
bool isScreen(platform::RtcTrackSource source) {
    return source == platform::RtcTrackSource::screen || source == platform::RtcTrackSource::screenAudio;
}

}  // namespace live_kit_room_media

bool LiveKitRoom::_remoteParticipantsPresent() const { return _lk && !_lk->remoteParticipants().isEmpty(); }

// True in the time between joining and the microphone step, for rooms that wait for someone else.
bool LiveKitRoom::_micDeferred() const {
    return _phase == LkPhase::connected && !publishMicImmediately && !_micPublished;
}

QCoro::Task<> LiveKitRoom::_publishMic() {
    if (_closed || _micPublished) co_return;
    QPointer<LiveKitRoom> self(this);
    if (_wantMic) {
        // Set before the waits, so that a participant who joins meanwhile does not start a second
        // publish. A failure sets it back, which lets a later call try again.
        _micPublished = true;
        co_await _env.sounds.stopRing();
        // The room may have been shut down while the ring was stopping, which leaves _lk null.
        if (!self || !_lk) co_return;
        try {
            co_await _lk->setMicrophoneEnabled(true, _audioOpts);
        } catch (const std::exception &error) {
            if (!self) co_return;
            _micPublished = false;
            if (!_closed) _mediaError = _describeMediaError(QString::fromUtf8(error.what()));
        }
        co_return;
    }
    // With the microphone unwanted, the step still counts as done: the ring stops and nothing is
    // opened. From then on setMicrophoneEnabled(true) acts directly, as _micDeferred() is false.
    co_await _env.sounds.stopRing();
    if (!self) co_return;
    _micPublished = true;
    _safeNotify();
}

// Ends the waiting without anyone else being there, for example on the caller's decision; before
// the connection is up it does nothing.
QCoro::Task<> LiveKitRoom::publishDeferredMic() {
    if (_phase != LkPhase::connected) co_return;
    QPointer<LiveKitRoom> self(this);
    co_await _publishMic();
    if (self) _safeNotify();
}

QCoro::Task<> LiveKitRoom::setMicrophoneEnabled(bool on) {
    // The wish is stored first, so it survives even if there is no native room yet or the switch
    // fails.
    _wantMic = on;
    if (_micDeferred() && !_remoteParticipantsPresent()) {
        // The microphone step applies the wish once someone else is there.
        _safeNotify();
        co_return;
    }
    QPointer<LiveKitRoom> self(this);
    platform::RtcRoom *native = _lk.get();
    if (native && native->localParticipant()) {
        try {
            co_await native->setMicrophoneEnabled(on, _audioOpts);
            if (!self) co_return;
            // Only a switch that really opened the microphone completes the microphone step;
            // before the connection is up the wish waits for the join.
            if (on) {
                _micPublished = true;
                _mediaError.reset();
            }
        } catch (const std::exception &error) {
            if (!self) co_return;
            // Only a failed opening is reported to the user; a failed switch-off leaves the
            // earlier media error as it was.
            if (on) _mediaError = _describeMediaError(QString::fromUtf8(error.what()));
        }
    }
    _safeNotify();
}

bool LiveKitRoom::micEnabledOf(const Participant &participant) const {
    if (!participant) return false;
    // While the step is deferred nothing is published, so the wish is shown instead: muting before
    // anyone joins shows as muted at once.
    if (participant->local && _micDeferred()) return _wantMic;
    bool any = false;
    for (const auto &publication : participant->publications) {
        if (publication->kind != platform::RtcTrackKind::audio) continue;
        if (!publication->muted) any = true;
    }
    return any;
}

QCoro::Task<> LiveKitRoom::setCameraEnabled(bool on) {
    // Kept even if the switch below fails. Before the join this is what _join() acts on, and a
    // rejoin() reads it again.
    _wantCam = on;
    _syncWakeLock();
    QPointer<LiveKitRoom> self(this);
    platform::RtcRoom *native = _lk.get();
    if (native && native->localParticipant()) {
        try {
            co_await native->setCameraEnabled(on, _cameraOpts());
        } catch (const std::exception &error) {
            if (!self) co_return;
            CallDiagLog::i(QStringLiteral("call"), QStringLiteral("camera ") +
                                                       (on ? QStringLiteral("on") : QStringLiteral("off")) +
                                                       QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        if (!self) co_return;
    }
    _safeNotify();
}

QCoro::Task<> LiveKitRoom::setDeafened(bool on) {
    // A repeated call must not pass: a second "on" would find the microphone already closed and
    // overwrite _micBeforeDeafen with false.
    if (_deafened == on) co_return;
    _deafened = on;
    QPointer<LiveKitRoom> self(this);
    platform::RtcRoom *native = _lk.get();
    const Participant local = native ? native->localParticipant() : nullptr;
    if (native && on) {
        // Remembers whether the microphone was open. If it was off before deafening, undeafening
        // leaves it off; if it was on, it is opened again. _wantMic is not changed by either.
        _micBeforeDeafen = local && micEnabledOf(local);
        if (local) {
            try {
                // An error here is dropped so that the others are silenced all the same.
                co_await native->setMicrophoneEnabled(false, _audioOpts);
            } catch (...) {}
            if (!self) co_return;
        }
    } else if (native && local && _micBeforeDeafen) {
        try {
            co_await native->setMicrophoneEnabled(true, _audioOpts);
        } catch (...) {}
        if (!self) co_return;
    }
    // _lk is read anew instead of using `native`, since the room may have been closed or replaced
    // during the wait.
    if (_lk) {
        for (const Participant &participant : _lk->remoteParticipants()) {
            co_await _applyVolume(participant);
            if (!self) co_return;
        }
    }
    _safeNotify();
}

// Brings a remote participant's audio tracks in line with the stored volumes and with deafening.
// It does not suspend, so the trackSubscribed handler can call it without awaiting.
QCoro::Task<> LiveKitRoom::_applyVolume(Participant participant) {
    if (!participant || participant->local) co_return;
    // Volumes are stored from 0 to 2 but a track gets at most 1: a stored 1.5 plays at 1.0, while
    // volumeOf() still returns 1.5. Deafening plays 0 and leaves the stored value alone.
    const double level = _deafened ? 0.0 : std::clamp(volumeOf(participant->identity), 0.0, 1.0);
    for (const auto &publication : participant->publications) {
        if (publication->kind != platform::RtcTrackKind::audio || !publication->track) continue;
        platform::RtcTrack &track = *publication->track;
        // Writes only on a difference: deafened with an enabled track compares true with false and
        // disables it.
        if (track.enabled() != !_deafened) track.setEnabled(!_deafened);
        // The sound of a share has a volume of its own, apart from the voice.
        if (publication->source == platform::RtcTrackSource::screenAudio)
            track.setVolume(_deafened ? 0.0 : std::clamp(_screenVolumes.value(participant->identity, 1.0), 0.0, 1.0));
        else track.setVolume(level);
    }
    co_return;
}

QCoro::Task<> LiveKitRoom::setParticipantVolume(Participant participant, double volume) {
    if (!participant) co_return;
    // Kept by identity, so the value also holds for tracks that arrive later and after a rejoin. A
    // request of 2.5 is stored as 2.0.
    _volumes.insert(participant->identity, std::clamp(volume, 0.0, 2.0));
    QPointer<LiveKitRoom> self(this);
    co_await _applyVolume(participant);
    if (self) _safeNotify();
}

double LiveKitRoom::volumeOf(const QString &identity) const { return _volumes.value(identity, 1.0); }

// Muting is volume zero and no separate flag; the exact comparison works because muting stores a
// plain 0.
bool LiveKitRoom::isParticipantMuted(const QString &identity) const { return volumeOf(identity) == 0.0; }

QCoro::Task<> LiveKitRoom::toggleParticipantMuted(Participant participant) {
    if (!participant) co_return;
    const double current = volumeOf(participant->identity);
    // At 0.6 the first call saves 0.6 and sets 0, and the next brings 0.6 back. A participant set
    // to 0 without a saved value returns to 1.0.
    if (current > 0) {
        _preMuteVolumes.insert(participant->identity, current);
        co_await setParticipantVolume(participant, 0);
    } else {
        co_await setParticipantVolume(participant, _preMuteVolumes.value(participant->identity, 1.0));
    }
}

QCoro::Task<> LiveKitRoom::setScreenVolume(Participant participant, double volume) {
    if (!participant) co_return;
    // Same ranges as for voices: 1.4 is kept as 1.4 and reaches the track as 1.0. The stored value
    // stays even if the track refuses it.
    const double stored = std::clamp(volume, 0.0, 2.0);
    _screenVolumes.insert(participant->identity, stored);
    for (const auto &publication : participant->publications) {
        if (publication->source != platform::RtcTrackSource::screenAudio || !publication->track) continue;
        try {
            publication->track->setVolume(std::clamp(stored, 0.0, 1.0));
        } catch (const std::exception &error) {
            live_kit_room_media::warn("setVolume failed:", error);
        }
    }
    _safeNotify();
    co_return;
}

double LiveKitRoom::screenVolumeOf(const QString &identity) const { return _screenVolumes.value(identity, 1.0); }

// Hiding unsubscribes from the participant's camera instead of just not drawing it. The choice is
// recorded first and stays if the media layer fails.
QCoro::Task<> LiveKitRoom::setVideoHidden(Participant participant, bool hidden) {
    if (!participant) co_return;
    if (hidden) _hiddenVideo.insert(participant->identity);
    else _hiddenVideo.remove(participant->identity);
    QPointer<LiveKitRoom> self(this);
    // A copy, because the participant's list may change during the waits and would invalidate the
    // loop.
    const auto publications = participant->publications;
    for (const auto &publication : publications) {
        if (publication->kind != platform::RtcTrackKind::video || live_kit_room_media::isScreen(publication->source))
            continue;
        // shutdown() or a rejoin() may have taken the room during the previous wait.
        if (!_lk) break;
        try {
            co_await _lk->setSubscribed(publication, !hidden);
        } catch (...) {}
        if (!self) co_return;
    }
    _safeNotify();
}

QCoro::Task<> LiveKitRoom::setScreenHidden(Participant participant, bool hidden) {
    if (!participant) co_return;
    if (hidden) _hiddenScreens.insert(participant->identity);
    else _hiddenScreens.remove(participant->identity);
    QPointer<LiveKitRoom> self(this);
    const auto publications = participant->publications;
    for (const auto &publication : publications) {
        // Both conditions leave out the share's sound, so hiding a screen does not silence it.
        if (publication->kind != platform::RtcTrackKind::video ||
            publication->source != platform::RtcTrackSource::screen)
            continue;
        if (!_lk) break;
        try {
            co_await _lk->setSubscribed(publication, !hidden);
        } catch (const std::exception &error) {
            live_kit_room_media::warn("subscription toggle failed:", error);
        }
        if (!self) co_return;
    }
    _safeNotify();
}

QCoro::Task<> LiveKitRoom::setStreamQuality(Participant participant, QString quality) {
    if (!participant) co_return;
    _streamQuality.insert(participant->identity, quality);
    // "720" asks for the medium layer and any other text, such as "1080", for the high one. The
    // text itself is stored unchecked for streamQuality().
    const platform::RtcVideoLayer layer =
        quality == QLatin1String("720") ? platform::RtcVideoLayer::medium : platform::RtcVideoLayer::high;
    QPointer<LiveKitRoom> self(this);
    const auto publications = participant->publications;
    for (const auto &publication : publications) {
        if (publication->kind != platform::RtcTrackKind::video ||
            publication->source != platform::RtcTrackSource::screen)
            continue;
        if (!_lk) break;
        try {
            co_await _lk->setVideoLayer(publication, layer);
        } catch (const std::exception &error) {
            live_kit_room_media::warn("setVideoQuality failed:", error);
        }
        if (!self) co_return;
    }
    _safeNotify();
}

// Failure is not reported: the notification at the end makes views look again, and
// localScreenTrack() shows whether a share exists.
QCoro::Task<> LiveKitRoom::setScreenShareEnabled(bool on) {
    QPointer<LiveKitRoom> self(this);
    if (_lk && _lk->localParticipant()) {
        try {
            co_await _lk->setScreenShareEnabled(on, platform::RtcScreenCaptureOptions{});
        } catch (...) {}
        if (!self) co_return;
    }
    _safeNotify();
}

QList<LiveKitRoom::Participant> LiveKitRoom::participants() const {
    QList<Participant> list;
    if (!_lk) return list;
    if (const Participant local = _lk->localParticipant()) list.append(local);
    QList<Participant> remotes = _lk->remoteParticipants();
    // Sorts a copy of the list. The stable sort keeps the native order for equal join orders, so
    // rows do not jump between calls.
    std::stable_sort(remotes.begin(), remotes.end(),
                     [](const Participant &a, const Participant &b) { return a->joinOrder < b->joinOrder; });
    list.append(remotes);
    return list;
}

namespace live_kit_room_media {

// Finds a track that can be drawn now: unmuted, present and, for others, allowed to be subscribed.
// A publication that fails a test is passed over and the search goes on.
std::shared_ptr<platform::RtcVideoTrack> trackOf(const LiveKitRoom::Participant &participant, bool screen) {
    if (!participant) return nullptr;
    for (const auto &publication : participant->publications) {
        if (publication->kind != platform::RtcTrackKind::video) continue;
        // With `screen` false any video source other than a screen is accepted, not the camera
        // alone.
        if ((publication->source == platform::RtcTrackSource::screen) != screen) continue;
        if (publication->muted || !publication->track) continue;
        if (!participant->local && !publication->subscriptionAllowed) continue;
        if (auto track = std::dynamic_pointer_cast<platform::RtcVideoTrack>(publication->track)) return track;
    }
    return nullptr;
}

// Unlike trackOf() it does not look at `muted`, so the own track is returned while muted too. The
// first match decides the result.
std::shared_ptr<platform::RtcVideoTrack> localTrackOf(const LiveKitRoom::Participant &local, bool screen) {
    if (!local) return nullptr;
    for (const auto &publication : local->publications) {
        if (publication->kind != platform::RtcTrackKind::video || !publication->track) continue;
        if ((publication->source == platform::RtcTrackSource::screen) != screen) continue;
        return std::dynamic_pointer_cast<platform::RtcVideoTrack>(publication->track);
    }
    return nullptr;
}

}  // namespace live_kit_room_media

std::shared_ptr<platform::RtcVideoTrack> LiveKitRoom::cameraTrackOf(const Participant &participant) const {
    return live_kit_room_media::trackOf(participant, false);
}

std::shared_ptr<platform::RtcVideoTrack> LiveKitRoom::screenTrackOf(const Participant &participant) const {
    return live_kit_room_media::trackOf(participant, true);
}

LiveKitRoom::Participant LiveKitRoom::anyScreenSharer() const {
    // participants() puts the own participant first, so an own share wins, then that of whoever
    // joined earliest.
    for (const Participant &participant : participants())
        if (screenTrackOf(participant)) return participant;
    return nullptr;
}

std::shared_ptr<platform::RtcVideoTrack> LiveKitRoom::localScreenTrack() const {
    return live_kit_room_media::localTrackOf(_lk ? _lk->localParticipant() : nullptr, true);
}

std::shared_ptr<platform::RtcVideoTrack> LiveKitRoom::localVideoTrack() const {
    return live_kit_room_media::localTrackOf(_lk ? _lk->localParticipant() : nullptr, false);
}

platform::RtcQuality LiveKitRoom::localQuality() const {
    // Before there is a local participant no quality is known, so the native room is not asked.
    if (!_lk || !_lk->localParticipant()) return platform::RtcQuality::unknown;
    return _lk->localQuality();
}
