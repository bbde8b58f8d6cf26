/*
 * Runs clearCache() over real folders and checks what is left on disk, then checks the counting of
 * holds behind FileInUse. The fixture points the application support folder into a temporary
 * directory, so each test asks for its folders only after SetUp. A clearing test lays out files
 * that must go beside files that must stay, waits for the coroutine with QCoro::waitFor and then
 * looks at the disk. The FileInUse test needs no fixture, as it registers paths without creating
 * the files.
 */
#include "services/clear_cache.h"

#include "platform/files/app_folders.h"
#include "services/files_in_use.h"
#include "services/media_store_io.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clear_cache_test {

namespace {

// The parent folder must already exist, because opening a QFile does not create directories. A
// failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but goes
// on.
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
    // The override is set through a static call and would outlive the fixture, so it is replaced
    // before _dir is destroyed and its folder removed.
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
    // The link leads to a folder with a file in it. The link itself has to go, but deleting
    // through it would take outside/precious as well.
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/link-to-outside")));

    QCoro::waitFor(clearCache());

    // Without the Hidden filter a leftover ".hidden" would go unnoticed and the folder would still
    // count as empty.
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious")));
    EXPECT_TRUE(QFile::exists(support + QStringLiteral("/preferences.json")));
}

// Work that is still writing keeps its files: a held path (a recording) and a part file that
// changed lately (another window's store write); a part file abandoned long ago goes, and so does
// every finished store object.
TEST_F(ClearCacheTest, KeepsFilesInUseAndDeletesEverythingElse) {
    const QString temp = platform::AppFolders::privateTempDir();
    const QString store = media_store_io::storeDir();
    ASSERT_FALSE(store.isEmpty());
    const QString outside = _dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    touch(outside + QStringLiteral("/precious"));
    ASSERT_TRUE(QFile::link(outside, store + QStringLiteral("/link-to-outside")));
    ASSERT_TRUE(media_store_io::writeMediaNow(QStringLiteral("photo.jpg"), QByteArray(2048, 'p')));
    ASSERT_TRUE(media_store_io::writeMediaNow(QStringLiteral("clip.mp4"), QByteArray(4096, 'v')));
    const QString recording = temp + QStringLiteral("/voice/recording.m4a");
    QDir().mkpath(temp + QStringLiteral("/voice"));
    touch(recording);
    touch(temp + QStringLiteral("/voice/old.m4a"));
    const QString freshPart = store + QStringLiteral("/download.bin.part");
    const QString stalePart = store + QStringLiteral("/abandoned.bin.part");
    touch(freshPart);
    touch(stalePart);
    {
        QFile stale(stalePart);
        ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
        // The time is set to the limit plus 60 seconds ago, so this part file is past the limit
        // while freshPart, written moments earlier, is well within it. The block closes the file
        // before the clearing starts.
        ASSERT_TRUE(stale.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-media_store_io::kStalePartFileSecs - 60),
                                      QFileDevice::FileModificationTime));
    }
    // The hold lasts as long as this object, so it needs a name: a temporary would give the path
    // up before clearCache() runs. It covers the one file, and old.m4a in the same folder still
    // goes.
    const FileInUse held(recording);
    const QString working = temp + QStringLiteral("/video-abc123");
    QDir().mkpath(working);
    touch(working + QStringLiteral("/source.mp4"));
    const FileInUse heldFolder(working);
    // Two objects were written through the store, and the count shows that neither the link nor
    // the two part files are listed as media.
    ASSERT_EQ(QCoro::waitFor(listCachedMedia()).size(), 2);

    QCoro::waitFor(clearCache());

    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/precious")));
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("/link-to-outside")));
    EXPECT_TRUE(QCoro::waitFor(listCachedMedia()).isEmpty());
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("/voice/old.m4a")));
    EXPECT_TRUE(QFile::exists(working + QStringLiteral("/source.mp4"))) << "a held folder stays whole";
    EXPECT_TRUE(QFile::exists(freshPart));
    EXPECT_FALSE(QFile::exists(stalePart));
}

TEST(FileInUse, APathIsFreeOnceItsLastHoldEnds) {
    // This spelling and the plain "/held.m4a" below name the same file once ".." is resolved, so
    // both holds must count towards one path.
    const QString path = QDir::tempPath() + QStringLiteral("/x/../held.m4a");
    FileInUse first(path);
    {
        FileInUse second(QDir::tempPath() + QStringLiteral("/held.m4a"));
        // The move must carry the hold over without adding or dropping one. Two holds exist here,
        // and leaving the block ends one. If the moved-from object gave up a hold too, the count
        // would reach zero and the check after the block would fail although first still holds the
        // path.
        FileInUse moved(std::move(second));
        EXPECT_TRUE(files_in_use::isHeld(QDir::tempPath() + QStringLiteral("/held.m4a")));
    }
    EXPECT_TRUE(files_in_use::isHeld(path));
    first.release();
    EXPECT_FALSE(files_in_use::isHeld(path));
}

TEST_F(ClearCacheTest, AMissingFolderIsNothingToDo) {
    QDir(platform::AppFolders::privateTempDir()).removeRecursively();
    // QCoro::waitFor rethrows what the coroutine throws, so an error over the missing folder would
    // surface here.
    EXPECT_NO_THROW(QCoro::waitFor(clearCache()));
}

}  // namespace

}  // namespace clear_cache_test
