// The offline snapshot store in a temporary folder with an in-memory key store: owner keys,
// the caps of both snapshots, account switches while a job waits its turn, clearing, and the
// files on disk being sealed.

#include "services/offline_store.h"

#include "platform/secure_store/memory_secure_store.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace offline_store_test {

namespace {

// waitFor needs a default-constructible result: carry the opened cipher's key out.
QCoro::Task<QByteArray> openedKey(QString folder, platform::SecureStore *keys) {
    const OfflineSnapshotCipher cipher = co_await OfflineSnapshotCipher::open(std::move(folder), keys);
    co_return cipher.wrapKey();
}

QList<QJsonObject> numbered(int count) {
    QList<QJsonObject> list;
    for (int i = 1; i <= count; ++i) list.append(QJsonObject{{"id", QString("m%1").arg(i)}});
    return list;
}

class OfflineStoreTest : public ::testing::Test {
protected:
    QString folder() const { return QDir(dir.path()).filePath("tolvar_offline"); }
    QString fileOf(const QString &userId, const QString &name) const {
        return QDir(folder()).filePath(OfflineStore::_hashId(userId) + "_" + name + ".json");
    }

    QTemporaryDir dir;
    platform::MemorySecureStore keys;
    OfflineStore store{&keys, dir.path()};
};

TEST(OfflineStoreHashTest, OwnerKeysAreSignedHexPaddedToSixteen) {
    const std::pair<const char *, const char *> vectors[] = {
        {"", "-340d631b7bdddcdb"},  // negative: "-" and the magnitude
        {"a", "-509c23b379fe1374"},
        {"u1", "08c47b07b56747f3"},  // non-negative: exactly 16 digits
        {"u57260", "00f9259ae7c3d118"},
        {"u64960", "0-ff8ddffedb4c51"},  // a short negative one gets zeros before the "-"
    };
    for (const auto &[text, expected] : vectors) EXPECT_EQ(OfflineStore::_hashId(text), QString(expected)) << text;
}

TEST_F(OfflineStoreTest, WithoutAnAccountNothingIsWrittenOrRead) {
    store.use("");
    QCoro::waitFor(store.saveChats(numbered(3)));
    EXPECT_FALSE(QCoro::waitFor(store.loadChats()).has_value());
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(OfflineStoreTest, SnapshotsRoundTripWithTheirCaps) {
    store.use("u1");
    QCoro::waitFor(store.saveChats(numbered(205)));
    QCoro::waitFor(store.saveHistory("c1", numbered(61)));
    QCoro::waitFor(store.saveHistory("c2", numbered(10)));
    const auto chats = QCoro::waitFor(store.loadChats());
    ASSERT_TRUE(chats);
    ASSERT_EQ(chats->size(), 200);
    EXPECT_EQ(chats->front()["id"].toString(), "m1");
    const auto c1 = QCoro::waitFor(store.loadHistory("c1"));
    ASSERT_TRUE(c1);
    ASSERT_EQ(c1->size(), 60);
    EXPECT_EQ(c1->front()["id"].toString(), "m2");  // the last 60, oldest first
    EXPECT_EQ(c1->back()["id"].toString(), "m61");
    EXPECT_EQ(QCoro::waitFor(store.loadHistory("c2"))->size(), 10);
    EXPECT_FALSE(QCoro::waitFor(store.loadHistory("c3")).has_value());
}

TEST_F(OfflineStoreTest, FilesOnDiskAreSealedAndATamperedOneIsRefused) {
    store.use("u1");
    // A text long and distinctive enough that no Base64 of ciphertext can contain it by chance:
    // a short one ("m1") shows up in a few runs out of a hundred.
    const QString marker = QStringLiteral("plaintext-marker-that-must-never-reach-the-disk");
    QList<QJsonObject> history = numbered(5);
    history[2]["t"] = marker;
    QCoro::waitFor(store.saveHistory("c1", history));
    const QString path = fileOf("u1", "h2_" + OfflineStore::_hashId("c1"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    EXPECT_TRUE(bytes.startsWith(OfflineSnapshotCipher::kPrefix));
    EXPECT_FALSE(bytes.contains(marker.toUtf8()));
    EXPECT_FALSE(bytes.contains(QJsonDocument(QJsonArray{history[0]}).toJson(QJsonDocument::Compact).mid(1, 10)));
    EXPECT_EQ(QCoro::waitFor(store.loadHistory("c1")), std::optional(history));

    // One character in the middle of the encoded body: every bit of a full group counts, unlike
    // the spare bits of a padded last group.
    const qsizetype middle = bytes.size() / 2;
    bytes[middle] = char(bytes[middle] ^ 0x01);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    EXPECT_FALSE(QCoro::waitFor(store.loadHistory("c1")).has_value());

    // A plain JSON file is never read as a snapshot.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"([{"id":"x"}])");
    file.close();
    EXPECT_FALSE(QCoro::waitFor(store.loadHistory("c1")).has_value());
}

// The lines of the store's category, with their level.
QStringList &storeLines() {
    static QStringList lines;
    return lines;
}

void keepStoreLine(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (QLatin1String(context.category) != QLatin1String("hadrel.store")) return;
    storeLines().append((type == QtInfoMsg ? QStringLiteral("info: ") : QStringLiteral("other: ")) + message);
}

TEST_F(OfflineStoreTest, SnapshotsOfALostKeyReadAsNoneAndAreReportedOnceAtInfoLevel) {
    store.use("u1");
    QCoro::waitFor(store.saveChats(numbered(3)));
    QCoro::waitFor(store.saveHistory("c1", numbered(3)));
    QCoro::waitFor(store.saveHistory("c2", numbered(3)));

    // The next run: the same folder, a key store that forgot the key.
    platform::MemorySecureStore forgetful;
    OfflineStore next{&forgetful, dir.path()};
    next.use("u1");
    storeLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(&keepStoreLine);
    const bool chatsRead = QCoro::waitFor(next.loadChats()).has_value();
    const bool c1Read = QCoro::waitFor(next.loadHistory("c1")).has_value();
    const bool c2Read = QCoro::waitFor(next.loadHistory("c2")).has_value();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(chatsRead);
    EXPECT_FALSE(c1Read);
    EXPECT_FALSE(c2Read);
    QStringList reports;
    for (const QString &line : storeLines())
        if (!line.contains(QLatin1String("wrap key")) && !line.contains(QLatin1String("plaintext snapshot")))
            reports.append(line);
    ASSERT_EQ(reports.size(), 1) << reports.join('|').toStdString();
    EXPECT_TRUE(reports.front().startsWith(QLatin1String("info: "))) << reports.front().toStdString();

    // Written again, the snapshots open under the new key.
    QCoro::waitFor(next.saveChats(numbered(2)));
    EXPECT_EQ(QCoro::waitFor(next.loadChats())->size(), 2);
}

TEST_F(OfflineStoreTest, NonListsReadAsNothingAndOtherElementsAreSkipped) {
    store.use("u1");
    QCoro::waitFor(store.saveChats({}));  // opens the cipher so that we can seal our own files
    const OfflineSnapshotCipher cipher(QCoro::waitFor(openedKey(folder(), &keys)));
    cipher.write(fileOf("u1", "chats"), R"({"id":"c1"})");
    EXPECT_FALSE(QCoro::waitFor(store.loadChats()).has_value());
    cipher.write(fileOf("u1", "chats"), R"([{"id":"c1"}, 5, "x", {"id":"c2"}])");
    const auto chats = QCoro::waitFor(store.loadChats());
    ASSERT_TRUE(chats);
    ASSERT_EQ(chats->size(), 2);
    EXPECT_EQ((*chats)[1]["id"].toString(), "c2");
}

TEST_F(OfflineStoreTest, AnAccountSwitchBeforeAJobsTurnWritesNothing) {
    store.use("u1");
    QList<QJsonObject> big;
    for (int i = 0; i < 60; ++i) big.append(QJsonObject{{"text", QString(1000, QChar('x'))}});
    QCoro::waitFor(store.saveHistory("c1", big));
    // A long snapshot decodes on a worker, so this read holds the chain while the switch happens.
    QCoro::Task<std::optional<QList<QJsonObject>>> read = store.loadHistory("c1");
    QCoro::Task<> write = store.saveHistory("c9", numbered(3));
    store.use("u2");
    EXPECT_FALSE(QCoro::waitFor(std::move(read)).has_value());  // the account changed meanwhile
    QCoro::waitFor(std::move(write));
    EXPECT_FALSE(QFile::exists(fileOf("u1", "h2_" + OfflineStore::_hashId("c9"))));
    EXPECT_FALSE(QFile::exists(fileOf("u2", "h2_" + OfflineStore::_hashId("c9"))));
}

TEST_F(OfflineStoreTest, ClearRemovesOnlyTheCurrentAccountsFiles) {
    store.use("u2");
    QCoro::waitFor(store.saveChats(numbered(1)));
    store.use("u1");
    QCoro::waitFor(store.saveChats(numbered(1)));
    QCoro::waitFor(store.saveHistory("c1", numbered(1)));
    QCoro::waitFor(store.clear());
    EXPECT_FALSE(QCoro::waitFor(store.loadChats()).has_value());
    EXPECT_FALSE(QCoro::waitFor(store.loadHistory("c1")).has_value());
    store.use("u2");
    EXPECT_TRUE(QCoro::waitFor(store.loadChats()).has_value());
}

TEST_F(OfflineStoreTest, LongSnapshotsDecodeOnAWorkerAndStillRoundTrip) {
    store.use("u1");
    QList<QJsonObject> big;
    for (int i = 0; i < 60; ++i) big.append(QJsonObject{{"text", QString(1000, QChar('x'))}});
    QCoro::waitFor(store.saveHistory("c1", big));
    const auto loaded = QCoro::waitFor(store.loadHistory("c1"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 60);
}

}  // namespace

}  // namespace offline_store_test
