/*
 * Re-encodes photos with Qt and transcodes videos with an external ffmpeg process. A photo is
 * handed to a worker thread, decoded, shrunk if needed and encoded as PNG or JPEG. A video travels
 * through files in a temporary folder: the source is written there, one ffmpeg run makes the MP4,
 * a second run takes the poster from that MP4, and the results are read back into memory before
 * the folder is removed. When decoding or transcoding fails, the caller gets the source bytes back
 * instead of an error.
 */
#include "services/media_compress.h"

#include "platform/files/app_folders.h"
#include "services/files_in_use.h"
#include "services/presigned_upload.h"
#include "util/log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

namespace {

// An alpha channel alone does not decide the answer: a picture whose pixels all have alpha 255
// gives false and can become a JPEG. The conversion to ARGB32 is what allows each row to be read
// as QRgb values.
bool hasTranslucentPixel(const QImage &image) {
    if (!image.hasAlphaChannel()) return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) < 255) return true;
    }
    return false;
}

// The process of one ffmpeg run with its output collected; killed when it goes out of scope.
struct Run {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Run() {
        // This is how a cancelled or overlong run is stopped: runTool simply returns, and the
        // destructor kills the process. The wait blocks the thread for up to 2 seconds so that the
        // process has ended before QProcess is destroyed.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
};

struct RunResult {
    bool finished = false;  // started and exited on its own
    int exitCode = -1;
    QString log{};
};

// Runs `program` with `arguments` (an argument list, never a shell line). Killed when the cancel
// token fires or the run limit passes.
QCoro::Task<RunResult> runTool(QString program, QStringList arguments, std::optional<UploadCancel> cancel,
                               std::chrono::milliseconds limit) {
    Run run;
    QProcess &process = *run.process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input, ffmpeg cannot sit waiting for an answer. Its standard output
    // is discarded, so stderr is the one stream to collect.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    auto log = std::make_shared<QByteArray>();
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [log, p = &process] {
        log->append(p->readAllStandardError());
        // Only the head of the log matters (the duration line); the progress lines are not kept.
        if (log->size() > 1 << 20) log->truncate(1 << 20);
    });
    process.start(program, arguments, QIODevice::ReadOnly);
    // A program that cannot be started yields the default result: finished false, exit code -1.
    // This wait blocks the calling thread, for at most 10 seconds.
    if (!process.waitForStarted(10'000)) co_return RunResult{};
    QElapsedTimer elapsed;
    elapsed.start();
    while (process.state() != QProcess::NotRunning) {
        if ((cancel && cancel->cancelled()) || elapsed.elapsed() > limit.count()) {
            qCInfo(lcMedia) << "ffmpeg run stopped" << (cancel && cancel->cancelled() ? "(cancelled)" : "(too long)");
            co_return RunResult{};
        }
        // Suspending here, rather than blocking until the process ends, keeps the event loop
        // running, and that loop delivers the signals that fill the log. It also means a cancel is
        // noticed about 100 ms late at worst.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    // Collects what arrived after the last readyRead signal was handled.
    log->append(process.readAllStandardError());
    RunResult result;
    // A crash counts as not finished, while an ordinary exit with an error code does count as
    // finished. Callers therefore have to check exitCode as well.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.log = QString::fromUtf8(*log);
    co_return result;
}

// An unreadable file and an empty one both give an empty array; prepareVideo treats either as a
// missing result.
QByteArray readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A short write or a failed flush, as on a full disk, also gives false, so ffmpeg is not started
// on a truncated source.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

CompressedImage _compressImageSync(QByteArray bytes, int maxSide, int quality) {
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The stored orientation is applied: the re-encoded picture carries no orientation tag.
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // With maxSide 2560, a 4000 × 3000 photo gets the target 2560 × (3000 * 2560 / 4000) = 2560 ×
    // 1920. The product is taken in 64 bits to avoid int overflow, and the lower bound of 1 keeps
    // a very thin picture from getting a zero side.
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxSide) {
        // Scaled while decoding, so that a huge photo never exists at full size in memory.
        QSize target = stored.width() >= stored.height()
                           ? QSize(maxSide, std::max(1, int(qint64(stored.height()) * maxSide / stored.width())))
                           : QSize(std::max(1, int(qint64(stored.width()) * maxSide / stored.height())), maxSide);
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    source.close();
    if (image.isNull()) return CompressedImage{.bytes = std::move(bytes)};
    // Catches pictures whose size the reader could not tell before decoding, which skipped the
    // scaled decode above.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray encoded;
    QBuffer target(&encoded);
    target.open(QIODevice::WriteOnly);
    CompressedImage result;
    if (hasTranslucentPixel(image)) {
        image.save(&target, "PNG");
        result.ext = QStringLiteral("png");
    } else {
        // No translucent pixel is left at this point, so dropping the alpha channel loses nothing,
        // and JPEG cannot store one.
        image.convertTo(QImage::Format_RGB32);
        image.save(&target, "JPG", quality);
        result.ext = QStringLiteral("jpg");
    }
    result.bytes = std::move(encoded);
    // Taken from the final image, so the size reflects both the scaling and the applied
    // orientation.
    result.width = image.width();
    result.height = image.height();
    return result;
}

QCoro::Task<CompressedImage> compressImage(QByteArray bytes) {
    // The lambda owns its own QByteArray, so the worker does not depend on this coroutine's
    // parameter.
    QFuture<CompressedImage> work = QtConcurrent::run([bytes] { return _compressImageSync(bytes); });
    CompressedImage result = co_await work;
    co_return result;
}

QString _ffmpegPath() {
#ifdef Q_OS_WIN
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg.exe");
#else
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ffmpeg");
#endif
    const QFileInfo info(beside);
    // The bare name returned otherwise makes QProcess look the program up in the search path.
    if (QCoreApplication::instance() && info.isFile() && info.isExecutable()) return beside;
    return QStringLiteral("ffmpeg");
}

QCoro::Task<PreparedVideo> prepareVideo(QByteArray bytes, QString ext, std::optional<UploadCancel> cancel,
                                        VideoPrepEnv env) {
    PreparedVideo unchanged{.bytes = bytes};
    // A media list names other files for ffmpeg to open, and the protocol whitelist below still
    // admits local files, so lists are turned away before ffmpeg sees them.
    if (bytes.isEmpty() || looksLikeMediaList(bytes)) co_return unchanged;
    const QString base = platform::AppFolders::privateTempDir();
    if (base.isEmpty()) co_return unchanged;
    // One private folder per preparation, removed with everything in it afterwards.
    QTemporaryDir folder(base + QStringLiteral("/video-XXXXXX"));
    if (!folder.isValid()) co_return unchanged;
    // Clearing the cache meanwhile leaves the folder to the transcoder.
    const FileInUse held(folder.path());
    const QString input = folder.filePath(QStringLiteral("source.") + safeTempExt(ext));
    const QString output = folder.filePath(QStringLiteral("sent.mp4"));
    const QString posterFile = folder.filePath(QStringLiteral("poster.jpg"));
    if (!writeAll(input, bytes)) co_return unchanged;
    const QString program = env.program.isEmpty() ? _ffmpegPath() : env.program;
    const QStringList safety{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                             QStringLiteral("-protocol_whitelist"), QStringLiteral("file,pipe")};
    // The width becomes at most 848 and is never enlarged; -2 derives the height from the aspect
    // ratio as an even number, so 1696 × 960 becomes 848 × 480. The single quotes are for ffmpeg's
    // filter parser, which would otherwise take the comma as the start of another filter.
    const QStringList transcode = safety + QStringList{QStringLiteral("-y"),
                                                       QStringLiteral("-i"),
                                                       input,
                                                       QStringLiteral("-vf"),
                                                       QStringLiteral("scale='min(848,iw)':-2"),
                                                       QStringLiteral("-c:v"),
                                                       QStringLiteral("libx264"),
                                                       QStringLiteral("-crf"),
                                                       QStringLiteral("28"),
                                                       QStringLiteral("-preset"),
                                                       QStringLiteral("veryfast"),
                                                       QStringLiteral("-c:a"),
                                                       QStringLiteral("aac"),
                                                       QStringLiteral("-b:a"),
                                                       QStringLiteral("128k"),
                                                       output};
    const RunResult run = co_await runTool(program, transcode, cancel, env.runLimit);
    if (!run.finished || run.exitCode != 0 || !QFileInfo::exists(output)) {
        if (!run.finished) qCInfo(lcMedia) << "video sent unchanged: ffmpeg did not run to its end";
        co_return unchanged;
    }
    PreparedVideo prepared;
    prepared.transcoded = true;
    prepared.duration = durationFromFfmpegLog(run.log);
    // The poster is cut from the transcoded file, so its dimensions are those of the video being
    // sent.
    const QStringList poster =
        safety +
        QStringList{
            QStringLiteral("-y"),   QStringLiteral("-i"), output,    QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-q:v"), QStringLiteral("4"),  posterFile};
    // The result is ignored on purpose of the fallback below: without a poster file the transcoded
    // video is still returned. The run limit applies to each run separately, so both together may
    // take twice as long.
    co_await runTool(program, poster, cancel, env.runLimit);
    prepared.bytes = readAll(output);
    if (prepared.bytes.isEmpty()) co_return unchanged;
    if (QFileInfo::exists(posterFile)) {
        QByteArray posterBytes = readAll(posterFile);
        if (!posterBytes.isEmpty()) {
            // A poster whose dimensions cannot be read is still kept, with width and height left
            // at 0.
            if (const auto size = jpegDimensions(posterBytes)) {
                prepared.width = size->first;
                prepared.height = size->second;
            }
            prepared.poster = std::move(posterBytes);
        }
    }
    co_return prepared;
}
