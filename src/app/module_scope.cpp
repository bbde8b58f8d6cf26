/*
 * Finds an engine's scope among its direct children, so parenting a new one there registers it.
 */
#include "app/module_scope.h"

#include "platform/engine/engine.h"

ModuleScope::ModuleScope(platform::Engine &engine)
    : QObject(&engine),
      _engine(&engine) {
    setObjectName(QStringLiteral("ModuleScope"));
}

// A vector's own destruction order is unspecified, so popping from the back enforces it.
ModuleScope::~ModuleScope() {
    while (!_values.empty()) _values.pop_back();
}

ModuleScope &ModuleScope::of(platform::Engine &engine) {
    if (auto *scope = engine.findChild<ModuleScope *>(QString(), Qt::FindDirectChildrenOnly)) return *scope;
    return *new ModuleScope(engine);
}

// Despite its name, this also creates a missing scope.
ModuleScope *ModuleScope::find(const QWidget *widget) {
    platform::Engine *engine = platform::Engine::of(widget);
    return engine ? &of(*engine) : nullptr;
}
