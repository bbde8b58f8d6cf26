#pragma once
// The chat menu's folder picker: the page of the user's folders (the built-in "all" aside) that
// puts the chat into a folder or takes it out, and the painting of one folder row.

#include "features/chat/menus/chat_menu.h"

#include <QRectF>

class QPainter;
struct ThemeTokens;

namespace chat_menu {

/// The page for `chatId`: the back row (`back`), a divider, one folder row per folder (or the hint
/// when there is none), a divider and "Управление папками". A folder row flips the chat's
/// membership as it is at the tap and toasts what it did; the menu stays open.
QList<Row> _folderPickerPage(AppState &state, const QString &chatId, std::function<void()> back);

/// One folder row in `box`: the emoji on a tile of the folder's colour at 16 %, the name on one
/// line (`name`, already elided to its room) and the round check.
void paintFolderPickRow(QPainter &p, const QRectF &box, const Folder &folder, const QString &name, bool ticked,
                        const ThemeTokens &t);
/// The room the folder row leaves its name in a row of `width`.
double folderNameRoom(double width);

}  // namespace chat_menu
