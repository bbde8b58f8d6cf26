// The per-account key store, the cross-window lease and the owned store that binds them.

#include "crypto/e2ee_errors.h"
#include "crypto/prefs_key_store.h"
#include "crypto/ratchet_lease.h"
#include "crypto/ratchet_lease_io.h"
#include "platform/files/app_folders.h"
#include "platform/files/file_lock.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "support/task_outcome.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace key_store_test {

using namespace std::chrono_literals;
using testing_support::run;

namespace {

const QString kOwner = QStringLiteral("Юзер?>ü");
// The owner is 12 bytes in UTF-8, which become 16 Base64 characters without padding. The alphabet
// is the URL-safe one: the "_" stands where plain Base64 has "/".
const QString kPrefix = QStringLiteral("e2ee.account.0K7Qt9C10YA_PsO8.");

// Gives an empty text when there is no error, so comparing with an expected message also fails
// when nothing was thrown.
std::string errorText(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

// A memory store that counts the reads of each name and, while gated, holds every write until
// the gate opens.
class CountingStore : public QObject, public platform::MemorySecureStore {
    Q_OBJECT
public:
    QHash<QString, int> reads;
    bool gated = false;

    QCoro::Task<std::optional<QString>> read(QString key, std::chrono::milliseconds timeout) override {
        // Counted before the key is moved away; a name not seen before starts at zero.
        ++reads[key];
        return MemorySecureStore::read(std::move(key), timeout);
    }
    QCoro::Task<> write(QString key, QString value, std::chrono::milliseconds timeout) override {
        // The gate is looked at once, on entry. A write already waiting here goes on only when
        // open() emits the signal; clearing the flag does not wake it.
        if (gated) co_await qCoro(this, &CountingStore::opened);
        co_await MemorySecureStore::write(std::move(key), std::move(value), timeout);
    }
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

// A keychain that never answers: each call gives up when its time limit has passed.
class HungStore : public platform::MemorySecureStore {
public:
    std::chrono::milliseconds lastLimit{0};

    QCoro::Task<std::optional<QString>> read(QString, std::chrono::milliseconds timeout) override {
        lastLimit = timeout;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(timeout);
        // Awaiting the timer leaves the event loop running, so a test can call close() while the
        // read hangs.
        co_await timer;
        throw platform::SecureStoreError("secure store read timed out");
    }
};

// The lease files go into the temporary folder through the override. The secure store and the
// preferences are shared by all the key stores a test makes.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override { platform::AppFolders::setApplicationSupportDirOverride(_dir.path()); }
    void TearDown() override { platform::AppFolders::setApplicationSupportDirOverride({}); }

    // Reads beneath the key store and so shows the stored form: "v:" and the value, or the word
    // "deleted".
    std::optional<QString> raw(const QString &name) { return *run(_secure.read(name, 1s)).value; }
    void putRaw(const QString &name, const QString &value) {
        run(testing_support::failsVoid(_secure.write(name, value, 1s)));
    }
    // A new instance each time over the same stores, so nothing remembered by an earlier one can
    // hide what is stored.
    std::shared_ptr<PrefsKeyStore> store(const QString &owner = kOwner) {
        return std::make_shared<PrefsKeyStore>(owner, _secure, _preferences);
    }
    // The outcome wraps an optional in an optional: the outer one is empty when the read threw,
    // which is reported here, the inner one when the name has no value.
    std::optional<QString> read(PrefsKeyStore &s, const QString &name) {
        auto outcome = run(s.read(name));
        EXPECT_FALSE(outcome.error) << errorText(outcome.error);
        return outcome.value ? *outcome.value : std::nullopt;
    }

    QTemporaryDir _dir;
    CountingStore _secure;
    platform::PreferencesStore _preferences{QString()};
};

TEST_F(KeyStoreTest, ValuesTombstonesAndThePrefix) {
    EXPECT_EQ(PrefsKeyStore::prefixFor(kOwner), kPrefix);
    // Two bytes, C3 A9, become "w6k=": the padding is kept in the prefix.
    EXPECT_EQ(PrefsKeyStore::prefixFor(QStringLiteral("é")), QStringLiteral("e2ee.account.w6k=."));
    try {
        const PrefsKeyStore refused(QString(), _secure, _preferences);
        ADD_FAILURE() << "an empty owner is refused";
    } catch (const e2ee::StateError &e) {
        EXPECT_STREQ(e.what(), "A key store needs a signed-in owner");
    }

    auto s = store();
    EXPECT_FALSE(
        run(testing_support::failsVoid(s->write(QStringLiteral("a"), QStringLiteral("deleted")))).value.value());
    // The "v:" mark is what separates a value that reads "deleted" from the tombstone, which is
    // stored bare.
    EXPECT_EQ(raw(kPrefix + QStringLiteral("a")), QStringLiteral("v:deleted"));
    EXPECT_EQ(read(*s, QStringLiteral("a")), QStringLiteral("deleted"))
        << "a value that looks like a tombstone is a value";

    // A deleted name stays deleted although the older layout of the same owner holds it.
    putRaw(QStringLiteral("e2ee.e2ee.owner"), kOwner);
    putRaw(QStringLiteral("e2ee.b"), QStringLiteral("old"));
    run(testing_support::failsVoid(s->remove(QStringLiteral("b"))));
    // Simply removing the entry would let the next read fall back to "old" and bring the key back.
    EXPECT_EQ(raw(kPrefix + QStringLiteral("b")), QStringLiteral("deleted"));
    EXPECT_EQ(read(*s, QStringLiteral("b")), std::nullopt);

    // Neither marked as a value nor a tombstone: the read fails instead of handing the text out.
    putRaw(kPrefix + QStringLiteral("c"), QStringLiteral("plain"));
    const auto invalid = run(s->read(QStringLiteral("c")));
    EXPECT_EQ(errorText(invalid.error), "Invalid protected key");
}

TEST_F(KeyStoreTest, LegacyLayoutIsAdoptedForItsOwnerOnly) {
    putRaw(QStringLiteral("e2ee.e2ee.owner"), kOwner);
    putRaw(QStringLiteral("e2ee.seed"), QStringLiteral("legacy value"));
    auto mine = store();
    EXPECT_EQ(read(*mine, QStringLiteral("seed")), QStringLiteral("legacy value"));
    EXPECT_EQ(raw(kPrefix + QStringLiteral("seed")), QStringLiteral("v:legacy value")) << "copied on first read";
    // Two names absent from both layouts, each of which sends the store to the older one. A lookup
    // of its owner on every read would be counted three times below.
    EXPECT_EQ(read(*mine, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(read(*mine, QStringLiteral("missing2")), std::nullopt);
    EXPECT_EQ(_secure.reads.value(QStringLiteral("e2ee.e2ee.owner")), 1)
        << "the legacy owner is read once per instance";

    // The legacy entry is still there, but it is recorded for another owner and so stays out of
    // reach.
    auto other = store(QStringLiteral("someone else"));
    EXPECT_EQ(read(*other, QStringLiteral("seed")), std::nullopt);
}

TEST_F(KeyStoreTest, PlainPreferenceValuesMoveIntoTheSecureStore) {
    platform::PreferencesStore preferences(_dir.filePath(QStringLiteral("prefs.json")));
    // The value already carries its "v:" mark, so the first read can move it over as it stands.
    preferences.setString(kPrefix + QStringLiteral("k"), QStringLiteral("v:from prefs"));
    PrefsKeyStore s(kOwner, _secure, preferences);
    EXPECT_EQ(read(s, QStringLiteral("k")), QStringLiteral("from prefs"));
    EXPECT_EQ(raw(kPrefix + QStringLiteral("k")), QStringLiteral("v:from prefs"));
    EXPECT_FALSE(preferences.contains(kPrefix + QStringLiteral("k")));
}

TEST_F(KeyStoreTest, OneHolderAtATimeUntilClose) {
    auto first = OwnedKeyStore::acquire(kOwner, store());
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFile::exists(_dir.filePath(ratchetLeaseFileName(kOwner))));
    // The lock belongs to an open file, not to the process, so a second opening in the same
    // process is refused as well.
    EXPECT_FALSE(OwnedKeyStore::acquire(kOwner, store())) << "another handle in this process";
    EXPECT_TRUE(OwnedKeyStore::acquire(QStringLiteral("other"), store(QStringLiteral("other"))))
        << "leases are per owner";

    // A child process sees the lock too.
    const QByteArray path = QFile::encodeName(_dir.filePath(ratchetLeaseFileName(kOwner)));
    const auto childCanLock = [&path] {
        const pid_t child = ::fork();
        if (child == 0) {
            // The child opens the file itself. A descriptor inherited through fork shares the
            // parent's open file and its lock, and would not conflict.
            const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
            // Zeroed so that the range starts at the beginning of the file and l_pid is 0, which
            // this kind of lock requires.
            struct flock request {};
            request.l_type = F_WRLCK;
            request.l_len = 1;
            ::_exit(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &request) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit code 0 means that the child got the lock; it loses it again by exiting.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childCanLock());

    run(testing_support::failsVoid(first->close()));
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(childCanLock());
    // A closed store refuses calls, since another holder may be using the keys by now.
    const auto refused = run(first->read(QStringLiteral("x")));
    EXPECT_EQ(errorText(refused.error), "Device key owner changed");
    EXPECT_TRUE(OwnedKeyStore::acquire(kOwner, store()));
}

TEST_F(KeyStoreTest, AKilledHolderFreesTheLease) {
    const QByteArray path = QFile::encodeName(_dir.filePath(ratchetLeaseFileName(kOwner)));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // No lease has been taken yet in this test, so the child has to create the file.
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_len = 1;
        const char held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &request) == 0 ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    char held = 0;
    // Blocks until the child reports, so the attempt below cannot run before the lock is in place.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(tryAcquireRatchetLease(kOwner));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The kernel drops the lock with the process. The file stays behind, which does no harm: the
    // lock is the lease, not the existence of the file.
    const auto release = tryAcquireRatchetLease(kOwner);
    ASSERT_TRUE(release);
    (*release)();
}

TEST_F(KeyStoreTest, AnUnopenableLockFileIsAnError) {
    // A directory under the lock's name cannot be opened for writing. That must be told apart from
    // a lease held elsewhere, which gives an empty result and no exception.
    ASSERT_TRUE(QDir(_dir.path()).mkdir(ratchetLeaseFileName(kOwner)));
    EXPECT_THROW(tryAcquireRatchetLease(kOwner), platform::FileLockError);
}

TEST_F(KeyStoreTest, CloseWaitsForTheRunningWriteThenReleases) {
    auto owned = OwnedKeyStore::acquire(kOwner, store());
    ASSERT_TRUE(owned);
    _secure.gated = true;
    // A QCoro task starts running when it is called, so the write is already waiting at the gate
    // when close() begins.
    auto write = testing_support::failsVoid(owned->write(QStringLiteral("k"), QStringLiteral("v")));
    auto close = owned->close();
    EXPECT_EQ(owned->inFlight(), 1);
    EXPECT_FALSE(close.isReady());
    EXPECT_FALSE(tryAcquireRatchetLease(kOwner)) << "the lease is held while the write runs";
    // New calls are refused from the moment close() starts, even though the lease is not released
    // yet.
    EXPECT_EQ(errorText(run(owned->read(QStringLiteral("k"))).error), "Device key owner changed");

    // Clear the flag first, so later writes pass, then wake the one that is waiting.
    _secure.gated = false;
    _secure.open();
    EXPECT_FALSE(QCoro::waitFor(std::move(write))) << "the running write completes";
    QCoro::waitFor(std::move(close));
    EXPECT_EQ(raw(kPrefix + QStringLiteral("k")), QStringLiteral("v:v"));
    const auto again = tryAcquireRatchetLease(kOwner);
    EXPECT_TRUE(again) << "released after the write";
    run(testing_support::failsVoid(owned->close()));  // a second close does nothing
}

TEST_F(KeyStoreTest, AHungKeychainCannotHoldClose) {
    HungStore hung;
    // The last argument is the limit the key store passes on with its keychain calls.
    auto owned = OwnedKeyStore::acquire(kOwner, std::make_shared<PrefsKeyStore>(kOwner, hung, _preferences, 20ms));
    ASSERT_TRUE(owned);
    auto read = testing_support::capture(owned->read(QStringLiteral("k")));
    // close() waits for the pending read, and only the 20 ms limit ends that read. Without it the
    // lease would stay taken for as long as the keychain hangs.
    auto close = owned->close();
    QCoro::waitFor(std::move(close));
    EXPECT_EQ(hung.lastLimit, 20ms) << "the store's time limit reaches the keychain";
    EXPECT_TRUE(testing_support::threw<platform::SecureStoreError>(QCoro::waitFor(std::move(read))));
    EXPECT_TRUE(tryAcquireRatchetLease(kOwner));
}

}  // namespace

}  // namespace key_store_test

#include "key_store_test.moc"
