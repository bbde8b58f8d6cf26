#pragma once
// A secure store for tests that must survive the process: one file per entry in a folder,
// each replaced atomically, standing in for the system keychain in crash tests. Not secure.

#include "platform/secure_store/secure_store.h"

namespace e2ee_test {

class FileSecureStore : public platform::SecureStore {
public:
    /// `entryLimit` > 0 refuses longer UTF-8 values, as the Windows keychain does.
    explicit FileSecureStore(QString folder, qsizetype entryLimit = 0);

    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override;
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override;
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override;
    QString description() const override;

private:
    QString _path(const QString &key) const;

    const QString _folder;
    const qsizetype _entryLimit;
};

}  // namespace e2ee_test
