// Kills a writer process in the middle of outbox and sealed-snapshot writes, again and again,
// and checks that every file it leaves reads as one whole version: the previous or the next,
// never a mix or a torn file.

#include "crypto/offline_snapshot_cipher.h"
#include "platform/preferences/preferences_store.h"
#include "services/outbox_store.h"
#include "support/child_process.h"
#include "support/test_seed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace store_crash_test {

namespace {

#include "crash_writer_content.h"

constexpr int kRuns = 200;
// The writer does nothing but write, so any moment after it has begun is inside a write; the
// waits spread the kills over the first rounds of its loop. A slow build (sanitizers) that
// finishes no round within the longest wait gets longer waits, so that both writes are hit.
constexpr quint32 kFirstLongestWaitUs = 20'000;
constexpr quint32 kLongestWaitCapUs = 250'000;
constexpr int kRunsWithoutRoundBeforeLongerWaits = 8;

TEST(StoreCrash, FilesReadAsTheOldOrTheNewVersionAfterAKillMidWrite) {
    QTemporaryDir dir;
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const OfflineSnapshotCipher cipher(key);
    const QString snapshot = dir.filePath(kCrashSnapshotName);

    QElapsedTimer clock;
    clock.start();
    qint64 lastVersion = 0;
    qint64 lastSnapshotVersion = 0;
    // Runs whose kill left a temporary file of the sealed write behind: the kill hit that write.
    // (The preferences file is written through an unnamed temporary file that leaves nothing.)
    int torn = 0;
    const quint32 seed = testing_support::testSeed(20240601);
    SCOPED_TRACE(testing_support::seedTrace(seed));
    QRandomGenerator random(seed);
    quint32 longestWaitUs = kFirstLongestWaitUs;
    int runsWithoutRound = 0;
    QProcess killer;
    killer.start(QStringLiteral(HADREL_CRASH_WRITER), {dir.path(), QString::fromLatin1(key.toHex())});
    ASSERT_TRUE(killer.waitForStarted(5000));
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size();
        killer.write(QByteArray("kill ") + QByteArray::number(random.bounded(longestWaitUs)) + '\n');
        while (!killer.canReadLine())
            ASSERT_TRUE(killer.waitForReadyRead(10000)) << killer.readAllStandardError().toStdString();
        ASSERT_EQ(killer.readLine().trimmed(), "killed");
        if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() > before) ++torn;

        platform::PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_FALSE(preferences.loadFailed());
        const QList<OutboxEntry> outbox = OutboxStore(preferences).load(kCrashUser);
        ASSERT_EQ(outbox.size(), 200);
        const qint64 version = versionOf(outbox.first());
        ASSERT_EQ(outbox, crashOutbox(version)) << "the outbox is one whole version";
        ASSERT_GE(version, lastVersion) << "a kill never brings an older version back";
        runsWithoutRound = version == lastVersion ? runsWithoutRound + 1 : 0;
        if (runsWithoutRound >= kRunsWithoutRoundBeforeLongerWaits) {
            longestWaitUs = std::min(longestWaitUs * 2, kLongestWaitCapUs);
            runsWithoutRound = 0;
        }
        lastVersion = version;

        const QByteArray sealed = cipher.readBytes(snapshot);
        const qint64 snapshotVersion =
            sealed.mid(sealed.indexOf("\"version\":") + 10, 20).split(',').first().toLongLong();
        ASSERT_EQ(sealed, crashSnapshot(snapshotVersion)) << "the snapshot is one whole version";
        // A round writes the outbox first, so the snapshot never runs ahead of it, nor back.
        ASSERT_LE(snapshotVersion, version);
        ASSERT_GE(snapshotVersion, lastSnapshotVersion);
        lastSnapshotVersion = snapshotVersion;
    }
    killer.closeWriteChannel();
    EXPECT_TRUE(killer.waitForFinished(testing_support::kChildExitWaitMs));
    std::printf("[ crash    ] %d kills in %lld ms; %d of them inside the sealed write; %lld whole rounds written\n",
                kRuns, static_cast<long long>(clock.elapsed()), torn, static_cast<long long>(lastVersion));
}

}  // namespace

}  // namespace store_crash_test
