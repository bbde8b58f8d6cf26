#include "host/host_start.h"

#include "host/engine_window.h"
#include "host/termination_signals.h"
#include "platform/multi_window/multi_window.h"
#include "platform/updater/program_end.h"
#include "services/rpc_shutdown.h"
#include "src/main.h"
#include "util/assets.h"
#include "util/log.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <openssl/crypto.h>

#include <algorithm>

namespace host_start {
// The calls and the background work left when the window has gone share this much time, so that
// a close ends the program within two seconds at any load. What must be kept (the outbox, the
// drafts) was written as the window went; a snapshot write still running past the budget is
// waited for by the thread pool as the process ends, so it is not lost either.
constexpr std::chrono::milliseconds kEndBudget{1500};
}  // namespace host_start

namespace host {
namespace {

constexpr char kDataFolder[] = "data";
constexpr char kAppIconAsset[] = "assets/brand/logo.png";

// The paths are relative to the program's folder; the "data" folder lies next to the program.
platform::EngineProject makeEngineProject(const std::vector<std::string> &arguments) {
    const QString data = QLatin1String(kDataFolder);
    platform::EngineProject project;
    project.assetsPath = QDir::toNativeSeparators(data + QStringLiteral("/assets"));
    project.icuDataPath = QDir::toNativeSeparators(data + QStringLiteral("/icudtl.dat"));
    project.aotLibraryPath = QDir::toNativeSeparators(data + QStringLiteral("/app.so"));
    for (const std::string &argument : arguments) project.entrypointArguments.append(QString::fromStdString(argument));
    project.entryPoint = [](platform::Engine &engine) { app::main(engine); };
    return project;
}

}  // namespace

int runHost(int argc, char **argv, const std::vector<std::string> &arguments) {
    // gRPC's own threads are never joined and may still be doing TLS work while the C runtime's
    // exit handlers run. OpenSSL's exit handler would tear the library down under them, and a
    // thread that ends after it loses its error state unfreed; the process's end frees it all.
    // Only the first initialisation decides, so this comes before anything else uses OpenSSL.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    QApplication application(argc, argv);
    // Only the main window ends the program: closing it ends the loop even with sub-windows open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(Assets::path(QLatin1String(kAppIconAsset))));
    int code = 0;
    {
        EngineWindow window(makeEngineProject(arguments));
        // A stop request closes the main window like its close button; before it exists, the
        // loop just ends. A started update installer ends the program the same way.
        const auto closeMainWindow = [&window] {
            if (QWidget *frame = window.window()) frame->close();
            else QCoreApplication::exit(0);
        };
        onTerminationRequest(closeMainWindow);
        platform::SystemProgramEnd::setOrderlyQuit(closeMainWindow);
        code = runMainWindow(window);
        platform::SystemProgramEnd::setOrderlyQuit({});
        // Sub-windows end with the program; free their engines while the application exists.
        platform::MultiWindow::closeAllWindows();
    }
    // The state's owners cancelled their calls as they went; the cancellations come back through
    // the loop, which has ended. Running it a little longer lets their callers end and free what
    // they hold instead of waiting for ever in a process that is going. Cancelled calls end at
    // once; the budget only bounds a machine too loaded to deliver them.
    const QDeadlineTimer end(host_start::kEndBudget);
    const auto left = [&end] { return std::chrono::milliseconds(std::max<qint64>(0, end.remainingTime())); };
    if (!rpc::finishCallsInFlight(left())) qCWarning(lcRpc) << "calls still unanswered as the program ends";
    if (!finishLeftoverWork(left())) qCWarning(lcApp) << "background work still running as the program ends";
    rpc::releaseProcessChannel();
    return code;
}

bool finishLeftoverWork(std::chrono::milliseconds budget) {
    using namespace std::chrono_literals;
    QThreadPool &pool = *QThreadPool::globalInstance();
    const QDeadlineTimer deadline(budget);
    bool idle = false;
    do {
        idle = pool.waitForDone(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        // Posted resumes and finished tasks' results reach their coroutines here; those may
        // hand the pool more work, and what they leave to deleteLater is freed on the way. No
        // nested event loop: once the application was told to exit, one would return at once.
        const QDeadlineTimer turn(5ms);
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, turn.remainingTime())));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } while (!turn.hasExpired());
    } while (idle && pool.activeThreadCount() > 0 && !deadline.hasExpired());
    if (idle && pool.activeThreadCount() == 0) return true;
    pool.clear();
    return false;
}

}  // namespace host
