#pragma once
// In-place changes of messages: the narrow notifier one message row listens to.
// Keys are (chat id, message id).
// Owned by the window's AppState, UI thread only.

#include "state/keyed_notifier.h"

class MessageLiveState : public KeyedNotifier {
    Q_OBJECT
public:
    /// The change flags of `changed(key, flags)`.
    enum Change : quint32 {
        Content = 1u << 0,  // text, entities or media of the message
        Reactions = 1u << 1,
        Status = 1u << 2,    // sending, sent, failed
        Upload = 1u << 3,    // upload progress
        Playback = 1u << 4,  // playback position of its voice or video
        Removed = 1u << 5,
        Poll = 1u << 6,  // votes, options or the closed state of its poll
    };

    explicit MessageLiveState(QObject *parent = nullptr);
};
