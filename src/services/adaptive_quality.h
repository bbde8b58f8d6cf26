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

    /// True while the governor has reduced animations and shadows; AppState::motionReduced
    /// reads it. Process-wide, UI thread only.
    static bool effectsReduced();
    /// Where the frame-time governor records its effects reduction (tests set it directly).
    static void setEffectsReduced(bool reduced);
};
