#pragma once
// The keyboard of a window's modal surfaces: while a surface is held, the focus moves into it (its
// first text field, else the surface itself when it takes the focus, else its first focusable
// view), stays inside it (Tab cycles through it, and a key meant for a view under it goes to it)
// and goes back where it was when the surface is released. The layer stacks and the root
// navigator hold their dialogs here; of several held surfaces of one window the topmost counts.

class QWidget;

namespace modal_focus {

/// Holds `surface` (again): the focus moves into it now, or when it is first shown. Views stacked
/// above it (a menu, a toast) may still take the focus; views under it never do.
void hold(QWidget *surface);
/// Releases `surface` (closing or gone): when the focus was inside it, it moves to the next held
/// surface of the window, or back to the view that had it before `surface` was held, or nowhere.
void release(QWidget *surface);
/// The topmost held surface of `window` that is on screen, or null.
QWidget *top(const QWidget *window);

/// Whether `widget` is an editable text field (a line edit, a spin box, an editable text edit).
bool isTextField(const QWidget *widget);

}  // namespace modal_focus
