// Kills a device again and again while it opens, commits, unlocks and pushes its vault on files
// that outlive it, then lets one last start run to the end: it must be ready, keep every text it
// showed before a kill, and leave a vault whose every name is there once and every entry opens.

#include "crypto/vault_recovery.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_https_server.h"
#include "fakes/fake_vault.h"
#include "fakes/test_certificate.h"
#include "support/child_process.h"
#include "support/ui_test.h"

#include "chat.pb.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace vault_crash_test {

namespace {

// The test drives a separate harness process over its standard input and output, one command per
// line, while the backend, the vault and the HTTPS server live in this process and so outlast each
// kill. The harness reports ids in "shown" and "have" lines, which the answer lambda gathers into
// sets, and the next line of another kind is its reply to the command. After the kill rounds the
// two sets are compared, and the vault's records are opened with the recovery code found in the
// shared directory.
constexpr int kKills = 200;
constexpr quint32 kLongestWaitUs = 400'000;

// To replay the waits of an earlier run, set the variable to the seed that its trace printed. The
// ok flag decides, not the value, so 0 is a usable seed; an unset or non-numeric variable falls
// back to a random one.
quint32 seed() {
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("HADREL_TEST_SEED").toUInt(&ok);
    return ok ? fromEnvironment : QRandomGenerator::global()->generate();
}

TEST(VaultCrash, EveryRestartReturnsToReadyAndTheVaultStaysWhole) {
    QTemporaryDir dir;
    const QString user = QString::fromUtf8("юля-crash");
    fakes::FakeBackend backend;
    fakes::FakeVault vault(backend);
    fakes::FakeHttpsServer https;
    https.route("/e2ee-keys", {.status = 200});
    const quint32 randomSeed = seed();
    SCOPED_TRACE("HADREL_TEST_SEED=" + std::to_string(randomSeed));
    QRandomGenerator random(randomSeed);

    QFile ca(dir.path() + QStringLiteral("/ca.pem"));
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.write(QByteArray::fromStdString(fakes::sharedTestCertificate().certificatePem));
    ca.close();

    QProcess harness;
    // Only the child's stderr goes straight to the test's output; its stdout stays readable here
    // because it carries the protocol.
    harness.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    harness.start(QStringLiteral(HADREL_VAULT_CRASH_CHILD),
                  {dir.path(), QString::fromStdString(backend.address()), https.base()});
    ASSERT_TRUE(harness.waitForStarted(5000));
    QSet<QString> shown;
    QSet<QString> have;
    QStringList stages;
    // Reads lines (the event loop keeps serving the registrations) until the harness answers.
    const auto answer = [&]() -> QByteArray {
        for (;;) {
            // A silent harness ends the wait after 60 seconds with an empty array, which equals no
            // expected answer and so fails the caller's check.
            if (!testing_support::waitUntil([&] { return harness.canReadLine(); }, std::chrono::seconds(60))) return {};
            const QByteArray line = harness.readLine().trimmed();
            if (line.startsWith("shown ")) shown.insert(QString::fromUtf8(line.mid(6)));
            else if (line.startsWith("have ")) have.insert(QString::fromUtf8(line.mid(5)));
            else if (line.startsWith("stage ")) stages << QString::fromUtf8(line.mid(6));
            else return line;
        }
    };
    int kills = 0;
    for (; kills < kKills; ++kills) {
        // bounded leaves out its upper limit, so the number sent lies between 0 and 399999.
        harness.write("kill " + QByteArray::number(random.bounded(kLongestWaitUs)) + '\n');
        ASSERT_EQ(answer(), "killed") << "kill " << kills;
    }
    // Stages reported by the killed lives are dropped, so the check below sees those of the last
    // start alone.
    stages.clear();
    harness.write("finish\n");
    EXPECT_EQ(answer(), "finished 0");
    EXPECT_EQ(stages, QStringList{"ready"});
    harness.closeWriteChannel();
    EXPECT_TRUE(harness.waitForFinished(testing_support::kChildExitWaitMs));

    EXPECT_GT(shown.size(), 0) << "some lives got as far as their texts";
    for (const QString &id : shown) {
        bool kept = false;
        // The dot is part of the match: for the id "m1" a slot ending in ".m1" counts, but one
        // ending in "xm1" does not.
        for (const QString &slot : have) kept = kept || slot.endsWith(QLatin1Char('.') + id);
        EXPECT_TRUE(kept) << id.toStdString() << " was shown and is lost";
    }

    const std::vector<std::string> names = vault.names(user.toStdString());
    // A set drops repeats, so the sizes agree only without them: the names a, b, a would give 2
    // against 3.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "each name once";
    QFile codeFile(dir.path() + QStringLiteral("/recovery-code.txt"));
    ASSERT_TRUE(codeFile.open(QIODevice::ReadOnly));
    const QByteArray secret = VaultRecovery::decodeCode(QString::fromUtf8(codeFile.readAll()));
    const tolvar::E2eeBackupResponse served = vault.vault(user.toStdString());
    int opened = 0;
    for (const tolvar::E2eeHistoryEntry &entry : served.history()) {
        const QString name = QString::fromStdString(entry.msg_id());
        EXPECT_NO_THROW(VaultRecovery::openHistory(secret, user, name, QByteArray::fromStdString(entry.blob())))
            << name.toStdString();
        ++opened;
    }
    EXPECT_GE(opened, int(shown.size())) << "every shown text reached the vault with the last push";
    std::printf("vault crash: %d kills, %lld texts shown, %d vault entries, seed %u\n", kills,
                static_cast<long long>(shown.size()), opened, randomSeed);
}

}  // namespace

}  // namespace vault_crash_test
