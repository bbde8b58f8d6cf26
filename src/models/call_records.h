#pragma once
// The records of the call engine: the running call, its parties, the call screen's view of the
// call that the engine mirrors, and people offered for inviting into it.

#include <QList>
#include <QString>

struct Participant {
    QString id{};  // "me" for the signed-in user, else the media identity up to its first "#"
    QString name{};
    bool micOn = false;
    bool speaking = false;

    bool operator==(const Participant &) const = default;
};

struct CallState {
    QString chatId{};
    QString phase = QStringLiteral("outgoing");  // "outgoing", then "active", finally "ended"
    qint64 seconds = 0;                          // since answered, on the server's clock; never below 0
    bool muted = false;
    bool group = false;  // the call has or had more than two parties
    QList<Participant> participants{};
    bool lobby = false;  // the user has not yet joined the media room

    bool operator==(const CallState &) const = default;
};

/// A call ringing for the user, not yet answered or declined.
struct IncomingRing {
    QString callId{};
    QString chatId{};
    QString mode = QStringLiteral("audio");  // "audio" or "video"
    QString callerName{};                    // the caller, or the chat's name for a group call
    QString callerId{};
    QString initials{};  // the chat's avatar text; empty when the chat has none
    bool group = false;

    bool operator==(const IncomingRing &) const = default;
};

/// One participant line of the call screen's view of the call.
struct CallPartInfo {
    QString identity{};  // the media-room identity
    QString name{};      // "Вы" for the local participant, else the display name, else the identity
    bool micOn = false;
    bool speaking = false;

    bool operator==(const CallPartInfo &) const = default;
};

/// What the call screen sees of the call (every second and after a microphone switch): the own
/// microphone and the participants, local first, then the remote ones by join time.
struct CallSnapshot {
    QString chatId{};
    bool muted = false;  // the own microphone is off, or there is no local participant
    QList<CallPartInfo> participants{};

    bool operator==(const CallSnapshot &) const = default;
};

/// A candidate for inviting into a call, taken from a direct chat row.
struct Person {
    QString id{};
    QString name{};
    QString av{};
    QString txt{};
    QString status{};

    bool operator==(const Person &) const = default;
};
