#include "platform/preferences/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::PreferencesStore;

namespace {

class PreferencesStoreTest : public ::testing::Test {
protected:
    QString path() const { return _dir.filePath(QStringLiteral("preferences.json")); }

    void writeRaw(const QByteArray &bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readRaw() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList folderEntries() const { return QDir(_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir _dir;
};

TEST_F(PreferencesStoreTest, EveryKindSurvivesAReopen) {
    {
        PreferencesStore store(path());
        EXPECT_TRUE(store.setString(QStringLiteral("s"), QStringLiteral("Привет")));
        EXPECT_TRUE(store.setString(QStringLiteral("empty"), QString()));
        EXPECT_TRUE(store.setBool(QStringLiteral("b"), true));
        EXPECT_TRUE(store.setInt(QStringLiteral("i"), 9007199254740993LL));  // 2^53 + 1: not exact as a double
        EXPECT_TRUE(store.setInt(QStringLiteral("neg"), -42));
        EXPECT_TRUE(store.setDouble(QStringLiteral("d"), 0.1));
        EXPECT_TRUE(store.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("c")}));
    }
    PreferencesStore store(path());
    EXPECT_FALSE(store.loadFailed());
    EXPECT_EQ(store.getString(QStringLiteral("s")), QStringLiteral("Привет"));
    EXPECT_EQ(store.getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(store.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(store.getInt(QStringLiteral("i")), 9007199254740993LL);
    EXPECT_EQ(store.getInt(QStringLiteral("neg")), -42);
    EXPECT_EQ(store.getDouble(QStringLiteral("d")), 0.1);
    EXPECT_EQ(store.getDouble(QStringLiteral("neg")), -42.0);  // an integer reads as a double too
    EXPECT_EQ(store.getStringList(QStringLiteral("l")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")}));
}

TEST_F(PreferencesStoreTest, ValuesOfAnotherKindReadAsNothingStored) {
    writeRaw(R"({"s": 5, "b": "true", "i": 1.5, "big": 1e300, "d": "0.1", "l": ["a", 2], "n": null, "o": {}})");
    PreferencesStore store(path());
    EXPECT_FALSE(store.loadFailed());
    EXPECT_EQ(store.getString(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("big")), std::nullopt);
    EXPECT_EQ(store.getDouble(QStringLiteral("d")), std::nullopt);
    EXPECT_EQ(store.getStringList(QStringLiteral("l")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(store.getStringList(QStringLiteral("o")), std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(store.getInt(QStringLiteral("s")), 5);
}

TEST_F(PreferencesStoreTest, MissingOrEmptyFileIsAnEmptyStore) {
    {
        PreferencesStore store(path());
        EXPECT_FALSE(store.loadFailed());
        EXPECT_TRUE(store.keys().isEmpty());
    }
    writeRaw("  \n");
    PreferencesStore store(path());
    EXPECT_FALSE(store.loadFailed());
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST_F(PreferencesStoreTest, DamagedFileIsKeptAsideAndNeverOverwritten) {
    const QByteArray damaged = R"({"window.w": 1180, "settings.blob": "{\"a)";
    for (const QByteArray &content : {damaged, QByteArray("[1, 2]")}) {
        SCOPED_TRACE(content.toStdString());
        for (const QString &name : folderEntries()) QFile::remove(_dir.filePath(name));
        writeRaw(content);
        PreferencesStore store(path());
        EXPECT_TRUE(store.loadFailed());
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_EQ(readRaw(), content) << "opening must not touch the damaged file";

        EXPECT_TRUE(store.setBool(QStringLiteral("x"), true));
        const QStringList aside = folderEntries().filter(QStringLiteral("preferences.json.unreadable-"));
        ASSERT_EQ(aside.size(), 1);
        QFile kept(_dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content);
        EXPECT_EQ(PreferencesStore(path()).getBool(QStringLiteral("x")), true);
    }
}

TEST_F(PreferencesStoreTest, KeysAreStoredAsGivenAndPrefixRemovalIsExact) {
    const QStringList keys = {QStringLiteral("outbox_v1_a/b"),       QStringLiteral("outbox_v1_c\\d"),
                              QStringLiteral("outbox_v1_../../etc"), QStringLiteral("outbox_v2_x"),
                              QStringLiteral("Outbox_v1_y"),         QStringLiteral("group/sub/key")};
    {
        PreferencesStore store(path());
        for (const QString &key : keys) ASSERT_TRUE(store.setString(key, key));
    }
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
    PreferencesStore store(path());
    QStringList sorted = keys;
    sorted.sort();
    EXPECT_EQ(store.keys(), sorted);
    for (const QString &key : keys) EXPECT_EQ(store.getString(key), key);

    EXPECT_TRUE(store.removeWithPrefix(QStringLiteral("outbox_v1_")));
    EXPECT_EQ(store.keys(), (QStringList{QStringLiteral("Outbox_v1_y"), QStringLiteral("group/sub/key"),
                                         QStringLiteral("outbox_v2_x")}));
    EXPECT_TRUE(store.remove(QStringLiteral("group/sub/key")));
    EXPECT_TRUE(store.remove(QStringLiteral("never-there")));
    EXPECT_EQ(PreferencesStore(path()).keys(),
              (QStringList{QStringLiteral("Outbox_v1_y"), QStringLiteral("outbox_v2_x")}));
}

TEST_F(PreferencesStoreTest, AWriteReplacesTheFileInsteadOfRewritingIt) {
    PreferencesStore store(path());
    ASSERT_TRUE(store.setString(QStringLiteral("a"), QString(4096, QLatin1Char('1'))));
    const QByteArray before = readRaw();
    // A reader that opened the file before the write keeps reading the old content whole: the
    // new content went to another file that was renamed over the old one.
    QFile reader(path());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(store.setString(QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(reader.readAll(), before);
    EXPECT_EQ(PreferencesStore(path()).getString(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
}

TEST(PreferencesStore, MemoryOnlyStoreReportsEveryWriteAsNotKept) {
    PreferencesStore store{QString()};
    EXPECT_FALSE(store.setInt(QStringLiteral("k"), 1));
    EXPECT_EQ(store.getInt(QStringLiteral("k")), 1);
    EXPECT_FALSE(store.setDouble(QStringLiteral("nan"), std::nan("")));
    EXPECT_FALSE(store.contains(QStringLiteral("nan")));
}

}  // namespace
