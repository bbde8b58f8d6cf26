#pragma once
// The window's call engine: call state, ringing, the media room of a call.
// Owned by the window's AppState, UI thread only.

#include "models/call_records.h"
#include "util/value_notifier.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <QList>
#include <QMap>

#include <memory>
#include <optional>

class LiveKitRoom;

/// One participant of the current call: its identity is the participant's user id.
struct CallParticipant {
    QString identity{};
    bool operator==(const CallParticipant &) const = default;
};

/// The call the user is in: its chat and who takes part.
struct CurrentCall {
    QString chatId{};
    QList<CallParticipant> participants{};
    bool group = false;
    bool operator==(const CurrentCall &) const = default;
};

class CallEngine : public QObject {
    Q_OBJECT
public:
    explicit CallEngine(QObject *parent = nullptr);

    /// Ends any call and stops the engine for good; used when the window closes.
    void terminate();
    bool isTerminated() const { return _terminated; }

    // Stand-ins until the calls land (app_state_shell_standins.cpp).
    QStringList standInCalls;  // one entry per stand-in call
    QCoro::Task<> resync();
    /// The one pending incoming ring; none when nothing rings.
    std::optional<IncomingRing> incoming;
    /// The current call, kept a moment after it ended; none without a call.
    std::shared_ptr<CallState> call;
    /// The current call's media room; none without one.
    LiveKitRoom *room() const { return nullptr; }
    /// Whole seconds since the current call was answered.
    ValueNotifier<qint64> clock{0};
    /// Accepts the pending ring (an empty id: whichever rings); records "accept:<id>|<video>".
    QCoro::Task<> accept(QString callId = {}, std::optional<bool> video = {});
    /// Declines the pending ring (an empty id: whichever rings); records "decline:<id>".
    QCoro::Task<> decline(QString callId = {});
    /// Shows a ringing call again through the call platform.
    void reshowIncoming();
    /// A call push's data ("kind" "call", the call's id, event, chat, caller, mode, group).
    void onPush(const QMap<QString, QString> &data);
    /// The current call's status ("ringing", "connecting", "active"…); none without a call.
    std::optional<QString> standInCallStatus;
    bool hasCurrentCall() const { return standInCallStatus.has_value(); }
    QString callStatus() const { return standInCallStatus.value_or(QString()); }
    /// The current call's chat and participants; none without a call (tests set it).
    std::optional<CurrentCall> current;
    /// Invites `userIds` to the current call: records "invite:<id>|<id>"; nothing for an empty
    /// list or without a call; marks the call as a group call.
    QCoro::Task<> invite(QStringList userIds);

Q_SIGNALS:
    void changed();

private:
    bool _terminated = false;
};
