#pragma once
// The region codes of the flag sprite sheet "assets/emoji/flags.png", in sheet order (ascending,
// row by row, 16 to a row). Shared by PickerEmoji and the tool that draws the sheet.

#include <QStringList>

#include <optional>

inline constexpr int kFlagSheetColumns = 16;
inline constexpr int kFlagSheetRows = 17;
inline constexpr int kFlagSheetCellPx = 64;

/// The 258 two-letter codes.
const QStringList &flagSheetCodes();

/// The sheet index of an emoji that is exactly two regional indicator symbols whose letters form
/// a code of the sheet; nothing for any other text.
std::optional<int> flagSheetIndex(QStringView emoji);
