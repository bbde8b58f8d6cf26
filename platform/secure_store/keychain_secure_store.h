#pragma once
// The secure store over the operating system's keychain (QtKeychain): Credential Manager on
// Windows, the Secret Service over D-Bus here. Never falls back to a plain-text file.

#include "platform/secure_store/secure_store.h"

namespace platform {

class KeychainSecureStore : public SecureStore {
public:
    /// `service` names the application's entries in the keychain.
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override;
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override;
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override;
    QString description() const override;

    /// Whether a keychain service can be reached from this session (always on Windows).
    static bool isAvailable();

private:
    const QString _service;
};

}  // namespace platform
