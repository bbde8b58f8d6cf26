// Windows entry of the host program: the console, COM on the UI thread and the command line,
// then the host's start-up, which runs the main window until it is closed.

#include "host/command_line.h"
#include "host/host_start.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A console of the program's own, for a start under a debugger without a parent console.
void openDebugConsole() {
    if (!AllocConsole()) return;
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    // The standard streams follow the reopened files.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

// The arguments after the program path, split by the system's rules.
std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t **split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split) return {};
    // wchar_t is UTF-16 here; copy into char16_t strings for the portable conversion.
    std::vector<std::u16string> units;
    units.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const wchar_t *argument = split[i];
        units.emplace_back(argument, argument + std::wcslen(argument));
    }
    LocalFree(split);
    std::vector<const char16_t *> pointers;
    pointers.reserve(units.size());
    for (const std::u16string &argument : units) pointers.push_back(argument.c_str());
    return host::commandLineArguments(pointers.data(), count);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::vector<std::string> arguments = commandLineArguments();
    // The application object reads the real command line itself; it gets only the program name.
    char program[] = "hadrel";
    char *argv[] = {program, nullptr};
    const int code = host::runHost(1, argv, arguments);
    // Creating the main window failed: end at once, as nothing else was started.
    if (code != 0) return code;
    CoUninitialize();
    return 0;
}
