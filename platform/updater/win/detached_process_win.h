#pragma once
// The Win32 half of the installer launcher, free of Qt: one command line built by the rules the
// C runtime parses it with, and a detached CreateProcessW of the file itself.

#include <string>
#include <vector>

namespace platform::win {

/// `argument` quoted so that the C runtime's parser gives it back unchanged.
std::wstring quotedArgument(const std::wstring &argument);

/// Starts `path` (absolute) with `arguments` as a detached process with no console and no
/// inherited handles; the application name is the path itself, so nothing is searched for and
/// no shell reads the line. True when the process started.
bool startDetachedProcess(const std::wstring &path, const std::vector<std::wstring> &arguments);

}  // namespace platform::win
