#pragma once
// Who is typing where: the narrow notifier the chat views listen to.
// Keys are (chat id, empty).
// Owned by the window's AppState, UI thread only.

#include "state/keyed_notifier.h"

class TypingState : public KeyedNotifier {
    Q_OBJECT
public:
    /// The change flags of `changed(key, flags)`.
    enum Change : quint32 {
        Started = 1u << 0,
        Stopped = 1u << 1,
    };

    explicit TypingState(QObject *parent = nullptr);
};
