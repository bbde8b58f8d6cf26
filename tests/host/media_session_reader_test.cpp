// The now-playing channel with a scripted media session: the reply before the first poll, what
// each poll stores (failed polls, empty sessions, the cover fetched once per track and carried
// over), the reply's shape, a close that does not wait for the poll interval, and the timeline
// arithmetic of the Windows session.

#include "host/media_session_reader.h"
#include "host/media_ticks.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace media_session_reader_test {

using namespace std::chrono_literals;

namespace {

// Drives the reader's worker thread with readings chosen by the test and checks the replies that
// come back through the messenger's channel. The scripted source parks the worker inside a read
// until the test queues a reading, and the fixture returns to the test only when the worker is
// parked again. Between two polls the snapshot therefore stands still and can be compared exactly.
// The last two tests need no script: one times a close against an hour-long interval, the other
// checks plain arithmetic.
const QString kChannel = QString::fromLatin1(host::MediaSessionReader::kChannel);

// A session whose polls the test releases one by one; a released empty optional fails the poll.
class ScriptedSource : public host::MediaSessionSource {
public:
    // Shared by the test thread and the worker; the mutex guards it while both may be running.
    struct Script {
        std::mutex mutex;
        // Serves both directions, the worker announcing that it waits and the test announcing a
        // reading or the end, so each side waits with its own predicate.
        std::condition_variable changed;
        std::deque<std::optional<host::MediaSessionReading>> polls;
        std::map<std::string, std::string> covers;  // by title
        int consumed = 0;
        bool waiting = false;  // the worker waits in a poll for the test to release it
        int artFetches = 0;
        bool ended = false;
    };

    explicit ScriptedSource(std::shared_ptr<Script> script)
        : _script(std::move(script)) {}

    // Blocks without a timeout, so a close has to set ended or the worker would stay here.
    // Readings still queued at that point are handed out first; only an empty queue makes the end
    // a failed poll.
    bool read(host::MediaSessionReading &reading) override {
        std::unique_lock lock(_script->mutex);
        _script->waiting = true;
        _script->changed.notify_all();
        _script->changed.wait(lock, [this] { return _script->ended || !_script->polls.empty(); });
        _script->waiting = false;
        ++_script->consumed;
        if (_script->polls.empty()) return false;
        const auto next = _script->polls.front();
        _script->polls.pop_front();
        if (!next) return false;
        reading = *next;
        // Remembered for fetchArt, which gets no title of its own. A failed poll returns earlier
        // and leaves the previous title in place.
        _title = next->title;
        return true;
    }
    std::string fetchArt(std::size_t maxBytes) override {
        std::lock_guard lock(_script->mutex);
        ++_script->artFetches;
        // A title without a scripted cover yields an empty string, the same result as a cover
        // above the limit.
        const std::string cover = _script->covers[_title];
        return cover.size() <= maxBytes ? cover : std::string();
    }

private:
    // Shared because the source itself is moved into the reader and goes away with it, while the
    // test still needs the script.
    std::shared_ptr<Script> _script;
    std::string _title;
};

// Only title, artist and playing vary, so two calls with the same title and artist stand for the
// same track.
host::MediaSessionReading track(std::string title, std::string artist, bool playing = true) {
    host::MediaSessionReading r;
    r.hasSession = true;
    r.appId = "Player.App";
    r.title = std::move(title);
    r.artist = std::move(artist);
    r.album = "Album";
    r.mediaType = "music";
    r.positionMs = 60000;
    r.positionUpdatedAtMs = 1700000000000;
    r.durationMs = 200000;
    r.playing = playing;
    return r;
}

class NowPlayingTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = std::make_shared<Script>();
        reader = std::make_unique<host::MediaSessionReader>(messenger, std::make_unique<ScriptedSource>(script), 1ms);
    }
    void TearDown() override { close(); }

    // The lock is released before the reader is destroyed: the worker needs the mutex to wake up
    // and leave its read, so holding it here could block the close.
    void close() {
        {
            std::lock_guard lock(script->mutex);
            script->ended = true;
        }
        script->changed.notify_all();
        reader.reset();
    }

    // Releases one poll and waits until the worker comes back for the next, so that the
    // released one has stored what it stores.
    void poll(std::optional<host::MediaSessionReading> reading) {
        std::unique_lock lock(script->mutex);
        ASSERT_TRUE(script->changed.wait_for(lock, 10s, [&] { return script->waiting; }));
        const int consumed = script->consumed;
        script->polls.push_back(std::move(reading));
        script->changed.notify_all();
        // Waiting alone is not enough: it is still true from the previous park until the worker
        // wakes. The higher count shows that this reading was taken, and waiting then shows that
        // the worker has come back. A failed assertion leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(
            script->changed.wait_for(lock, 10s, [&] { return script->consumed > consumed && script->waiting; }));
    }

    QVariantMap nowPlaying() { return messenger.invoke(kChannel, QStringLiteral("getNowPlaying")).toMap(); }

    using Script = ScriptedSource::Script;
    platform::Messenger messenger;
    std::shared_ptr<Script> script;
    // Declared after the messenger it was built with, so it is also destroyed before it.
    std::unique_ptr<host::MediaSessionReader> reader;
};

TEST_F(NowPlayingTest, AnswersTheEmptySnapshotBeforeTheFirstPollAndOnlyGetNowPlaying) {
    const QVariantMap reply = nowPlaying();
    const QVariantMap empty = {
        {"active", false},         {"appId", QString()},      {"title", QString()},
        {"artist", QString()},     {"album", QString()},      {"mediaType", QString()},
        {"art", QString()},        {"positionMs", qint64(0)}, {"positionUpdatedAtMs", qint64(0)},
        {"durationMs", qint64(0)}, {"playing", false},
    };
    EXPECT_EQ(reply, empty);
    // The comparison above can't tell number types apart, since variants holding an int 0 and a
    // 64-bit 0 compare equal; the stored type is checked separately.
    for (const char *key : {"positionMs", "positionUpdatedAtMs", "durationMs"}) {
        EXPECT_EQ(reply.value(QLatin1String(key)).metaType().id(), QMetaType::LongLong) << key;
    }
    EXPECT_EQ(reply.value("active").metaType().id(), QMetaType::Bool);
    // Wrong case, a trailing space and an unknown name: method names must match exactly.
    for (const char *method : {"getnowplaying", "getNowPlaying ", "once"}) {
        try {
            messenger.invoke(kChannel, QLatin1String(method));
            ADD_FAILURE() << method << " answered";
        } catch (const platform::PlatformError &e) {
            EXPECT_EQ(e.code, QStringLiteral("not_implemented"));
        }
    }
}

TEST_F(NowPlayingTest, StoresEachPollAndFetchesACoverOncePerTrack) {
    const QString png1 = QString::fromLatin1(QByteArray("PNG-one").toBase64());
    const QString png2 = QString::fromLatin1(QByteArray("PNG-two").toBase64());
    script->covers["Song"] = "PNG-one";
    // A playing track: every field, and its cover.
    poll(track("Song", "Ann, Bob"));
    QVariantMap r = nowPlaying();
    EXPECT_EQ(r.value("active"), true);
    EXPECT_EQ(r.value("playing"), true);
    EXPECT_EQ(r.value("appId"), QStringLiteral("Player.App"));
    EXPECT_EQ(r.value("title"), QStringLiteral("Song"));
    EXPECT_EQ(r.value("artist"), QStringLiteral("Ann, Bob"));
    EXPECT_EQ(r.value("album"), QStringLiteral("Album"));
    EXPECT_EQ(r.value("mediaType"), QStringLiteral("music"));
    EXPECT_EQ(r.value("positionMs"), qint64(60000));
    EXPECT_EQ(r.value("positionUpdatedAtMs"), qint64(1700000000000));
    EXPECT_EQ(r.value("durationMs"), qint64(200000));
    EXPECT_EQ(r.value("art"), png1);

    struct Step {
        const char *name;
        std::optional<host::MediaSessionReading> reading;
        const char *title;
        bool playing;
        QString art;
        int fetches;
    };
    // Changes the cover while its track is current, so a needless second read would show up as
    // png2 where png1 is expected.
    script->covers["Song"] = "PNG-two";
    script->covers["Huge"] = std::string(host::MediaSessionReader::kMaxArtBytes + 1, 'x');
    // The steps run in order and each depends on the snapshot left by the one before. The fetch
    // count is a running total that starts at 1 from the poll above.
    const std::vector<Step> steps = {
        {"same track, paused: the cover is carried over, not read again", track("Song", "Ann, Bob", false), "Song",
         false, png1, 1},
        {"a failed poll keeps everything", std::nullopt, "Song", false, png1, 1},
        {"no session empties the snapshot", host::MediaSessionReading{}, "", false, QString(), 1},
        {"the same track coming back reads its cover again", track("Song", "Ann, Bob"), "Song", true, png2, 2},
        {"another artist is another track", track("Song", "Cid"), "Song", true, png2, 3},
        {"a cover above the limit is left out", track("Huge", "Dee"), "Huge", true, QString(), 4},
        {"and not asked again for the same track", track("Huge", "Dee"), "Huge", true, QString(), 4},
        {"an empty title is no activity and no cover", track("", "Dee"), "", true, QString(), 4},
        {"after which the track reads its cover again", track("Huge", "Dee"), "Huge", true, QString(), 5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        poll(s.reading);
        r = nowPlaying();
        EXPECT_EQ(r.value("title"), QString::fromUtf8(s.title));
        // Active follows the title alone: the step with an empty title expects playing true but
        // active false.
        EXPECT_EQ(r.value("active"), *s.title != '\0');
        EXPECT_EQ(r.value("playing"), s.playing);
        EXPECT_EQ(r.value("art"), s.art);
        // Read without the lock, which works because the worker is parked in its next read by now.
        EXPECT_EQ(script->artFetches, s.fetches);
    }
    // A huge cover leaves the other fields in place.
    EXPECT_EQ(r.value("artist"), QStringLiteral("Dee"));
    EXPECT_EQ(r.value("durationMs"), qint64(200000));
}

TEST(NowPlayingClose, DoesNotWaitForThePollInterval) {
    // A session that answers at once, polled once an hour: the close must not sleep it out.
    class Idle : public host::MediaSessionSource {
        // Succeeds without filling anything in, so the worker goes straight on to its hour-long
        // sleep.
        bool read(host::MediaSessionReading &) override { return true; }
        std::string fetchArt(std::size_t) override { return {}; }
    };
    platform::Messenger messenger;
    auto reader = std::make_unique<host::MediaSessionReader>(messenger, std::make_unique<Idle>(), 1h);
    std::this_thread::sleep_for(20ms);  // lets the worker reach its sleep (not needed for the check)
    const auto start = std::chrono::steady_clock::now();
    reader.reset();
    // Ten seconds leaves room for a slow machine and is still far below the hour.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // The messenger outlives the reader, so the close itself must have removed the handler.
    EXPECT_FALSE(messenger.hasHandler(kChannel));
}

TEST(MediaTicks, ConvertsTheTimelineToMilliseconds) {
    using namespace host::media_ticks;
    struct Case {
        const char *name;
        std::int64_t got;
        std::int64_t want;
    };
    // One millisecond is 10,000 ticks: (650,000,000 - 50,000,000) / 10,000 = 60,000. The order of
    // rounding matters for a duration: 20,000 and 9,999 become 2 and 0, giving 2, while
    // subtracting first would give 10,001 ticks and so 1. A negative position goes toward zero, so
    // -19,999 ticks is -1, not -2.
    const std::vector<Case> cases = {
        {"position from a 5 s start", positionMs(650'000'000, 50'000'000), 60'000},
        {"position truncates", positionMs(19'999, 0), 1},
        {"position truncates toward zero", positionMs(0, 19'999), -1},
        {"stamp one ms after 1970", updatedAtMs(kUnixEpochTicks + 10'000), 1},
        {"stamp truncates", updatedAtMs(kUnixEpochTicks + 29'999), 2},
        {"no stamp", updatedAtMs(0), 0},
        {"negative stamp", updatedAtMs(-5), 0},
        {"duration truncates each end first", durationMs(20'000, 9'999), 2},
        {"duration from a 5 s start", durationMs(2'050'000'000, 50'000'000), 200'000},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace

}  // namespace media_session_reader_test
