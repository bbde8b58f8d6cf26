#include "services/media_store_io.h"

#include "platform/files/app_folders.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr char kStoreFolderName[] = "tolvar_media";
constexpr char kPartSuffix[] = ".part";
constexpr qint64 kInlineReadBytes = 512 * 1024;

QString pathIn(const QString &dir, const QString &name) { return dir + QLatin1Char('/') + name; }

/// A part file of its own for one write: two windows or programs storing the same object at the
/// same time never write into one file.
QString newPartPath(const QString &dir, const QString &name) {
    const quint64 bits = QRandomGenerator::system()->generate64();
    return pathIn(dir, name + QLatin1Char('.') + QString::number(bits, 16).rightJustified(16, QLatin1Char('0')) +
                           QLatin1String(kPartSuffix));
}

bool syncToDisk(QFile &file) {
    if (!file.flush()) return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

/// Gives the finished part file its final name, replacing an older object in one step.
bool renameOver(const QString &from, const QString &to, QString *error) {
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            code);
    if (code && error) *error = QString::fromStdString(code.message());
    return !code;
}

void touch(QFile &file) { file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime); }

bool isStoredObject(const QFileInfo &info) {
    // The link test first: its lstat also answers the others for anything that is no link.
    return !info.isSymLink() && info.isFile() && !media_store_io::isPartFile(info.fileName());
}

/// An open part file that one stream write appends to. Workers touch it one after the other,
/// never two at once.
struct StreamTarget {
    QString dir;
    QString finalPath;
    QString partPath;
    QFile file;
    qint64 written = 0;
};

std::shared_ptr<StreamTarget> openStreamTarget(QString name) {
    if (!media_store_io::_safeId(name)) return nullptr;
    const QString dir = media_store_io::storeDir();
    if (dir.isEmpty()) return nullptr;
    auto target = std::make_shared<StreamTarget>();
    target->dir = dir;
    target->finalPath = pathIn(dir, name);
    target->partPath = newPartPath(dir, name);
    target->file.setFileName(target->partPath);
    if (!target->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcStore).noquote() << "[MediaStore] stream write failed: " + target->file.errorString();
        return nullptr;
    }
    return target;
}

QString appendChunk(std::shared_ptr<StreamTarget> target, QByteArray chunk) {
    if (target->file.write(chunk) != chunk.size()) return target->file.errorString();
    target->written += chunk.size();
    return {};
}

/// Closes the part file and gives it its name; an empty result is deleted. Gives whether the
/// object was kept, and the error of a failed step.
std::pair<bool, QString> finishStreamTarget(std::shared_ptr<StreamTarget> target) {
    if (target->written == 0) {
        target->file.close();
        QFile::remove(target->partPath);
        return {false, {}};
    }
    const bool synced = syncToDisk(target->file);
    const QString syncError = target->file.errorString();
    target->file.close();
    QString error;
    if (!synced) {
        QFile::remove(target->partPath);
        return {false, syncError};
    }
    if (!renameOver(target->partPath, target->finalPath, &error)) {
        QFile::remove(target->partPath);
        return {false, error};
    }
    return {true, {}};
}

void abandonStreamTarget(std::shared_ptr<StreamTarget> target) {
    target->file.close();
    QFile::remove(target->partPath);
}

std::optional<QString> mediaPathNow(QString name) {
    if (!media_store_io::_safeId(name)) return std::nullopt;
    const QString dir = media_store_io::storeDir();
    if (dir.isEmpty()) return std::nullopt;
    const QFileInfo info(pathIn(dir, name));
    // Only a regular file of our own is handed to a player: never a folder or a link.
    if (!isStoredObject(info) || info.size() <= 0) return std::nullopt;
    QFile file(info.filePath());
    if (file.open(QIODevice::ReadOnly)) touch(file);
    return info.filePath();
}

QList<CachedMediaFile> listCachedMediaNow() {
    const QString dir = media_store_io::storeDir();
    if (dir.isEmpty()) return {};
    // One plain walk of the folder: a sorted directory listing would order every name only for
    // the size order below to undo it, and keep a second list of file records besides.
    QList<CachedMediaFile> found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!isStoredObject(info)) continue;
        found.append({info.fileName(), info.size()});
    }
    // Largest first; equal sizes by name ignoring case, then by name. Sizes and indexes are
    // sorted as plain pairs, each run of one size by its names after, so that every name moves
    // once, into its place in the answer.
    const QList<CachedMediaFile> &listed = found;
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(static_cast<size_t>(listed.size()));
    for (qsizetype i = 0; i < listed.size(); ++i) order.emplace_back(-listed[i].size, i);
    std::sort(order.begin(), order.end());
    const auto byName = [&listed](const std::pair<qint64, qsizetype> &a, const std::pair<qint64, qsizetype> &b) {
        const QString &x = listed[a.second].name, &y = listed[b.second].name;
        const int folded = x.compare(y, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : x < y;
    };
    for (auto run = order.begin(); run != order.end();) {
        auto end = run + 1;
        while (end != order.end() && end->first == run->first) ++end;
        if (end - run > 1) std::sort(run, end, byName);
        run = end;
    }
    QList<CachedMediaFile> files;
    files.reserve(found.size());
    for (const auto &entry : order) files.append(std::move(found[entry.second]));
    return files;
}

}  // namespace

namespace media_store_io {

bool _safeId(const QString &name) {
    if (name.isEmpty() || name.size() > kMediaStoreNameMaxLength) return false;
    if (name == QLatin1String(".")) return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

bool isPartFile(const QString &fileName) { return fileName.endsWith(QLatin1String(kPartSuffix)); }

namespace {

struct RememberedDir {
    QMutex mutex;
    quint64 generation = 0;
    QString dir;
};

RememberedDir &remembered() {
    static RememberedDir value;
    return value;
}

/// The folder found last, unchecked, while the base folder has not moved. Reads may use it: an
/// object in a folder that has gone is simply not found.
QString rememberedDir() {
    RememberedDir &r = remembered();
    const quint64 current = platform::AppFolders::overrideGeneration();
    QMutexLocker lock(&r.mutex);
    return r.generation == current ? r.dir : QString();
}

}  // namespace

QString storeDir() {
    // The folder is looked for once and remembered; it is looked for again when it has gone
    // (clearing the cache deletes it under running windows) or the base folder was moved.
    RememberedDir &r = remembered();
    const quint64 current = platform::AppFolders::overrideGeneration();
    if (const QString known = rememberedDir(); !known.isEmpty()) {
        const QFileInfo info(known);
        if (info.isDir() && !info.isSymLink()) return known;
    }
    const QString temp = platform::AppFolders::privateTempDir();
    if (temp.isEmpty()) return {};
    const QString dir = pathIn(temp, QLatin1String(kStoreFolderName));
    const QFileInfo info(dir);
    if (info.isSymLink()) return {};
    if (!info.isDir()) {
        if (!QDir().mkpath(dir)) return {};
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QMutexLocker lock(&r.mutex);
    r.dir = dir;
    r.generation = current;
    return dir;
}

bool writeMediaNow(const QString &name, const QByteArray &bytes) {
    if (!_safeId(name) || bytes.isEmpty()) return false;
    const QString dir = storeDir();
    if (dir.isEmpty()) {
        qCWarning(lcStore).noquote() << "[MediaStore] write failed: the store folder is unavailable";
        return false;
    }
    const QString partPath = newPartPath(dir, name);
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcStore).noquote() << "[MediaStore] write failed: " + part.errorString();
        return false;
    }
    const bool written = part.write(bytes) == bytes.size() && syncToDisk(part);
    const QString writeError = part.errorString();
    part.close();
    QString error;
    if (!written || !renameOver(partPath, pathIn(dir, name), &error)) {
        QFile::remove(partPath);
        qCWarning(lcStore).noquote() << "[MediaStore] write failed: " + (written ? error : writeError);
        return false;
    }
    return true;
}

std::optional<QByteArray> readMediaNow(const QString &name) {
    bool tooLarge = false;
    return readStoredNow(name, -1, &tooLarge);
}

std::optional<QByteArray> readStoredNow(const QString &name, qint64 limit, bool *tooLarge) {
    *tooLarge = false;
    if (!_safeId(name)) return std::nullopt;
    QString dir = rememberedDir();
    if (dir.isEmpty()) dir = storeDir();
    if (dir.isEmpty()) return std::nullopt;
    const QFileInfo info(pathIn(dir, name));
    if (!isStoredObject(info)) return std::nullopt;
    if (limit >= 0 && info.size() > limit) {
        *tooLarge = true;
        return std::nullopt;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    touch(file);
    return bytes;
}

void trimMediaCacheNow(qint64 limitBytes) {
    const QString dir = storeDir();
    if (dir.isEmpty()) return;
    struct Entry {
        QString path;
        qint64 size;
        QDateTime modified;
        bool isPart;
    };
    QList<Entry> entries;
    qint64 total = 0;
    for (const QFileInfo &info :
         QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isSymLink() || !info.exists()) continue;
        const QDateTime modified = info.lastModified();
        if (!modified.isValid()) continue;
        entries.append({info.filePath(), info.size(), modified, isPartFile(info.fileName())});
        total += info.size();
    }
    if (total <= limitBytes) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.modified < b.modified; });
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStalePartFileSecs);
    for (const Entry &entry : entries) {
        if (total <= limitBytes) break;
        // A part file that still changes is a write in progress (maybe of another process).
        if (entry.isPart && entry.modified > staleBefore) continue;
        if (QFile::remove(entry.path)) total -= entry.size;
    }
}

}  // namespace media_store_io

QCoro::Task<> writeMedia(QString name, QByteArray bytes) {
    if (!media_store_io::_safeId(name) || bytes.isEmpty()) co_return;
    try {
        QFuture<bool> written = QtConcurrent::run([name, bytes] { return media_store_io::writeMediaNow(name, bytes); });
        co_await written;
    } catch (const std::exception &e) {
        qCWarning(lcStore).noquote() << "[MediaStore] write failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<std::optional<QByteArray>> readMedia(QString name) {
    if (!media_store_io::_safeId(name)) co_return std::nullopt;
    // A missing object or a small one (a picture, an avatar) is answered here: handing the read
    // to a worker and back costs more than the read. Larger objects are read on a worker.
    bool tooLarge = false;
    std::optional<QByteArray> small = media_store_io::readStoredNow(name, kInlineReadBytes, &tooLarge);
    if (!tooLarge) co_return small;
    try {
        QFuture<std::optional<QByteArray>> read =
            QtConcurrent::run([name] { return media_store_io::readMediaNow(name); });
        co_return co_await read;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> writeMediaStream(QString name, MediaChunkSource next) {
    if (!media_store_io::_safeId(name) || !next) co_return false;
    std::shared_ptr<StreamTarget> target;
    try {
        QFuture<std::shared_ptr<StreamTarget>> opened = QtConcurrent::run(openStreamTarget, name);
        target = co_await opened;
    } catch (...) {
        co_return false;
    }
    if (!target) co_return false;
    QString error;
    try {
        for (;;) {
            std::optional<QByteArray> chunk = co_await next();
            if (!chunk) break;
            if (chunk->isEmpty()) continue;
            QFuture<QString> appended = QtConcurrent::run(appendChunk, target, *chunk);
            error = co_await appended;
            if (!error.isEmpty()) break;
        }
        if (error.isEmpty()) {
            QFuture<std::pair<bool, QString>> finished = QtConcurrent::run(finishStreamTarget, target);
            const auto [kept, finishError] = co_await finished;
            if (finishError.isEmpty()) co_return kept;
            error = finishError;
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    qCWarning(lcStore).noquote() << "[MediaStore] stream write failed: " + error;
    try {
        QFuture<void> abandoned = QtConcurrent::run(abandonStreamTarget, target);
        co_await abandoned;
    } catch (...) {}
    co_return false;
}

QCoro::Task<std::optional<QString>> mediaPath(QString name) {
    if (!media_store_io::_safeId(name)) co_return std::nullopt;
    try {
        QFuture<std::optional<QString>> path = QtConcurrent::run(mediaPathNow, name);
        co_return co_await path;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> trimMediaCache() {
    try {
        QFuture<void> trimmed = QtConcurrent::run([] { media_store_io::trimMediaCacheNow(); });
        co_await trimmed;
    } catch (...) {}
}

QCoro::Task<QList<CachedMediaFile>> listCachedMedia() {
    try {
        QFuture<QList<CachedMediaFile>> listed = QtConcurrent::run(listCachedMediaNow);
        co_return co_await listed;
    } catch (...) {
        co_return QList<CachedMediaFile>{};
    }
}
