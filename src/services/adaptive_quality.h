#pragma once
// Adaptive rendering quality: turns glass blur, animations and shadows down when frames run late.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace platform {
class Engine;
}

/// The change signal of adaptive quality: fires whenever its blur or effects state changes.
/// Process-wide; each window connects with a context object of its own and disconnects at
/// disposal.
class AdaptiveQualityChanges : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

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
    /// True when the present reduction was made by the frame-time governor on its own.
    static bool reducedAutomatically();
    /// The governor reduces the effects on its own: both flags set, listeners told.
    static void reduceAutomatically();

    /// Switches adaptive quality on or off and resets the governor; off restores the effects and
    /// clears the automatic reduction. Listeners are told when anything changed.
    static void setEnabled(bool enabled);
    static bool enabled();

    static AdaptiveQualityChanges &changes();
};
