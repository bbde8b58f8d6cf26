#include "services/clear_cache.h"

#include "platform/files/app_folders.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString &path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class ClearCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::AppFolders::setApplicationSupportDirOverride(_dir.filePath(QStringLiteral("support")));
    }
    void TearDown() override { platform::AppFolders::setApplicationSupportDirOverride({}); }
    QTemporaryDir _dir;
};

TEST_F(ClearCacheTest, EmptiesOnlyOurTemporaryFolderAndNeverFollowsLinks) {
    const QString temp = platform::AppFolders::privateTempDir();
    const QString support = platform::AppFolders::applicationSupportDir();
    const QString outside = _dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    touch(outside + QStringLiteral("/precious"));
    touch(support + QStringLiteral("/preferences.json"));
    touch(temp + QStringLiteral("/voice.m4a"));
    touch(temp + QStringLiteral("/.hidden"));
    QDir().mkpath(temp + QStringLiteral("/nested/deeper"));
    touch(temp + QStringLiteral("/nested/deeper/f"));
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/link-to-outside")));

    QCoro::waitFor(clearCache());

    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious")));
    EXPECT_TRUE(QFile::exists(support + QStringLiteral("/preferences.json")));
}

TEST_F(ClearCacheTest, AMissingFolderIsNothingToDo) {
    QDir(platform::AppFolders::privateTempDir()).removeRecursively();
    EXPECT_NO_THROW(QCoro::waitFor(clearCache()));
}

}  // namespace
