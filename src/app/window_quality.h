#pragma once
// The window's adaptive quality, a value of its ModuleScope, and the entry point's start of it
// (main window only).

#include <QCoro/QCoroTask>
#include <QPointer>

class AdaptiveQuality;

namespace platform {
class Engine;
}

AdaptiveQuality &windowAdaptiveQuality(platform::Engine &engine);
/// Starts the window's adaptive quality on its engine's frame timings; never fails.
QCoro::Task<> startWindowAdaptiveQuality(QPointer<platform::Engine> engine);
