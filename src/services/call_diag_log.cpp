#include "services/call_diag_log.h"

#include "build_info.h"
#include "platform/files/app_folders.h"
#include "services/call_log_text.h"
#include "services/call_probe.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QThread>

#include <chrono>
#include <stdexcept>

namespace call_diag_log {
namespace {

// A file above this size is moved to the previous generation when the process first opens it.
constexpr qint64 kRotateAboveBytes = 1048576;

// One log for the whole process: every window writes the same file, opened and rotated once.
struct LogState {
    std::optional<QString> file;  // the open log's path; none while closed
    bool opening = false;         // the first init ran (whatever it gave)
    bool probedOnce = false;
    CallDiagLog::MediaLogSource mediaSource;
    bool mediaAttached = false;
};

LogState &state() {
    static LogState log;
    return log;
}

QString osIdentifier() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType();
#endif
}

void appendLine(const QString &path, const QString &tag, const QString &text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write((callLogLine(std::chrono::system_clock::now(), tag, text) + QLatin1Char('\n')).toUtf8());
    file.flush();
    file.close();
}

void attachMediaLog() {
    LogState &log = state();
    if (!log.file || log.mediaAttached || !log.mediaSource) return;
    log.mediaAttached = true;
    log.mediaSource(
        [](const MediaLogRecord &record) { CallDiagLog::i(QStringLiteral("lk"), CallDiagLog::mediaLogText(record)); });
}

// Moves a log above the size limit to "<path>.1", replacing an older generation.
void rotate(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= kRotateAboveBytes) return;
    const QString previous = path + QStringLiteral(".1");
    if (QFile::exists(previous) && !QFile::remove(previous))
        throw std::runtime_error("cannot remove the previous generation");
    if (!QFile::rename(path, previous)) throw std::runtime_error("cannot rotate the log");
}

void openLog() {
    LogState &log = state();
    try {
        const QString folder = platform::AppFolders::applicationSupportDir();
        if (folder.isEmpty() || !QDir().mkpath(folder)) throw std::runtime_error("no application-support folder");
        const QString path = QDir(folder).filePath(QStringLiteral("calls.log"));
        rotate(path);
        log.file = path;
        attachMediaLog();
        CallDiagLog::i(QStringLiteral("app"),
                       QStringLiteral("— started: Hadrel ") + QString::fromLatin1(buildinfo::version()) +
                           QStringLiteral(", ") + osIdentifier() + QLatin1Char(' ') + QSysInfo::productVersion() +
                           QStringLiteral(", locale ") + QLocale::system().name() + QStringLiteral(", ") +
                           QString::number(QThread::idealThreadCount()) + QStringLiteral(" cores"));
    } catch (const std::exception &e) {
        qCDebug(lcCalls).noquote() << "[CallLog] cannot open the log: " + QString::fromUtf8(e.what());
    }
}

}  // namespace
}  // namespace call_diag_log

void CallDiagLog::i(const QString &tag, const QString &text) {
    const auto &file = call_diag_log::state().file;
    if (file) call_diag_log::appendLine(*file, tag, text);
}

QCoro::Task<> CallDiagLog::init() {
    // Everything of the opening is synchronous on the UI thread, so the first call has finished
    // it before any later caller looks.
    call_diag_log::LogState &log = call_diag_log::state();
    if (!log.opening) {
        log.opening = true;
        call_diag_log::openLog();
    }
    co_return;
}

QCoro::Task<std::optional<QString>> CallDiagLog::path() {
    co_await init();
    // A copy: the task's promise moves from whatever it is handed, and the state must keep it.
    std::optional<QString> file = call_diag_log::state().file;
    co_return file;
}

QCoro::Task<QString> CallDiagLog::probe(QString serverUrl, QString reason, QString token) {
    co_await init();
    co_return co_await runCallProbe(serverUrl, reason, token, callProbeTargets());
}

QCoro::Task<> CallDiagLog::probeOnce(QString serverUrl, QString token) {
    call_diag_log::LogState &log = call_diag_log::state();
    if (log.probedOnce) co_return;
    log.probedOnce = true;
    co_await probe(serverUrl, QStringLiteral("connect failed"), token);
}

void CallDiagLog::setMediaLogSource(MediaLogSource source) {
    call_diag_log::LogState &log = call_diag_log::state();
    log.mediaSource = std::move(source);
    log.mediaAttached = false;
    call_diag_log::attachMediaLog();
}

QString CallDiagLog::mediaLogText(const MediaLogRecord &record) {
    QString text = record.level + QLatin1Char(' ') + record.logger + QStringLiteral(": ") + record.message;
    if (!record.error.isEmpty()) text += QStringLiteral(" | ") + record.error;
    return text;
}

void CallDiagLog::resetForTests() {
    call_diag_log::LogState &log = call_diag_log::state();
    log.file.reset();
    log.opening = false;
    log.probedOnce = false;
    log.mediaAttached = false;
}
