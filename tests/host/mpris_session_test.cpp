// The now-playing reader on the session bus, against stand-in players in helper processes: what
// it reads from MPRIS, which player it picks, covers from local files only and within the limit,
// a vanished player, a player that stops answering, and no bus at all. Runs under its own bus
// (dbus-run-session, or a dbus-daemon it starts once); skipped without one.

#include "host/linux/mpris_session_source.h"
#include "host/media_session_reader.h"
#include "support/session_bus.h"
#include "support/ui_test.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/stat.h>

namespace mpris_session_test {

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

constexpr auto kInterval = 20ms;

// One stand-in player process.
class FakePlayer {
public:
    explicit FakePlayer(const QString &suffix) {
        _process.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fake_mpris_player")));
        _process.setArguments({suffix});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        started = _process.waitForStarted(10000) && _line() == "ready";
    }
    ~FakePlayer() {
        if (_process.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(_process.processId()), SIGCONT);
        _process.kill();
        _process.waitForFinished(10000);
    }
    bool set(const QJsonObject &state) {
        _process.write(QJsonDocument(state).toJson(QJsonDocument::Compact) + '\n');
        return _line() == "ok";
    }
    void signal(int number) { ::kill(static_cast<pid_t>(_process.processId()), number); }
    void quit() {
        _process.kill();
        _process.waitForFinished(10000);
    }
    bool started = false;

private:
    QByteArray _line() {
        while (!_process.canReadLine()) {
            if (!_process.waitForReadyRead(10000)) return {};
        }
        return _process.readLine().trimmed();
    }
    QProcess _process;
};

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::SharedBus::ready()) GTEST_SKIP() << "no session bus: dbus-daemon is missing";
        ASSERT_TRUE(_files.isValid());
    }
    void TearDown() override { reader.reset(); }
    void startReader() {
        reader = std::make_unique<host::MediaSessionReader>(messenger, std::make_unique<host::MprisSessionSource>(),
                                                            kInterval);
    }
    host::MediaSessionReader::Snapshot snap() const { return reader->snapshot(); }
    bool waitForTitle(const QString &title) {
        return waitUntil([&] { return snap().title == title; }, 10s);
    }
    QString file(const QString &name, const QByteArray &bytes) {
        const QString path = _files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QString url(const QString &path) { return QUrl::fromLocalFile(path).toString(); }

    QTemporaryDir _files;
    platform::Messenger messenger;
    std::unique_ptr<host::MediaSessionReader> reader;
};

QJsonObject track(const QString &title, const QString &status) {
    return {{"status", status},      {"title", title},         {"artist", QJsonArray{"Ann", "Bob"}}, {"album", "Album"},
            {"length", 245'000'999}, {"position", 65'000'500}, {"desktopEntry", "fakeplayer"}};
}

TEST_F(MprisTest, ReadsPlayingAndPausedTracks) {
    FakePlayer player(QStringLiteral("alpha"));
    ASSERT_TRUE(player.started);
    startReader();
    // Taken before the player holds the track: the read that sees it can only come later, however
    // long the player's answer takes to reach this process.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(player.set(track("Song", "Playing")));
    ASSERT_TRUE(waitForTitle("Song"));
    host::MediaSessionReader::Snapshot s = snap();
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.appId, "fakeplayer");
    EXPECT_EQ(s.artist, "Ann, Bob");
    EXPECT_EQ(s.album, "Album");
    EXPECT_EQ(s.mediaType, "");
    EXPECT_EQ(s.positionMs, 65'000);
    EXPECT_EQ(s.durationMs, 245'000);
    EXPECT_GE(s.positionUpdatedAtMs, before);
    EXPECT_LE(s.positionUpdatedAtMs, QDateTime::currentMSecsSinceEpoch());
    EXPECT_TRUE(s.art.isEmpty());

    QJsonObject paused = track("Song", "Paused");
    paused.remove("desktopEntry");
    ASSERT_TRUE(player.set(paused));
    ASSERT_TRUE(waitUntil([&] { return !snap().playing; }, 10s));
    s = snap();
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.appId, "alpha");  // no desktop entry: the name after the prefix
    EXPECT_EQ(s.positionMs, 65'000);
}

TEST_F(MprisTest, PrefersThePlayerThatPlaysElseTheFirstByName) {
    FakePlayer a(QStringLiteral("aaa")), b(QStringLiteral("bbb"));
    ASSERT_TRUE(a.started && b.started);
    ASSERT_TRUE(a.set(track("First", "Paused")));
    ASSERT_TRUE(b.set(track("Second", "Playing")));
    startReader();
    EXPECT_TRUE(waitForTitle("Second"));
    ASSERT_TRUE(b.set(track("Second", "Paused")));
    EXPECT_TRUE(waitForTitle("First"));
}

TEST_F(MprisTest, ReadsACoverOncePerTrackFromLocalFilesOnly) {
    FakePlayer player(QStringLiteral("art"));
    ASSERT_TRUE(player.started);
    startReader();
    const QString cover = file("cover.png", "first cover");
    QJsonObject t = track("Song", "Playing");
    t["artUrl"] = url(cover);
    ASSERT_TRUE(player.set(t));
    ASSERT_TRUE(waitForTitle("Song"));
    EXPECT_EQ(snap().art, QString::fromLatin1(QByteArray("first cover").toBase64()));
    // The same track: the cover is carried over, not read again.
    file("cover.png", "second cover");
    t["position"] = 70'000'000;
    ASSERT_TRUE(player.set(t));
    ASSERT_TRUE(waitUntil([&] { return snap().positionMs == 70'000; }, 10s));
    EXPECT_EQ(snap().art, QString::fromLatin1(QByteArray("first cover").toBase64()));

    struct Case {
        const char *title;
        QString artUrl;
    };
    const QString fifo = _files.filePath("fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::vector<Case> cases = {
        {"Too big", url(file("big.png", QByteArray(2'000'001, 'x')))},
        {"A FIFO", url(fifo)},
        {"A device", url("/dev/zero")},
        {"A web address", "https://127.0.0.1:9/cover.png"},
        {"A folder", url(_files.path())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QJsonObject u = track(c.title, "Playing");
        u["artUrl"] = c.artUrl;
        ASSERT_TRUE(player.set(u));
        ASSERT_TRUE(waitForTitle(c.title));
        EXPECT_TRUE(snap().art.isEmpty());
        EXPECT_EQ(snap().artist, "Ann, Bob");
        EXPECT_EQ(snap().durationMs, 245'000);
    }
    // Exactly the limit is read.
    QJsonObject limit = track("At the limit", "Playing");
    limit["artUrl"] = url(file("limit.png", QByteArray(2'000'000, 'y')));
    ASSERT_TRUE(player.set(limit));
    ASSERT_TRUE(waitForTitle("At the limit"));
    EXPECT_EQ(snap().art.size(), 2'666'668);
}

TEST_F(MprisTest, AVanishedPlayerEmptiesTheSnapshot) {
    FakePlayer player(QStringLiteral("gone"));
    ASSERT_TRUE(player.started);
    ASSERT_TRUE(player.set(track("Song", "Playing")));
    startReader();
    ASSERT_TRUE(waitForTitle("Song"));
    player.quit();
    EXPECT_TRUE(waitUntil([&] { return !snap().active && snap().appId.isEmpty(); }, 10s));
}

TEST_F(MprisTest, APlayerThatStopsAnsweringKeepsTheSnapshotAndTheCloseBounded) {
    FakePlayer player(QStringLiteral("frozen"));
    ASSERT_TRUE(player.started);
    ASSERT_TRUE(player.set(track("Song", "Playing")));
    startReader();
    ASSERT_TRUE(waitForTitle("Song"));
    player.signal(SIGSTOP);
    // Long enough for several polls to time out.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(snap().title, "Song");
    EXPECT_TRUE(snap().playing);
    const auto start = std::chrono::steady_clock::now();
    reader.reset();
    // One call of at most 500 ms may be under way. The bound only has to tell that apart from the
    // bus's own 25 s call timeout, so that a loaded machine cannot cross it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Counts the reads the worker makes.
class CountingSource : public host::MprisSessionSource {
public:
    explicit CountingSource(std::atomic<int> &reads)
        : _reads(reads) {}
    bool read(host::MediaSessionReading &reading) override {
        ++_reads;
        return MprisSessionSource::read(reading);
    }

private:
    std::atomic<int> &_reads;
};

TEST_F(MprisTest, WithoutAPlayerNothingIsPolledUntilOneComes) {
    std::atomic<int> reads{0};
    reader = std::make_unique<host::MediaSessionReader>(messenger, std::make_unique<CountingSource>(reads), kInterval);
    // The watch is set up on this thread's loop; the worker then goes quiet.
    ASSERT_TRUE(waitUntil(
        [&] {
            const int before = reads;
            testing_support::pump(10 * kInterval);
            return reads == before;
        },
        10s));
    const int quiet = reads;
    testing_support::pump(20 * kInterval);
    EXPECT_EQ(reads, quiet) << "polled with no player on the bus";

    // A player that comes is read at once, and followed every interval while it stays.
    FakePlayer player(QStringLiteral("late"));
    ASSERT_TRUE(player.started);
    ASSERT_TRUE(player.set(track("Late song", "Playing")));
    ASSERT_TRUE(waitForTitle("Late song"));
    const int following = reads;
    ASSERT_TRUE(player.set(track("Next song", "Playing")));
    EXPECT_TRUE(waitForTitle("Next song"));
    EXPECT_GT(reads, following);

    // Its leaving empties the snapshot, and the worker goes quiet again.
    player.quit();
    EXPECT_TRUE(waitUntil([&] { return !snap().active; }, 10s));
}

TEST(MprisNoBus, GivesTheEmptySnapshotAndClosesPromptly) {
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/hadrel-bus");
    platform::Messenger messenger;
    auto reader =
        std::make_unique<host::MediaSessionReader>(messenger, std::make_unique<host::MprisSessionSource>(), kInterval);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(reader->snapshot().active);
    EXPECT_TRUE(reader->snapshot().appId.isEmpty());
    const auto start = std::chrono::steady_clock::now();
    reader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST(MprisNoBus, TriesTheBusAgainAfterThirtySecondsThenEverLessOften) {
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    host::MprisSessionSource source([&now] { return now; }, QStringLiteral("unix:path=/nonexistent/hadrel-bus"));
    source.attachWorker();
    host::MediaSessionReading reading;
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_TRUE(source.read(reading));  // no bus: no session, nothing failed
        now += 1s;
    }
    EXPECT_EQ(source.connectAttempts(), 1);
    now += host::MprisSessionSource::kReconnectAfter;
    EXPECT_TRUE(source.read(reading));
    EXPECT_EQ(source.connectAttempts(), 2);
    EXPECT_FALSE(reading.hasSession);
    // Each failure doubles the wait, up to eight minutes.
    const std::pair<std::chrono::seconds, int> waits[] = {{59s, 2}, {1s, 3},   {119s, 3}, {1s, 4},   {239s, 4},
                                                          {1s, 5},  {479s, 5}, {1s, 6},   {479s, 6}, {1s, 7}};
    for (const auto &[wait, attempts] : waits) {
        now += wait;
        EXPECT_TRUE(source.read(reading));
        EXPECT_EQ(source.connectAttempts(), attempts) << "after " << wait.count() << " s more";
    }
    source.detachWorker();
}

}  // namespace

}  // namespace mpris_session_test
