#pragma once
// Feeds the mini chat sub-window from the main window's state.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class MiniChatController : public QObject {
    Q_OBJECT
public:
    explicit MiniChatController(QObject *parent = nullptr);
};
