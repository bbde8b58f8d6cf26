// Test helper for the vault crash test. It reads commands from its standard input, one a line:
//   kill <microseconds>   fork a life, let it run that long after it started, SIGKILL it, answer
//                         "killed" (or "failed" when it could not start)
//   finish                fork a life and let it end by itself; answer "finished <exit code>"
// A life is one start of a device on the same files: it binds the account, publishes (which
// inspects and adopts the vault), commits a new vault when there is none (the recovery code goes
// to a file first, as a user writes it down) or unlocks with the written code when the vault
// exists but the secret is not stored, opens a few new texts into the cache ("shown <id>" once
// each is stored) and pushes them. A finishing life also prints "have <slot>" for every cached
// text and "stage <name>".
//   vault_crash_child <folder> <backend address> <https base>

#include "fakes/file_secure_store.h"
#include "crypto/e2ee_message_cache.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "services/tolvar_service_impl.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSslCertificate>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kTextsPerLife = 4;
const char *const kCodeFile = "/recovery-code.txt";

QString crashUser() { return QString::fromUtf8("юля-crash"); }

void say(const QByteArray &line) {
    const QByteArray out = line + '\n';
    // One write per line: lines of several processes on one pipe never interleave.
    if (::write(1, out.constData(), size_t(out.size())) < 0) ::_exit(3);
}

const char *stageName(RecoveryStage stage) {
    switch (stage) {
    case RecoveryStage::setup: return "setup";
    case RecoveryStage::legacyPassword: return "legacyPassword";
    case RecoveryStage::locked: return "locked";
    case RecoveryStage::ready: return "ready";
    case RecoveryStage::unavailable: break;
    }
    return "unavailable";
}

struct Args {
    QString folder;
    std::string address;
    QString httpsBase;
};

QCoro::Task<int> life(Args args, bool finishing) {
    e2ee_test::FileSecureStore keychain(args.folder + QStringLiteral("/keychain"));
    platform::PreferencesStore preferences(args.folder + QStringLiteral("/preferences.json"));
    // The servers' certificate is made by the test's process; it leaves it in the folder.
    QFile caFile(args.folder + QStringLiteral("/ca.pem"));
    if (!caFile.open(QIODevice::ReadOnly)) co_return 23;
    const QByteArray pem = caFile.readAll();
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = pem.toStdString();
    grpc::ChannelArguments channelArgs;
    channelArgs.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    const QList<QSslCertificate> roots = QSslCertificate::fromData(pem);
    TolvarServiceImpl facade(
        true, [] { return std::optional<QString>(QStringLiteral("tok")); }, TolvarServiceCallbacks{},
        TolvarServiceEnv{.channel = grpc::CreateCustomChannel(args.address, grpc::SslCredentials(tls), channelArgs),
                         .secureStore = &keychain,
                         .preferences = &preferences,
                         .httpBase = args.httpsBase,
                         .httpRoots = roots,
                         .vaultCallLimit = std::chrono::seconds(10)});
    co_await facade.setMyUserId(crashUser());
    co_await facade.publishE2eeKeys();
    if (facade.recoveryStage() == RecoveryStage::setup) {
        const QString code = co_await facade.prepareRecoveryCode();
        QSaveFile file(args.folder + QLatin1String(kCodeFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(code.toUtf8()) < 0 || !file.commit()) co_return 20;
        co_await facade.confirmRecoveryCode(code);
    } else if (facade.recoveryStage() == RecoveryStage::locked) {
        QFile file(args.folder + QLatin1String(kCodeFile));
        if (!file.open(QIODevice::ReadOnly)) co_return 21;
        co_await facade.unlockWithRecoveryCode(QString::fromUtf8(file.readAll()));
    }
    if (facade.recoveryStage() != RecoveryStage::ready) {
        say(QByteArray("stage ") + stageName(facade.recoveryStage()));
        co_return 22;
    }
    const QByteArray pid = QByteArray::number(::getpid());
    for (int i = 0; i < kTextsPerLife; ++i) {
        const QString id = QString::fromLatin1("m" + pid + '_' + QByteArray::number(i));
        co_await facade._messageCache->put(id, QStringLiteral("Текст ") + id, QStringLiteral("envelope ") + id);
        say("shown " + id.toLatin1());
    }
    co_await facade._pushHistoryDelta();
    if (finishing) {
        // A push started by the publication may still run, and this one then runs after it:
        // the last start waits for both before it reports.
        while (facade._pushRunning) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        const QHash<QString, QString> all = co_await facade._messageCache->exportAll();
        for (auto it = all.cbegin(); it != all.cend(); ++it) say("have " + it.key().toUtf8());
        say(QByteArray("stage ") + stageName(facade.recoveryStage()));
    }
    co_return 0;
}

QCoro::Task<int> guarded(Args args, bool finishing) {
    try {
        co_return co_await life(std::move(args), finishing);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "life failed: %s\n", e.what());
        co_return 9;
    }
}

// Runs one life in a child; the child tells it started through `readyFd`.
[[noreturn]] void runChild(char *program, const Args &args, bool finishing, int readyFd) {
    int childArgc = 1;
    char *childArgv[] = {program, nullptr};
    QCoreApplication app(childArgc, childArgv);
    platform::AppFolders::setApplicationSupportDirOverride(args.folder);
    const char byte = 'r';
    if (::write(readyFd, &byte, 1) != 1) ::_exit(3);
    ::close(readyFd);
    ::_exit(QCoro::waitFor(guarded(args, finishing)));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vault_crash_child <folder> <backend address> <https base>\n");
        return 2;
    }
    const Args args{QString::fromLocal8Bit(argv[1]), argv[2], QString::fromLocal8Bit(argv[3])};
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        long waitUs = 0;
        const bool finishing = std::string(line).rfind("finish", 0) == 0;
        if (!finishing && std::sscanf(line, "kill %ld", &waitUs) != 1) continue;
        int ready[2];
        if (::pipe(ready) != 0) return 4;
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 5;
        if (child == 0) {
            ::close(ready[0]);
            runChild(argv[0], args, finishing, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool began = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        if (finishing) {
            ::waitpid(child, &status, 0);
            say("finished " + QByteArray::number(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
            continue;
        }
        if (began) ::usleep(static_cast<useconds_t>(waitUs));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        say(began ? "killed" : "failed");
    }
    return 0;
}
