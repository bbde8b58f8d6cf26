#pragma once
// The media room in use, for code that has no call engine at hand (camera and screen-share
// sources, the share picker, the window's lifecycle). One per window engine (a value of its
// ModuleScope); a window's AppState reaches it through its environment.

#include "util/value_notifier.h"

#include <QPointer>

class LiveKitRoom;

class CallSession {
public:
    /// The room in use; none at first and after the current room closed.
    ValueNotifier<QPointer<LiveKitRoom>> current;

    /// Every room makes itself current when it is made, replacing any other.
    template <class Room>
    void roomMade(Room &room) {
        current.setValue(QPointer<LiveKitRoom>(&room));
    }
    /// A closing room clears `current` only while it is still the current one.
    template <class Room>
    void roomClosed(Room &room) {
        if (current.value() == static_cast<LiveKitRoom *>(&room)) current.setValue(QPointer<LiveKitRoom>());
    }
};
