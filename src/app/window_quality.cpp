/*
 * Looks up the engine's AdaptiveQuality in its ModuleScope and starts it, finishing without work
 * when the guarded engine pointer is already null.
 */
#include "app/window_quality.h"

#include "app/module_scope.h"
#include "platform/engine/engine.h"
#include "services/adaptive_quality.h"

AdaptiveQuality &windowAdaptiveQuality(platform::Engine &engine) {
    return ModuleScope::of(engine).value<AdaptiveQuality>();
}

QCoro::Task<> startWindowAdaptiveQuality(QPointer<platform::Engine> engine) {
    if (!engine) co_return;
    co_await windowAdaptiveQuality(*engine).start(engine);
}
