#include "services/notify_service.h"

#include "platform/engine/engine.h"

QCoro::Task<> NotifyService::init(QPointer<platform::Engine>) { co_return; }
