#pragma once
// The small types the fields of AppState share: timers that may not exist yet and memo keys.

#include <QPointer>
#include <QVariantList>

#include <optional>

class QTimer;

namespace appstate {

/// A timer that may not exist yet: null is "none". Timers are children of their AppState.
using TimerRef = QPointer<QTimer>;

/// The inputs a memoised list was computed for; none until it is first computed.
using MemoKey = std::optional<QVariantList>;

}  // namespace appstate
