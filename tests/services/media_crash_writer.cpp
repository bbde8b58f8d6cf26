// Test helper for the media crash test. It reads commands from its standard input, one a line:
//   kill <microseconds>
// For each, it forks a writer that stores objects in the media store in a loop, alternating
// whole writes (writeMedia) and streamed ones (writeMediaStream), waits until the writer has
// stored one round, lets it run for the given time, kills it with SIGKILL and answers "killed".
//   media_crash_writer <application folder>

#include "platform/files/app_folders.h"
#include "services/media_store_io.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#include "media_crash_content.h"

constexpr qint64 kPieceBytes = 64 * 1024;

QCoro::Task<std::optional<QByteArray>> nextPiece(std::shared_ptr<QByteArray> rest) {
    if (rest->isEmpty()) co_return std::nullopt;
    const QByteArray piece = rest->left(kPieceBytes);
    rest->remove(0, piece.size());
    co_return piece;
}

[[noreturn]] void writeUntilKilled(const QString &folder, int readyFd) {
    int argc = 1;
    char name[] = "media_crash_writer";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    platform::AppFolders::setApplicationSupportDirOverride(folder);
    qint64 version = static_cast<qint64>(::getpid()) * 1000;
    bool ready = false;
    for (;;) {
        ++version;
        for (int i = 0; i < kMediaCrashObjects; ++i) {
            media_store_io::writeMediaNow(mediaCrashName(false, i),
                                          mediaCrashObject(mediaCrashName(false, i), version));
            const QString clip = mediaCrashName(true, i);
            auto rest = std::make_shared<QByteArray>(mediaCrashObject(clip, version));
            QCoro::waitFor(writeMediaStream(clip, [rest] { return nextPiece(rest); }));
        }
        if (!ready) {
            const char byte = 'r';
            if (::write(readyFd, &byte, 1) != 1) ::_exit(3);
            ready = true;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: media_crash_writer <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        long waitUs = 0;
        if (std::sscanf(line, "kill %ld", &waitUs) != 1) continue;
        int ready[2];
        if (::pipe(ready) != 0) return 4;
        const pid_t writer = ::fork();
        if (writer < 0) return 5;
        if (writer == 0) {
            ::close(ready[0]);
            writeUntilKilled(folder, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool began = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (began) ::usleep(static_cast<useconds_t>(waitUs));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        std::puts(began ? "killed" : "failed");
        std::fflush(stdout);
    }
    return 0;
}
