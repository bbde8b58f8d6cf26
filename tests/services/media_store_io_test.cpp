// The media disk store in a private folder of its own: refused names, whole-object writes through
// part files of their own, the trim by last use, the listing, and a store folder deleted under it.

#include "platform/files/app_folders.h"
#include "services/clear_cache.h"
#include "services/media_store_io.h"
#include "support/task_outcome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace media_store_io_test {

namespace {

using testing_support::run;

// The folder override is static state of AppFolders and outlives a fixture object. SetUp points it
// into this test's own temporary folder and TearDown puts an empty value back; without that, a
// later test would inherit a path that QTemporaryDir has already deleted.
class MediaStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder of its own.
        ASSERT_TRUE(_dir.isValid());
        platform::AppFolders::setApplicationSupportDirOverride(_dir.filePath(QStringLiteral("support")));
    }
    void TearDown() override { platform::AppFolders::setApplicationSupportDirOverride({}); }

    // Asked afresh on each call. plant() opens files here without making the folder first, and
    // QFile does not create missing folders, so the tests rely on storeDir() leaving an existing
    // one behind.
    static QString store() { return media_store_io::storeDir(); }
    static QString pathOf(const QString &name) { return store() + QLatin1Char('/') + name; }

    /// A sparse file of `size` bytes last modified `ageSecs` ago.
    static void plant(const QString &name, qint64 size, qint64 ageSecs) {
        // WriteOnly empties a file that is already there. A failed ASSERT in this helper returns
        // from plant() alone; the calling test carries on.
        QFile file(pathOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        // The time is set last, because resizing the file would move its modification time to now.
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    }

    // Hidden files are listed too, so a leftover with a leading dot would also show up in the
    // comparisons.
    static QStringList entries() { return QDir(store()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

private:
    QTemporaryDir _dir;
};

TEST_F(MediaStoreTest, RefusedNamesAreNeitherWrittenNorRead) {
    const QString longest(128, QLatin1Char('a'));
    struct Case {
        QString name;
        bool isSafe;
    };
    // 128 characters is the longest name accepted and 129 the first refused. Two dots are refused
    // even inside a name, while a single dot, as in "abc.jpg_v3", is fine.
    const Case cases[] = {
        {longest, true},
        {QString(129, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a..b"), false},
        {QStringLiteral("."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("abc.jpg_v3"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(media_store_io::_safeId(c.name), c.isSafe);
        // Writing a refused name ends quietly: waitFor would rethrow an exception and fail the
        // test.
        QCoro::waitFor(writeMedia(c.name, "bytes"));
        const auto read = run(readMedia(c.name));
        // The outer optional says that the task finished with a value, the inner one whether an
        // object was found.
        ASSERT_TRUE(read.value.has_value());
        EXPECT_EQ(read.value->has_value(), c.isSafe);
    }
    // "." names the folder itself: no player is ever handed it.
    EXPECT_FALSE(run(mediaPath(QStringLiteral("."))).value->has_value());
    // The name is plain letters; it gives no path because a directory, not a file, stands there.
    QDir(store()).mkdir(QStringLiteral("folder"));
    EXPECT_FALSE(run(mediaPath(QStringLiteral("folder"))).value->has_value());
    EXPECT_TRUE(run(mediaPath(longest)).value->has_value());
    EXPECT_EQ(entries(), (QStringList{longest, QStringLiteral("abc.jpg_v3")})) << "no part file stays behind";
}

TEST_F(MediaStoreTest, ReadsAndPathsMarkTheObjectAsJustUsed) {
    QCoro::waitFor(writeMedia(QStringLiteral("a.jpg"), "one"));
    QCoro::waitFor(writeMedia(QStringLiteral("a.jpg"), "two"));
    plant(QStringLiteral("old.jpg"), 3, 3600);
    // Back-dated by hand, since plant() would truncate the file and lose the "two" that the read
    // below expects.
    QFile a(pathOf(QStringLiteral("a.jpg")));
    ASSERT_TRUE(a.open(QIODevice::ReadWrite));
    ASSERT_TRUE(a.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    a.close();

    EXPECT_EQ(run(readMedia(QStringLiteral("a.jpg"))).value->value_or("?"), "two")
        << "the newer write replaced the older";
    // The file was an hour old, so a time within the last minute can come only from the read.
    EXPECT_GT(QFileInfo(pathOf(QStringLiteral("a.jpg"))).lastModified(), QDateTime::currentDateTimeUtc().addSecs(-60));
    EXPECT_EQ(run(mediaPath(QStringLiteral("old.jpg"))).value->value_or(QString()), pathOf(QStringLiteral("old.jpg")));
    EXPECT_GT(QFileInfo(pathOf(QStringLiteral("old.jpg"))).lastModified(),
              QDateTime::currentDateTimeUtc().addSecs(-60));
    plant(QStringLiteral("empty.mp4"), 0, 0);
    EXPECT_FALSE(run(mediaPath(QStringLiteral("empty.mp4"))).value->has_value());
}

// Ages run from 10,000 s for obj0 down to 9,100 s for obj9. Reading obj0 before the trim makes it
// the newest object, which leaves obj1, at 9,900 s, as the first to go.
TEST_F(MediaStoreTest, TrimDropsTheLeastRecentlyUsedAndSparesLiveWrites) {
    constexpr qint64 kMiB = 1 << 20;
    // 300 MiB of objects, the oldest first by name; one just read; part files fresh and stale.
    for (int i = 0; i < 10; ++i) plant(QStringLiteral("obj%1").arg(i), 30 * kMiB, 10'000 - i * 100);
    plant(QStringLiteral("obj0.0123456789abcdef.part"), 20 * kMiB, 30);      // a live write
    plant(QStringLiteral("obj1.fedcba9876543210.part"), 20 * kMiB, 20'000);  // left by a killed writer
    ASSERT_TRUE(run(readMedia(QStringLiteral("obj0"))).value->has_value());
    QCoro::waitFor(trimMediaCache());

    qint64 total = 0;
    // The surviving part file counts towards this sum as well.
    for (const QFileInfo &info : QDir(store()).entryInfoList(QDir::Files)) total += info.size();
    EXPECT_LE(total, kMediaStoreLimitBytes);
    const QStringList left = entries();
    EXPECT_TRUE(left.contains(QStringLiteral("obj0"))) << "the object just read is among the last to go";
    EXPECT_TRUE(left.contains(QStringLiteral("obj9")));
    EXPECT_FALSE(left.contains(QStringLiteral("obj1")));
    EXPECT_TRUE(left.contains(QStringLiteral("obj0.0123456789abcdef.part"))) << "a write in progress stays";
    EXPECT_FALSE(left.contains(QStringLiteral("obj1.fedcba9876543210.part"))) << "a stale part file goes";
}

TEST_F(MediaStoreTest, ListingSkipsPartFilesAndPutsTheLargestFirst) {
    QCoro::waitFor(writeMedia(QStringLiteral("ten"), QByteArray(10, 'x')));
    QCoro::waitFor(writeMedia(QStringLiteral("thirty"), QByteArray(30, 'x')));
    QCoro::waitFor(writeMedia(QStringLiteral("twenty"), QByteArray(20, 'x')));
    // At 90 bytes it would head the list if part files were not skipped.
    plant(QStringLiteral("big.0000000000000000.part"), 90, 0);
    // Equal sizes read by name, whatever the case, in whatever order the folder gives them.
    for (const char *name : {"b.jpg", "C.jpg", "a.jpg"})
        QCoro::waitFor(writeMedia(QString::fromLatin1(name), QByteArray(20, 'x')));
    // The four 20-byte files tie and sort without regard to case; a plain character comparison
    // would put "C.jpg" before "a.jpg".
    const QList<CachedMediaFile> expected = {{"thirty", 30}, {"a.jpg", 20},  {"b.jpg", 20},
                                             {"C.jpg", 20},  {"twenty", 20}, {"ten", 10}};
    EXPECT_EQ(*run(listCachedMedia()).value, expected);
}

// Gives one piece per call: nullopt ends the stream, and the piece "break" throws in place of a
// chunk. The shared pointer is taken by value, so the coroutine frame keeps the list alive by
// itself.
QCoro::Task<std::optional<QByteArray>> chunkFrom(std::shared_ptr<QList<QByteArray>> chunks) {
    if (chunks->isEmpty()) co_return std::nullopt;
    const QByteArray next = chunks->takeFirst();
    if (next == "break") throw std::runtime_error("connection reset");
    co_return next;
}

// Every call of the returned source takes the next piece from one shared list, so a source can be
// read through once.
MediaChunkSource sourceOf(QList<QByteArray> pieces) {
    auto chunks = std::make_shared<QList<QByteArray>>(std::move(pieces));
    return [chunks] { return chunkFrom(chunks); };
}

TEST_F(MediaStoreTest, StreamWritesKeepWholeObjectsOnly) {
    EXPECT_TRUE(*run(writeMediaStream(QStringLiteral("clip.mp4"), sourceOf({"ab", "cd", "ef"}))).value);
    EXPECT_EQ(run(readMedia(QStringLiteral("clip.mp4"))).value->value_or("?"), "abcdef");
    // "ab" has already arrived when the source throws; the writer turns the exception into false
    // and leaves nothing behind.
    EXPECT_FALSE(*run(writeMediaStream(QStringLiteral("broken.mp4"), sourceOf({"ab", "break"}))).value);
    EXPECT_FALSE(*run(writeMediaStream(QStringLiteral("empty.mp4"), sourceOf({}))).value);
    EXPECT_FALSE(*run(writeMediaStream(QStringLiteral(".."), sourceOf({"ab"}))).value);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("clip.mp4")});
}

TEST_F(MediaStoreTest, WritesWorkAgainAfterTheCacheWasCleared) {
    QCoro::waitFor(writeMedia(QStringLiteral("a.jpg"), "one"));
    // Kept in a variable because asking store() again after the clearing could create the folder
    // that must be gone.
    const QString folder = store();
    QCoro::waitFor(clearCache());
    ASSERT_FALSE(QFileInfo::exists(folder));
    QCoro::waitFor(writeMedia(QStringLiteral("b.jpg"), "two"));
    EXPECT_EQ(run(readMedia(QStringLiteral("b.jpg"))).value->value_or("?"), "two");
    EXPECT_FALSE(run(readMedia(QStringLiteral("a.jpg"))).value->has_value());
    // The folder made anew by the write must be closed to group and others, too.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

}  // namespace

}  // namespace media_store_io_test
