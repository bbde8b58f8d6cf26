#include "services/adaptive_quality.h"

#include "platform/engine/engine.h"

QCoro::Task<> AdaptiveQuality::start(QPointer<platform::Engine>) { co_return; }

namespace {

bool gEffectsReduced = false;
bool gReducedAutomatically = false;
bool gEnabled = true;

}  // namespace

bool AdaptiveQuality::effectsReduced() { return gEffectsReduced; }

void AdaptiveQuality::setEffectsReduced(bool reduced) { gEffectsReduced = reduced; }

bool AdaptiveQuality::reducedAutomatically() { return gReducedAutomatically; }

void AdaptiveQuality::reduceAutomatically() {
    if (!gEnabled) return;
    gEffectsReduced = true;
    gReducedAutomatically = true;
    Q_EMIT changes().changed();
}

void AdaptiveQuality::setEnabled(bool enabled) {
    const bool changed = enabled != gEnabled || (!enabled && (gEffectsReduced || gReducedAutomatically));
    gEnabled = enabled;
    if (!enabled) {
        gEffectsReduced = false;
        gReducedAutomatically = false;
    }
    if (changed) Q_EMIT changes().changed();
}

bool AdaptiveQuality::enabled() { return gEnabled; }

AdaptiveQualityChanges &AdaptiveQuality::changes() {
    static AdaptiveQualityChanges *instance = new AdaptiveQualityChanges;  // lives for the process
    return *instance;
}
