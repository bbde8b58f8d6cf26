#include "services/adaptive_quality.h"

#include "platform/engine/engine.h"

QCoro::Task<> AdaptiveQuality::start(QPointer<platform::Engine>) { co_return; }
