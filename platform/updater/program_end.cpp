/*
 * Ends the program by posting the quit to the application's event loop; without an application
 * object quit() does nothing. The host's quit function lives in one static shared by all
 * SystemProgramEnd objects.
 */
#include "platform/updater/program_end.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

namespace {

ProgramEnd *gEndOverride = nullptr;

std::function<void()> &orderlyQuit() {
    static std::function<void()> quit;
    return quit;
}

}  // namespace

ProgramEnd &ProgramEnd::instance() {
    static SystemProgramEnd system;
    return gEndOverride ? *gEndOverride : system;
}

void ProgramEnd::setInstance(ProgramEnd *end) { gEndOverride = end; }

void SystemProgramEnd::setOrderlyQuit(std::function<void()> quit) { orderlyQuit() = std::move(quit); }

void SystemProgramEnd::quit() {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) return;
    // From the event loop, so that the caller's own stack has unwound before windows close.
    QMetaObject::invokeMethod(
        application,
        [] {
            // Looked up when the event runs, so a function set after quit() was called still
            // counts.
            if (const std::function<void()> &quit = orderlyQuit()) quit();
            else QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

}  // namespace platform
