/*
 * Drives the secret entry, directly and through the token store on top of it, against an in-memory
 * secure store that fails on request, with a preferences store as the clear-text place a value may
 * still lie in. A test sets flags or plants a value, runs a task to its end with QCoro::waitFor,
 * then compares the stored values, the read count and the recorded waits. The entries work on the
 * fixture's own stores, so a flag changed later still affects a running operation.
 */
#include "services/auth_token_store.h"
#include "services/secret_store.h"

#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace secret_store_test {

using namespace std::chrono_literals;

namespace {

// A secure store whose failures the test scripts: every read, write or delete may throw.
class ScriptedSecureStore : public platform::MemorySecureStore {
public:
    bool failReads = false;
    bool failWrites = false;
    bool failDeletes = false;
    int reads = 0;
    std::vector<std::chrono::milliseconds> readLimits;

    // Not a coroutine, like the two overrides below: the error leaves from the call itself, before
    // a task exists, so a caller catches it only with the call inside its try. Count and limit are
    // noted first, so failed attempts show too.
    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override {
        ++reads;
        readLimits.push_back(timeout);
        if (failReads) throw platform::SecureStoreError("locked");
        return MemorySecureStore::read(std::move(key), timeout);
    }
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override {
        if (failWrites) throw platform::SecureStoreError("refused");
        return MemorySecureStore::write(std::move(key), std::move(value), timeout);
    }
    QCoro::Task<> remove(QString key, std::chrono::milliseconds timeout) override {
        if (failDeletes) throw platform::SecureStoreError("refused");
        return MemorySecureStore::remove(std::move(key), timeout);
    }
};

// Finishes without suspending, so the retries run through with no real delay.
QCoro::Task<> noWait() { co_return; }

class SecretStoreTest : public ::testing::Test {
protected:
    SecretStore entry() {
        // The wait function points at the fixture's list, so recording does not depend on where
        // the entry is moved.
        auto *waits = &_waits;
        return SecretStore(_secure, _preferences, QStringLiteral("tolvar_token"), [waits](std::chrono::milliseconds d) {
            waits->push_back(d);
            return noWait();
        });
    }
    std::optional<QString> secureValue() {
        // The qualified call goes past the override: it works while failReads is set and leaves
        // the read count alone.
        return QCoro::waitFor(_secure.MemorySecureStore::read(QStringLiteral("tolvar_token"), 1s));
    }

    ScriptedSecureStore _secure;
    platform::PreferencesStore _preferences{QString()};
    std::vector<std::chrono::milliseconds> _waits;
};

TEST_F(SecretStoreTest, TokenRoundTripAndEmptySaveClears) {
    AuthTokenStore tokens(entry());
    EXPECT_EQ(QCoro::waitFor(tokens.load()), std::nullopt);
    QCoro::waitFor(tokens.save(QStringLiteral("t0k")));
    EXPECT_EQ(QCoro::waitFor(tokens.load()), QStringLiteral("t0k"));
    QCoro::waitFor(tokens.save(QString()));
    EXPECT_EQ(secureValue(), std::nullopt) << "saving the empty text deletes the entry";
    EXPECT_EQ(QCoro::waitFor(tokens.load()), std::nullopt);
    EXPECT_TRUE(_waits.empty());
    // One read for each of the three loads; secureValue() is not counted.
    EXPECT_EQ(_secure.reads, 3) << "a read that finds nothing does not retry";
}

TEST_F(SecretStoreTest, AStoreThatFailsEveryReadGivesNothingAfterThreeBoundedAttempts) {
    _secure.failReads = true;
    EXPECT_EQ(QCoro::waitFor(AuthTokenStore(entry()).load()), std::nullopt);
    EXPECT_EQ(_secure.reads, 3);
    // The wait grows by 250 ms with each failure, and the third one follows the last failed read.
    EXPECT_EQ(_waits, (std::vector<std::chrono::milliseconds>{250ms, 500ms, 750ms}));
    EXPECT_EQ(_secure.readLimits, (std::vector<std::chrono::milliseconds>{4s, 4s, 4s}));
}

TEST_F(SecretStoreTest, ATokenLeftInThePreferencesMovesIntoTheSecureStoreOnce) {
    _preferences.setString(QStringLiteral("tolvar_token"), QStringLiteral("legacy"));
    EXPECT_EQ(QCoro::waitFor(entry().read()), QStringLiteral("legacy"));
    EXPECT_EQ(secureValue(), QStringLiteral("legacy"));
    EXPECT_FALSE(_preferences.contains(QStringLiteral("tolvar_token")));

    // Even when the secure store refuses it, the clear-text copy does not stay behind.
    _preferences.setString(QStringLiteral("tolvar_token"), QStringLiteral("again"));
    // Takes away what the first move stored, so that the preferences hold the only copy again.
    QCoro::waitFor(_secure.MemorySecureStore::remove(QStringLiteral("tolvar_token"), 1s));
    _secure.failWrites = true;
    EXPECT_EQ(QCoro::waitFor(entry().read()), QStringLiteral("again"));
    EXPECT_FALSE(_preferences.contains(QStringLiteral("tolvar_token")));
}

TEST_F(SecretStoreTest, FailedWritesAndDeletesAreSwallowed) {
    _secure.failWrites = true;
    _secure.failDeletes = true;
    _preferences.setString(QStringLiteral("tolvar_token"), QStringLiteral("plain"));
    AuthTokenStore tokens(entry());
    EXPECT_NO_THROW(QCoro::waitFor(tokens.save(QStringLiteral("t"))));
    EXPECT_EQ(secureValue(), std::nullopt);
    EXPECT_NO_THROW(QCoro::waitFor(tokens.clear()));
    EXPECT_FALSE(_preferences.contains(QStringLiteral("tolvar_token"))) << "the preference copy goes anyway";
}

// The operations keep their own copy of the entry, so they finish after the object is gone.
TEST_F(SecretStoreTest, AnOperationOutlivesTheStoreObjectThatStartedIt) {
    QCoro::waitFor(_secure.write(QStringLiteral("tolvar_token"), QStringLiteral("x"), 1s));
    _secure.failReads = true;
    auto tokens = std::make_unique<AuthTokenStore>(SecretStore(_secure, _preferences, QStringLiteral("tolvar_token")));
    // The task starts running at the call, so the first failed read is already behind it when
    // load() returns.
    auto pending = tokens->load();  // waits on a real timer after the first failure
    tokens.reset();
    // Only a later attempt, made inside waitFor, sees this and finds the x; by then the store
    // object no longer exists.
    _secure.failReads = false;
    EXPECT_EQ(QCoro::waitFor(std::move(pending)), QStringLiteral("x"));
}

}  // namespace

}  // namespace secret_store_test
