#pragma once
// Builds a window's AppState and connects it to the backend.

class AppState;
class QObject;

/// Builds the AppState of one window as a child of `owner` and starts connecting it in the
/// background; the state is usable at once. `subWindow` leaves out what only the main window
/// owns.
AppState *createConnectedAppState(QObject *owner, bool subWindow = false);
