/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback run from the Qt event loop. The handler sends
 * the signal's number as one byte, such as 15 for SIGTERM, through a socket pair. A notifier on
 * the other end reads it and calls the stored callback.
 */
#include "host/termination_signals.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace host {
namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int gSignalPipe[2] = {-1, -1};

extern "C" void writeSignalByte(int signal) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

void onTerminationRequest(std::function<void()> onRequest) {
    // Once the pair exists, a further call changes nothing and the first callback stays.
    if (gSignalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
        qCWarning(lcPlatform) << "termination signals: no socket pair, errno" << errno;
        return;
    }
    auto *notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
        char byte = 0;
        if (::read(gSignalPipe[1], &byte, 1) != 1) return;
        qCInfo(lcPlatform) << "termination signal" << int(byte) << ": closing the main window";
        onRequest();
    });
    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, so that a signal finds the pair and its notifier in place.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace host
