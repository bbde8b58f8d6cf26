#pragma once
// The sign-in token, kept only in the secure store entry "tolvar_token". Used by the account
// controller and by every caller of the plain web endpoints that needs the bearer token.
// Never throws; a small value type like SecretStore.

#include "services/secret_store.h"

class AuthTokenStore {
public:
    /// A store over the process-wide secure store and preferences.
    AuthTokenStore();
    explicit AuthTokenStore(SecretStore entry);

    /// The token, or nothing when none is stored or the store cannot be read.
    QCoro::Task<std::optional<QString>> load() const;
    /// Stores `token`; the empty text clears it.
    QCoro::Task<> save(QString token) const;
    QCoro::Task<> clear() const;
    /// The token of the process-wide store: the getter that web callers take by default.
    static QCoro::Task<std::optional<QString>> loadStored();

private:
    static QCoro::Task<std::optional<QString>> _load(SecretStore entry);
    SecretStore _entry;
};
