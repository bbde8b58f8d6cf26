/*
 * Acts out a media client and its rooms in memory, with no network, camera or microphone behind
 * them. The room's switches and restarts first note the request in a call list, then throw the
 * error a test has set, and otherwise change the participants and publications that callers read
 * back. The local participant exists only between a successful connect and a disconnect, while the
 * remotes are put in and taken out by test methods. Those methods change the state before they
 * emit a signal, so a handler finds it already up to date. The client hands each new room to its
 * caller and keeps only a weak pointer.
 */
#include "platform/rtc/fake_rtc.h"

namespace platform {

namespace fake_rtc {

// Forms the end of a publication's sid: a local microphone gets "local-mic", and one published by
// "anna" gets "anna/mic".
QString sourceText(RtcTrackSource source) {
    switch (source) {
    case RtcTrackSource::microphone: return QStringLiteral("mic");
    case RtcTrackSource::camera: return QStringLiteral("camera");
    case RtcTrackSource::screen: return QStringLiteral("screen");
    case RtcTrackSource::screenAudio: return QStringLiteral("screen audio");
    }
    return {};
}

QString layerText(RtcVideoLayer layer) {
    switch (layer) {
    case RtcVideoLayer::low: return QStringLiteral("low");
    case RtcVideoLayer::medium: return QStringLiteral("medium");
    case RtcVideoLayer::high: return QStringLiteral("high");
    }
    return {};
}

// Camera and screen always yield an RtcVideoTrack, which createLocalCameraTrack relies on for its
// cast. The track already holds one grey 32x18 frame, so a reader need not wait for a picture.
// Only remote audio gets the counting track type; local audio is a plain track.
std::shared_ptr<RtcTrack> newTrack(RtcTrackSource source, bool local) {
    if (source == RtcTrackSource::camera || source == RtcTrackSource::screen) {
        auto track = std::make_shared<RtcVideoTrack>(source, local);
        QImage frame(32, 18, QImage::Format_RGB32);
        frame.fill(Qt::darkGray);
        track->pushFrame(frame);
        return track;
    }
    if (local) return std::make_shared<RtcTrack>(RtcTrackKind::audio, source, true);
    return std::make_shared<FakeRtcAudioTrack>(source);
}

}  // namespace fake_rtc

QCoro::Task<> FakeRtcRoom::connect(QString url, QString token, QString identity, QString displayName,
                                   QString roomName) {
    ++connects;
    connectedUrl = url;
    connectedToken = token;
    connectedIdentity = identity;
    connectedName = displayName;
    Q_UNUSED(roomName);
    // The room may be destroyed while the gate is awaited, so a weak pointer is taken beforehand
    // and no member is touched after the wait until it has been checked.
    QPointer<FakeRtcRoom> self(this);
    if (holdConnect) co_await _connectGate.wait(std::chrono::hours(1));
    if (!self) co_return;
    if (connectError) {
        // Copied out and cleared before the throw, so the error serves one attempt and the next
        // connect can succeed. The local participant is not made on this path.
        const RtcError error = *connectError;
        connectError.reset();
        throw error;
    }
    _local = std::make_shared<RtcParticipant>();
    _local->identity = identity;
    _local->name = displayName;
    _local->local = true;
    // Takes the number before raising the counter, while addRemote raises it first: on a fresh
    // room the local participant gets 0 and the first remote added afterwards gets 2.
    _local->joinOrder = _order++;
    _local->quality = quality;
}

// Drops the local participant with its publications but leaves the remotes, and emits nothing; the
// disconnected signal comes from dropConnection.
QCoro::Task<> FakeRtcRoom::disconnect(int timeoutMs) {
    ++disconnects;
    disconnectTimeout = timeoutMs;
    _local.reset();
    co_return;
}

// Finds the local publication of a source, or makes one when `create` is set. Returns null before
// a connect, and also for a source never published when `create` is false, so switching off
// something that was never on creates nothing.
std::shared_ptr<RtcPublication> FakeRtcRoom::_localPublication(RtcTrackSource source, bool create) {
    if (!_local) return nullptr;
    if (auto existing = _local->publication(source)) return existing;
    if (!create) return nullptr;
    auto publication = std::make_shared<RtcPublication>();
    publication->sid = QStringLiteral("local-") + fake_rtc::sourceText(source);
    publication->kind = source == RtcTrackSource::camera || source == RtcTrackSource::screen ? RtcTrackKind::video
                                                                                             : RtcTrackKind::audio;
    publication->source = source;
    publication->subscribed = true;
    publication->track = fake_rtc::newTrack(source, true);
    _local->publications.append(publication);
    return publication;
}

QCoro::Task<> FakeRtcRoom::setMicrophoneEnabled(bool on, RtcAudioCaptureOptions options) {
    // Noted before the error check, so a refused switch still shows up in the list.
    calls.append(QStringLiteral("mic ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
    lastAudio = options;
    if (on && !microphoneError.isEmpty()) throw RtcError(RtcErrorKind::device, microphoneError);
    // Switching off mutes the publication and keeps it; switching on again unmutes the same one,
    // with the same track.
    if (auto publication = _localPublication(RtcTrackSource::microphone, on)) publication->muted = !on;
    co_return;
}

QCoro::Task<> FakeRtcRoom::setCameraEnabled(bool on, RtcCameraCaptureOptions options) {
    // The device id is added only when switching on with one chosen: "camera on cam1", but "camera
    // on" for the default and "camera off" whatever the options hold.
    calls.append(QStringLiteral("camera ") + (on ? QStringLiteral("on") : QStringLiteral("off")) +
                 (on && !options.deviceId.isEmpty() ? QLatin1Char(' ') + options.deviceId : QString()));
    lastCamera = options;
    if (on && !cameraError.isEmpty()) throw RtcError(RtcErrorKind::device, cameraError);
    if (auto publication = _localPublication(RtcTrackSource::camera, on)) publication->muted = !on;
    co_return;
}

QCoro::Task<> FakeRtcRoom::setScreenShareEnabled(bool on, RtcScreenCaptureOptions options) {
    calls.append(QStringLiteral("screen ") + (on ? QStringLiteral("on ") + options.sourceId : QStringLiteral("off")));
    lastScreen = options;
    if (on && !screenError.isEmpty()) throw RtcError(RtcErrorKind::device, screenError);
    if (!_local) co_return;
    if (on) {
        _localPublication(RtcTrackSource::screen, true);
    } else if (auto publication = _local->publication(RtcTrackSource::screen)) {
        // Unlike the microphone and camera, a stopped share is removed and not muted, so the next
        // start publishes a new track under the same sid.
        _local->publications.removeAll(publication);
    }
}

// Only records the request and the options; the existing publication and its track stay as they
// are. The camera restart works the same way and shares `restartError`.
QCoro::Task<> FakeRtcRoom::restartMicrophone(RtcAudioCaptureOptions options) {
    calls.append(QStringLiteral("restart mic ") + options.deviceId);
    lastAudio = options;
    if (!restartError.isEmpty()) throw RtcError(RtcErrorKind::device, restartError);
    co_return;
}

QCoro::Task<> FakeRtcRoom::restartCamera(RtcCameraCaptureOptions options) {
    calls.append(QStringLiteral("restart camera ") + options.deviceId);
    lastCamera = options;
    if (!restartError.isEmpty()) throw RtcError(RtcErrorKind::device, restartError);
    co_return;
}

QCoro::Task<> FakeRtcRoom::switchCameraPosition() {
    calls.append(QStringLiteral("switch position"));
    throw RtcError(RtcErrorKind::device, QStringLiteral("camera position switching is not supported on the desktop"));
    // Never reached, but it makes this function a coroutine: the error is then thrown where the
    // task is awaited, not by the call itself.
    co_return;
}

// Sets both flags at once and emits no signal. The publication must not be null, and its track
// stays attached even when unsubscribed.
QCoro::Task<> FakeRtcRoom::setSubscribed(std::shared_ptr<RtcPublication> publication, bool on) {
    calls.append(
        QStringLiteral("subscribe %1 %2").arg(publication->sid, on ? QStringLiteral("on") : QStringLiteral("off")));
    publication->subscriptionAllowed = on;
    publication->subscribed = on;
    co_return;
}

QCoro::Task<> FakeRtcRoom::setVideoLayer(std::shared_ptr<RtcPublication> publication, RtcVideoLayer layer) {
    calls.append(QStringLiteral("layer %1 %2").arg(publication->sid, fake_rtc::layerText(layer)));
    co_return;
}

RtcParticipantPtr FakeRtcRoom::addRemote(const QString &identity, const QString &name) {
    auto participant = std::make_shared<RtcParticipant>();
    participant->identity = identity;
    // A remote without a name shows its identity instead.
    participant->name = name.isEmpty() ? identity : name;
    participant->joinOrder = ++_order;
    _remotes.append(participant);
    Q_EMIT participantConnected(identity);
    return participant;
}

void FakeRtcRoom::removeRemote(const QString &identity) {
    for (qsizetype i = 0; i < _remotes.size(); ++i) {
        if (_remotes.at(i)->identity != identity) continue;
        // Removed before the signal, and the loop ends right after it, so a handler may change the
        // list. Only the first match goes.
        _remotes.removeAt(i);
        Q_EMIT participantDisconnected(identity);
        return;
    }
}

// Returns null and emits nothing for an identity that was not added. Otherwise the publication is
// attached first, then announced as published and after that as subscribed.
std::shared_ptr<RtcPublication> FakeRtcRoom::publishRemote(const QString &identity, RtcTrackSource source, bool muted) {
    for (const RtcParticipantPtr &participant : std::as_const(_remotes)) {
        if (participant->identity != identity) continue;
        auto publication = std::make_shared<RtcPublication>();
        publication->sid = identity + QLatin1Char('/') + fake_rtc::sourceText(source);
        publication->kind = source == RtcTrackSource::camera || source == RtcTrackSource::screen ? RtcTrackKind::video
                                                                                                 : RtcTrackKind::audio;
        publication->source = source;
        publication->muted = muted;
        publication->subscribed = true;
        publication->track = fake_rtc::newTrack(source, false);
        participant->publications.append(publication);
        Q_EMIT trackPublished(identity);
        Q_EMIT trackSubscribed(identity);
        return publication;
    }
    return nullptr;
}

void FakeRtcRoom::muteRemote(const QString &identity, RtcTrackSource source, bool muted) {
    for (const RtcParticipantPtr &participant : std::as_const(_remotes)) {
        if (participant->identity != identity) continue;
        // A participant without a publication of this source changes nothing here, yet the signal
        // still goes out for it.
        if (auto publication = participant->publication(source)) publication->muted = muted;
        if (muted) Q_EMIT trackMuted(identity);
        else Q_EMIT trackUnmuted(identity);
    }
}

void FakeRtcRoom::setSpeaking(const QString &identity, bool speaking) {
    for (const RtcParticipantPtr &participant : std::as_const(_remotes))
        if (participant->identity == identity) participant->speaking = speaking;
    if (_local && _local->identity == identity) _local->speaking = speaking;
    // Emitted even when no participant matched or the flag did not change.
    Q_EMIT activeSpeakersChanged();
}

void FakeRtcClient::initialize() {
    ++initializeCalls;
    // The error stays set, so each further call fails too, unlike a room's `connectError`; failed
    // calls are counted as well.
    if (initError) throw *initError;
}

QCoro::Task<QList<RtcDevice>> FakeRtcClient::devices() {
    if (failDevices) throw RtcError(RtcErrorKind::device, QStringLiteral("enumeration failed"));
    co_return QList<RtcDevice>(deviceList);  // a copy: co_return moves from what it is given
}

QString FakeRtcClient::selectedDevice(RtcDeviceKind kind) const { return _selected.value(int(kind)); }

void FakeRtcClient::selectDevice(RtcDeviceKind kind, const QString &id) {
    calls.append(QStringLiteral("select %1 %2").arg(int(kind)).arg(id));
    _selected.insert(int(kind), id);
}

// Records the switch only: selectedDevice keeps answering what selectDevice last stored.
QCoro::Task<> FakeRtcClient::switchAudioInput(QString id) {
    calls.append(QStringLiteral("input ") + id);
    co_return;
}

QCoro::Task<> FakeRtcClient::switchAudioOutput(QString id) {
    calls.append(QStringLiteral("output ") + id);
    co_return;
}

QCoro::Task<QList<RtcScreenSource>> FakeRtcClient::screenSources(RtcScreenSourceType type, QSize thumbnailSize) {
    calls.append(
        QStringLiteral("sources %1 %2x%3").arg(int(type)).arg(thumbnailSize.width()).arg(thumbnailSize.height()));
    // Checked after the request is noted, so a failed listing can still be found in the calls.
    if (failSources) throw RtcError(RtcErrorKind::device, QStringLiteral("no display"));
    co_return QList<RtcScreenSource>(type == RtcScreenSourceType::screen ? screens : windows);
}

std::unique_ptr<RtcRoom> FakeRtcClient::createRoom(const RtcRoomOptions &options) {
    auto room = std::make_unique<FakeRtcRoom>(options);
    // The caller owns the room; this entry turns null once the room is destroyed, and the list
    // itself never shrinks here.
    rooms.append(QPointer<FakeRtcRoom>(room.get()));
    return room;
}

QCoro::Task<std::shared_ptr<RtcVideoTrack>> FakeRtcClient::createLocalCameraTrack(RtcCameraCaptureOptions options) {
    calls.append(QStringLiteral("preview ") + options.deviceId);
    if (failPreview) throw RtcError(RtcErrorKind::device, QStringLiteral("NotFoundError: Requested device not found"));
    co_return std::static_pointer_cast<RtcVideoTrack>(fake_rtc::newTrack(RtcTrackSource::camera, true));
}

QCoro::Task<> FakeRtcClient::disposeLocalTrack(std::shared_ptr<RtcVideoTrack> track) {
    // Disposing of a null track is allowed and leaves no record.
    if (track) calls.append(QStringLiteral("dispose preview"));
    co_return;
}

}  // namespace platform
