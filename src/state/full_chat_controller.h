#pragma once
// Opens and tracks the full chat sub-windows of the main window.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class FullChatController : public QObject {
    Q_OBJECT
public:
    explicit FullChatController(QObject *parent = nullptr);
};
