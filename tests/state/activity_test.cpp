// Activity detection and sharing: the now-playing snapshot's mapping, the application names,
// the poller's choice and reports, the store's rules, and the state's switches.

#include "platform/engine/method_channel.h"
#include "platform/preferences/preferences_store.h"
#include "services/activity_service.h"
#include "services/transcription/frame_wake.h"
#include "state/activity_state.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace activity_test {

using namespace std::chrono_literals;

namespace {

// An activity begins as a map from the host, which mapSnapshot turns into an Activity or nothing.
// ActivityService polls its providers, selects one answer and calls its callback when the result
// has changed; ActivityState holds the own activity and those of other users. The tests take these
// stages one at a time and then join them through AppState, with a scripted provider in place of
// the host. Asynchronous polls are run from plain test bodies by QCoro::waitFor or by waiting for
// a condition. The fixed time here makes the derived start and end times exact.
constexpr qint64 kNow = 1'750'000'000'000;

// Overlays extra on a complete snapshot: a null value removes the key, another value replaces it.
// A default QVariant for "durationMs" therefore gives a snapshot without a duration, while "" for
// "title" keeps the key with an empty text.
QVariantMap playing(QVariantMap extra = {}) {
    // The position has a fraction to show that it is cut, not rounded: the start is expected at
    // kNow - 30000, where rounding would give 30001. An update time of 0 makes the mapping count
    // back from the passed clock.
    QVariantMap s{{"active", true},         {"playing", true},       {"title", "Song"},
                  {"artist", "Band"},       {"album", "Record"},     {"appId", "Spotify.exe"},
                  {"positionMs", 30'000.7}, {"durationMs", 200'000}, {"positionUpdatedAtMs", 0},
                  {"art", "cover"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isNull()) s.remove(it.key());
        else s.insert(it.key(), it.value());
    }
    return s;
}

TEST(ActivityMapping, SnapshotsBecomeActivities) {
    struct Case {
        const char *name;
        std::optional<QVariantMap> snapshot;
        bool some;
        QString kind;
        QString app;
        // The start is the time of the position report minus the position: 5000000 - 30000 =
        // 4970000 when the host gives that time. The end adds the duration, here 5170000, and is 0
        // when there is none.
        qint64 startedAt;
        qint64 endsAt;
        // The Spotify rows alone expect a link. It searches for artist and title joined by a
        // space, or for the title alone, percent-encoded as UTF-8 with the brackets and the
        // asterisk left as they are.
        QString actionUri;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, {}, {}, 0, 0, {}},
        {"paused", playing({{"playing", false}}), false, {}, {}, 0, 0, {}},
        {"no session", playing({{"active", false}}), false, {}, {}, 0, 0, {}},
        {"no title", playing({{"title", ""}}), false, {}, {}, 0, 0, {}},
        {"a song on Spotify", playing(), true, "listening", "Spotify", kNow - 30'000, kNow - 30'000 + 200'000,
         "spotify:search:Band%20Song"},
        {"the host's position time", playing({{"positionUpdatedAtMs", 5'000'000.0}}), true, "listening", "Spotify",
         5'000'000 - 30'000, 5'000'000 - 30'000 + 200'000, "spotify:search:Band%20Song"},
        {"a video in Edge", playing({{"appId", "MSEdge"}, {"mediaType", "video"}}), true, "watching", "Edge",
         kNow - 30'000, kNow + 170'000, ""},
        {"audio in Edge", playing({{"appId", "msedge"}}), true, "listening", "Edge", kNow - 30'000, kNow + 170'000, ""},
        {"no duration", playing({{"durationMs", QVariant()}, {"appId", "vlc"}}), true, "listening", "VLC",
         kNow - 30'000, 0, ""},
        {"no artist", playing({{"artist", QVariant()}, {"title", "Ünï (live)*"}}), true, "listening", "Spotify",
         kNow - 30'000, kNow + 170'000, "spotify:search:%C3%9Cn%C3%AF%20(live)*"},
    };
    for (const Case &c : cases) {
        const auto activity = MediaActivityProvider::mapSnapshot(c.snapshot, kNow);
        // Presence is asserted first because the checks below dereference the optional; rows that
        // expect nothing end at the continue.
        ASSERT_EQ(activity.has_value(), c.some) << c.name;
        if (!activity) continue;
        EXPECT_EQ(activity->kind, c.kind) << c.name;
        EXPECT_EQ(activity->app, c.app) << c.name;
        EXPECT_EQ(activity->startedAt, c.startedAt) << c.name;
        EXPECT_EQ(activity->endsAt, c.endsAt) << c.name;
        EXPECT_EQ(activity->actionUri, c.actionUri) << c.name;
    }
    const auto song = MediaActivityProvider::mapSnapshot(playing(), kNow);
    EXPECT_EQ(song->art, QStringLiteral("cover")) << "passed through";
    EXPECT_EQ(song->album, QStringLiteral("Record"));
}

TEST(ActivityMapping, FriendlyApplicationNames) {
    struct Case {
        QString appId;
        QString name;
    };
    // Known ids match regardless of case and inside longer ids, and the YouTube Music id must not
    // end up as plain YouTube. For other ids the part after "!" or the last path separator counts,
    // without ".exe" in either case: "C:\x\Foo.EXE" gives Foo. A lowercase dotted id of three
    // parts gives its last part capitalised, while "org.example" and "org.Example.Player" stay
    // whole. A path ending in a separator leaves nothing and gets the same generic name as the
    // empty id.
    const Case cases[] = {
        {"", "Медиа"},
        {"com.google.android.apps.youtube.music", "YouTube Music"},
        {"com.google.android.youtube", "YouTube"},
        {"ru.yandex.music", "Яндекс Музыка"},
        {"Deezer.Desktop", "Deezer"},
        {"SoundCloud", "SoundCloud"},
        {"Spotify.exe", "Spotify"},
        {"MSEdge", "Edge"},
        {"Chrome", "Chrome"},
        {"firefox.exe", "Firefox"},
        {"Microsoft.ZuneMusic_8wekyb3d8bbwe!Microsoft.ZuneMusic", "Groove"},
        {"Microsoft.ZuneVideo_8wekyb3d8bbwe!Microsoft.ZuneVideo", "Кино и ТВ"},
        {"VLC", "VLC"},
        {"AppleInc.AppleMusic", "Apple Music"},
        {"iTunes.exe", "iTunes"},
        {"foobar2000.exe", "foobar2000"},
        {"AIMP.exe", "AIMP"},
        {"mpc-hc64.exe", "MPC"},
        {"Winamp", "Winamp"},
        {"SomeVendor.Package_abc!PlayerApp", "PlayerApp"},
        {"C:\\x\\Foo.EXE", "Foo"},
        {"/usr/bin/rhythmbox", "rhythmbox"},
        {"org.example.player", "Player"},
        {"org.Example.Player", "org.Example.Player"},
        {"org.example", "org.example"},
        {"C:\\Games\\", "Медиа"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaActivityProvider::_friendlyApp(c.appId), c.name) << c.appId.toStdString();

    Activity generic;
    generic.app = QStringLiteral("Медиа");
    EXPECT_EQ(generic.appName(), QStringLiteral("Медиа"));
}

// The defaults serve tests that care about the kind alone. A plain Activity(), whose kind is
// empty, is the value used throughout for "no activity".
Activity activity(const QString &kind, const QString &title = QStringLiteral("t"), qint64 startedAt = 1) {
    Activity a;
    a.kind = kind;
    a.title = title;
    a.startedAt = startedAt;
    return a;
}

TEST(ActivityService, SelectPrefersMediaThenPlayingAndKeepsTheEarlierOnATie) {
    struct Case {
        const char *name;
        QList<std::optional<Activity>> entries;
        QString title;
    };
    // Listening and watching rank equally, so between them the list order decides, whereas playing
    // loses to either even when it comes first. An empty expected title means that nothing was
    // chosen.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"none and empty", {std::nullopt, Activity()}, ""},
        {"unknown kinds are never chosen", {activity("streaming", "s")}, ""},
        {"playing", {activity("playing", "g")}, "g"},
        {"media over playing", {activity("playing", "g"), activity("watching", "w")}, "w"},
        {"ties keep the earlier", {activity("listening", "a"), activity("watching", "b")}, "a"},
    };
    for (const Case &c : cases) EXPECT_EQ(ActivityService::select(c.entries).title, c.title) << c.name;
}

// A provider whose answers the test sets; a held poll waits until released.
class ScriptedProvider : public ActivityProvider {
public:
    std::optional<Activity> next;
    bool fails = false;
    bool holding = false;
    int polls = 0;

    // The answer is copied before the poll can suspend, so a held poll returns what next was at
    // the call, even if the test has changed it since. A failure is thrown after the poll was
    // counted and reaches whoever awaits the task. The gate lives in the coroutine's frame, which
    // must stay alive until the gate is woken.
    QCoro::Task<std::optional<Activity>> poll() override {
        ++polls;
        const std::optional<Activity> answer = next;
        if (fails) throw std::runtime_error("provider failed");
        if (holding) {
            FrameWake gate;
            held.push_back(&gate);
            co_await gate.wait();
        }
        co_return answer;
    }
    // The gate leaves the queue before it is woken, because the poll then runs on and its frame,
    // with the gate inside, comes to an end. At least one poll must be held, since front() needs a
    // non-empty deque.
    void releaseOldest() {
        FrameWake *gate = held.front();
        held.pop_front();
        gate->wake();
    }
    // Addresses of gates inside suspended polls, oldest first; the deque owns none of them.
    std::deque<FrameWake *> held;
};

TEST(ActivityService, ReportsOnlyChangesAndTheEmptyActivityOnce) {
    auto provider = std::make_shared<ScriptedProvider>();
    // Declared before the service, whose callback refers to it, so the list is destroyed after the
    // service.
    QList<Activity> reports;
    ActivityService service({provider}, [&](const Activity &a) { reports.append(a); });
    provider->next = activity("listening", "Song", 100);
    service.start();
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.interval(), 4s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return reports.size() == 1; })) << "one tick at once";
    // Awaiting a tick directly avoids waiting for the timer and guarantees that the poll has ended
    // before the count is checked.
    QCoro::waitFor(service.tick());
    EXPECT_EQ(reports.size(), 1) << "the same song is reported once";
    Activity other = activity("listening", "Song", 100);
    other.art = QStringLiteral("new cover");
    other.endsAt = 5;
    provider->next = other;
    QCoro::waitFor(service.tick());
    EXPECT_EQ(reports.size(), 1) << "cover and end do not count";
    provider->next = activity("listening", "Song", 90);
    QCoro::waitFor(service.tick());
    ASSERT_EQ(reports.size(), 2) << "a seek moves the start";
    provider->next.reset();
    // The first tick without an answer reports the empty activity; the second finds it already
    // reported and adds nothing, so the count goes from 2 to 3.
    QCoro::waitFor(service.tick());
    QCoro::waitFor(service.tick());
    ASSERT_EQ(reports.size(), 3);
    EXPECT_TRUE(reports.last().kind.isEmpty()) << "the empty activity, once";
    provider->fails = true;
    // An exception leaving tick would be rethrown by waitFor and fail the test. The count stays at
    // 3 because the last report was already the empty activity.
    QCoro::waitFor(service.tick());
    EXPECT_EQ(reports.size(), 3) << "a failing provider counts as none";
    service.stop();
    EXPECT_FALSE(service.isRunning());
}

TEST(ActivityService, OverlappingTicksCompareAtTheirOwnEnd) {
    auto provider = std::make_shared<ScriptedProvider>();
    QList<Activity> reports;
    ActivityService service({provider}, [&](const Activity &a) { reports.append(a); });
    provider->holding = true;
    provider->next = activity("listening", "first");
    // A QCoro task starts running when it is called, so this tick is already held with "first" as
    // its answer when next changes below.
    auto older = service.tick();
    provider->next = activity("listening", "second");
    auto newer = service.tick();
    ASSERT_EQ(provider->held.size(), 2u);
    // The ticks end in the order they began, and each compares its answer with the last report at
    // that moment: "first" against nothing, then "second" against "first".
    provider->releaseOldest();
    QCoro::waitFor(older);
    provider->releaseOldest();
    QCoro::waitFor(newer);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0).title, QStringLiteral("first"));
    EXPECT_EQ(reports.at(1).title, QStringLiteral("second"));
    EXPECT_EQ(service.last().title, QStringLiteral("second"));
}

TEST(ActivityService, TheMediaProviderReadsTheHostOnlyWhileEnabled) {
    platform::Messenger messenger;
    int asked = 0;
    messenger.setMethodCallHandler(QStringLiteral("tolvar/now_playing"), [&](const QString &method, const QVariant &) {
        ++asked;
        EXPECT_EQ(method, QStringLiteral("getNowPlaying"));
        return QVariant(playing());
    });
    // The provider's predicate reads this variable by reference, so a change takes effect at the
    // next poll without a new provider.
    bool enabled = false;
    MediaActivityProvider provider(
        &messenger, [&] { return enabled; }, [] { return kNow; });
    EXPECT_FALSE(QCoro::waitFor(provider.poll()));
    EXPECT_EQ(asked, 0) << "a switched-off setting never asks the host";
    enabled = true;
    const auto song = QCoro::waitFor(provider.poll());
    ASSERT_TRUE(song);
    EXPECT_EQ(song->title, QStringLiteral("Song"));

    platform::Messenger empty;
    MediaActivityProvider orphan(&empty, [] { return true; });
    EXPECT_FALSE(QCoro::waitFor(orphan.poll())) << "no host channel: none";
    // The new handler takes the place of the counting one on the same channel and answers with a
    // text instead of a map.
    messenger.setMethodCallHandler(QStringLiteral("tolvar/now_playing"),
                                   [](const QString &, const QVariant &) -> QVariant { return QStringLiteral("odd"); });
    EXPECT_FALSE(QCoro::waitFor(provider.poll())) << "an answer that is no map: none";
}

TEST(ActivityStore, OwnAndRemoteRules) {
    ActivityState store;
    QSignalSpy changes(&store, &ActivityState::changed);
    store.setRemote(QString(), activity("listening"));
    EXPECT_EQ(changes.count(), 0) << "an empty user id is ignored";
    store.setRemote(QStringLiteral("u2"), Activity());
    EXPECT_EQ(changes.count(), 1) << "an empty kind for a user without an entry still notifies";
    store.setRemote(QStringLiteral("u2"), activity("playing", "Game"));
    ASSERT_TRUE(store.forUser(QStringLiteral("u2")));
    EXPECT_EQ(store.forUser(QStringLiteral("u2"))->title, QStringLiteral("Game"));
    // An empty kind removes the user's entry instead of storing an empty one, so the remote map is
    // empty again afterwards.
    store.setRemote(QStringLiteral("u2"), Activity());
    EXPECT_FALSE(store.forUser(QStringLiteral("u2")));
    EXPECT_TRUE(store.remote().isEmpty());

    store.setOwn(activity("listening", "Song"));
    ASSERT_TRUE(store.own());
    store.setOwn(Activity());
    EXPECT_FALSE(store.own());
    // Counted from here, the clear of an empty store adds 0; the later setOwn and the clear that
    // has something to remove add 1 each, which gives before + 2.
    const int before = changes.count();
    store.clear();
    EXPECT_EQ(changes.count(), before) << "nothing held: clear is silent";
    store.setOwn(activity("listening"));
    store.clear();
    EXPECT_FALSE(store.own());
    EXPECT_EQ(changes.count(), before + 2);
    store.dispose();
    store.setOwn(activity("listening"));
    EXPECT_EQ(changes.count(), before + 2) << "silent after disposal";
}

// States made by one test share the same preferences and folder, so destroying one and making
// another acts as a restart. The state is given a pointer to prefs and must not outlive the
// fixture.
class ActivitySettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<AppState> make() {
        return std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .supportDir = dir.path()});
    }
    // Must stay declared before prefs, whose initializer uses its path; members are initialized in
    // declaration order.
    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.path() + QStringLiteral("/prefs.json")};
};

TEST_F(ActivitySettingsTest, SwitchesAndApplicationsPersist) {
    auto state = make();
    EXPECT_TRUE(state->language.shareMedia) << "a fresh install shares media";
    EXPECT_FALSE(state->language.shareGames);
    EXPECT_TRUE(state->language.detectedApps.isEmpty());

    state->language.detectedApps = {DetectedApp{.id = "steam", .name = "Steam"},
                                    DetectedApp{.id = "obs", .name = "OBS"}};
    // The source "spotify" is the switch behind shareMedia, and "games" the one behind shareGames.
    state->toggleSource(QStringLiteral("spotify"), false);
    state->toggleSource(QStringLiteral("games"), true);
    // Neither this source nor the application id "unknown" matches anything set up here: after the
    // restart shareGames is still on and the list still holds two applications.
    state->toggleSource(QStringLiteral("radio"), false);
    state->setAppEnabled(QStringLiteral("obs"), false);
    state->setAppEnabled(QStringLiteral("unknown"), false);
    // The first state is gone before the next one is made, so the checks below see what was stored
    // and not what was in memory.
    state.reset();

    auto again = make();
    EXPECT_FALSE(again->language.shareMedia);
    EXPECT_TRUE(again->language.shareGames);
    ASSERT_EQ(again->language.detectedApps.size(), 2);
    EXPECT_TRUE(again->language.detectedApps.at(0).enabled);
    EXPECT_FALSE(again->language.detectedApps.at(1).enabled);
    again.reset();

    // The text is valid JSON, but the id is a number where the other entries have a text, so the
    // list fails on its content and not on its syntax.
    prefs.setString(QStringLiteral("act.apps"), QStringLiteral("[{\"id\": 5}]"));
    prefs.setBool(QStringLiteral("act.games"), false);
    auto broken = make();
    EXPECT_TRUE(broken->language.detectedApps.isEmpty()) << "a malformed list leaves the applications as they were";
    EXPECT_FALSE(broken->language.shareGames) << "the switches still apply";
}

TEST_F(ActivitySettingsTest, TheEngineBroadcastsWhatTheProviderSees) {
    auto state = make();
    auto provider = std::make_shared<ScriptedProvider>();
    provider->next = activity("listening", "Song");
    // No tick is called by hand here: the engine's own first tick polls the provider, and the
    // service's report has to reach the store as the own activity.
    state->startActivityEngine({provider});
    ASSERT_TRUE(state->activityService());
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->activity().own().has_value(); }));
    EXPECT_EQ(state->activity().own()->title, QStringLiteral("Song"));
    // Starting again replaces the engine that is running, so the same call with an empty list
    // turns it off.
    state->startActivityEngine({});
    EXPECT_FALSE(state->activityService()) << "no providers: none runs";

    // Remote activities go into the same store as the own one, under the sender's id, and do not
    // depend on a running engine, which was just turned off.
    state->onRemoteActivity(QStringLiteral("u7"), activity("playing", "Chess"));
    EXPECT_EQ(state->activity().forUser(QStringLiteral("u7"))->title, QStringLiteral("Chess"));
    state->onRemoteActivity(QStringLiteral("u7"), Activity());
    EXPECT_FALSE(state->activity().forUser(QStringLiteral("u7")));
}

}  // namespace

}  // namespace activity_test
