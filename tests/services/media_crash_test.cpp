// Kills a writer in the middle of media store writes, again and again, and checks that every
// stored name holds one whole object; then a fresh cache serves them all without a request.

#include "media_test_env.h"
#include "services/media_store_io.h"
#include "support/child_process.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace media_crash_test {

namespace {

#include "media_crash_content.h"

// Drives a child process that kills a storing writer after a random delay, checks the store after
// each kill, and at the end asks a fresh cache for every object. Nothing records what was written:
// the version in an object's first bytes, together with its file name, is enough to rebuild the
// bytes it must have. Commands go over the child's standard input, and each answer must be read
// before the store is listed, because only then is the writer dead and the folder still.
constexpr int kRuns = 200;
constexpr quint32 kLongestWaitUs = 30'000;

// The seed is printed with a failure, and setting it in HADREL_TEST_SEED repeats the same waits. A
// variable that is unset or not a number gives a random seed.
quint32 seedFromEnvironment() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariableIntValue("HADREL_TEST_SEED", &ok);
    return ok ? seed : QRandomGenerator::system()->generate();
}

TEST(MediaStoreCrash, EveryStoredNameHoldsAWholeObjectAfterKillsMidWrite) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::AppFolders::setApplicationSupportDirOverride(folder.path());
    const quint32 seed = seedFromEnvironment();
    SCOPED_TRACE("HADREL_TEST_SEED=" + std::to_string(seed));
    QRandomGenerator random(seed);

    QProcess killer;
    killer.start(QStringLiteral(HADREL_MEDIA_CRASH_WRITER), {folder.path()});
    ASSERT_TRUE(killer.waitForStarted(5000));
    int partFilesSeen = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        killer.write(QByteArray("kill ") + QByteArray::number(random.bounded(kLongestWaitUs)) + '\n');
        while (!killer.canReadLine())
            ASSERT_TRUE(killer.waitForReadyRead(20000)) << killer.readAllStandardError().toStdString();
        ASSERT_EQ(killer.readLine().trimmed(), "killed");

        const QDir store(media_store_io::storeDir());
        for (const QString &name : store.entryList(QDir::Files)) {
            if (media_store_io::isPartFile(name)) {
                ++partFilesSeen;
                continue;
            }
            // An unreadable file becomes empty bytes and so version -1, whose rebuilt object is at
            // least 2000 bytes long, so the comparison fails for it too.
            const QByteArray bytes = media_store_io::readMediaNow(name).value_or(QByteArray());
            ASSERT_EQ(bytes, mediaCrashObject(name, mediaCrashVersionOf(bytes))) << name.toStdString();
        }
    }
    // End of input ends the child's command loop, which lets it exit by itself.
    killer.closeWriteChannel();
    EXPECT_TRUE(killer.waitForFinished(testing_support::kChildExitWaitMs));
    RecordProperty("part_files_left_by_kills", partFilesSeen);

    fakes::FakeHttpsServer server;
    MediaCache fresh(media_testing::envFor(server, std::make_shared<media_testing::Clock>()));
    // Each writer finishes a full round before it is killed, so all six names exist by now.
    for (int i = 0; i < kMediaCrashObjects; ++i) {
        for (const bool isClip : {false, true}) {
            const QString name = mediaCrashName(isClip, i);
            const QByteArray bytes = testing_support::run(fresh.bytes(server.url(QStringLiteral("/media/") + name)))
                                         .value.value_or(QByteArray());
            EXPECT_EQ(bytes, mediaCrashObject(name, mediaCrashVersionOf(bytes)));
        }
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "the store served every object";
    platform::AppFolders::setApplicationSupportDirOverride({});
}

}  // namespace

}  // namespace media_crash_test
