#pragma once
// Forum topics of the chats of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class AppState;

class TopicsState : public QObject {
    Q_OBJECT
public:
    explicit TopicsState(AppState &state, QObject *parent = nullptr);

private:
    AppState &_state;
};
