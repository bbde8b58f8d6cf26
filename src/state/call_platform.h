#pragma once
// The hooks through which the call engine reaches the system: the media gate before a call's
// media, the foreground call service of phones, the presentation of an incoming call, the ring
// loop and post-frame callbacks. `DefaultCallPlatform` is the desktop's: a ring in the background
// is a desktop notification, the phone hooks do nothing.

#include "models/call_records.h"
#include "state/call_sounds.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class CallTime;
class MediaGate;
class NotifyService;

namespace platform {
class Engine;
}

class CallPlatform {
public:
    virtual ~CallPlatform() = default;
    /// Holds the media gate and gives the players a moment to let the devices go.
    virtual QCoro::Task<> beforeMedia() = 0;
    virtual QCoro::Task<> callStarted(QString title, bool video) = 0;
    virtual QCoro::Task<> callEnded(QString callId) = 0;
    virtual void showIncoming(const IncomingRing &ring, bool appForeground) = 0;
    virtual void hideIncoming(const IncomingRing &ring) = 0;
    virtual QCoro::Task<> startIncomingRing() = 0;
    /// Runs `callback` once after the next frame.
    virtual void afterFrame(std::function<void()> callback) = 0;
    /// Ends the system's presentation of a call handled elsewhere.
    virtual void dismissNative(const QString &callId) = 0;
};

/// What the desktop's hooks reach; every member may stay empty (then that hook does nothing,
/// and `afterFrame` falls back to a zero-delay timer).
struct CallPlatformEnv {
    MediaGate *gate = nullptr;
    NotifyService *notifications = nullptr;
    CallSounds sounds{nullptr};
    QPointer<platform::Engine> engine{};
    CallTime *time = nullptr;  // CallTime::system() when none
};

class DefaultCallPlatform final : public CallPlatform {
public:
    explicit DefaultCallPlatform(CallPlatformEnv env);

    QCoro::Task<> beforeMedia() override;
    QCoro::Task<> callStarted(QString title, bool video) override;
    QCoro::Task<> callEnded(QString callId) override;
    void showIncoming(const IncomingRing &ring, bool appForeground) override;
    void hideIncoming(const IncomingRing &ring) override;
    QCoro::Task<> startIncomingRing() override;
    void afterFrame(std::function<void()> callback) override;
    void dismissNative(const QString &) override {}

    /// How long `beforeMedia` waits after holding the gate.
    static constexpr qint64 kDeviceReleaseMs = 300;

private:
    CallPlatformEnv _env;
    bool _nativeRinging = false;  // a system call screen presents the ring (never on the desktop)
};
