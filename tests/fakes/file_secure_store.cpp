/*
 * Keeps one file per entry, named after its key, so a value outlives the process that wrote it as
 * long as the next one gets the same folder. The coroutines contain no co_await: the file work is
 * done in place and the timeouts go unused.
 */
#include "file_secure_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace e2ee_test {

FileSecureStore::FileSecureStore(QString folder, qsizetype entryLimit)
    : _folder(std::move(folder)),
      _entryLimit(entryLimit) {
    QDir().mkpath(_folder);
}

QString FileSecureStore::_path(const QString &key) const {
    // Hex keeps slashes and dots of a key out of the file name: "a/b" becomes "612f62.entry".
    return _folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toHex()) + QStringLiteral(".entry");
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key, std::chrono::milliseconds) {
    QFile file(_path(key));
    if (!file.exists()) co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) throw platform::SecureStoreError("cannot read an entry file");
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<> FileSecureStore::write(QString key, QString value, std::chrono::milliseconds) {
    const QByteArray bytes = value.toUtf8();
    if (_entryLimit > 0 && bytes.size() > _entryLimit) throw platform::SecureStoreError("secure store entry too large");
    QSaveFile file(_path(key));
    // Until commit() renames the temporary file, a crash leaves the old entry whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw platform::SecureStoreError("cannot write an entry file");
    }
    co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key, std::chrono::milliseconds) {
    QFile::remove(_path(key));
    co_return;
}

QString FileSecureStore::description() const { return QStringLiteral("entry files (tests)"); }

}  // namespace e2ee_test
