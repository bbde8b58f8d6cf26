#include "app/bootstrap.h"

AppState *createConnectedAppState(QObject *, bool) { return nullptr; }
