#pragma once
// The shell's chat-list sidebar: builds the Sidebar and binds it to the window's keyboard layer
// (the chat order that Ctrl+Up/Down step through, and the search shortcut that focuses its field).

class AppState;
class QWidget;

namespace views {

/// A new Sidebar in `parent`. Its order hook is cleared when it goes only while it is still the
/// hook of its window, so that a newer sidebar's hook stays.
QWidget *makeSidebar(AppState &state, QWidget *parent);

}  // namespace views
