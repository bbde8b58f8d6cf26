// Adaptive quality: the thresholds per refresh rate, the governor's windows, the two stages,
// remembered decisions, the user's switch, and the whole path from a slow widget through the
// window's frame probe.

#include "platform/engine/frame_timings.h"
#include "platform/preferences/preferences_store.h"
#include "services/adaptive_quality.h"
#include "support/ui_test.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace adaptive_quality_test {

namespace {

// Frame age in milliseconds, past the warm-up. Frames stamped 9'999 are ignored in the governor
// test below, while frames stamped 20'000 count.
constexpr double kAfterWarmUp = 20'000;

TEST(AdaptiveQuality, ThresholdsFollowTheRefreshRate) {
    struct Case {
        double rate;
        double budget;
        double blur;
        double effects;
    };
    // The blur limit is 1.25 frame budgets held between 10 and 24 ms. At 144 Hz 1250 / 144 is
    // about 8.7 and rises to 10; at 30 Hz 1250 / 30 is about 41.7 and drops to 24. The rates 0,
    // 1000 and NaN are not believed and give the 60 Hz values.
    const Case cases[] = {
        {60, 1000.0 / 60, 1250.0 / 60, 32},
        {144, 1000.0 / 144, 10, 16},
        {0, 1000.0 / 60, 1250.0 / 60, 32},
        {1000, 1000.0 / 60, 1250.0 / 60, 32},
        {std::numeric_limits<double>::quiet_NaN(), 1000.0 / 60, 1250.0 / 60, 32},
        {30, 1000.0 / 30, 24, 32},
    };
    for (const Case &c : cases) {
        AdaptiveQuality quality;
        quality.setRefreshRate(c.rate);
        EXPECT_DOUBLE_EQ(quality.budgetMs(), c.budget) << c.rate;
        EXPECT_DOUBLE_EQ(quality.blurGovernor().slowMs(), c.blur) << c.rate;
        EXPECT_DOUBLE_EQ(quality.effectsGovernor().slowMs(), c.effects) << c.rate;
        EXPECT_EQ(quality.blurGovernor().windowFrames(), 120);
        EXPECT_EQ(quality.effectsGovernor().windowFrames(), 600);
    }
}

// Feeds one window of `frames` frames of which `slow` are slow.
bool feedWindow(QualityGovernor &g, int slow, double at = kAfterWarmUp) {
    bool tripped = false;
    // The slow frames come first, 1 ms over the limit; the rest sit exactly on it and count as
    // good. add() stands left of the ||, so it still runs for each remaining frame after a trip;
    // swapped round, the short circuit would stop feeding.
    for (int i = 0; i < g.windowFrames(); ++i) tripped = g.add(at, i < slow ? g.slowMs() + 1 : g.slowMs()) || tripped;
    return tripped;
}

TEST(QualityGovernor, ThreeBadWindowsOfTheLastFourTrip) {
    // A 20 ms limit, 120 frames a window, bad from a share of 0.2: 24 slow frames of 120 are
    // exactly 20 % and bad, 23 are about 19.2 % and good.
    QualityGovernor g(20, 120, 0.2);
    EXPECT_FALSE(feedWindow(g, 24));   // bad (exactly 20 %)
    EXPECT_FALSE(feedWindow(g, 120));  // bad
    EXPECT_FALSE(feedWindow(g, 23));   // good (just under)
    // One verdict per full window, oldest first, true meaning bad.
    EXPECT_EQ(g.history(), (QList<bool>{true, true, false}));
    EXPECT_TRUE(feedWindow(g, 30)) << "3 of the last 4 at the fourth window";
    EXPECT_TRUE(g.tripped());
    EXPECT_FALSE(feedWindow(g, 120)) << "tripped: every further frame is ignored";
    EXPECT_EQ(g.frames(), 0);

    g.reset();
    EXPECT_FALSE(g.tripped());
    EXPECT_TRUE(g.history().isEmpty());

    QualityGovernor early(20, 120, 0.2);
    for (int w = 0; w < 10; ++w) EXPECT_FALSE(feedWindow(early, 120, 9'999)) << "the warm-up is ignored";
    EXPECT_EQ(early.frames(), 0);

    QualityGovernor rolling(20, 10, 0.2);
    // The verdicts are bad, good, good, bad, bad. Were all five kept, the fifth window would make
    // three bad ones and trip. With four kept it sees two, and the next bad window makes three.
    for (const int slow : {10, 0, 0, 10, 10}) EXPECT_FALSE(feedWindow(rolling, slow));
    EXPECT_EQ(rolling.history().size(), QualityGovernor::kKeepWindows) << "only four verdicts stay";
    EXPECT_TRUE(feedWindow(rolling, 10)) << "the oldest good ones dropped out";
}

class AdaptiveQualityTest : public ::testing::Test {
protected:
    // The clocks are lambdas over the fixture's fields, so they are read when asked for, not
    // copied here. Windows of 4 frames keep the tests short: three bad windows, the least that
    // trips, are 12 frames.
    AdaptiveQualityEnv env(int window = 4) {
        return AdaptiveQualityEnv{.preferences = &prefs,
                                  .nowMs = [this] { return nowMs; },
                                  .elapsedMs = [this] { return elapsedMs; },
                                  .blurWindowFrames = window,
                                  .effectsWindowFrames = window};
    }
    // Hands frames straight to feed(), past the timing source. elapsedMs does not advance between
    // them, so they all carry the same age.
    void frames(AdaptiveQuality &q, int count, double build, double raster) {
        for (int i = 0; i < count; ++i) q.feed(elapsedMs, build, raster);
    }

    // Must stay above prefs: members are initialised in declaration order, and the store's path is
    // built from this directory.
    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.path() + QStringLiteral("/prefs.json")};
    qint64 nowMs = 1'750'000'000'000;
    double elapsedMs = kAfterWarmUp;
    platform::SyntheticFrameTimings source;
};

TEST_F(AdaptiveQualityTest, BlurGoesFirstThenEffectsAndEachIsRemembered) {
    AdaptiveQuality q(env());
    // At 60 Hz blur trips above about 20.8 ms of raster and effects above 32 ms, so the 25 ms fed
    // next lies between the two.
    q.startWith(&source, 60);
    QSignalSpy changes(&q, &AdaptiveQuality::changed);
    // Slow raster below the effects threshold: blur only, however long it lasts.
    frames(q, 12, 1, 25);
    EXPECT_TRUE(q.lowPower());
    EXPECT_FALSE(q.effectsReduced());
    // 1'209'600'000 ms is 14 days, counted from the fixed wall clock, so the stored time can be
    // compared exactly.
    EXPECT_EQ(prefs.getInt(QStringLiteral("adaptive_low_until")), nowMs + 1'209'600'000);
    frames(q, 100, 1, 25);
    EXPECT_FALSE(q.effectsReduced()) << "slow raster alone never reduces the effects";
    // 40 ms of build is over the 32 ms effects limit while raster is quick. Blur is already off
    // here, which is the condition for the second stage.
    frames(q, 12, 40, 5);
    EXPECT_TRUE(q.effectsReduced()) << "slow builds once blur is off";
    EXPECT_TRUE(q.reducedNow());
    EXPECT_EQ(prefs.getInt(QStringLiteral("adaptive_fx_until")), nowMs + 1'209'600'000);
    // One signal for each stage; the 100 frames in between announced nothing.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(q.shadows(std::optional<QList<int>>({1, 2})), std::nullopt);

    // Switching off lifts both reductions and also deletes the stored times, so a later start
    // would find nothing to restore.
    q.setEnabled(false);
    EXPECT_FALSE(q.lowPower());
    EXPECT_FALSE(q.effectsReduced());
    EXPECT_FALSE(q.reducedNow());
    EXPECT_FALSE(prefs.contains(QStringLiteral("adaptive_low_until")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("adaptive_fx_until")));
    EXPECT_EQ(q.shadows(std::optional<QList<int>>({1, 2})), (QList<int>{1, 2}));
    frames(q, 50, 40, 40);
    EXPECT_FALSE(q.lowPower()) << "off: frames are not weighed";
    q.setEnabled(true);
    // 11 frames are two full windows of 4 and three frames of the third. If the 50 slow frames fed
    // while off had left any verdict, these would already trip; the twelfth frame completes the
    // third bad window.
    frames(q, 11, 40, 40);
    EXPECT_FALSE(q.lowPower()) << "switched on with fresh governors";
    frames(q, 1, 40, 40);
    EXPECT_TRUE(q.lowPower());
}

TEST_F(AdaptiveQualityTest, SlowBuildsWhileBlurIsOnReduceNothing) {
    AdaptiveQuality q(env());
    q.startWith(&source, 60);
    // 50 windows with builds over the effects limit, but 5 ms of raster is far below the blur
    // limit. The blur stage does not react to build time, and the effects stage waits for blur to
    // go first.
    frames(q, 200, 40, 5);
    EXPECT_FALSE(q.lowPower());
    EXPECT_FALSE(q.effectsReduced());
}

TEST_F(AdaptiveQualityTest, RememberedDecisionsApplyAtStartWithoutANotice) {
    // The blur time ran out 1 ms ago and the effects time has a minute left. Each key is judged
    // alone, so effects can start reduced with blur still on, an order that live frames do not
    // produce.
    prefs.setInt(QStringLiteral("adaptive_low_until"), nowMs - 1);
    prefs.setInt(QStringLiteral("adaptive_fx_until"), nowMs + 60'000);
    AdaptiveQuality q(env());
    EXPECT_FALSE(q.effectsReduced()) << "nothing before start";
    q.startWith(&source, 60);
    EXPECT_FALSE(q.lowPower()) << "a remembered time that has passed";
    EXPECT_TRUE(q.effectsReduced());
    EXPECT_FALSE(q.reducedNow()) << "a restored decision is told to nobody";

    AdaptiveQuality subWindow(env());
    subWindow.setEnabled(true);  // what the window's settings do
    EXPECT_FALSE(subWindow.effectsReduced()) << "a window that never started reads false";
}

TEST_F(AdaptiveQualityTest, FrameTimingsArriveInBatches) {
    AdaptiveQuality q(env());
    q.startWith(&source, 60);
    // 30 ms of raster in 12 frames is enough to trip, yet nothing reaches the governors until
    // flush() delivers the batch.
    for (int i = 0; i < 12; ++i) source.pushFrame(i * 30.0, 2, 30);
    EXPECT_FALSE(q.lowPower());
    source.flush();
    EXPECT_TRUE(q.lowPower());
}

// Paints for `paintMs` every frame.
class SlowWidget : public QWidget {
public:
    explicit SlowWidget(int paintMs)
        : _paintMs(paintMs) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QElapsedTimer t;
        t.start();
        // Spins instead of sleeping or returning early, so the paint itself takes the time and the
        // probe sees it as raster. With 0 the loop ends at once.
        while (t.elapsed() < _paintMs) {}
    }

private:
    int _paintMs;
};

TEST_F(AdaptiveQualityTest, AWidgetPaintingSlowlyTripsBlurThroughTheWindowsProbe) {
    SlowWidget widget(30);
    widget.resize(200, 120);
    widget.show();
    testing_support::pump();
    platform::WindowFrameProbe probe(&widget);
    AdaptiveQuality q(env(4));
    q.startWith(&probe, 60);
    // 12 slow frames are needed; 40 rounds leave slack for rounds that produce no counted frame,
    // and the loop stops as soon as blur trips.
    for (int i = 0; i < 40 && !q.lowPower(); ++i) {
        // update() only schedules a paint, and several calls before the events run merge into one.
        // Each round therefore needs its own pump.
        widget.update();
        testing_support::pump();
    }
    EXPECT_GE(probe.frameCount(), 12);
    EXPECT_TRUE(q.lowPower()) << "30 ms of raster per frame is past the 20.8 ms threshold";
    prefs.remove(QStringLiteral("adaptive_low_until"));  // the second window starts from nothing stored
    prefs.remove(QStringLiteral("adaptive_fx_until"));

    SlowWidget quick(0);
    quick.resize(200, 120);
    quick.show();
    testing_support::pump();
    platform::WindowFrameProbe quickProbe(&quick);
    AdaptiveQuality fast(env(4));
    fast.startWith(&quickProbe, 60);
    for (int i = 0; i < 20; ++i) {
        quick.update();
        testing_support::pump();
    }
    // Guards the check below: with fewer than 12 frames seen, three windows could not have filled
    // and "not tripped" would prove nothing.
    EXPECT_GE(quickProbe.frameCount(), 12);
    EXPECT_FALSE(fast.lowPower());
}

}  // namespace

}  // namespace adaptive_quality_test
