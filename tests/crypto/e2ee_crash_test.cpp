// Kills a writer that opens a message stream through the key manager, again and again, and
// checks after each kill that every stored name reads, the session parses, no message was
// opened twice or lost, and the lease of the killed writer is free.

#include "crypto/key_manager.h"
#include "crypto/prefs_key_store.h"
#include "crypto/ratchet_lease.h"
#include "fakes/e2ee_test_sender.h"
#include "fakes/file_secure_store.h"
#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/sealed_file_secure_store.h"
#include "support/child_process.h"
#include "support/task_outcome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2ee_crash_test {

namespace {

#include "e2ee_crash_setup.h"

using testing_support::run;

constexpr int kRuns = 200;
// 150 blocks of 40 make 6000 messages, which must outlast all 200 kills: a writer that finds the
// stream finished gets "done" instead of "killed", and the run fails.
constexpr int kBlocks = 150;
constexpr int kBlock = 40;  // the last of each block comes first, leaving up to 39 skipped keys
constexpr quint32 kLongestWaitUs = 20'000;

// Rethrows a task's error so that it ends the test at the call, and otherwise moves the result
// out.
template <typename T>
T value(testing_support::Outcome<T> outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

// The state is taken by value, so a trial decryption uses up keys in the copy alone and the caller
// can go on testing other messages against the same state.
bool opens(e2ee::RatchetState state, const QString &message) {
    try {
        state.decrypt(message);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// An unset or non-numeric variable leaves ok false and a random seed is drawn. The test traces the
// seed, so setting the variable to it repeats the same waits.
quint32 seed() {
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("HADREL_TEST_SEED").toUInt(&ok);
    return ok ? fromEnvironment : QRandomGenerator::global()->generate();
}

TEST(E2eeCrash, EveryMessageOpensOnceAcrossKillsMidWrite) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    platform::AppFolders::setApplicationSupportDirOverride(folder);
    const quint32 randomSeed = seed();
    SCOPED_TRACE("HADREL_TEST_SEED=" + std::to_string(randomSeed));

    // The session and the stream, made before any writer runs.
    QJsonArray messages;
    QList<QByteArray> plaintexts;
    {
        // This block must end with the lease released, because a writer that cannot acquire it
        // gives up before reporting ready. Leaving the block also destroys the QFile, which
        // flushes the messages before the helper starts.
        CrashKeyStore chain = crashKeyStore(folder);
        auto owned = OwnedKeyStore::acquire(QLatin1String(kCrashOwner), chain.prefs);
        ASSERT_TRUE(owned);
        E2eeKeyManager manager(owned);
        value(run(manager.ensureDeviceId()));
        const QJsonObject bundle = value(run(manager.localPublicBundleForUpload()));
        const LocalIdentity identity = value(run(manager.ensureIdentity()));
        const e2ee::KeyPair preKey = value(run(manager.signedPreKeyPair(identity)));
        e2ee_test::TestSender sender(bundle);
        const QByteArray secret =
            e2ee::x3dhRespond(sender.ephemeralPub(), sender.identityDhPub(), identity.dhKeys, std::nullopt, preKey);
        EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(
            manager.saveSession(QLatin1String(kCrashSessionKey), e2ee::RatchetState::responder(secret, preKey)))));
        // Block 0 is sent as 39, 0, 1, ... 38 and block 1 as 79, 40, ... 78. From here on a
        // message is addressed by its position in this order, not by its number.
        for (int block = 0; block < kBlocks; ++block) {
            const int base = block * kBlock;
            plaintexts.append(QByteArray::number(base + kBlock - 1));
            for (int n = base; n < base + kBlock - 1; ++n) plaintexts.append(QByteArray::number(n));
        }
        for (const QByteArray &plaintext : plaintexts) {
            messages.append(sender.message(plaintext.toLongLong(), plaintext + " ✓"));
        }
        QFile file(folder + QLatin1String(kCrashMessagesFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(messages).toJson(QJsonDocument::Compact));
        EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(owned->close())));
    }
    // These names exist before the first writer starts, so after a kill each must still be
    // readable, even if the writer was replacing its value at that moment.
    const QStringList names = {QStringLiteral("e2ee.device.id"),  QStringLiteral("e2ee.ik.sign.seed"),
                               QStringLiteral("e2ee.ik.dh.seed"), QStringLiteral("e2ee.spk"),
                               QStringLiteral("e2ee.counters"),   QStringLiteral("e2ee.sess.peers")};

    QElapsedTimer clock;
    clock.start();
    QRandomGenerator random(randomSeed);
    QProcess killer;
    killer.start(QStringLiteral(HADREL_E2EE_CRASH_WRITER), {folder});
    ASSERT_TRUE(killer.waitForStarted(5000));
    int progress = 0;
    int consumedAhead = 0;  // kills after a session was saved but before its progress was
    int largeSessions = 0;  // kills that found the session above the entry limit
    // Declared outside the loop so the final report can print it. It hides the run function of the
    // using declaration, hence the qualified testing_support::run calls below.
    int run = 0;
    for (; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // bounded excludes its upper end, so the wait is 0 to 19999 microseconds, counted from the
        // moment the writer reports that it is ready.
        killer.write(QByteArray("kill ") + QByteArray::number(random.bounded(kLongestWaitUs)) + '\n');
        // One wait may deliver just part of a line, so this repeats until a whole answer is there.
        while (!killer.canReadLine())
            ASSERT_TRUE(killer.waitForReadyRead(20000)) << killer.readAllStandardError().toStdString();
        const QByteArray answer = killer.readLine().trimmed();
        ASSERT_EQ(answer, "killed") << "the stream is long enough for every run";

        // A new chain is built for each run, so the checks see what reached the files and not
        // values held over from the previous run.
        CrashKeyStore chain = crashKeyStore(folder);
        auto owned = OwnedKeyStore::acquire(QLatin1String(kCrashOwner), chain.prefs);
        ASSERT_TRUE(owned) << "the killed writer's lease is free";
        for (const QString &name : names)
            ASSERT_TRUE(value(testing_support::run(owned->read(name)))) << name.toStdString();
        // No stored progress means that no writer has got as far as storing one, which counts as
        // 0.
        const QString stored =
            value(testing_support::run(owned->read(QLatin1String(kCrashProgressName)))).value_or(QStringLiteral("0"));
        const int now = stored.toInt();
        ASSERT_GE(now, progress) << "progress never goes back";
        progress = now;
        const QString sessionText =
            value(testing_support::run(owned->read(QStringLiteral("e2ee.sess.") + QLatin1String(kCrashSessionKey))))
                .value_or(QString());
        largeSessions += sessionText.toUtf8().size() + 2 > kCrashEntryLimit ? 1 : 0;
        const e2ee::RatchetState state = e2ee::RatchetState::fromJson(sessionText);
        // The writer saves the session before it stores the progress, so a progress of 5 means
        // that message 4 is already consumed in the saved session and must be refused.
        if (progress > 0) {
            EXPECT_FALSE(opens(state, messages.at(progress - 1).toString())) << "opened at most once";
        }
        // This message may go either way. A kill between saving the session and storing the
        // progress leaves it consumed, and the next writer then skips it on the FormatError.
        if (progress < messages.size() && !opens(state, messages.at(progress).toString())) ++consumedAhead;
        // With a progress of 5 this tries messages 6 and 7, which no writer can have reached. The
        // bound keeps the index inside the stream near its end.
        for (int ahead = progress + 1; ahead < std::min<int>(progress + 3, messages.size()); ++ahead) {
            EXPECT_TRUE(opens(state, messages.at(ahead).toString())) << "message " << ahead << " is not lost";
        }
        // The lease must be given back before the next command, or the next writer could not
        // acquire it.
        EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(owned->close())));
        if (HasFailure()) break;
    }
    // End of input ends the helper's command loop, so it exits by itself.
    killer.closeWriteChannel();
    EXPECT_TRUE(killer.waitForFinished(testing_support::kChildExitWaitMs));

    // What the writers did not reach opens now, each message once.
    CrashKeyStore chain = crashKeyStore(folder);
    auto owned = OwnedKeyStore::acquire(QLatin1String(kCrashOwner), chain.prefs);
    ASSERT_TRUE(owned);
    E2eeKeyManager manager(owned);
    std::optional<e2ee::RatchetState> state =
        value(testing_support::run(manager.loadSession(QLatin1String(kCrashSessionKey))));
    ASSERT_TRUE(state);
    int openedHere = 0;
    for (int i = progress; i < messages.size(); ++i) {
        const QString text = messages.at(i).toString();
        // Just the first remaining message may have been consumed already. The trial runs on a
        // copy, so the real state still decrypts it below if it opens; a later message that fails
        // throws and fails the test.
        if (i == progress && !opens(*state, text)) continue;  // saved just before the kill
        EXPECT_EQ(state->decrypt(text), plaintexts.at(i) + " ✓");
        ++openedHere;
    }
    EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(owned->close())));
    platform::AppFolders::setApplicationSupportDirOverride({});
    std::printf(
        "[ crash    ] %d kills in %lld ms; %d messages opened by the writers, %d with the progress not yet "
        "stored, %d kills found the session sealed in a file\n",
        run, static_cast<long long>(clock.elapsed()), progress, consumedAhead, largeSessions);
}

}  // namespace

}  // namespace e2ee_crash_test
