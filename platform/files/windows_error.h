#pragma once
// A failed call of a Windows system interface, carrying its result code (an HRESULT). Free of Qt,
// so that the Win32 halves throw it and the Qt side catches it alike.

#include <cstdio>
#include <stdexcept>
#include <string>

namespace platform {

class WindowsError : public std::runtime_error {
public:
    explicit WindowsError(long resultCode)
        : std::runtime_error(_text(resultCode)),
          code(resultCode) {}

    long code;  // the negative result of the failing call

private:
    static std::string _text(long resultCode) {
        char text[40];
        std::snprintf(text, sizeof text, "Windows error 0x%08lX",
                      static_cast<unsigned long>(resultCode) & 0xFFFFFFFFUL);
        return text;
    }
};

}  // namespace platform
