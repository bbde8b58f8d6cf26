// Test helper for the crash test. It reads commands from its standard input, one a line:
//   kill <microseconds>
// For each, it forks a writer that rewrites an outbox (through the preferences file) and a
// sealed snapshot in a loop, waits until the writer has begun, lets it run for the given time,
// kills it with SIGKILL and answers "killed". Every round of the writer writes one complete
// "version"; the test then checks that what it finds on disk is always one whole version.
// Forking from this small single-threaded process keeps each run to a few milliseconds,
// where starting a new program each time would cost far more.
//   crash_writer <folder> <wrap key as hex>

#include "crypto/offline_snapshot_cipher.h"
#include "platform/preferences/preferences_store.h"
#include "services/outbox_store.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The same builders are compiled into the test, which regenerates a version to compare.
#include "crash_writer_content.h"

// The writer: never returns. It tells `readyFd` once both files hold a whole version (at once
// when an earlier writer left them), so that the kill may land anywhere in the loop, which
// does nothing but write.
[[noreturn]] void writeUntilKilled(const QString &folder, const QByteArray &key, int readyFd) {
    const OfflineSnapshotCipher cipher(key);
    platform::PreferencesStore preferences(folder + QStringLiteral("/preferences.json"));
    OutboxStore outbox(preferences);
    const QList<OutboxEntry> previous = outbox.load(kCrashUser);
    qint64 version = previous.isEmpty() ? 0 : versionOf(previous.first());
    bool ready = false;
    const auto announce = [&ready, readyFd] {
        const char byte = 'r';
        if (::write(readyFd, &byte, 1) != 1) ::_exit(3);
        ready = true;
    };
    if (version > 0) announce();
    for (;;) {
        ++version;
        outbox.save(kCrashUser, crashOutbox(version));
        cipher.write(folder + QLatin1Char('/') + kCrashSnapshotName, crashSnapshot(version));
        if (!ready) announce();
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_writer <folder> <key hex>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray key = QByteArray::fromHex(argv[2]);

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
            writeUntilKilled(folder, key, ready[1]);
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
