#pragma once
// One named entry of the secure key store (by default the sign-in token), with bounded retries
// on reads and a one-time move of a value left in the preferences into the secure store.
// Never throws. A small value type: copies share the process-wide stores it points at, and its
// operations keep their own copy, so they may outlive the object that started them.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform {
class PreferencesStore;
class SecureStore;
}  // namespace platform

class SecretStore {
public:
    /// Waits for the given time; tests replace it to observe the waits without sleeping.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    /// `secure` and `preferences` must live as long as any operation (the process-wide
    /// instances do). An empty `sleep` waits on a timer.
    SecretStore(platform::SecureStore &secure, platform::PreferencesStore &preferences, QString key, Sleep sleep = {});

    /// The stored text, or nothing when nothing (or the empty text) is stored or the secure store
    /// cannot be read after three attempts (4 s each, 250/500/750 ms apart).
    QCoro::Task<std::optional<QString>> read() const;
    /// Stores `value` (2 s limit). A failure is logged and swallowed: the value is then not kept.
    QCoro::Task<> write(QString value) const;
    /// Deletes the entry and any copy under the same key in the preferences. Failures are logged.
    QCoro::Task<> remove() const;

    const QString &key() const { return _key; }

private:
    static QCoro::Task<std::optional<QString>> _read(SecretStore self);
    static QCoro::Task<> _write(SecretStore self, QString value);
    static QCoro::Task<> _remove(SecretStore self);

    platform::SecureStore *_secure;
    platform::PreferencesStore *_preferences;
    QString _key;
    Sleep _sleep;
};
