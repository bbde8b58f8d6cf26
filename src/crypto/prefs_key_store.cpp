/*
 * Keeps an account's named texts in the secure store, each marked so that a deleted name differs
 * from one never written. A read tries the account's own name first and turns to the older layout
 * only when that finds nothing. The public methods build full names; _read() and _write() call the
 * stores.
 */
#include "crypto/prefs_key_store.h"

#include "crypto/e2ee_errors.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/secure_store.h"

namespace {

constexpr auto kAccountPrefix = "e2ee.account.";
constexpr auto kValuePrefix = "v:";
constexpr auto kTombstone = "deleted";
// The older layout kept every name under "e2ee." with the value as is, and its owner here.
constexpr auto kLegacyPrefix = "e2ee.";
constexpr auto kLegacyOwnerName = "e2ee.e2ee.owner";

}  // namespace

PrefsKeyStore::PrefsKeyStore(QString owner, platform::SecureStore &secure, platform::PreferencesStore &preferences,
                             std::chrono::milliseconds storeLimit)
    : _owner(std::move(owner)),
      _prefix(_owner.isEmpty() ? QString() : prefixFor(_owner)),
      _secure(secure),
      _preferences(preferences),
      _storeLimit(storeLimit) {
    if (_owner.isEmpty()) throw e2ee::StateError("A key store needs a signed-in owner");
}

QString PrefsKeyStore::prefixFor(const QString &owner) {
    // Base64 has no dot, so the final dot ends the owner part and no owner's names fall under
    // another's prefix. Owner "ab" gives "e2ee.account.YWI=.".
    return QLatin1String(kAccountPrefix) + QString::fromLatin1(owner.toUtf8().toBase64(QByteArray::Base64UrlEncoding)) +
           QLatin1Char('.');
}

QCoro::Task<std::optional<QString>> PrefsKeyStore::read(QString name) {
    std::optional<QString> raw = co_await _read(_prefix + name);
    // A tombstone is a stored text too, so a removed name skips this branch.
    if (!raw) {
        const std::optional<QString> legacyOwner = co_await _legacyOwner();
        if (!legacyOwner || *legacyOwner != _owner) co_return std::nullopt;
        std::optional<QString> legacy = co_await _read(QLatin1String(kLegacyPrefix) + name);
        if (!legacy) co_return std::nullopt;
        // The copy gains the "v:" marker, and later reads find it without going to the older
        // entry, which stays.
        co_await write(name, *legacy);
        co_return legacy;
    }
    // The value "deleted" is stored as "v:deleted", so it cannot be mistaken for a tombstone.
    if (*raw == QLatin1String(kTombstone)) co_return std::nullopt;
    if (raw->startsWith(QLatin1String(kValuePrefix))) co_return raw->mid(2);
    throw e2ee::StateError("Invalid protected key");
}

QCoro::Task<> PrefsKeyStore::write(QString name, QString value) {
    co_await _write(_prefix + name, QLatin1String(kValuePrefix) + value);
}

QCoro::Task<> PrefsKeyStore::remove(QString name) { co_await _write(_prefix + name, QLatin1String(kTombstone)); }

QCoro::Task<std::optional<QString>> PrefsKeyStore::_read(QString rawName) {
    std::optional<QString> stored = co_await _secure.read(rawName, _storeLimit);
    if (stored) co_return stored;
    // A value an older version left in the plain preferences moves into the secure store; it
    // leaves the preferences only once the secure store holds it.
    std::optional<QString> plain = _preferences.getString(rawName);
    if (!plain) co_return std::nullopt;
    co_await _secure.write(rawName, *plain, _storeLimit);
    _preferences.remove(rawName);
    co_return plain;
}

QCoro::Task<> PrefsKeyStore::_write(QString rawName, QString value) {
    co_await _secure.write(rawName, value, _storeLimit);
}

QCoro::Task<std::optional<QString>> PrefsKeyStore::_legacyOwner() {
    if (!_legacyOwnerRead) {
        std::optional<QString> owner = co_await _read(QLatin1String(kLegacyOwnerName));
        // Another read may have filled this during the co_await; the first answer stays. "No owner
        // found" is remembered too, while a throw leaves the lookup to be repeated.
        if (!_legacyOwnerRead) _legacyOwnerRead = owner;
    }
    co_return *_legacyOwnerRead;
}
