// One call-log line through CallDiagLog::i (a 200-character text holding one token parameter:
// masking, line breaks, the time stamp and the open, append, flush and close of the file) against
// a reference that appends the same bytes with the same open, append, flush and close; the floor
// row is the bare POSIX append of those bytes. The log's cost is meant to be the write.
// BM_LogOverReference runs both in turns within each iteration, on the thread's processor time,
// so that a shared machine's load falls on both alike; its counter `ratio` is log over reference.

#include "bench/support/thread_clock.h"
#include "platform/files/app_folders.h"
#include "services/call_diag_log.h"
#include "services/call_log_text.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace call_diag_log_bench {

namespace {

struct LogBench {
    LogBench() {
        platform::AppFolders::setApplicationSupportDirOverride(folder.path());
        QCoro::waitFor(CallDiagLog::init());
        text = QStringLiteral(
            "room connect failed: wss://media.example/rtc?access_token=abcdefghijklmnop&auto_subscribe=1 ");
        while (text.size() < 200) text += QLatin1Char('x');
        line =
            (callLogLine(std::chrono::system_clock::now(), QStringLiteral("call"), text) + QLatin1Char('\n')).toUtf8();
    }
    QString referencePath() const { return folder.filePath(QStringLiteral("reference.log")); }

    QTemporaryDir folder;
    QString text;
    QByteArray line;
};

LogBench &bench() {
    static LogBench value;
    return value;
}

void BM_CallDiagLogLine(benchmark::State &state) {
    const QString tag = QStringLiteral("call");
    for (auto _ : state) CallDiagLog::i(tag, bench().text);
}
BENCHMARK(BM_CallDiagLogLine);

void BM_ReferenceAppend(benchmark::State &state) {
    const QString path = bench().referencePath();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) state.SkipWithError("cannot open");
        file.write(bench().line);
        file.flush();
        file.close();
    }
}
BENCHMARK(BM_ReferenceAppend);

void BM_LogOverReference(benchmark::State &state) {
    constexpr int kLines = 200;
    const QString tag = QStringLiteral("call");
    const QString path = bench().referencePath();
    double logSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        for (int i = 0; i < kLines; ++i) CallDiagLog::i(tag, bench().text);
        const double t1 = threadSeconds();
        for (int i = 0; i < kLines; ++i) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) state.SkipWithError("cannot open");
            file.write(bench().line);
            file.flush();
            file.close();
        }
        logSeconds += t1 - t0;
        referenceSeconds += threadSeconds() - t1;
    }
    state.counters["ratio"] = referenceSeconds > 0 ? logSeconds / referenceSeconds : 0;
}
BENCHMARK(BM_LogOverReference);

void BM_FloorBareAppend(benchmark::State &state) {
    const QByteArray path = QFile::encodeName(bench().referencePath() + QStringLiteral(".floor"));
    const QByteArray &bytes = bench().line;
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            state.SkipWithError("write");
        ::close(fd);
    }
}
BENCHMARK(BM_FloorBareAppend);

}  // namespace

}  // namespace call_diag_log_bench
