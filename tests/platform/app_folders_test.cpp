/*
 * Checks that the support folder and the temporary folder inside it are open to their owner alone,
 * and that temporary files get distinct names there. The fixture sets a static folder override to
 * a path in a fresh QTemporaryDir before each test and clears it afterwards, so the tests work in
 * that directory and the override does not reach later tests.
 */
#include "platform/files/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace app_folders_test {

using platform::AppFolders;

namespace {

// lstat looks at the entry itself and does not follow a link; a missing entry gives -1, which no
// real mode can equal.
int modeOf(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return info.st_mode & 0777;
}

class AppFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { AppFolders::setApplicationSupportDirOverride(_dir.filePath(QStringLiteral("support"))); }
    void TearDown() override { AppFolders::setApplicationSupportDirOverride({}); }
    QTemporaryDir _dir;
};

TEST_F(AppFoldersTest, TheFoldersArePrivateAndInsideOurOwnFolder) {
    const QString support = AppFolders::applicationSupportDir();
    EXPECT_EQ(support, _dir.filePath(QStringLiteral("support")));
    EXPECT_EQ(modeOf(support), 0700);

    const QString temp = AppFolders::privateTempDir();
    EXPECT_EQ(QFileInfo(temp).dir().path(), support);
    EXPECT_EQ(modeOf(temp), 0700);

    ::chmod(QFile::encodeName(temp).constData(), 0755);
    // The mode has just been loosened to 0755, so this call must repair a folder that already
    // exists.
    EXPECT_EQ(AppFolders::privateTempDir(), temp);
    EXPECT_EQ(modeOf(temp), 0700) << "a loosened folder is made private again";
}

TEST_F(AppFoldersTest, ALinkInPlaceOfTheTemporaryFolderIsRefused) {
    const QString support = AppFolders::applicationSupportDir();
    QDir().mkpath(_dir.filePath(QStringLiteral("elsewhere")));
    // The link points to a real directory, so the refusal comes from its being a link and not from
    // a missing target.
    ASSERT_TRUE(QFile::link(_dir.filePath(QStringLiteral("elsewhere")), support + QStringLiteral("/tmp")));
    EXPECT_TRUE(AppFolders::privateTempDir().isEmpty());
    EXPECT_EQ(AppFolders::newTempFile(), nullptr);
}

TEST_F(AppFoldersTest, TemporaryFilesGetUniqueUnguessableNames) {
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        auto file = AppFolders::newTempFile(QStringLiteral(".m4a"));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->isOpen());
        const QString name = QFileInfo(file->fileName()).fileName();
        // 32 characters of name plus the 4 of ".m4a" make 36.
        EXPECT_EQ(name.size(), 32 + 4);
        EXPECT_TRUE(name.endsWith(QStringLiteral(".m4a")));
        names.insert(name);
        EXPECT_EQ(QFileInfo(file->fileName()).dir().path(), AppFolders::privateTempDir());
    }
    // The set drops repeats, so 50 entries mean that no name came twice.
    EXPECT_EQ(names.size(), 50);
}

}  // namespace

}  // namespace app_folders_test
