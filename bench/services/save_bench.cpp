// The app's save-as of an attachment (saveWindowsAttachment with a scripted dialog: the write on a
// worker through a file beside the target that replaces it once complete) of 64 and 128 MiB over
// an existing file, against a bare write + fsync + rename of the same bytes. The save also
// reports the UI thread's longest stall while it runs ("stall_ms": the largest gap of a 1 ms
// timer), and the control reports the same gap while the bare write runs on a plain thread: the
// stall that the host's scheduling and disk cost the UI thread without any of the app's code.
//
// The growth cases time saves of 64 and 128 MiB turn about, each size over the file that its own
// previous save left (so every timed save replaces a file of its size, as the first one does
// after an untimed round), and report the medians of each size's times and their ratio
// ("growth"). Both sizes then run under the same load, and the few saves that the host alone slows
// several times over do not decide the figure: on a shared virtual machine one 128 MiB write into
// the page cache in a few takes up to ten times its usual 40 ms, all of it in the kernel's copy of
// the bytes, with or without the app's code, and one such write in a mean of five moves the ratio
// by more than its margin. The bare replacement's growth, measured the same way, is its reference.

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

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace save_bench {

namespace {

constexpr qint64 kMiB = 1'048'576;
// Rounds of the growth cases: a round is one save of each size.
constexpr int kGrowthRounds = 20;

struct SaveBench {
    QTemporaryDir folder;
    QString target() const { return folder.filePath(QStringLiteral("video.mp4")); }
    QString target(qint64 mib) const { return folder.filePath(QStringLiteral("video-%1.mp4").arg(mib)); }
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times `replace(bytes, path)` of 64 and of 128 MiB turn about (the size that goes first
// alternating), each size at a path of its own, after one untimed round that puts both files in
// place.
template <typename Replace>
void measureGrowth(benchmark::State &s, Replace replace) {
    const QByteArray small(64 * kMiB, 'v');
    const QByteArray large(128 * kMiB, 'v');
    const QString smallPath = bench().target(64);
    const QString largePath = bench().target(128);
    // Milliseconds of one replacement, or a negative value when it failed.
    const auto timed = [&](const QByteArray &bytes, const QString &path) {
        QElapsedTimer clock;
        clock.start();
        const bool replaced = replace(bytes, path);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        return replaced ? ms : -1.0;
    };
    if (timed(small, smallPath) < 0 || timed(large, largePath) < 0) s.SkipWithError("the first round failed");
    std::vector<double> times64;
    std::vector<double> times128;
    bool smallFirst = true;
    for (auto _ : s) {
        double t64 = 0;
        double t128 = 0;
        if (smallFirst) {
            t64 = timed(small, smallPath);
            t128 = timed(large, largePath);
        } else {
            t128 = timed(large, largePath);
            t64 = timed(small, smallPath);
        }
        smallFirst = !smallFirst;
        if (t64 < 0 || t128 < 0) {
            s.SkipWithError("a replacement failed");
            break;
        }
        times64.push_back(t64);
        times128.push_back(t128);
        s.SetIterationTime((t64 + t128) / 1e3);
    }
    if (times64.empty()) return;
    const double median64 = median(times64);
    const double median128 = median(times128);
    s.counters["t64_ms"] = median64;
    s.counters["t128_ms"] = median128;
    s.counters["growth"] = median128 / median64;
}

void BM_SaveAttachmentGrowth(benchmark::State &s) {
    platform::ScriptedSaveDialog dialog;
    QString chosen;
    dialog.answer = [&chosen](const auto &) { return chosen; };
    measureGrowth(s, [&](const QByteArray &bytes, const QString &path) {
        chosen = path;
        QCoro::Task<std::optional<QString>> saving =
            saveWindowsAttachment(bytes, QStringLiteral("Сохранить"), QStringLiteral("video.mp4"), &dialog);
        return QCoro::waitFor(std::move(saving)) == path;
    });
}
BENCHMARK(BM_SaveAttachmentGrowth)->Unit(benchmark::kMillisecond)->Iterations(kGrowthRounds)->UseManualTime();

void BM_RawWriteSyncRenameGrowth(benchmark::State &s) {
    measureGrowth(
        s, [](const QByteArray &bytes, const QString &path) { return rawReplace(bytes, QFile::encodeName(path)); });
}
BENCHMARK(BM_RawWriteSyncRenameGrowth)->Unit(benchmark::kMillisecond)->Iterations(kGrowthRounds)->UseManualTime();

}  // namespace

}  // namespace save_bench
