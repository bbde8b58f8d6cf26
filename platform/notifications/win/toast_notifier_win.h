#pragma once
// The Win32 half of the desktop notifier, free of Qt: toasts of the Windows notification centre
// under the application's user-model id. Windows shows toasts only for applications with a
// Start-menu shortcut that carries that id, so the set-up makes one when it is missing.

#include <string>

namespace platform::win {

/// The id the shortcut and every toast carry.
inline constexpr const wchar_t *kAppUserModelId = L"Hadrel.Chat";

/// Takes the id for this process and makes the shortcut "<appName>.lnk" in the user's Start
/// menu when it is missing. False when toasts cannot be shown (no projection of the toast
/// interfaces in this build, or a failing system call). Never throws.
bool setUpToasts(const std::wstring &appName);

/// Shows one toast with `title` and `body` as plain text lines and the default sound. False
/// when the system refused it. Never throws.
bool showToast(const std::wstring &title, const std::wstring &body);

}  // namespace platform::win
