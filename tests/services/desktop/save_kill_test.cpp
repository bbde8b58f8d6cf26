// A child saving 64 MiB over an existing file is killed at random moments of its save: the file
// must hold the bytes it held before or all the new ones, never a mix or a cut.

#include "support/child_process.h"
#include "support/test_seed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

namespace save_kill_test {

namespace {

constexpr int kKills = 100;
constexpr qint64 kMiB = 64;
constexpr qint64 kSize = kMiB * 1024 * 1024;

// The one byte that fills the whole file, or none when it holds anything else.
std::optional<char> uniformFill(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != kSize) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != kSize) return std::nullopt;
    const QByteArray same(kSize, bytes.at(0));
    if (std::memcmp(bytes.constData(), same.constData(), size_t(kSize)) != 0) return std::nullopt;
    return bytes.at(0);
}

class SaveChild {
public:
    SaveChild(const QString &target, char fill, bool quitAtOnce = false) {
        _process.setProgram(QStringLiteral(HADREL_SAVE_KILL_CHILD));
        QStringList arguments{target, QString::number(kMiB), QString(QLatin1Char(fill))};
        if (quitAtOnce) arguments.append(QStringLiteral("quit"));
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
    }
    bool saving() {
        while (!_process.canReadLine())
            if (!_process.waitForReadyRead(testing_support::kChildExitWaitMs)) return false;
        return _process.readLine().trimmed() == "saving";
    }
    void kill() {
        _process.kill();
        _process.waitForFinished(testing_support::kChildExitWaitMs);
    }
    bool finishedOk() {
        return _process.waitForFinished(testing_support::kChildExitWaitMs) && _process.exitCode() == 0;
    }

private:
    QProcess _process;
};

TEST(SaveKillTest, TheTargetHoldsTheOldBytesOrTheNewNeverAMix) {
    const quint32 seed = testing_support::testSeed(QRandomGenerator::global()->generate());
    SCOPED_TRACE(testing_support::seedTrace(seed));
    QRandomGenerator random(seed);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("video.mp4"));

    // One whole save first: it makes the file and tells how long a save takes here.
    char current = 'a';
    QElapsedTimer clock;
    {
        SaveChild child(target, current);
        ASSERT_TRUE(child.saving());
        clock.start();
        ASSERT_TRUE(child.finishedOk());
    }
    const qint64 saveUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    ASSERT_EQ(uniformFill(target), current);

    int kept = 0, replaced = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const char fill = char('b' + kill % 20);
        SaveChild child(target, fill);
        ASSERT_TRUE(child.saving()) << "kill " << kill;
        QThread::usleep(static_cast<unsigned long>(random.bounded(saveUs + saveUs / 5)));
        child.kill();
        const std::optional<char> found = uniformFill(target);
        ASSERT_TRUE(found == current || found == fill) << "kill " << kill << ": the file is a mix or cut";
        if (*found == fill) ++replaced;
        else ++kept;
        current = *found;
        // A killed save leaves its unfinished part beside the target; nothing else is there.
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String("video.mp4")) QFile::remove(folder.filePath(name));
    }
    std::printf("save kill: %d kills, %d kept the old file, %d found the new one; a save took %lld µs; seed %u\n",
                kKills, kept, replaced, static_cast<long long>(saveUs), seed);
}

// Quitting while the bytes are still being written: the application's end waits for the write,
// as it does for Qt's own pool, so the file is the new one whole.
TEST(SaveKillTest, QuittingDuringASaveFinishesItFirst) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("video.mp4"));
    {
        SaveChild child(target, 'a');
        ASSERT_TRUE(child.saving());
        ASSERT_TRUE(child.finishedOk());
    }
    SaveChild quitting(target, 'q', true);
    ASSERT_TRUE(quitting.saving());
    ASSERT_TRUE(quitting.finishedOk());
    EXPECT_EQ(uniformFill(target), 'q');
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"video.mp4"}));
}

}  // namespace

}  // namespace save_kill_test
