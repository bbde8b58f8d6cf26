/*
 * Maps asset keys to files in one data folder and reads them from disk on each call, with no
 * cache. Every read goes through path(), whose empty result means the key was refused; text()
 * builds on bytes(), while image() lets QImage open the file.
 */
#include "util/assets.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QString Assets::dataDir() {
    const QByteArray overridden = qgetenv("HADREL_DATA_DIR");
    if (!overridden.isEmpty()) return QString::fromLocal8Bit(overridden);
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

// The test is on the text alone, so a name like "a..b.png" is refused too.
QString Assets::path(const QString &key) {
    // Keys are fixed names of our own; refuse anything that would leave the data folder.
    if (key.contains(QLatin1String("..")) || QDir::isAbsolutePath(key)) return {};
    return QDir(dataDir()).filePath(key);
}

std::optional<QByteArray> Assets::bytes(const QString &key) {
    const QString file = path(key);
    if (file.isEmpty()) return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // Only a failed open is logged here; a refused key has already returned silently.
        qCWarning(lcApp) << "asset missing" << key;
        return std::nullopt;
    }
    return f.readAll();
}

std::optional<QString> Assets::text(const QString &key) {
    auto data = bytes(key);
    if (!data) return std::nullopt;
    return QString::fromUtf8(*data);
}

QImage Assets::image(const QString &key) {
    const QString file = path(key);
    return file.isEmpty() ? QImage() : QImage(file);
}
