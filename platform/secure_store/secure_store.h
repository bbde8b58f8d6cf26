#pragma once
// The secure key store: small named secrets kept by the operating system (Credential Manager on
// Windows, the Secret Service here), or in memory for tests and headless runs. Every operation
// is asynchronous and runs on the UI thread. Entries are small (Windows limits one to about
// 2.5 KB); large protected state is a sealed file whose key lives here.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace platform {

/// The store refused or failed an operation, or it did not answer in time. The text carries
/// the store's error description, never a secret.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;

    /// The entry `key`, or nothing when no such entry exists. Throws SecureStoreError when the
    /// store fails or has not answered within `timeout` (the operation may still finish later;
    /// its result is then dropped).
    virtual QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) = 0;
    /// Creates or replaces the entry. Throws SecureStoreError as read does.
    virtual QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) = 0;
    /// Deletes the entry; deleting a missing entry succeeds. Throws SecureStoreError as read does.
    virtual QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) = 0;

    /// A short description for logs ("system keychain", "memory").
    virtual QString description() const = 0;

    /// The process-wide store. Chosen on first use and named in one log line: the environment
    /// variable HADREL_SECURE_STORE set to "memory" or "system" decides; otherwise the system
    /// keychain when one is reachable, else memory. It lives until the process ends.
    static SecureStore &instance();
};

}  // namespace platform
