/*
 * Turns enum values into stable names, hands video frames between threads and picks the process's
 * client. A video track acts as a one-slot mailbox: pushFrame overwrites the frame under the lock
 * and queues one call, which emits frameChanged on the track's own thread, where listeners fetch
 * the picture with frame().
 */
#include "platform/rtc/rtc_client.h"

#include "platform/rtc/gst/gst_rtc_client.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace platform {

QString rtcErrorKindName(RtcErrorKind kind) {
    switch (kind) {
    case RtcErrorKind::pluginMissing: return QStringLiteral("pluginMissing");
    case RtcErrorKind::unsupportedServer: return QStringLiteral("unsupportedServer");
    case RtcErrorKind::unreachable: return QStringLiteral("unreachable");
    case RtcErrorKind::refused: return QStringLiteral("refused");
    case RtcErrorKind::timeout: return QStringLiteral("timeout");
    case RtcErrorKind::device: return QStringLiteral("device");
    }
    return QStringLiteral("unknown");
}

QString rtcDisconnectReasonName(RtcDisconnectReason reason) {
    switch (reason) {
    case RtcDisconnectReason::clientInitiated: return QStringLiteral("clientInitiated");
    case RtcDisconnectReason::participantRemoved: return QStringLiteral("participantRemoved");
    case RtcDisconnectReason::duplicateIdentity: return QStringLiteral("duplicateIdentity");
    case RtcDisconnectReason::roomDeleted: return QStringLiteral("roomDeleted");
    case RtcDisconnectReason::connectionLost: return QStringLiteral("connectionLost");
    }
    return QStringLiteral("unknown");
}

void RtcTrack::setVolume(double volume) { _volume = std::clamp(volume, 0.0, 1.0); }

QImage RtcVideoTrack::frame() const {
    const QMutexLocker locker(&_lock);
    return _frame;
}

int RtcVideoTrack::frameCount() const {
    const QMutexLocker locker(&_lock);
    return _count;
}

void RtcVideoTrack::pushFrame(QImage frame) {
    {
        const QMutexLocker locker(&_lock);
        _frame = std::move(frame);
        ++_count;
        // A call is already queued and will show this newer frame. Three frames pushed before it
        // runs raise the count by three, but give one signal and leave the third frame to read.
        if (_notifyPending) return;
        _notifyPending = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                const QMutexLocker locker(&_lock);
                // Cleared before the signal, so that a frame pushed while the slots run queues
                // another call instead of going unannounced.
                _notifyPending = false;
            }
            Q_EMIT frameChanged();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<RtcPublication> RtcParticipant::publication(RtcTrackSource source) const {
    for (const auto &item : publications)
        if (item->source == source) return item;
    return nullptr;
}

namespace rtc_client {
RtcClient *chosen = nullptr;
}

RtcClient &RtcClient::instance() {
    // Checked first, so a client set before the first call keeps the GStreamer one from being
    // built.
    if (rtc_client::chosen) return *rtc_client::chosen;
    static GstRtcClient *system = new GstRtcClient();  // lives for the process
    return *system;
}

// Stores the bare pointer without taking ownership, so the client must outlive its use here.
void RtcClient::setInstance(RtcClient *client) { rtc_client::chosen = client; }

}  // namespace platform
