#include "services/playback/cover_source_io.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

std::optional<QByteArray> readLocalCoverFileNow(const QString &path) {
    try {
        if (!QDir::isAbsolutePath(path) || path.contains(QLatin1String("://"))) return std::nullopt;
        const QFileInfo info(path);
        if (!info.isFile()) return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        // The size on disk may change under us: read one byte past the limit instead of trusting it.
        QByteArray bytes = file.read(kTagFileLimitBytes + 1);
        if (bytes.size() > kTagFileLimitBytes) return std::nullopt;
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> readLocalCoverFile(QString path) {
    co_return co_await QtConcurrent::run(readLocalCoverFileNow, path);
}
