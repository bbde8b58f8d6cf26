/*
 * Wraps one secret entry so that callers see either a usable token or none: read failures and
 * empty text both come back as nullopt, and saving empty text removes the entry.
 */
#include "services/auth_token_store.h"

#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/secure_store.h"
#include "services/store_keys.h"

AuthTokenStore::AuthTokenStore()
    : _entry(platform::SecureStore::instance(), platform::PreferencesStore::instance(),
             QLatin1String(store_keys::kToken)) {}

AuthTokenStore::AuthTokenStore(SecretStore entry)
    : _entry(std::move(entry)) {}

QCoro::Task<std::optional<QString>> AuthTokenStore::load() const { return _load(_entry); }

QCoro::Task<std::optional<QString>> AuthTokenStore::loadStored() { return AuthTokenStore().load(); }

// Static with the entry by value, so the coroutine frame owns what it reads. loadStored() relies
// on this: its temporary store dies on return, while the read may still be suspended.
QCoro::Task<std::optional<QString>> AuthTokenStore::_load(SecretStore entry) {
    std::optional<QString> token;
    try {
        token = co_await entry.read();
    } catch (...) {
        co_return std::nullopt;
    }
    if (token && token->isEmpty()) co_return std::nullopt;
    co_return token;
}

// SecretStore's operations never throw and keep their own copy of the entry, so these may
// hand back its tasks directly.
QCoro::Task<> AuthTokenStore::save(QString token) const {
    if (token.isEmpty()) return _entry.remove();
    return _entry.write(std::move(token));
}

QCoro::Task<> AuthTokenStore::clear() const { return _entry.remove(); }
