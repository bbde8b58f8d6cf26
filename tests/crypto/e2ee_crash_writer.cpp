// Test helper for the key store crash test. It reads commands from its standard input, one a
// line:  kill <microseconds>
// For each, it forks a writer that opens the prepared message stream one message at a time
// through the key manager (load the session, open the next message, save the session, then
// store the progress), over entry files that stand in for the keychain; it lets the writer
// run for the given time, kills it with SIGKILL and answers "killed" (or "done" once the
// whole stream has been opened).
//   e2ee_crash_writer <folder>

#include "crypto/key_manager.h"
#include "crypto/prefs_key_store.h"
#include "crypto/ratchet_lease.h"
#include "fakes/file_secure_store.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/sealed_file_secure_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#include "e2ee_crash_setup.h"

QCoro::Task<int> openStream(QString folder, int readyFd) {
    auto store = crashKeyStore(folder);
    std::shared_ptr<OwnedKeyStore> owned = OwnedKeyStore::acquire(kCrashOwner, store.prefs);
    if (!owned) co_return 6;  // the lease of a killed writer must be free again
    E2eeKeyManager manager(owned);
    QFile file(folder + QLatin1String(kCrashMessagesFile));
    if (!file.open(QIODevice::ReadOnly)) co_return 7;
    const QJsonArray messages = QJsonDocument::fromJson(file.readAll()).array();
    bool ready = false;
    for (;;) {
        const std::optional<QString> stored = co_await owned->read(QLatin1String(kCrashProgressName));
        const int progress = stored ? stored->toInt() : 0;
        if (!ready) {
            const char byte = progress >= messages.size() ? 'd' : 'r';
            if (::write(readyFd, &byte, 1) != 1) co_return 3;
            ready = true;
        }
        if (progress >= messages.size()) {
            for (;;) ::pause();
        }
        std::optional<e2ee::RatchetState> state = co_await manager.loadSession(QLatin1String(kCrashSessionKey));
        if (!state) co_return 8;
        try {
            state->decrypt(messages.at(progress).toString());
            co_await manager.saveSession(QLatin1String(kCrashSessionKey), *state);
        } catch (const e2ee::FormatError &) {
            // Opened and saved by a writer killed before it stored the progress.
        }
        co_await owned->write(QLatin1String(kCrashProgressName), QString::number(progress + 1));
    }
}

QCoro::Task<int> guarded(QString folder, int readyFd) {
    try {
        co_return co_await openStream(std::move(folder), readyFd);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "writer failed: %s\n", e.what());
        co_return 9;
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2ee_crash_writer <folder>\n");
        return 2;
    }
    const QByteArray folderBytes(argv[1]);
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
            int childArgc = 1;
            char *childArgv[] = {argv[0], nullptr};
            QCoreApplication app(childArgc, childArgv);
            const QString folder = QString::fromLocal8Bit(folderBytes);
            platform::AppFolders::setApplicationSupportDirOverride(folder);
            ::_exit(QCoro::waitFor(guarded(folder, ready[1])));
        }
        ::close(ready[1]);
        char byte = 0;
        const bool began = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (began && byte == 'r') ::usleep(static_cast<useconds_t>(waitUs));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        std::puts(!began ? "failed" : byte == 'd' ? "done" : "killed");
        std::fflush(stdout);
    }
    return 0;
}
