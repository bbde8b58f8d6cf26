#pragma once
// The host's command-line rules, free of Qt and of Windows so that both entries and the tests use
// them: every argument after the program path reaches the application as UTF-8, in order, and an
// argument that cannot be converted arrives as an empty string in its place.

#include <cstddef>
#include <string>
#include <vector>

namespace host {

/// The longest argument, in UTF-16 units, that is converted; the rest is cut off.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

/// The UTF-8 form of a null-terminated UTF-16 string, read up to its terminator and at most
/// kMaxArgumentUnits units. Strict: an unpaired surrogate gives an empty string, and so does a
/// null pointer.
std::string toUtf8(const char16_t *text);

/// The entry-point arguments from a split command line (`argv[0]` is the program path): each
/// later argument through toUtf8, in order, also when it comes out empty. A null `argv`, a
/// command line that could not be split, gives an empty list.
std::vector<std::string> commandLineArguments(const char16_t *const *argv, int argc);

/// The same from the byte arguments of a POSIX main: an argument that is valid UTF-8 is kept as
/// it is, any other becomes an empty string in its place.
std::vector<std::string> utf8Arguments(int argc, const char *const *argv);

}  // namespace host
