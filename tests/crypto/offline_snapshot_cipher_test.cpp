/*
 * Checks the sealing of snapshot files with ChaCha20-Poly1305, from single buffers up to the
 * opening of a whole folder. The static seal and unseal are run against the Wycheproof vectors;
 * the fixture tests then write files through a cipher, change their bytes or names on disk and
 * read them back. A cipher comes either from a fixed key or from open(), which takes the key from
 * the secure store, makes it when it is missing, and seals plaintext snapshots under the folder
 * lock. The temporary folder and the memory store last for one test, so opening twice in it meets
 * the same key and files.
 */
#include "crypto/offline_snapshot_cipher.h"

#include "platform/files/file_lock.h"
#include "platform/secure_store/memory_secure_store.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace offline_snapshot_cipher_test {

using namespace std::chrono_literals;

namespace {

// The entry in which open() keeps the wrap key. The tests read it and plant keys under it, so it
// has to be the name the cipher uses.
const QString kKeyName = QStringLiteral("tolvar.offline.wrap.v1");

using testing_support::sharedDir;

// QCoro::waitFor needs a default-constructible result and never returns when the task throws,
// so the opening is wrapped: nothing means it failed.
QCoro::Task<std::optional<OfflineSnapshotCipher>> openOptional(QString folder, platform::SecureStore *store) {
    try {
        co_return co_await OfflineSnapshotCipher::open(std::move(folder), store);
    } catch (const std::exception &) {
        // The reason is dropped here, so callers can tell that the opening failed but not why.
        co_return std::nullopt;
    }
}

// A member missing from the JSON gives empty bytes.
QByteArray hex(const QJsonValue &value) { return QByteArray::fromHex(value.toString().toLatin1()); }

TEST(ChaCha20Poly1305, MatchesTheWycheproofVectors) {
    QFile file(sharedDir() + QStringLiteral("/testvectors/wycheproof/chacha20_poly1305_test.json"));
    // Missing vectors skip the test instead of failing it.
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "test vectors not found at " << file.fileName().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    int checked = 0;
    for (const QJsonValue &groupValue : root.value(QStringLiteral("testGroups")).toArray()) {
        const QJsonObject group = groupValue.toObject();
        for (const QJsonValue &testValue : group.value(QStringLiteral("tests")).toArray()) {
            const QJsonObject test = testValue.toObject();
            SCOPED_TRACE("tcId " + std::to_string(test.value(QStringLiteral("tcId")).toInt()));
            const QByteArray key = hex(test.value(QStringLiteral("key")));
            const QByteArray iv = hex(test.value(QStringLiteral("iv")));
            const QByteArray aad = hex(test.value(QStringLiteral("aad")));
            const QByteArray msg = hex(test.value(QStringLiteral("msg")));
            // unseal takes the tag appended to the ciphertext, while the vectors keep the two
            // apart.
            const QByteArray sealed = hex(test.value(QStringLiteral("ct"))) + hex(test.value(QStringLiteral("tag")));
            const bool valid = test.value(QStringLiteral("result")).toString() == QLatin1String("valid");
            ++checked;
            // A wrong nonce size is a caller's mistake and throws; a tag that does not match is an
            // expected result and gives an empty optional.
            if (iv.size() != OfflineSnapshotCipher::kNonceBytes) {
                // Only the 12-byte nonce of the IETF form is offered; every other size is refused.
                EXPECT_THROW(OfflineSnapshotCipher::unseal(key, iv, aad, sealed), std::invalid_argument);
                continue;
            }
            const auto opened = OfflineSnapshotCipher::unseal(key, iv, aad, sealed);
            if (valid) {
                // With the key and nonce given, sealing is deterministic, so the output can be
                // compared byte for byte. Hex keeps a mismatch readable.
                EXPECT_EQ(OfflineSnapshotCipher::seal(key, iv, aad, msg).toHex(), sealed.toHex());
                ASSERT_TRUE(opened.has_value());
                EXPECT_EQ(opened->toHex(), msg.toHex());
            } else {
                EXPECT_FALSE(opened.has_value());
            }
        }
    }
    // A file that is empty or does not parse would run no vector at all and pass without this
    // check.
    EXPECT_GT(checked, 300);
}

// The raw helpers go past the cipher, so a test can see and change exactly what lies on disk.
class SnapshotCipherTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return _dir.filePath(name); }

    void writeRaw(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw(const QString &name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<OfflineSnapshotCipher> tryOpenFolder() { return QCoro::waitFor(openOptional(_dir.path(), &_store)); }
    OfflineSnapshotCipher openFolder() {
        auto cipher = tryOpenFolder();
        // ASSERT macros need a function returning void, so an exception ends the test here.
        if (!cipher) throw std::runtime_error("opening failed");
        return std::move(*cipher);
    }

    QTemporaryDir _dir;
    platform::MemorySecureStore _store;
};

TEST_F(SnapshotCipherTest, SealsAndOpensAFileBoundToItsName) {
    const OfflineSnapshotCipher cipher = openFolder();
    const QByteArray text = QStringLiteral(R"([{"id":"c1","title":"Чат"}])").toUtf8();
    cipher.write(path(QStringLiteral("a_chats.json")), text);

    const QByteArray onDisk = readRaw(QStringLiteral("a_chats.json"));
    // The mark is followed by Base64 of the nonce, the text and the tag.
    EXPECT_TRUE(onDisk.startsWith("tolvar.snapshot.v1."));
    // The file is Base64 of random bytes, so short words can turn up by chance: look for the JSON itself.
    EXPECT_FALSE(onDisk.contains(R"("id":"c1")"));
    EXPECT_EQ(cipher.read(path(QStringLiteral("a_chats.json"))), QString::fromUtf8(text));
    EXPECT_EQ(cipher.readBytes(path(QStringLiteral("a_chats.json"))), text);

    // A copy under another name does not open; the original still does.
    writeRaw(QStringLiteral("b_chats.json"), onDisk);
    // The bytes are the same and only the name differs, so the file name must be part of what is
    // authenticated. This keeps one snapshot from being passed off as another.
    EXPECT_THROW(cipher.read(path(QStringLiteral("b_chats.json"))), SnapshotAuthError);
    EXPECT_NO_THROW(cipher.read(path(QStringLiteral("a_chats.json"))));

    // Another key does not open it.
    const OfflineSnapshotCipher other(QByteArray(32, '\x07'));
    EXPECT_THROW(other.read(path(QStringLiteral("a_chats.json"))), SnapshotAuthError);
}

TEST_F(SnapshotCipherTest, RefusesTamperedDamagedAndUnsealedFiles) {
    const OfflineSnapshotCipher cipher(QByteArray(32, '\x01'));
    cipher.write(path(QStringLiteral("h.json")), QByteArray(300, 'm'));
    const QByteArray sealed = readRaw(QStringLiteral("h.json"));
    // The length of the mark "tolvar.snapshot.v1.", after which the Base64 begins.
    const qsizetype prefix = 19;

    QByteArray decoded = QByteArray::fromBase64(sealed.mid(prefix));
    // 300 bytes of text make 12 + 300 + 16 = 328 bytes, so the positions are 0, 12, 164 and 327.
    const qsizetype positions[] = {0, 12, decoded.size() / 2, decoded.size() - 1};  // nonce, text, text, tag
    for (const qsizetype at : positions) {
        SCOPED_TRACE(at);
        QByteArray flipped = decoded;
        flipped[at] = char(flipped[at] ^ 0x01);
        // Built from the untouched original each time, so the damage does not add up.
        writeRaw(QStringLiteral("h.json"), sealed.left(prefix) + flipped.toBase64());
        EXPECT_THROW(cipher.read(path(QStringLiteral("h.json"))), SnapshotAuthError);
    }
    // In order: the end cut off, nothing after the mark, characters outside Base64, 27 bytes where
    // nonce and tag alone need 28, a trailing newline, and padding in the wrong place. The last
    // two would pass a lenient decoder.
    const QByteArray damaged[] = {sealed.left(sealed.size() - 8),
                                  sealed.left(prefix),
                                  sealed.left(prefix) + "%%%%",
                                  sealed.left(prefix) + QByteArray(27, 'A').toBase64(),
                                  sealed + "\n",
                                  sealed.left(sealed.size() - 4) + "=AAA"};
    for (const QByteArray &bytes : damaged) {
        writeRaw(QStringLiteral("h.json"), bytes);
        EXPECT_THROW(cipher.read(path(QStringLiteral("h.json"))), SnapshotAuthError);
    }
    writeRaw(QStringLiteral("h.json"), R"([{"id":"m1"}])");
    try {
        cipher.read(path(QStringLiteral("h.json")));
        ADD_FAILURE() << "a plaintext file must not be read as a snapshot";
    } catch (const SnapshotFormatError &error) {
        EXPECT_STREQ(error.what(), "Unprotected snapshot");
    }
    EXPECT_THROW(cipher.read(path(QStringLiteral("missing.json"))), std::runtime_error);
}

TEST_F(SnapshotCipherTest, RewritingLeavesTheNewContentAndNoTemporaryFiles) {
    const OfflineSnapshotCipher cipher(QByteArray(32, '\x02'));
    cipher.write(path(QStringLiteral("x.json")), "first");
    cipher.write(path(QStringLiteral("x.json")), "second");
    EXPECT_EQ(cipher.read(path(QStringLiteral("x.json"))), QStringLiteral("second"));
    // Hidden files are listed too, so a temporary file with a leading dot would show. No lock file
    // appears because this cipher was built from a key and not by open().
    EXPECT_EQ(QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.json")});

    // A write that cannot finish leaves the old file as it was and no temporary file behind.
    QDir().mkpath(path(QStringLiteral("dir.json")));
    // A directory already has the target's name, so the new content cannot be put in its place.
    EXPECT_THROW(cipher.write(path(QStringLiteral("dir.json")), "x"), std::runtime_error);
    EXPECT_EQ(QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.json")});
}

TEST_F(SnapshotCipherTest, OpeningCreatesTheKeyOnceAndReusesIt) {
    const OfflineSnapshotCipher first = openFolder();
    const auto stored = QCoro::waitFor(_store.read(kKeyName, 1s));
    ASSERT_TRUE(stored);
    // The store holds text, so the 32 key bytes are kept there as Base64.
    EXPECT_EQ(QByteArray::fromBase64(stored->toLatin1()), first.wrapKey());
    EXPECT_EQ(first.wrapKey().size(), 32);
    EXPECT_EQ(openFolder().wrapKey(), first.wrapKey());
    // The file stays after the opening; only the lock on it is released.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral(".snapshot.lock"))));

    QCoro::waitFor(_store.write(kKeyName, QStringLiteral("c2hvcnQ="), 1s));  // "short"
    // Making a new key instead would leave the files sealed under the old one unreadable.
    EXPECT_FALSE(tryOpenFolder().has_value()) << "a malformed stored key fails the opening";
    EXPECT_TRUE(platform::FileLock::tryLock(path(QStringLiteral(".snapshot.lock"))).isHeld())
        << "a failed opening releases the folder lock";
}

TEST_F(SnapshotCipherTest, OpeningSealsPlaintextSnapshotsInPlaceAndNothingElse) {
    const OfflineSnapshotCipher earlier(QByteArray(32, '\x03'));
    // Planted before the opening, so that sealed.json is already under the key the folder will
    // use.
    QCoro::waitFor(_store.write(kKeyName, QString::fromLatin1(earlier.wrapKey().toBase64()), 1s));
    earlier.write(path(QStringLiteral("sealed.json")), "kept");
    // Kept for a byte comparison: sealing again with another nonce would read back the same but
    // change these bytes.
    const QByteArray sealedBefore = readRaw(QStringLiteral("sealed.json"));
    writeRaw(QStringLiteral("u_chats.json"), R"([{"id":"c1"}])");
    writeRaw(QStringLiteral("short.json"), "[]");
    // Leftovers ending in ".part" are sealed as well, and as plain bytes: this one is not complete
    // JSON.
    writeRaw(QStringLiteral("half.json.part"), R"([{"id")");
    writeRaw(QStringLiteral("notes.txt"), "plain");
    writeRaw(QStringLiteral("u_chats.json.bak"), "plain");
    QDir().mkpath(path(QStringLiteral("sub")));
    // Subfolders are not entered, so this file has to stay plaintext although its name would
    // qualify.
    writeRaw(QStringLiteral("sub/inner.json"), "[1]");

    const OfflineSnapshotCipher cipher = openFolder();
    // read() refuses files without the mark, so a successful read proves that the file was sealed.
    EXPECT_EQ(cipher.read(path(QStringLiteral("u_chats.json"))), QStringLiteral(R"([{"id":"c1"}])"));
    EXPECT_EQ(cipher.read(path(QStringLiteral("short.json"))), QStringLiteral("[]"));
    EXPECT_EQ(cipher.read(path(QStringLiteral("half.json.part"))), QStringLiteral(R"([{"id")"));
    EXPECT_EQ(readRaw(QStringLiteral("sealed.json")), sealedBefore) << "a sealed file is left untouched";
    EXPECT_EQ(readRaw(QStringLiteral("notes.txt")), "plain");
    EXPECT_EQ(readRaw(QStringLiteral("u_chats.json.bak")), "plain");
    EXPECT_EQ(readRaw(QStringLiteral("sub/inner.json")), "[1]");
}

TEST_F(SnapshotCipherTest, OpeningWaitsForTheFolderLockOfAnotherWindow) {
    platform::FileLock other = platform::FileLock::tryLock(path(QStringLiteral(".snapshot.lock")));
    ASSERT_TRUE(other.isHeld());
    bool opened = false;
    // Declared after the flag and so destroyed before it: the callback cannot write to a variable
    // that is gone.
    QObject context;
    QCoro::connect(OfflineSnapshotCipher::open(_dir.path(), &_store), &context, [&opened](auto &&) { opened = true; });
    // Keeps the event loop running, so the opening has every chance to finish too early.
    QCoro::waitFor(QCoro::sleepFor(100ms));
    EXPECT_FALSE(opened);
    other.release();
    // Polls for at least a second in all, and stops as soon as the opening has ended.
    for (int i = 0; i < 100 && !opened; ++i) QCoro::waitFor(QCoro::sleepFor(10ms));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(platform::FileLock::tryLock(path(QStringLiteral(".snapshot.lock"))).isHeld())
        << "the lock is released when opening ends";
}

}  // namespace

}  // namespace offline_snapshot_cipher_test
