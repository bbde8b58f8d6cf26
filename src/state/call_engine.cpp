#include "state/call_engine.h"

CallEngine::CallEngine(QObject *parent)
    : QObject(parent) {}

void CallEngine::terminate() { _terminated = true; }
