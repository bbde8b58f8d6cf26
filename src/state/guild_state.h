#pragma once
// Guild list, navigation and voice channels of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class AppState;

class GuildState : public QObject {
    Q_OBJECT
public:
    explicit GuildState(AppState &state, QObject *parent = nullptr);

private:
    AppState &_state;
};
