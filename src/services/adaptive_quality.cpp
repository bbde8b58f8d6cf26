#include "services/adaptive_quality.h"

#include "platform/engine/engine.h"

QCoro::Task<> AdaptiveQuality::start(QPointer<platform::Engine>) { co_return; }

namespace {

bool gEffectsReduced = false;

}  // namespace

bool AdaptiveQuality::effectsReduced() { return gEffectsReduced; }

void AdaptiveQuality::setEffectsReduced(bool reduced) { gEffectsReduced = reduced; }
