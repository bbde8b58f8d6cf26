// The update service against a loopback HTTPS server: the schedule (one start, the 600 s tick,
// resume polls, overlapping checks, dismissal, forced releases, failures that change nothing, the
// wait while a call runs) and the installer's files (the checked file started with its switches
// and the program ended in order; a wrong digest, a cut connection and an unknown size).

#include "fakes/fake_https_server.h"
#include "fakes/fake_releases.h"
#include "platform/files/app_folders.h"
#include "platform/updater/recording_updater.h"
#include "services/update_service.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace update_service_test {

namespace {

using fakes::FakeHttpsServer;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The tests count the requests for this path to see whether a check reached the network or was
// dropped before it.
constexpr char kManifestPath[] = "/releases/latest.json";

// The service's pauses, held until the test allows one of a given length.
struct Pauses {
    // Every length in the order it was asked for, in milliseconds; entries stay after their pause
    // has returned, so the list is a history.
    QList<qint64> asked;
    // Permits left for each length. A length that is absent has none.
    QHash<qint64, int> allowed;
    // Pauses held at this moment; it falls again when one returns.
    int waiting = 0;
    bool over = false;  // the test has ended: every pause returns

    // One permit lets one pause of that length return. It may be given before the pause is asked
    // for and is kept until then.
    void allow(qint64 ms) { ++allowed[ms]; }
};

// Stands in for the service's real waiting: it records the length, then looks for a permit every
// millisecond from the event loop, so it moves on only while a test runs that loop. The shared
// pointer is taken by value and lives in the coroutine's frame, so a held pause can outlast the
// fixture.
QCoro::Task<> heldPause(std::shared_ptr<Pauses> pauses, std::chrono::milliseconds duration) {
    const qint64 ms = duration.count();
    pauses->asked.append(ms);
    ++pauses->waiting;
    while (!pauses->over && pauses->allowed.value(ms) == 0) co_await QCoro::sleepFor(1ms);
    // A pause ended by `over` had no permit to use up, and taking one would bring the count to -1.
    if (!pauses->over) --pauses->allowed[ms];
    --pauses->waiting;
}

// The same size gives the same bytes, and so the same digest, in every run. They start 7, 138, 13
// and go through all 256 values before they repeat.
QByteArray installerBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

// The service gets plain pointers to launcher and end and talks to server, so these must outlive
// it. Members are initialized before the constructor's body runs, which lets env() use them there.
class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateServiceTest() {
        // Set before the service is made, so that its files go to the temporary folder and not to
        // the user's own.
        platform::AppFolders::setApplicationSupportDirOverride(support.path());
        service = std::make_unique<UpdateService>(env());
    }
    // The service goes first, while the server, the launcher and the program end still exist.
    // Pauses still held then find `over` set at their next look and return without a permit.
    ~UpdateServiceTest() override {
        service.reset();
        pauses->over = true;
        platform::AppFolders::setApplicationSupportDirOverride({});
    }

    // Every call describes the same server, key and pauses, so a test can change one setting and
    // build a second service that works against the same state.
    UpdateEnv env() {
        UpdateEnv e;
        e.base = server.base();
        e.rootCertificates = server.rootCertificates();
        e.keys = {signer.publicKey()};
        e.build = QStringLiteral("0.24.24");
        // Captures the shared pause state, not the fixture, so the function stays valid for as
        // long as someone holds it.
        e.pause = [p = pauses](std::chrono::milliseconds d) { return heldPause(p, d); };
        e.launcher = &launcher;
        e.programEnd = &end;
        return e;
    }

    // Unsigned, so that a test can add a minimum version before signing.
    fakes::ReleaseManifest release(const QString &version, const QByteArray &installer) const {
        return fakes::releaseAt(server.base(), version, installer);
    }
    void serveManifest(const QJsonObject &manifest) {
        server.route(kManifestPath, {.body = QJsonDocument(manifest).toJson(QJsonDocument::Compact)});
    }
    // A newer release whose installer the server holds too.
    void serveRelease(const QByteArray &installer, FakeHttpsServer::Response installerResponse = {}) {
        serveManifest(signer.sign(release(QStringLiteral("0.25.0"), installer)));
        // The manifest above describes `installer` in any case. A response with its own body keeps
        // it, which is how a test serves a file that does not match the announced digest.
        if (installerResponse.body.isEmpty()) installerResponse.body = installer;
        server.route("/releases/HadrelSetup-0.25.0.exe", installerResponse);
    }
    int manifestRequests() const { return server.countOf(kManifestPath); }
    // Runs the event loop until the task ends. An automatic installation started by the check is
    // not part of that task: it may still be in its first pause when this returns.
    void check(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    // Includes hidden files, so that a leftover partial file counts under any name.
    QStringList privateFiles() const {
        return QDir(platform::AppFolders::privateTempDir()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir support;
    FakeHttpsServer server;
    fakes::ReleaseSigner signer;
    platform::RecordingInstallerLauncher launcher;
    platform::RecordingProgramEnd end;
    std::shared_ptr<Pauses> pauses = std::make_shared<Pauses>();
    std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateServiceTest, TheScheduleStartsOnceAndPollsOnTicksAndResumes) {
    service->resumePoll();
    EXPECT_EQ(manifestRequests(), 0) << "no resume poll before the schedule starts";
    check(service->checkOnce());
    check(service->checkOnce());
    EXPECT_EQ(manifestRequests(), 1);
    EXPECT_TRUE(service->pollTimer().isActive());
    EXPECT_EQ(service->pollTimer().interval(), 600'000);

    // Emits the timer's signal by name, so the test does not wait out the 600 seconds.
    QMetaObject::invokeMethod(&service->pollTimer(), "timeout");
    // The count rises when the request arrives, while the check is still running. Without the
    // second condition the resume poll below could be dropped as overlapping.
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 2 && !service->checking(); }));
    service->resumePoll();
    ASSERT_TRUE(waitUntil([&] { return manifestRequests() == 3 && !service->checking(); }));
    // The manifest is public, so the request must not carry the user's sign-in.
    const FakeHttpsServer::Request &request = server.requests().last();
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_FALSE(request.hasHeader("cookie"));
}

TEST_F(UpdateServiceTest, AHeldCheckDropsOverlappingOnes) {
    serveRelease("installer");
    server.setHolding(true);
    // A QCoro task starts at once and runs to its first suspension, so the check is under way
    // while the test goes on. The task is kept to be waited for later.
    QCoro::Task<> first = service->poll();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    check(service->poll());
    check(service->recheck());
    EXPECT_EQ(server.heldCount(), 1);
    server.setHolding(false);
    server.releaseAll();
    QCoro::waitFor(std::move(first));
    EXPECT_FALSE(service->checking());
    EXPECT_TRUE(service->available.value());
    check(service->poll());
    // The held request and the one just made: the two overlapping checks were dropped, not queued
    // for later.
    EXPECT_EQ(manifestRequests(), 2);
}

TEST_F(UpdateServiceTest, DismissalStopsPollsUntilARecheck) {
    serveRelease("installer");
    check(service->checkOnce());
    ASSERT_TRUE(service->available.value());
    EXPECT_TRUE(service->autoApplying());
    service->dismiss();
    EXPECT_FALSE(service->available.value());
    EXPECT_FALSE(service->autoApplying());
    // The scheduled installation sees the dismissal at its next look and stops.
    pauses->allow(2000);
    // The pause has returned and no other was asked for, so the installation ended there instead
    // of going on to a further wait.
    ASSERT_TRUE(waitUntil([&] { return pauses->waiting == 0; }));
    EXPECT_EQ(server.countOf("/releases/HadrelSetup-0.25.0.exe"), 0);

    check(service->poll());
    service->resumePoll();
    QMetaObject::invokeMethod(&service->pollTimer(), "timeout");
    // A request that must not come cannot be waited for; this gives a wrongly sent one the time to
    // arrive before the count.
    testing_support::pump(50ms);
    EXPECT_EQ(manifestRequests(), 1);

    // Unlike poll, recheck goes ahead after a dismissal and clears it, so the same release is
    // offered again.
    check(service->recheck());
    EXPECT_EQ(manifestRequests(), 2);
    EXPECT_TRUE(service->available.value());
    EXPECT_FALSE(service->dismissed());
}

TEST_F(UpdateServiceTest, AForcedReleaseClearsADismissalMadeDuringItsCheck) {
    fakes::ReleaseManifest forced = release(QStringLiteral("0.25.0"), "installer");
    forced.minVersion = QStringLiteral("0.25.0");
    serveManifest(signer.sign(forced));
    server.setHolding(true);
    QCoro::Task<> polling = service->poll();
    // The request must be out before the dismissal. Dismissed earlier, the poll would not ask at
    // all and the forced answer would not arrive.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    service->dismiss();
    server.setHolding(false);
    server.releaseAll();
    QCoro::waitFor(std::move(polling));
    EXPECT_FALSE(service->dismissed());
    EXPECT_TRUE(service->forced.value());
    EXPECT_TRUE(service->available.value());
}

// An answer that cannot be had or read says nothing about the release, so both notifiers keep
// their values. One that reads as a manifest but fails its signature is a refusal and clears both.
TEST_F(UpdateServiceTest, FailedChecksLeaveTheNotifiersAndRefusalsClearThem) {
    fakes::ReleaseManifest forced = release(QStringLiteral("0.25.0"), "installer");
    forced.minVersion = QStringLiteral("0.25.0");
    const QJsonObject good = signer.sign(forced);
    serveManifest(good);
    check(service->recheck());
    ASSERT_TRUE(service->available.value());
    ASSERT_TRUE(service->forced.value());

    UpdateEnv quick = env();
    // Short, so that the held case ends by the service's own limit without slowing the test. The
    // new service starts with nothing found, hence the second recheck before the failures.
    quick.manifestLimit = 300ms;
    service = std::make_unique<UpdateService>(quick);
    check(service->recheck());
    ASSERT_TRUE(service->available.value());
    const struct {
        const char *what;
        FakeHttpsServer::Response response;
        bool hold;
    } failures[] = {
        {"404", {.status = 404}, false},
        {"not JSON", {.body = "{\"version\":"}, false},
        {"a JSON list", {.body = "[1,2]"}, false},
        {"above 64 KiB", {.fillBytes = 70'000}, false},
        {"no whole answer in time", {.body = QJsonDocument(good).toJson()}, true},
    };
    for (const auto &f : failures) {
        server.route(kManifestPath, f.response);
        server.setHolding(f.hold);
        // In the held case the server answers nothing, so this returns when the 300 ms are over;
        // the held request is let go afterwards, ready for the next case.
        check(service->recheck());
        server.setHolding(false);
        server.releaseAll();
        EXPECT_TRUE(service->available.value()) << f.what;
        EXPECT_TRUE(service->forced.value()) << f.what;
        EXPECT_FALSE(service->checking()) << f.what;
    }

    QJsonObject tampered = good;
    // Changed after signing, so sig no longer matches the version.
    tampered["version"] = "0.26.0";
    serveManifest(tampered);
    check(service->recheck());
    EXPECT_FALSE(service->available.value());
    EXPECT_FALSE(service->forced.value());
}

// The build 0.24.24 is below the minimum 0.25.0, so it is forced, but 0.24.0 is no newer than the
// build and is not offered. With nothing offered, apply has nothing to install.
TEST_F(UpdateServiceTest, AMinimumAboveTheBuildForcesEvenAnOlderRelease) {
    fakes::ReleaseManifest older = release(QStringLiteral("0.24.0"), "installer");
    older.minVersion = QStringLiteral("0.25.0");
    serveManifest(signer.sign(older));
    check(service->recheck());
    EXPECT_TRUE(service->forced.value());
    EXPECT_FALSE(service->available.value());
    // An outcome without a value counts as true and fails the test, so only a returned false
    // passes.
    EXPECT_FALSE(testing_support::run(service->apply()).value.value_or(true));
}

TEST_F(UpdateServiceTest, NothingOlderIsInstalledWhateverAnnouncedIt) {
    const QByteArray installer = "installer";
    serveRelease(installer);
    const fakes::ReleaseManifest same = release(QStringLiteral("0.24.24"), installer);
    // Set directly, past the check that would have left out this version, so apply has to compare
    // it with the build itself.
    service->available.setValue(UpdateInfo{same.version, same.windows, same.windowsSha256, {}});
    EXPECT_FALSE(testing_support::run(service->apply()).value.value_or(true));
    // Refused before any download, not after it.
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(UpdateServiceTest, AutomaticInstallationWaitsInStepsWhileACallRuns) {
    bool calling = true;
    // Read again at every look, so changing the local variable later is what ends the call for the
    // service.
    service->busy = [&calling] { return calling; };
    serveRelease(installerBytes(4096));
    check(service->checkOnce());
    ASSERT_TRUE(waitUntil([&] { return pauses->waiting == 1; }));
    EXPECT_EQ(pauses->asked, QList<qint64>{2000});
    pauses->allow(2000);
    ASSERT_TRUE(waitUntil([&] { return pauses->asked.size() == 2; }));
    pauses->allow(3000);
    ASSERT_TRUE(waitUntil([&] { return pauses->asked.size() == 3; }));
    // The looks after 2000 ms and after the first 3000 ms both found the call running, and each
    // led to another 3000 ms.
    EXPECT_EQ(pauses->asked, (QList<qint64>{2000, 3000, 3000}));
    EXPECT_EQ(server.countOf("/releases/HadrelSetup-0.25.0.exe"), 0);
    EXPECT_FALSE(service->progress.value());

    calling = false;
    // The end of the call does not cut the wait short: the pause already running must return
    // before the service looks again.
    pauses->allow(3000);
    ASSERT_TRUE(waitUntil([&] { return pauses->asked.size() == 4; }));
    EXPECT_EQ(pauses->asked.last(), 900);
    // The 900 ms pause lies between the finished download and the start of the installer, so the
    // file has already been fetched here.
    EXPECT_EQ(server.countOf("/releases/HadrelSetup-0.25.0.exe"), 1);
    pauses->allow(900);
    ASSERT_TRUE(waitUntil([&] { return end.quits == 1; }));
    EXPECT_EQ(launcher.launches.size(), 1);
}

TEST_F(UpdateServiceTest, AFailedAutomaticInstallLeavesItOnForTheNextCheck) {
    const QByteArray installer = installerBytes(4096);
    // The body is the right installer, so the status alone makes the installation fail.
    serveRelease(installer, {.status = 403, .body = installer});
    pauses->allow(2000);
    check(service->checkOnce());
    ASSERT_TRUE(waitUntil([&] { return server.countOf("/releases/HadrelSetup-0.25.0.exe") == 1; }));
    // Progress is empty before the download as well, so this wait means something only after the
    // request above has been seen.
    ASSERT_TRUE(waitUntil([&] { return !service->progress.value(); }));
    EXPECT_EQ(launcher.launches.size(), 0);

    // The next check finds the release again and installs it on its own.
    serveRelease(installer);
    // The earlier 2000 ms permit was used up by the failed attempt, so the second one needs its
    // own.
    pauses->allow(2000);
    pauses->allow(900);
    check(service->poll());
    ASSERT_TRUE(waitUntil([&] { return end.quits == 1; }));
    EXPECT_EQ(server.countOf("/releases/HadrelSetup-0.25.0.exe"), 2);
    EXPECT_EQ(launcher.launches.size(), 1);
}

TEST_F(UpdateServiceTest, TheCheckedInstallerStartsWithItsSwitchesAndTheProgramEnds) {
    const QByteArray installer = installerBytes(300'000);
    serveRelease(installer);
    check(service->recheck());
    ASSERT_TRUE(service->available.value());

    QList<UpdateProgress> seen;
    QFileDevice::Permissions partMode{};
    QFileDevice::Permissions folderMode{};
    // The partial file exists only during the download, so its permissions are read from inside
    // the progress signal, which runs this in the midst of it. Empty values are left out of
    // `seen`.
    QObject::connect(&service->progress, &ValueNotifierBase::changed, &service->progress, [&] {
        if (const auto p = service->progress.value()) seen.append(*p);
        const QString folder = platform::AppFolders::privateTempDir();
        for (const QString &name : QDir(folder).entryList({"*.part"}, QDir::Files)) {
            partMode = QFileInfo(folder + '/' + name).permissions();
            folderMode = QFileInfo(folder).permissions();
        }
    });
    // Runs on while the test waits and stops at the 900 ms pause, where the file is complete but
    // not yet started.
    QCoro::Task<bool> applying = service->apply();
    ASSERT_TRUE(waitUntil([&] { return pauses->asked.contains(900); }));
    EXPECT_EQ(service->progress.value()->stage, UpdateStage::installing);
    EXPECT_FALSE(testing_support::run(service->apply()).value.value_or(true)) << "one installation at a time";
    EXPECT_EQ(privateFiles(), QStringList{"HadrelSetup-0.25.0.exe"}) << "renamed only after the digest matched";
    EXPECT_EQ(launcher.launches.size(), 0);
    pauses->allow(900);
    EXPECT_TRUE(QCoro::waitFor(std::move(applying)));

    ASSERT_EQ(launcher.launches.size(), 1);
    const auto &launch = launcher.launches.first();
    EXPECT_EQ(launch.path, platform::AppFolders::privateTempDir() + "/HadrelSetup-0.25.0.exe");
    EXPECT_EQ(launch.arguments,
              (QStringList{"/VERYSILENT", "/NORESTART", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
    EXPECT_TRUE(launch.existed);
    EXPECT_EQ(end.quits, 1);
    EXPECT_EQ(service->progress.value()->stage, UpdateStage::installing) << "the cover stays until the program ends";

    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt also reports the current user's rights as the User flags, which are masked out here; what
    // is left must be read and write for the owner. If no partial file was seen, partMode is still
    // empty and this fails.
    EXPECT_EQ(partMode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    EXPECT_EQ(folderMode & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), UpdateProgress{});
    EXPECT_EQ(seen[1], (UpdateProgress{UpdateStage::downloading, 0.0, 0, 300'000}));
    // The last value belongs to the installing stage, so the one before it is the end of the
    // download. The values in between depend on how the data arrives and are not fixed.
    const UpdateProgress &last = seen[seen.size() - 2];
    EXPECT_EQ(last, (UpdateProgress{UpdateStage::downloading, 1.0, 300'000, 300'000}));
}

TEST_F(UpdateServiceTest, RefusedInstallersLeaveNoFileAndTheProgramRuns) {
    const QByteArray installer = installerBytes(200'000);
    QByteArray changed = installer;
    // One bit differs and the length stays the same, so the digest is what has to catch it.
    changed[123'456] = char(changed[123'456] ^ 1);
    const struct {
        const char *what;
        FakeHttpsServer::Response response;
    } cases[] = {
        {"one byte changed", {.body = changed}},
        {"cut mid-body", {.body = installer.left(100'000), .announcedLength = 200'000}},
        {"not 200", {.status = 403, .body = installer}},
    };
    // The pause before the start is let through, so that an installer slipping past the checks
    // starts and fails its case instead of waiting there.
    for (std::size_t i = 0; i < std::size(cases); ++i) pauses->allow(900);
    for (const auto &c : cases) {
        // The manifest keeps the digest of the right installer in every case; the response is what
        // varies.
        serveRelease(installer, c.response);
        check(service->recheck());
        ASSERT_TRUE(service->available.value()) << c.what;
        EXPECT_FALSE(testing_support::run(service->apply()).value.value_or(true)) << c.what;
        EXPECT_TRUE(privateFiles().isEmpty()) << c.what << ": " << privateFiles().join(' ').toStdString();
        EXPECT_FALSE(service->progress.value()) << c.what;
    }
    EXPECT_TRUE(launcher.launches.isEmpty());
    EXPECT_EQ(end.quits, 0);
}

TEST_F(UpdateServiceTest, AnUnknownSizeHasNoFraction) {
    const QByteArray installer = installerBytes(50'000);
    serveRelease(installer, {.body = installer, .announcesLength = false});
    check(service->recheck());
    QList<UpdateProgress> seen;
    QObject::connect(&service->progress, &ValueNotifierBase::changed, &service->progress, [&] {
        // Values of other stages are left out, because the checks below concern the download's
        // numbers.
        if (const auto p = service->progress.value(); p && p->stage == UpdateStage::downloading) seen.append(*p);
    });
    QCoro::Task<bool> applying = service->apply();
    ASSERT_TRUE(waitUntil([&] { return pauses->asked.contains(900); }));
    pauses->allow(900);
    EXPECT_TRUE(QCoro::waitFor(std::move(applying)));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(seen.isEmpty());
    for (const UpdateProgress &p : seen) {
        EXPECT_FALSE(p.fraction);
        EXPECT_EQ(p.total, 0);
    }
    // The received bytes are still counted, although no total is known to set them against.
    EXPECT_EQ(seen.last().received, 50'000);
}

}  // namespace

}  // namespace update_service_test
