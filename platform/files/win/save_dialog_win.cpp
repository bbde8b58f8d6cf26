/*
 * Shows the shell's save dialog on the calling thread and turns its COM results into a path, an
 * empty optional or an exception. _showDialog enters an apartment, sets the dialog up, shows it
 * and reads the chosen item through pathOf. Failed results become WindowsError in _check, and
 * scope objects undo each step when that throws.
 */
#include "platform/files/win/save_dialog_win.h"

#include "platform/files/windows_error.h"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

namespace platform::win {
namespace {

// COM for this thread for one dialog, undone on every path.
class ApartmentScope {
public:
    // When this throws, the destructor does not run, so CoUninitialize is paired only with a
    // successful start.
    ApartmentScope() { _check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)); }
    ~ApartmentScope() { CoUninitialize(); }
    ApartmentScope(const ApartmentScope &) = delete;
    ApartmentScope &operator=(const ApartmentScope &) = delete;
};

// Releases the interface on every path.
template <class T>
class Released {
public:
    Released() = default;
    ~Released() {
        if (_p) _p->Release();
    }
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;
    T **out() { return &_p; }
    T *operator->() const { return _p; }
    T *get() const { return _p; }

private:
    T *_p = nullptr;
};

// The foreground window when it is one of this process's, else none.
HWND ownWindow() {
    HWND foreground = GetForegroundWindow();
    if (!foreground) return nullptr;
    DWORD processId = 0;
    GetWindowThreadProcessId(foreground, &processId);
    return processId == GetCurrentProcessId() ? foreground : nullptr;
}

std::wstring pathOf(IShellItem *item) {
    PWSTR native = nullptr;
    _check(item->GetDisplayName(SIGDN_FILESYSPATH, &native));
    // Freed also when the copy throws.
    struct Freed {
        PWSTR p;
        ~Freed() { CoTaskMemFree(p); }
    } freed{native};
    return std::wstring(native);
}

}  // namespace

void _check(long result) {
    if (result < 0) throw WindowsError(result);
}

std::optional<std::wstring> _showDialog(const std::wstring &name, const std::wstring &title,
                                        const std::wstring &extension) {
    // Declared before the interfaces so that it is destroyed after them: they must be released
    // while COM is still up.
    ApartmentScope apartment;
    Released<IFileSaveDialog> dialog;
    _check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                            reinterpret_cast<void **>(dialog.out())));
    _check(dialog->SetFileName(name.c_str()));
    _check(dialog->SetTitle(title.c_str()));
    if (!extension.empty()) _check(dialog->SetDefaultExtension(extension.c_str()));
    FILEOPENDIALOGOPTIONS options = 0;
    _check(dialog->GetOptions(&options));
    // Added to the options just read, which keeps the dialog's defaults. Forcing the file system
    // matters to pathOf, which asks for a file-system path.
    _check(dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM));
    const HRESULT shown = dialog->Show(ownWindow());
    // A cancel arrives as a failure code, so it is picked out before _check would throw it.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
    _check(shown);
    Released<IShellItem> item;
    _check(dialog->GetResult(item.out()));
    return pathOf(item.get());
}

}  // namespace platform::win
