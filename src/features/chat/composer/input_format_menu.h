#pragma once
// Text formatting of the message inputs: the Ctrl+B / Ctrl+I / Ctrl+U shortcuts, wrapping and
// unwrapping a selection (or the word at the caret) in markup markers, and the input's own
// right-click menu with clipboard actions and a format list. The composer and the media preview's
// caption use it; every change of the text is reported through the caller's onChanged.

#include "util/selectable_editable_text.h"

#include <QPoint>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

using TextChanged = std::function<void(const QString &)>;

/// The value after formatting `value` with markers `left` and `right`: the range `selection`
/// (else the value's selection; a caret becomes the word around it) is unwrapped when the markers
/// stand just outside or just inside it, else wrapped. Offsets are UTF-16 units.
TextValue wrapSelection(const TextValue &value, const QString &left, const QString &right,
                        std::optional<TextSelection> selection = std::nullopt);
/// The same on a field: its value becomes the result, then onChanged with the new text.
void wrapSelection(TextFieldController &controller, const QString &left, const QString &right,
                   const TextChanged &onChanged, std::optional<TextSelection> selection = std::nullopt);

/// Ctrl or Meta with B, I or U on a key press (not a repeat) wraps the selection in "**", "*" or
/// "__"; true when the key was handled.
bool handleFormatShortcut(const QKeyEvent &event, TextFieldController &controller, const TextChanged &onChanged);

/// Opens the input menu at `windowPos` (the pointer in the window's coordinates) in the root
/// overlay of the window holding `place`. The menu works on `controller` until it closes; when the
/// controller is a QObject that goes away, the menu closes.
void showInputFormatMenu(QWidget *place, TextFieldController &controller, QPoint windowPos, TextChanged onChanged);

namespace inputformat {

/// The word around offset `p` of `text` as [start, end), or none.
std::optional<std::pair<int, int>> _wordAround(const QString &text, int p);
/// ASCII letters and digits, "-", "_" and the Cyrillic blocks U+0400…U+052F; never a surrogate
/// half, and false outside the text.
bool _isWordChar(const QString &text, int i);

/// Where the 224-wide card goes in a window of `size` for a press at `pos`: its left edge and
/// either its top (growing down) or its distance from the bottom (growing up). The bounds never
/// cross, so a tiny window still gives a place.
struct MenuPlacement {
    double left = 0;
    std::optional<double> top;
    std::optional<double> bottom;
    bool operator==(const MenuPlacement &) const = default;
};
MenuPlacement placeMenu(QSizeF size, QPointF pos);

}  // namespace inputformat
