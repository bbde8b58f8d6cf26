// The app's save-as of an attachment (saveWindowsAttachment with a scripted dialog: the write on a
// worker through a file beside the target that replaces it once complete) of 64 and 128 MiB over
// an existing file, against a bare write + fsync + rename of the same bytes. The save also
// reports the UI thread's longest stall while it runs ("stall_ms": the largest gap of a 1 ms
// timer), and the control reports the same gap while the bare write runs on a plain thread: the
// stall that the host's scheduling and disk cost the UI thread without any of the app's code.

#include "platform/files/save_dialog.h"
#include "services/save_attachment.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

constexpr qint64 kMiB = 1'048'576;

struct SaveBench {
    QTemporaryDir folder;
    QString target() const { return folder.filePath(QStringLiteral("video.mp4")); }
};

SaveBench &bench() {
    static SaveBench value;
    return value;
}

// The UI thread's longest gap between two turns of a 1 ms timer, in whole milliseconds, while
// started. (The timer's default type allows 5% of its interval, 50 µs here.)
class LongestGap {
public:
    LongestGap() {
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, &_ticker, [this] { _ms = std::max(_ms, _sinceTick.restart()); });
    }
    void start() {
        _sinceTick.start();
        _ticker.start();
    }
    void stop() { _ticker.stop(); }
    qint64 ms() const { return _ms; }

private:
    QElapsedTimer _sinceTick;
    qint64 _ms = 0;
    QTimer _ticker;
};

void BM_SaveAttachment(benchmark::State &s) {
    SaveBench &b = bench();
    const QByteArray bytes(s.range(0) * kMiB, 'v');
    platform::ScriptedSaveDialog dialog;
    const QString target = b.target();
    dialog.answer = [target](const auto &) { return target; };
    LongestGap stall;
    for (auto _ : s) {
        stall.start();
        QCoro::Task<std::optional<QString>> saving =
            saveWindowsAttachment(bytes, QStringLiteral("Сохранить"), QStringLiteral("video.mp4"), &dialog);
        const std::optional<QString> path = QCoro::waitFor(std::move(saving));
        stall.stop();
        if (path != target) {
            s.SkipWithError("the save failed");
            break;
        }
    }
    s.counters["stall_ms"] = double(stall.ms());
    s.SetBytesProcessed(s.iterations() * bytes.size());
}
BENCHMARK(BM_SaveAttachment)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// What any safe replacement costs at least: the bytes into a new file, flushed to the disk, and
// moved over the target.
bool rawReplace(const QByteArray &bytes, const QByteArray &target) {
    const QByteArray part = target + ".part";
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) break;
        written += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return written == bytes.size() && synced && std::rename(part.constData(), target.constData()) == 0;
}

void BM_RawWriteSyncRename(benchmark::State &s) {
    SaveBench &b = bench();
    const QByteArray bytes(s.range(0) * kMiB, 'v');
    const QByteArray target = QFile::encodeName(b.target());
    for (auto _ : s) {
        if (!rawReplace(bytes, target)) {
            s.SkipWithError("the write failed");
            break;
        }
    }
    s.SetBytesProcessed(s.iterations() * bytes.size());
}
BENCHMARK(BM_RawWriteSyncRename)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The control of stall_ms: the bare replacement on a plain thread while the UI thread only turns
// its event loop. Its time is not a reference for the save's (it adds the thread's start).
void BM_StallDuringRawWriteOnThread(benchmark::State &s) {
    SaveBench &b = bench();
    const QByteArray bytes(s.range(0) * kMiB, 'v');
    const QByteArray target = QFile::encodeName(b.target());
    LongestGap stall;
    for (auto _ : s) {
        stall.start();
        QEventLoop loop;
        bool replaced = false;
        std::thread writer([&] {
            replaced = rawReplace(bytes, target);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        writer.join();
        stall.stop();
        if (!replaced) {
            s.SkipWithError("the write failed");
            break;
        }
    }
    s.counters["stall_ms"] = double(stall.ms());
    s.SetBytesProcessed(s.iterations() * bytes.size());
}
BENCHMARK(BM_StallDuringRawWriteOnThread)
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
