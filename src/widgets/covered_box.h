#pragma once
// Whether a box of a widget lies wholly under other widgets of its window, such as a page or a
// sheet opened over it. A looping animation there would paint frames that nobody sees: it waits
// instead, and starts again when its widget is next painted.

#include <QRect>

class QWidget;

/// True when no point of `box` (in `widget`'s coordinates) shows `widget`: at its centre and its
/// corners another widget of the window that takes the pointer lies above it, or the window ends.
bool hiddenUnderOtherWidgets(const QWidget &widget, const QRect &box);
