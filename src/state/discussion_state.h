#pragma once
// Discussion threads of channel posts of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class AppState;

class DiscussionState : public QObject {
    Q_OBJECT
public:
    explicit DiscussionState(AppState &state, QObject *parent = nullptr);

private:
    AppState &_state;
};
