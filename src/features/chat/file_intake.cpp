/*
 * Turns picker results, dropped paths and camera captures into MediaFile values, deciding for each
 * one its MIME type, its kind and whether its bytes are held. Picker coroutines ask first, then
 * hand the blocking reads to QtConcurrent::run, and test a QPointer to the context after each
 * wait, since the widget may be destroyed meanwhile. Picked files go through _fromPlatformFiles
 * and dropped ones through fromXFile; JSON and still pictures skip that conversion and yield plain
 * bytes. Reads from a path meet a size limit in readUpTo. The only shared state is a pair of
 * atomic read counters, so workers may run at the same time.
 */
#include "features/chat/file_intake.h"

#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "state/app_state.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace intake {

ReadCount &readCount() {
    static ReadCount count;
    return count;
}

}  // namespace intake

namespace {

// Compares the current thread with the one the application object lives on; without an application
// object the read counts as a worker's.
void countRead() {
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) ++intake::readCount().onUiThread;
    else ++intake::readCount().onWorker;
}

// The whole file when it holds at most `limit` bytes (the size is checked on the open file, not
// taken from the picker); none when it is larger or cannot be read.
std::optional<QByteArray> readUpTo(const QString &path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    countRead();
    if (file.size() > limit) return std::nullopt;
    // Asking for one byte more than the limit catches a file that grew after the size check: with
    // a limit of 16777216, a result of 16777217 bytes is refused. An empty file gives an empty
    // array, not none, so callers that need content test for both.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so the type then rests
// on the name and the given MIME type.
QByteArray readHead(const QString &path, qint64 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    countRead();
    return file.read(count);
}

// The text after the name's last "."; a name without one counts as its own extension.
QString pickedExtension(const QString &name) {
    // "a.tar.gz" gives "gz", "README" comes back whole, and "notes." gives an empty string.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

// Plain arguments in place of the options struct, in a form QtConcurrent::run can call; the list
// is taken by value, so the worker holds its own.
QList<MediaFile> readPicked(QList<platform::PickedFile> files, bool mediaOnly, bool readBytesIfMissing) {
    return _fromPlatformFiles(files, {.mediaOnly = mediaOnly, .readBytesIfMissing = readBytesIfMissing});
}

QList<MediaFile> readDrops(QStringList paths) {
    QList<MediaFile> out;
    for (const QString &path : std::as_const(paths)) {
        // The cap counts accepted files, not paths: with two folders followed by eleven readable
        // files, the folders use no place and the first ten files are returned.
        if (out.size() == 10) break;
        if (std::optional<MediaFile> file = fromXFile(DroppedFile{.path = path, .name = {}})) out.append(*file);
    }
    return out;
}

std::optional<QByteArray> readStill(QString path) { return readUpTo(path, intake::kStillLimitBytes); }

std::optional<QByteArray> readJson(QString path) { return readUpTo(path, intake::kReadLimitBytes); }

const QStringList &audioExtensions() {
    static const QStringList list{u"mp3"_s,  u"m4a"_s, u"aac"_s, u"flac"_s, u"ogg"_s, u"oga"_s,
                                  u"opus"_s, u"wav"_s, u"wma"_s, u"aiff"_s, u"alac"_s};
    return list;
}

const QStringList &stickerExtensions() {
    static const QStringList list{u"png"_s,  u"jpg"_s, u"jpeg"_s, u"gif"_s,  u"webp"_s, u"heic"_s,
                                  u"heif"_s, u"bmp"_s, u"svg"_s,  u"json"_s, u"tgs"_s};
    return list;
}

// The answer comes back directly, not as a task, so callers check their guard right after this
// call as well as after each co_await.
std::optional<QList<platform::PickedFile>> ask(QWidget *context, platform::PickRequest request) {
    return platform::FilePicker::instance().pick(request, context);
}

platform::PickRequest stickerRequest(bool multiple) {
    return {.type = platform::PickType::custom,
            .extensions = stickerExtensions(),
            .multiple = multiple,
            .withData = true,
            .label = l10n::tr("Изображения и стикеры")};
}

}  // namespace

QList<MediaFile> _fromPlatformFiles(const std::optional<QList<platform::PickedFile>> &result,
                                    PlatformFilesOptions options) {
    QList<MediaFile> out;
    if (!result) return out;
    for (const platform::PickedFile &picked : *result) {
        std::optional<QByteArray> bytes = picked.bytes;
        // Empty bytes from the picker count as missing, which lets the path be read below.
        if (bytes && bytes->isEmpty()) bytes.reset();
        // The picker's size is a first filter that spares opening a file known to be too large;
        // readUpTo then checks the real size. A 20 MiB file keeps only its path and size, and its
        // type is judged from its name.
        if (options.readBytesIfMissing && !bytes && !picked.path.isEmpty() && picked.size <= intake::kReadLimitBytes) {
            std::optional<QByteArray> read = readUpTo(picked.path, intake::kReadLimitBytes);
            if (read && !read->isEmpty()) bytes = std::move(read);
        }
        const QByteArray content = bytes.value_or(QByteArray());
        const QString ext = pickedExtension(picked.name);
        // The order matters: the extension decides first, then the audio guess from the name, and
        // the content is sniffed only when both give nothing.
        std::optional<QString> mime = _mimeFromExt(ext);
        if (!mime) mime = inferredAudioMime(picked.name, std::nullopt);
        if (!mime) mime = _sniffImageMime(content);
        MediaFile file;
        file.name = picked.name;
        file.mime = mime;
        file.bytes = bytes;
        file.isImage =
            looksLikeImage(content, mime, picked.name, ImageHint{.extension = ext, .mediaOnly = options.mediaOnly});
        // An image is never also a video, so the kind follows one order: photo, then video, then
        // file.
        const bool video = !file.isImage && (isVideoExt(ext) || isVideoExt(mediaExt(picked.name)) ||
                                             mime.value_or(QString()).startsWith("video/"_L1));
        // A reported size below 1 is taken as unknown and replaced by the number of bytes held,
        // which is 0 when there are none.
        file.size = picked.size >= 1 ? picked.size : content.size();
        file.kind = file.isImage ? u"photo"_s : video ? u"video"_s : u"file"_s;
        if (!picked.path.isEmpty()) file.path = picked.path;
        out.append(file);
    }
    return out;
}

std::optional<MediaFile> fromXFile(const DroppedFile &dropped) {
    const QFileInfo info(dropped.path);
    if (!info.exists() || info.isDir() || !info.isReadable()) return std::nullopt;
    QString name = dropped.name.isEmpty() ? info.fileName() : dropped.name;
    if (dropped.path.endsWith(u'\\')) name = _basename(dropped.path);
    const qint64 size = info.size();
    // Small files come whole (the send path needs the bytes anyway); larger ones are only
    // sniffed, so a drop of many large files neither freezes the window nor fills the memory.
    std::optional<QByteArray> bytes;
    if (size <= intake::kReadLimitBytes) bytes = readUpTo(dropped.path, intake::kReadLimitBytes);
    // Bytes already read supply the head without a second open. A file over 16 MiB, or one whose
    // read failed, is opened here for its first 16 bytes only.
    const QByteArray head = bytes ? bytes->left(intake::kSniffBytes) : readHead(dropped.path, intake::kSniffBytes);
    MediaFile file;
    file.name = name;
    file.isImage = looksLikeImage(head, dropped.mime, name, ImageHint{});
    // The drop's own MIME type wins unless it is empty; unlike for picked files, the extension is
    // not consulted.
    file.mime = dropped.mime && !dropped.mime->isEmpty() ? dropped.mime : _sniffImageMime(head);
    file.bytes = bytes;
    file.size = size;
    if (!dropped.path.isEmpty()) file.path = dropped.path;
    file.kind = file.isImage ? u"photo"_s : nameLooksLikeVideo(name) ? u"video"_s : u"file"_s;
    return file;
}

QCoro::Task<QList<MediaFile>> fromXFiles(QStringList paths) {
    // No widget is tracked here, so a caller that touches one after awaiting must guard it itself.
    QList<MediaFile> files = co_await QtConcurrent::run(&readDrops, std::move(paths));
    co_return files;
}

QCoro::Task<QList<MediaFile>> pickFiles(QWidget *context, bool mediaOnly) {
    const QPointer<QWidget> guard(context);
    const platform::PickRequest request{.type = mediaOnly ? platform::PickType::media : platform::PickType::any,
                                        .multiple = true,
                                        .label = mediaOnly ? l10n::tr("Фото и видео") : QString()};
    const std::optional<QList<platform::PickedFile>> picked = ask(context, request);
    // A null context is allowed and skips the check; only a context that was given and has since
    // been destroyed drops the result.
    if (!picked || (context && !guard)) co_return {};
    QList<MediaFile> files = co_await QtConcurrent::run(&readPicked, *picked, mediaOnly, true);
    // The widget can also go away while the worker reads, hence the second check.
    if (context && !guard) co_return {};
    co_return files;
}

QCoro::Task<QList<MediaFile>> pickAudio(QWidget *context) {
    const QPointer<QWidget> guard(context);
    const platform::PickRequest request{.type = platform::PickType::custom,
                                        .extensions = audioExtensions(),
                                        .multiple = true,
                                        .label = l10n::tr("Музыка")};
    const std::optional<QList<platform::PickedFile>> picked = ask(context, request);
    if (!picked || (context && !guard)) co_return {};
    // Runs on the calling thread, which is acceptable because the default options never open a
    // file. Turning on readBytesIfMissing here would need a worker, as in pickFiles.
    co_return _fromPlatformFiles(picked);
}

QCoro::Task<QList<MediaFile>> pickStickerFiles(QWidget *context) {
    const QPointer<QWidget> guard(context);
    const std::optional<QList<platform::PickedFile>> picked = ask(context, stickerRequest(true));
    if (!picked || (context && !guard)) co_return {};
    // The request asks for the data, yet the read stays enabled for files that arrive without it.
    QList<MediaFile> files = co_await QtConcurrent::run(&readPicked, *picked, false, true);
    if (context && !guard) co_return {};
    co_return files;
}

QCoro::Task<std::optional<MediaFile>> pickEmojiFile(QWidget *context) {
    const QPointer<QWidget> guard(context);
    const std::optional<QList<platform::PickedFile>> picked = ask(context, stickerRequest(false));
    if (!picked || picked->isEmpty() || (context && !guard)) co_return std::nullopt;
    // A list of one sends the single file through the same conversion as a multiple pick.
    const QList<platform::PickedFile> first{picked->first()};
    QList<MediaFile> files = co_await QtConcurrent::run(&readPicked, first, false, true);
    if ((context && !guard) || files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<std::optional<std::pair<QByteArray, QString>>> pickJsonFile(QWidget *context) {
    const QPointer<QWidget> guard(context);
    const platform::PickRequest request{
        .type = platform::PickType::custom, .extensions = {u"json"_s}, .withData = true, .label = u"JSON"_s};
    const std::optional<QList<platform::PickedFile>> picked = ask(context, request);
    if (!picked || picked->isEmpty() || (context && !guard)) co_return std::nullopt;
    const platform::PickedFile file = picked->first();
    std::optional<QByteArray> bytes = file.bytes;
    // The path is read only when the picker gave no content, so the worker is often not needed.
    if ((!bytes || bytes->isEmpty()) && !file.path.isEmpty()) {
        bytes = co_await QtConcurrent::run(&readJson, file.path);
        if (context && !guard) co_return std::nullopt;
    }
    if (!bytes || bytes->isEmpty()) co_return std::nullopt;
    co_return std::make_pair(*bytes, file.name);
}

QCoro::Task<std::optional<QByteArray>> pickStillBytes(QWidget *context) {
    const QPointer<QWidget> guard(context);
    // The desktop has no device gallery: the picker asks at once.
    const platform::PickRequest request{
        .type = platform::PickType::image, .withData = true, .label = l10n::tr("Изображения")};
    const std::optional<QList<platform::PickedFile>> picked = ask(context, request);
    if (!picked || picked->isEmpty() || (context && !guard)) co_return std::nullopt;
    const platform::PickedFile file = picked->first();
    if (file.bytes && !file.bytes->isEmpty()) {
        // The bound readStill applies to a path is applied here to bytes the picker delivered.
        if (file.bytes->size() > intake::kStillLimitBytes) co_return std::nullopt;
        co_return file.bytes;
    }
    if (file.path.isEmpty()) co_return std::nullopt;
    std::optional<QByteArray> bytes = co_await QtConcurrent::run(&readStill, file.path);
    if ((context && !guard) || !bytes || bytes->isEmpty()) co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<std::optional<MediaFile>> capturePhoto(QWidget *context) {
    const QPointer<QWidget> guard(context);
    PhotoCaptureResult capture = co_await openPhotoCapture(context);
    // Must come before the fallback, which passes the context on to pickFiles.
    if (context && !guard) co_return std::nullopt;
    if (capture.status == PhotoCaptureStatus::captured) co_return capture.file;
    if (capture.status == PhotoCaptureStatus::cancelled) co_return std::nullopt;
    // Reached for any status other than captured or cancelled; a cancelled capture does not open
    // the picker.
    QList<MediaFile> files = co_await pickFiles(context, true);
    // An empty list covers both a cancelled pick and a context destroyed meanwhile, so no further
    // guard check is needed.
    if (files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}
