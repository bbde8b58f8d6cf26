// The Windows title bar follows "AppsUseLightTheme": a dark caption when applications use the
// dark theme, a light one otherwise, applied again when the desktop reports a colour change.

#include "host/system_theme.h"

#include <windows.h>
#include <dwmapi.h>

namespace host {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDKs do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";

}  // namespace

void applySystemTheme(std::uintptr_t nativeWindow) {
    DWORD appsUseLightTheme = 0;
    DWORD size = sizeof(appsUseLightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD, nullptr,
                     &appsUseLightTheme, &size) != ERROR_SUCCESS) {
        return;
    }
    const BOOL dark = appsUseLightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(nativeWindow), kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

void onNativeWindowMessage(const void *nativeMessage) {
    const auto *message = static_cast<const MSG *>(nativeMessage);
    if (message && message->message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        applySystemTheme(reinterpret_cast<std::uintptr_t>(message->hwnd));
    }
}

}  // namespace host
