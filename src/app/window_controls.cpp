#include "app/window_controls.h"

#include "platform/engine/engine.h"

QCoro::Task<> WindowControls::init(QPointer<platform::Engine>) { co_return; }
