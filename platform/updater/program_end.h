#pragma once
// Ending the own program once an installer that replaces it has started: the same orderly way
// as the main window's close button (stores closed, calls finished, exit code 0), never a hard
// exit under running threads. The host hands over its way of quitting; tests record the call.

#include <functional>

namespace platform {

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;

    /// Asks the program to end with exit code 0. Returns at once; the end follows from the
    /// event loop.
    virtual void quit() = 0;

    /// The process-wide one: the system's, unless a test set another.
    static ProgramEnd &instance();
    /// Replaces the process-wide one (not owned); nullptr brings the system's back.
    static void setInstance(ProgramEnd *end);
};

class SystemProgramEnd : public ProgramEnd {
public:
    /// The host's orderly quit (it closes the main window). Without one the event loop ends
    /// with exit code 0.
    static void setOrderlyQuit(std::function<void()> quit);

    void quit() override;
};

}  // namespace platform
