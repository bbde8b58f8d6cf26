#pragma once
// The Win32 half of the save-as dialog, free of Qt: the shell's file-save dialog in a
// single-threaded COM apartment of the calling thread.

#include <optional>
#include <string>

namespace platform::win {

/// Throws WindowsError carrying `result` when it is a failure (negative); does nothing otherwise.
void _check(long result);

/// The synchronous dialog: initialises COM on the calling thread for its run, proposes `name`,
/// shows `title`, sets `extension` as the default one unless it is empty, and asks before an
/// existing file is replaced. Owned by the foreground window when that belongs to this process.
/// The chosen file-system path, or none when cancelled; throws WindowsError on any other failure.
std::optional<std::wstring> _showDialog(const std::wstring &name, const std::wstring &title,
                                        const std::wstring &extension);

}  // namespace platform::win
