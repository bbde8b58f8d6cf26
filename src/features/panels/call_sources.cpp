/*
 * Carries device and screen choices from the call views to the process-wide media client and the
 * native room of the current call. Device lists come from one client query filtered by kind, and
 * the selected ids come from the same client. Applying a camera or microphone first checks for a
 * joined room, then tells the client, then restarts or enables the track, with one off-and-on
 * retry if that throws. The work runs in coroutines, so the room can disappear at a suspension;
 * the retry paths check a guarded pointer before touching it again. Most client errors end here as
 * a plain result, and screen listing also logs them.
 */
#include "features/panels/call_sources.h"

#include "state/call_session.h"
#include "state/live_kit_room.h"

#include <QDebug>
#include <QPointer>

namespace call_sources {

using platform::RtcDevice;
using platform::RtcDeviceKind;

// Keeps the order of `all`; flipCamera relies on that order to decide which camera is next.
QList<RtcDevice> ofKind(const QList<RtcDevice> &all, RtcDeviceKind kind) {
    QList<RtcDevice> matching;
    for (const RtcDevice &device : all)
        if (device.kind == kind) matching.append(device);
    return matching;
}

// A failed query and a machine without such a device look the same to callers: both give an empty
// list.
QCoro::Task<QList<RtcDevice>> devicesOf(RtcDeviceKind kind) {
    QList<RtcDevice> all;
    try {
        all = co_await platform::RtcClient::instance().devices();
    } catch (...) {
        all.clear();
    }
    co_return ofKind(all, kind);
}

// The client reports no selection as an empty id; turning it into nullopt lets callers compare ids
// without a special case for empty.
std::optional<QString> selected(RtcDeviceKind kind) {
    const QString id = platform::RtcClient::instance().selectedDevice(kind);
    if (id.isEmpty()) return std::nullopt;
    return id;
}

// The native room of the window's current media room, when it has a local participant.
platform::RtcRoom *joinedRoom(CallSession *session) {
    // Checks each link from session to local participant, so callers may use localParticipant()
    // straight away. The result is a borrowed pointer that holds only until the next suspension;
    // after a co_await it must be guarded or fetched again.
    if (!session) return nullptr;
    LiveKitRoom *room = session->current.value();
    if (!room || !room->nativeRoom() || !room->nativeRoom()->localParticipant()) return nullptr;
    return room->nativeRoom();
}

// Used for the log lines only; any type other than screen reads as window.
QString typeName(platform::RtcScreenSourceType type) {
    return type == platform::RtcScreenSourceType::screen ? QStringLiteral("screen") : QStringLiteral("window");
}

}  // namespace call_sources

platform::RtcCameraCaptureOptions CameraController::cameraSettings(const QString &deviceId) {
    platform::RtcCameraCaptureOptions options;
    options.deviceId = deviceId;
    options.width = 1280;
    options.height = 720;
    options.fps = 30;
    options.maxBitrate = 2'500'000;
    options.front = true;
    options.autoFocusExposure = true;
    return options;
}

platform::RtcAudioCaptureOptions CameraController::micSettings(const QString &deviceId) {
    platform::RtcAudioCaptureOptions options;
    options.deviceId = deviceId;
    options.noiseSuppression = true;
    options.echoCancellation = true;
    options.autoGainControl = true;
    options.highPassFilter = true;
    options.typingNoiseDetection = true;
    return options;
}

QCoro::Task<QList<platform::RtcDevice>> CameraController::listCameras() {
    return call_sources::devicesOf(platform::RtcDeviceKind::videoInput);
}
QCoro::Task<QList<platform::RtcDevice>> CameraController::listMics() {
    return call_sources::devicesOf(platform::RtcDeviceKind::audioInput);
}
QCoro::Task<QList<platform::RtcDevice>> CameraController::listOutputs() {
    return call_sources::devicesOf(platform::RtcDeviceKind::audioOutput);
}
std::optional<QString> CameraController::selectedCameraId() {
    return call_sources::selected(platform::RtcDeviceKind::videoInput);
}
std::optional<QString> CameraController::selectedMicId() {
    return call_sources::selected(platform::RtcDeviceKind::audioInput);
}
std::optional<QString> CameraController::selectedOutputId() {
    return call_sources::selected(platform::RtcDeviceKind::audioOutput);
}

// True means there was a joined room to act on, not that the camera started, since errors from the
// device calls are swallowed. `device` is taken by value so that the coroutine owns it across its
// suspensions.
QCoro::Task<bool> CameraController::applyCamera(CallSession *session, platform::RtcDevice device) {
    platform::RtcRoom *room = call_sources::joinedRoom(session);
    if (!room) co_return false;
    // Becomes null if the room is destroyed while a call below is suspended.
    QPointer<platform::RtcRoom> guard(room);
    try {
        // A failed selection does not stop the switch, because the settings below carry the device
        // id as well.
        platform::RtcClient::instance().selectDevice(platform::RtcDeviceKind::videoInput, device.id);
    } catch (...) {}
    const platform::RtcCameraCaptureOptions settings = cameraSettings(device.id);
    const auto publication = room->localParticipant()->publication(platform::RtcTrackSource::camera);
    // C++ does not allow co_await inside a catch handler, so the failure is noted here and the
    // retry runs after the handler.
    bool failed = false;
    try {
        // A published track is restarted on the new device; without one the camera is switched on,
        // so choosing a camera also turns the video on.
        if (publication && publication->track) co_await room->restartCamera(settings);
        else co_await room->setCameraEnabled(true, settings);
    } catch (...) {
        failed = true;
    }
    if (failed && guard) {
        // The device may have gone between listing and applying: off and on once more.
        try {
            co_await room->setCameraEnabled(false, settings);
            // The room may have gone while switching off was awaited, so it is checked again
            // before switching on.
            if (guard) co_await room->setCameraEnabled(true, settings);
        } catch (...) {}
    }
    co_return true;
}

// Works like applyCamera, with an extra awaited step that moves the client's audio input before
// the room's track is touched.
QCoro::Task<bool> CameraController::applyMic(CallSession *session, platform::RtcDevice device) {
    platform::RtcRoom *room = call_sources::joinedRoom(session);
    if (!room) co_return false;
    QPointer<platform::RtcRoom> guard(room);
    platform::RtcClient &client = platform::RtcClient::instance();
    try {
        client.selectDevice(platform::RtcDeviceKind::audioInput, device.id);
        co_await client.switchAudioInput(device.id);
    } catch (...) {}
    // The input switch above may have suspended long enough for the room to go. The local
    // participant is tested again below for the same reason, as joinedRoom saw it only before that
    // wait.
    if (!guard) co_return true;
    const platform::RtcAudioCaptureOptions settings = micSettings(device.id);
    const auto publication = room->localParticipant()
                                 ? room->localParticipant()->publication(platform::RtcTrackSource::microphone)
                                 : nullptr;
    bool failed = false;
    try {
        if (publication && publication->track) co_await room->restartMicrophone(settings);
        else co_await room->setMicrophoneEnabled(true, settings);
    } catch (...) {
        failed = true;
    }
    if (failed && guard) {
        try {
            co_await room->setMicrophoneEnabled(false, settings);
            if (guard) co_await room->setMicrophoneEnabled(true, settings);
        } catch (...) {}
    }
    co_return true;
}

// Needs only a current media room, not a joined native one, because the output is switched on the
// client and no track is restarted.
QCoro::Task<bool> CameraController::applyOutput(CallSession *session, platform::RtcDevice device) {
    if (!session || !session->current.value()) co_return false;
    try {
        co_await platform::RtcClient::instance().switchAudioOutput(device.id);
    } catch (...) {}
    co_return true;
}

// Tries the position switch on a live camera track first. With no room, no track or a failed
// switch it moves on to the next listed camera, where applyCamera looks the room up again and
// gives false if there is none.
QCoro::Task<bool> CameraController::flipCamera(CallSession *session) {
    platform::RtcRoom *room = call_sources::joinedRoom(session);
    if (room) {
        const auto publication = room->localParticipant()->publication(platform::RtcTrackSource::camera);
        if (publication && publication->track) {
            // Desktops have no camera position; the switch fails and the next camera is taken.
            try {
                co_await room->switchCameraPosition();
                co_return true;
            } catch (...) {}
        }
    }
    const QList<platform::RtcDevice> cameras = co_await listCameras();
    // With fewer than two cameras there is nothing to flip to.
    if (cameras.size() < 2) co_return false;
    const std::optional<QString> current = selectedCameraId();
    // Stays 0 when nothing is selected or the selected camera is no longer listed, so the second
    // camera is taken then.
    qsizetype position = 0;
    for (qsizetype i = 0; i < cameras.size(); ++i)
        if (current && cameras.at(i).id == *current) position = i;
    // The remainder wraps past the end: with three cameras and the last one selected, (2 + 1) % 3
    // gives 0, the first.
    co_return co_await applyCamera(session, cameras.at((position + 1) % cameras.size()));
}

// Passes no device id, and a failure becomes a null pointer, which disposePreview accepts.
QCoro::Task<std::shared_ptr<platform::RtcVideoTrack>> CameraController::createPreview() {
    try {
        co_return co_await platform::RtcClient::instance().createLocalCameraTrack(cameraSettings());
    } catch (...) {}
    co_return std::shared_ptr<platform::RtcVideoTrack>();
}

// Holding the pointer by value keeps the track alive until the client has finished disposing of
// it.
QCoro::Task<> CameraController::disposePreview(std::shared_ptr<platform::RtcVideoTrack> track) {
    if (!track) co_return;
    try {
        co_await platform::RtcClient::instance().disposeLocalTrack(track);
    } catch (...) {}
}

platform::RtcScreenCaptureOptions ScreenShare::shareSettings(const QString &sourceId) {
    platform::RtcScreenCaptureOptions options;
    options.sourceId = sourceId;
    options.width = 1920;
    options.height = 1080;
    options.fps = 15;
    options.maxBitrate = 2'500'000;
    options.maxCaptureFps = 30.0;
    return options;
}

QCoro::Task<QList<platform::RtcScreenSource>> ScreenShare::sources(platform::RtcScreenSourceType type) {
    try {
        const QList<platform::RtcScreenSource> list =
            co_await platform::RtcClient::instance().screenSources(type, kThumbnailSize);
        qDebug().noquote() << "[screen_share] getSources(" + call_sources::typeName(type) + ") -> " +
                                  QString::number(list.size()) + " sources";
        co_return list;
    } catch (const std::exception &error) {
        // No stack is kept with a C++ exception: the line break is followed by where it came from.
        const auto *rtc = dynamic_cast<const platform::RtcError *>(&error);
        qDebug().noquote() << "[screen_share] getSources(" + call_sources::typeName(type) +
                                  ") FAILED: " + QString::fromUtf8(error.what()) +
                                  "\n  at the media client's desktop capturer (" +
                                  (rtc ? rtc->kindName() : QStringLiteral("exception")) + ")";
    }
    co_return QList<platform::RtcScreenSource>{};
}

// False when there is no current media room or when starting the share throws. `source` is held by
// value for the length of the coroutine.
QCoro::Task<bool> ScreenShare::shareSource(CallSession *session, platform::RtcScreenSource source) {
    if (!session || !session->current.value()) co_return false;
    platform::RtcRoom *room = session->current.value()->nativeRoom();
    try {
        if (room && room->localParticipant()) co_await room->setScreenShareEnabled(true, shareSettings(source.id));
    } catch (...) {
        co_return false;
    }
    co_return true;
}
