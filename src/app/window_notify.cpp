// The window's desktop notifications as a value of its ModuleScope (the engine side of
// NotifyService).

#include "app/module_scope.h"
#include "platform/engine/engine.h"
#include "services/notify_service.h"

NotifyService &NotifyService::of(platform::Engine &engine) { return ModuleScope::of(engine).value<NotifyService>(); }

QCoro::Task<> NotifyService::init(QPointer<platform::Engine> engine) {
    if (!engine) co_return;
    co_await of(*engine).setUp();
}
