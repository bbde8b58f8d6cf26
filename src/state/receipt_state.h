#pragma once
// Read receipts of messages: the narrow notifier the bubbles listen to.
// Keys are (chat id, message id); a change for a whole chat leaves the message id empty.
// Owned by the window's AppState, UI thread only.

#include "state/keyed_notifier.h"

class ReceiptState : public KeyedNotifier {
    Q_OBJECT
public:
    /// The change flags of `changed(key, flags)`.
    enum Change : quint32 {
        Delivered = 1u << 0,
        Read = 1u << 1,
    };

    explicit ReceiptState(QObject *parent = nullptr);
};
