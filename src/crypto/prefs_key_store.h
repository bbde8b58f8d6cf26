#pragma once
// The per-account text view of the secure store that holds an account's device keys, sessions
// and vault secrets: names under "e2ee.account.<Base64 of the owner>.", values kept as "v:"
// plus the value and deletions as "deleted". Values still found in the plain preferences are
// moved into the secure store on first read, and an older global layout of the same owner is
// adopted name by name. Used through OwnedKeyStore by the key manager and the vault.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace platform {
class SecureStore;
class PreferencesStore;
}  // namespace platform

class PrefsKeyStore {
public:
    /// Each call to the secure store gives up after this long, so that a keychain that never
    /// answers cannot hold an operation (and the closing of the owned store) forever.
    static constexpr std::chrono::milliseconds kStoreLimit{8000};

    /// Throws e2ee::StateError "A key store needs a signed-in owner" for an empty owner. Both
    /// stores must outlive this one (the process-wide ones do).
    PrefsKeyStore(QString owner, platform::SecureStore &secure, platform::PreferencesStore &preferences,
                  std::chrono::milliseconds storeLimit = kStoreLimit);

    const QString &owner() const { return _owner; }
    /// "e2ee.account.", the URL-safe Base64 (with padding) of the owner's UTF-8 bytes, and ".".
    static QString prefixFor(const QString &owner);

    // The object must stay alive until each task ends (OwnedKeyStore sees to it).
    /// The value, or nothing for a missing or deleted name. Throws e2ee::StateError "Invalid
    /// protected key" for a stored text of neither form; store failures propagate.
    QCoro::Task<std::optional<QString>> read(QString name);
    QCoro::Task<> write(QString name, QString value);
    /// Stores a tombstone, so that the older layout cannot bring the value back.
    QCoro::Task<> remove(QString name);

private:
    QCoro::Task<std::optional<QString>> _read(QString rawName);
    QCoro::Task<> _write(QString rawName, QString value);
    QCoro::Task<std::optional<QString>> _legacyOwner();

    const QString _owner;
    const QString _prefix;
    platform::SecureStore &_secure;
    platform::PreferencesStore &_preferences;
    const std::chrono::milliseconds _storeLimit;
    // The owner of the older layout, read at most once per instance.
    std::optional<std::optional<QString>> _legacyOwnerRead;
};
