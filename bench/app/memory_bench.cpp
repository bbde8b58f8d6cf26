// Resident memory of the whole window, each figure a fresh process: this binary started again in a
// probe mode builds the main window as the program does (its state, the facade and the shell)
// against the local backend, which the parent starts from this build's own bin folder. The probe
// waits until what it shows has settled, rests, and reports its resident set size.
//
//   Memory/SignIn          the sign-in screen, no account
//   Memory/Demo            signed in to the demo account, its chats listed, no chat open
//   Memory/ManyChats       the same with 20,000 more chats in the list (--many-chats 20000)
//
// The figures are counters: rss_MB and peak_MB, and of the resident set anon_MB (the process's
// own heap, stacks and pictures) and files_MB (mapped libraries and fonts); the time is how long
// the probe took to settle; cpu_pct is the window's CPU time over its 20 s of rest, in percent of
// one core. A release build leaves the web calls on the service host, so pictures that the local
// backend serves are not fetched here: the figures hold the window and its lists, not downloaded
// photos.

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "tests/support/app_state_test_access.h"
#include "tolvar_app.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace memory_bench {

constexpr auto kMarker = "rss ";
const QString kTokenKey = QStringLiteral("tolvar_token");
// How long the window rests once settled before its memory is read: long enough for the first
// sync's follow-up calls and the deferred snapshots. Its CPU time over the rest is reported too.
constexpr int kRestMs = 20'000;
constexpr int kSettleLimitMs = 120'000;

/// This process's memory from /proc/self/status, in kB: the resident set, its peak, and how much
/// of it is the process's own (heap, stacks, pictures) rather than mapped files (libraries, fonts).
struct Resident {
    long rss = 0, peak = 0, anon = 0, file = 0;
};

Resident resident() {
    QFile status(QStringLiteral("/proc/self/status"));
    Resident r;
    if (!status.open(QIODevice::ReadOnly)) return r;
    const auto kb = [](const QByteArray &line, qsizetype from) {
        return line.mid(from).trimmed().split(' ').value(0).toLong();
    };
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) r.rss = kb(line, 6);
        if (line.startsWith("VmHWM:")) r.peak = kb(line, 6);
        if (line.startsWith("RssAnon:")) r.anon = kb(line, 8);
        if (line.startsWith("RssFile:")) r.file = kb(line, 8);
    }
    return r;
}

/// User and system time of this process so far, in clock ticks.
long cpuTicks() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLong() + fields.value(12).toLong();
}

void report(long restTicks, qint64 restMs) {
    const Resident r = resident();
    const double cpuPercent = restMs > 0 ? 100.0 * (double(restTicks) / sysconf(_SC_CLK_TCK)) / (restMs / 1000.0) : 0;
    std::printf("%s%ld %ld %ld %ld %.2f\n", kMarker, r.rss, r.peak, r.anon, r.file, cpuPercent);
    std::fflush(stdout);
    // The parent has its figure; tearing the window down would only add time.
    std::_Exit(0);
}

QCoro::Task<> signIn(QPointer<AppState> state, QString email, QString password) {
    if (!state) co_return;
    co_await state->auth().login(email, password);
}

// ---- The child -------------------------------------------------------------------------------

/// `chats`: how many chats the list must hold before the window counts as settled; 0 for the
/// sign-in screen.
int runProbe(const QString &folder, const std::string &address, const QString &caPath, const QString &email,
             const QString &password, int chats) {
    QFile ca(caPath);
    if (!ca.open(QIODevice::ReadOnly)) return 2;
    static platform::PreferencesStore prefs(folder + QStringLiteral("/prefs.json"));
    static platform::MemorySecureStore secure;

    BootstrapEnv env;
    env.channel = makeChannel(address, ca.readAll().toStdString());
    env.state = AppStateEnv{.preferences = &prefs, .secureStore = &secure, .supportDir = folder};
    env.prepare = [channel = env.channel](AppState &state) {
        AppStateTestAccess::setAuth(state, AuthControllerEnv{
                                               .channel = channel,
                                               .tokenStore = AuthTokenStore(SecretStore(secure, prefs, kTokenKey)),
                                               .preferences = &prefs,
                                           });
    };
    auto *provider = new AppStateProvider(
        [env = std::move(env)](QObject *owner) { return createConnectedAppState(owner, false, env); });
    provider->setChild(new TolvarApp(provider));
    provider->resize(1280, 800);
    provider->show();

    QPointer<AppState> state = provider->state();
    if (!state) return 3;
    if (chats > 0) signIn(state, email, password);
    auto *poll = new QTimer(provider);
    QElapsedTimer since;
    since.start();
    QObject::connect(poll, &QTimer::timeout, provider, [=]() mutable {
        if (!state || since.elapsed() > kSettleLimitMs) std::_Exit(4);
        const bool settled =
            chats == 0 || (state->auth().status == AuthStatus::signedIn && state->chats.size() >= chats);
        if (!settled) return;
        poll->stop();
        const long ticks = cpuTicks();
        QElapsedTimer rest;
        rest.start();
        QTimer::singleShot(kRestMs, provider, [ticks, rest] { report(cpuTicks() - ticks, rest.elapsed()); });
    });
    poll->start(250);
    return QApplication::exec();
}

// ---- The parent ------------------------------------------------------------------------------

/// The local backend of this build, started with `arguments`, and what its env file says.
class LocalBackend {
public:
    explicit LocalBackend(const QStringList &arguments) {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/local_backend");
        const QString envFile = _dir.filePath(QStringLiteral("env"));
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.start(program, QStringList{QStringLiteral("--env-file"), envFile} + arguments);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60'000) {
            QFile file(envFile);
            if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
                for (const QByteArray &line : file.readAll().split('\n')) {
                    const qsizetype eq = line.indexOf('=');
                    if (eq > 0) _env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
                }
                if (_env.contains(QStringLiteral("HADREL_DEMO_PASSWORD"))) return;
            }
            if (_process.state() == QProcess::NotRunning) return;
            QThread::msleep(100);
        }
    }
    ~LocalBackend() {
        _process.terminate();
        if (!_process.waitForFinished(5000)) _process.kill();
    }
    bool ready() const { return _env.contains(QStringLiteral("HADREL_DEMO_PASSWORD")); }
    QString value(const char *key) const { return _env.value(QString::fromLatin1(key)); }

private:
    QTemporaryDir _dir;
    QProcess _process;
    QHash<QString, QString> _env;
};

void measure(benchmark::State &state, const QStringList &backendArguments, int chats) {
    const LocalBackend backend(backendArguments);
    if (!backend.ready()) {
        state.SkipWithError("the local backend did not start (is it built beside this program?)");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir folder;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--probe"), folder.path(), backend.value("HADREL_DEV_BACKEND"),
                     backend.value("HADREL_DEV_BACKEND_CA"), backend.value("HADREL_DEMO_EMAIL"),
                     backend.value("HADREL_DEMO_PASSWORD"), QString::number(chats)});
        QByteArray out;
        while (!out.contains(kMarker)) {
            if (!child.waitForReadyRead(kSettleLimitMs + kRestMs)) {
                state.SkipWithError("the probe did not settle");
                child.kill();
                child.waitForFinished();
                return;
            }
            out += child.readAllStandardOutput();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        child.waitForFinished(5000);
        const QList<QByteArray> figures = out.mid(out.indexOf(kMarker) + 4).trimmed().split(' ');
        state.counters["rss_MB"] = figures.value(0).toDouble() / 1024;
        state.counters["peak_MB"] = figures.value(1).toDouble() / 1024;
        state.counters["anon_MB"] = figures.value(2).toDouble() / 1024;
        state.counters["files_MB"] = figures.value(3).toDouble() / 1024;
        state.counters["cpu_pct"] = figures.value(4).toDouble();
    }
}

void MemorySignIn(benchmark::State &state) { measure(state, {}, 0); }
void MemoryDemo(benchmark::State &state) { measure(state, {}, 10); }
void MemoryManyChats(benchmark::State &state) {
    measure(state, {QStringLiteral("--many-chats"), QString::number(state.range(0))}, int(state.range(0)));
}

BENCHMARK(MemorySignIn)->Name("Memory/SignIn")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(MemoryDemo)->Name("Memory/Demo")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(MemoryManyChats)
    ->Name("Memory/ManyChats")
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace memory_bench

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("HADREL_AUDIO_OUTPUT")) qputenv("HADREL_AUDIO_OUTPUT", "null");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 8 && arguments.at(1) == QLatin1String("--probe"))
        return memory_bench::runProbe(arguments.at(2), arguments.at(3).toStdString(), arguments.at(4), arguments.at(5),
                                      arguments.at(6), arguments.at(7).toInt());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
