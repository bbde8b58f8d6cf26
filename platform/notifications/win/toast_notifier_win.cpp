// Toasts through the WinRT notification manager where the C++/WinRT projection exists; compilers
// without it (MinGW-w64) build the rest and are never ready.

#include "platform/notifications/win/toast_notifier_win.h"

#include <windows.h>

#if __has_include(<winrt/Windows.UI.Notifications.h>) && __has_include(<propkey.h>)
// Defined only when both headers exist; it chooses between the working functions and the stubs at
// the end.
#define HADREL_WINRT_TOASTS 1
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>
#endif

namespace platform::win {

#ifdef HADREL_WINRT_TOASTS
namespace {

// Releases a COM interface on every path.
template <class T>
struct ComRef {
    // Filled through `&p` by the calls that hand out a reference. Don't copy a filled one: both
    // copies would release the same reference.
    T *p = nullptr;
    ~ComRef() {
        if (p) p->Release();
    }
};

// Gives an empty path when the Programs folder can't be found. With appName "Notes" the result is
// that folder followed by `\Notes.lnk`.
std::wstring shortcutPath(const std::wstring &appName) {
    PWSTR programs = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs)))
        path = std::wstring(programs) + L"\\" + appName + L".lnk";
    // Needed after a failed lookup too; freeing null does nothing.
    CoTaskMemFree(programs);
    return path;
}

// Builds the link in memory and writes it last, so the saved file already carries the id.
// CoCreateInstance needs COM initialised on the calling thread.
bool makeShortcut(const std::wstring &path) {
    wchar_t exe[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A path that doesn't fit is cut and reported with the buffer's full size: 259 characters
    // pass, while 260 means a truncated path.
    if (length == 0 || length >= MAX_PATH) return false;
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link.p)))) return false;
    if (FAILED(link.p->SetPath(exe))) return false;
    ComRef<IPropertyStore> properties;
    if (FAILED(link.p->QueryInterface(IID_PPV_ARGS(&properties.p)))) return false;
    PROPVARIANT id;
    if (FAILED(InitPropVariantFromString(kAppUserModelId, &id))) return false;
    // The outcome is held in a variable so that the PROPVARIANT is cleared before either return.
    const bool stored =
        SUCCEEDED(properties.p->SetValue(PKEY_AppUserModel_ID, id)) && SUCCEEDED(properties.p->Commit());
    PropVariantClear(&id);
    if (!stored) return false;
    ComRef<IPersistFile> file;
    if (FAILED(link.p->QueryInterface(IID_PPV_ARGS(&file.p)))) return false;
    return SUCCEEDED(file.p->Save(path.c_str(), TRUE));
}

}  // namespace

bool setUpToasts(const std::wstring &appName) {
    try {
        if (FAILED(SetCurrentProcessExplicitAppUserModelID(kAppUserModelId))) return false;
        const std::wstring path = shortcutPath(appName);
        if (path.empty()) return false;
        // A file already at that path is left as it is; only a missing one is created.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && !makeShortcut(path)) return false;
        // The notifier is dropped at once. The call serves as a trial: if it throws, the set-up
        // answers false.
        winrt::Windows::UI::Notifications::ToastNotificationManager::CreateToastNotifier(kAppUserModelId);
        return true;
    } catch (...) {
        return false;
    }
}

bool showToast(const std::wstring &title, const std::wstring &body) {
    using namespace winrt::Windows::UI::Notifications;
    try {
        // Text nodes, never markup: the lines are shown as the caller gave them.
        auto content = ToastNotificationManager::GetTemplateContent(ToastTemplateType::ToastText02);
        auto lines = content.GetElementsByTagName(L"text");
        // This template has two text elements, the first for the title and the second for the
        // body.
        lines.Item(0).AppendChild(content.CreateTextNode(title));
        lines.Item(1).AppendChild(content.CreateTextNode(body));
        ToastNotificationManager::CreateToastNotifier(kAppUserModelId).Show(ToastNotification(content));
        return true;
    } catch (...) {
        return false;
    }
}
#else
// Answering false here makes the notifier's set-up give no traits.
bool setUpToasts(const std::wstring &) { return false; }
bool showToast(const std::wstring &, const std::wstring &) { return false; }
#endif

}  // namespace platform::win
