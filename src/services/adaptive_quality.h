#pragma once
// Adaptive rendering quality: turns glass blur, animations and shadows down when frames run late.

#include <QCoro/QCoroTask>
#include <QPointer>

namespace platform {
class Engine;
}

class AdaptiveQuality {
public:
    /// Marks adaptive quality as started for `engine`'s window and begins watching its frame
    /// timings; never fails.
    static QCoro::Task<> start(QPointer<platform::Engine> engine);
};
