#pragma once
// Development builds: opens a chat sub-window from the main window once signed in, for trying
// the sub-windows by hand (HADREL_DEV_SUBWINDOW=fullchat:<chat id> or mini:<chat id>). The
// product itself opens no sub-window.

#include <QPointer>
#include <QString>

class AppState;

namespace platform {
class Engine;
}

/// Opens the sub-window `request` names as soon as the chat list holds its chat, keeping its handle
/// in the state's controller (and, for a mini window, the link that answers it). Nothing for a
/// request of another form.
void openDevSubWindow(QPointer<AppState> state, QPointer<platform::Engine> engine, const QString &request);
