/*
 * Keeps one secret under one key in the secure store, with the preferences as a fallback for
 * reading. Reads are retried, then fall back; writes and deletes are tried once. Store failures
 * derived from std::exception are logged and not passed on, so a caller of read() gets no value
 * both when none exists and when the store kept failing.
 */
#include "services/secret_store.h"

#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/secure_store.h"
#include "util/log.h"

#include <QCoro/QCoroTimer>

namespace {

constexpr int kReadAttempts = 3;
constexpr std::chrono::milliseconds kReadLimit{4000};
constexpr std::chrono::milliseconds kReadBackoffStep{250};
constexpr std::chrono::milliseconds kWriteLimit{2000};
// Deleting has no limit of its own in the flow; a hung keychain must not hold up sign-out.
constexpr std::chrono::milliseconds kDeleteLimit{4000};

QCoro::Task<> sleepOnTimer(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

QString quoted(const QString &key) { return QLatin1Char('"') + key + QLatin1Char('"'); }

}  // namespace

SecretStore::SecretStore(platform::SecureStore &secure, platform::PreferencesStore &preferences, QString key,
                         Sleep sleep)
    : _secure(&secure),
      _preferences(&preferences),
      _key(std::move(key)),
      _sleep(std::move(sleep)) {
    // An empty Sleep means real timer waits.
    if (!_sleep) _sleep = &sleepOnTimer;
}

// Each public method passes a copy of this object into the coroutine's frame, so the SecretStore
// may be destroyed while a call is suspended. The two stores are held by pointer and must outlive
// the call.
QCoro::Task<std::optional<QString>> SecretStore::read() const { return _read(*this); }
QCoro::Task<> SecretStore::write(QString value) const { return _write(*this, std::move(value)); }
QCoro::Task<> SecretStore::remove() const { return _remove(*this); }

QCoro::Task<std::optional<QString>> SecretStore::_read(SecretStore self) {
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        // co_await is not allowed inside a catch handler, so the handler only sets this flag and
        // the wait happens after it.
        bool failed = false;
        try {
            std::optional<QString> value = co_await self._secure->read(self._key, kReadLimit);
            // A missing or empty value is an answer, not a failure: no retry, straight on to the
            // preferences.
            if (!value || value->isEmpty()) break;
            co_return value;
        } catch (const std::exception &error) {
            failed = true;
            qCWarning(lcStore).noquote() << QStringLiteral("[SecretStore] secure read of %1 failed (attempt %2): %3")
                                                .arg(quoted(self._key))
                                                .arg(attempt)
                                                .arg(QString::fromUtf8(error.what()));
        }
        // The wait grows with the attempt: 250 ms after the first failure, 500 ms after the
        // second.
        if (failed) co_await self._sleep(kReadBackoffStep * attempt);
    }

    // A value kept in the preferences by an older version moves into the secure store once.
    const std::optional<QString> legacy = self._preferences->getString(self._key);
    if (!legacy || legacy->isEmpty()) co_return std::nullopt;
    try {
        co_await self._secure->write(self._key, *legacy, kWriteLimit);
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote() << QStringLiteral("[SecretStore] secure write of %1 failed: %2")
                                            .arg(quoted(self._key), QString::fromUtf8(error.what()));
    }
    self._preferences->remove(self._key);
    co_return legacy;
}

QCoro::Task<> SecretStore::_write(SecretStore self, QString value) {
    try {
        co_await self._secure->write(self._key, value, kWriteLimit);
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote() << QStringLiteral("[SecretStore] secure write of %1 failed: %2")
                                            .arg(quoted(self._key), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> SecretStore::_remove(SecretStore self) {
    try {
        co_await self._secure->remove(self._key, kDeleteLimit);
    } catch (const std::exception &error) {
        qCWarning(lcStore).noquote() << QStringLiteral("[SecretStore] secure delete of %1 failed: %2")
                                            .arg(quoted(self._key), QString::fromUtf8(error.what()));
    }
    // Runs even when the secure delete failed; an entry left here could be returned by a later
    // read() through its fallback.
    self._preferences->remove(self._key);
}
