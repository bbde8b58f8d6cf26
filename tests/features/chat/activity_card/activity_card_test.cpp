// The activity card: its clock arithmetic on ordinary and extreme times from another client,
// the texts and bar it shows, the redraws of its own clock, the artwork, and the listen
// button's address check, offscreen in both themes.
#include "features/chat/activity_card/activity_card.h"
#include "features/chat/activity_card/activity_card_rules.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace activity_card_test {

namespace {

using namespace activitycard;
using testing_support::waitUntil;

// Tests the card in two layers: the clock functions on bare millisecond values, then whole cards
// shown in a window. The fixture gives each card a clock function that reads the member wall, so a
// test can move the system time and fire _onTick() by hand instead of waiting. A card anchors its
// own time when it takes an activity and reads wall again only when an activity with another start
// arrives; several tests depend on that. The card tests run once for each theme, the rules tests
// once in all.
constexpr qint64 kNow = 1'760'000'000'000;  // Unix ms
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Passing 0 for both times stands for media without a known span, which gives no clock.
Activity media(const char *kind, qint64 startedAt, qint64 endsAt) {
    Activity a;
    a.kind = QString::fromLatin1(kind);
    a.app = QStringLiteral("Медиа");
    a.title = QStringLiteral("Лунная соната");
    a.artist = QStringLiteral("Бетховен");
    a.startedAt = startedAt;
    a.endsAt = endsAt;
    return a;
}

// Title and artist stay empty on purpose: the card must put the application in the title's place
// and take the details from the album.
Activity game(qint64 startedAt) {
    Activity a;
    a.kind = QStringLiteral("playing");
    a.app = QStringLiteral("Шахматы");
    a.album = QStringLiteral("Рейтинговая партия");
    a.startedAt = startedAt;
    return a;
}

TEST(ActivityCardRules, TheClockHoldsOrdinaryAndExtremeTimes) {
    struct Case {
        const char *name;
        qint64 start, end, now;
        qint64 length, position;
        double fraction;
    };
    // Position is limited to the length when there is one: 250,000 ms into a 215,000 ms track
    // gives 215,000. Without a usable length it is capped at 2^31 ms, about 24.8 days, which a
    // start of 0 far exceeds. The rows with kMin and kMax have differences that do not fit in 64
    // bits, so plain subtraction would overflow; the length must then be 0, and a start still
    // ahead must give position 0.
    const Case cases[] = {
        {"half way", kNow - 100'000, kNow + 100'000, kNow, 200'000, 100'000, 0.5},
        {"past the end", kNow - 250'000, kNow - 35'000, kNow, 215'000, 215'000, 1.0},
        {"before the start", kNow + 5'000, kNow + 10'000, kNow, 5'000, 0, 0.0},
        {"no times", 0, 0, kNow, 0, qint64(1) << 31, 0.0},
        {"reversed span", kNow, kNow - 1, kNow, 0, 0, 0.0},
        {"span that does not fit", kMin, kMax, kNow, 0, qint64(1) << 31, 0.0},
        {"start at the far past", kMin, 0, kNow, 0, qint64(1) << 31, 0.0},
        {"start at the far future", kMax, 0, kNow, 0, 0, 0.0},
        {"now at the far past", kNow - 10, kNow + 10, kMin, 20, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lengthMs(c.start, c.end), c.length);
        EXPECT_EQ(positionMs(c.start, c.end, c.now), c.position);
        EXPECT_DOUBLE_EQ(fraction(c.start, c.end, c.now), c.fraction);
    }
    EXPECT_EQ(minutesSince(kNow - 59'999, kNow), 0);
    EXPECT_EQ(minutesSince(kNow - 60'000, kNow), 1);
    // A start of 0 means no start, not 1970, so no minutes are counted.
    EXPECT_EQ(minutesSince(0, kNow), 0);
    // Unlike positionMs(), minutes have no cap at 2^31 ms. The 1 ms taken off kMax does not change
    // the whole minutes.
    EXPECT_EQ(minutesSince(1, kMax), kMax / 60'000);
    EXPECT_EQ(minutesSince(kNow + 60'000, kNow), 0);
}

TEST(ActivityCardRules, TickValuesAndTimeTexts) {
    EXPECT_EQ(tickValue(media("listening", 0, 0), kNow), -1);
    // Media tick in whole seconds and games in whole minutes: 2,500 ms gives 2 here, and 125,000
    // ms gives 2 for the game below. -1 marks an activity without a clock.
    EXPECT_EQ(tickValue(media("watching", kNow - 2'500, kNow + 1'000), kNow), 2);
    EXPECT_EQ(tickValue(game(0), kNow), -1);
    EXPECT_EQ(tickValue(game(kNow - 125'000), kNow), 2);
    EXPECT_FALSE(hasClock(media("listening", 0, 0)));
    EXPECT_FALSE(hasClock(game(0)));
    // A game that starts this very moment has a clock although its minute count is still 0.
    EXPECT_TRUE(hasClock(game(kNow)));
    EXPECT_EQ(fmt(0), u"0:00");
    EXPECT_EQ(fmt(187), u"3:07");
    EXPECT_EQ(fmt(215), u"3:35");
    EXPECT_EQ(fmt(-5), u"0:00");
    // Minutes run past 59 with no hours field, and negative input above is held at zero.
    EXPECT_EQ(fmt(3600), u"60:00");
}

// Encodes a small picture in memory, so the artwork test needs no file on disk.
QString pngBase64() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

class ActivityCardTest : public ::testing::TestWithParam<AppTheme> {
protected:
    ActivityCardTest() {
        // Motion and theme are set before any card exists, so each card is built under its final
        // settings.
        state.settings.reduceMotion = true;
        state.appearance.theme = GetParam();
        state.notify();
    }
    // The lambda reads wall at each call, so later changes to it are visible to the card. The
    // height is taken from heightForWidth() at the fixed width of 360, which keeps the listen
    // button inside the widget for the mouse clicks.
    ActivityCard *card(Activity activity) {
        auto *view = new ActivityCard(state, std::move(activity), &window, [this] { return wall; });
        view->setGeometry(0, 0, 360, view->heightForWidth(360));
        window.resize(360, view->height());
        window.show();
        return view;
    }
    AppState state;
    QWidget window;
    qint64 wall = kNow;
};

TEST_P(ActivityCardTest, ListeningShowsItsPlaceOrNothingWithoutLength) {
    // A 215 s track started 250 s ago: full bar, both times at the end.
    ActivityCard *played = card(media("listening", kNow - 250'000, kNow - 35'000));
    EXPECT_EQ(played->texts().heading, u"Слушает Медиа");
    EXPECT_EQ(played->texts().time, u"3:35 / 3:35");
    // The clock keeps running even though the track is past its end.
    EXPECT_TRUE(played->ticking());

    // No times: no bar, no time text, and the clock never runs or redraws.
    ActivityCard *open = card(media("listening", 0, 0));
    EXPECT_TRUE(open->texts().time.isEmpty());
    EXPECT_FALSE(open->ticking());
    open->_onTick();
    EXPECT_EQ(open->clockRedraws(), 0);
}

TEST_P(ActivityCardTest, AGameCountsWholeMinutesAndRedrawsOnlyOnANewValue) {
    ActivityCard *view = card(game(kNow - 59'000));
    EXPECT_EQ(view->texts().heading, u"Играет в");
    EXPECT_EQ(view->texts().title, u"Шахматы") << "the application stands in for a missing title";
    EXPECT_EQ(view->texts().details, u"Рейтинговая партия");
    for (int i = 0; i < 3; ++i) view->_onTick();
    EXPECT_EQ(view->clockRedraws(), 0) << "the same minute draws once";

    // Another start anchors the clock again.
    view->setActivity(game(kNow - 60'000));
    // At 59 s the details had no minute part; at 60,000 ms the first whole minute is added to
    // them.
    EXPECT_EQ(view->texts().details, u"Рейтинговая партия · 1 мин");
}

TEST_P(ActivityCardTest, AChangedSystemClockDoesNotMoveTheProgress) {
    ActivityCard *view = card(media("watching", kNow - 60'000, kNow + 60'000));
    const qint64 before = view->_nowMs();
    // An hour's jump would give 3,660,000 ms played, cut to the length and shown as 2:00 / 2:00,
    // if the card read the system time again.
    wall += 3'600'000;
    view->_onTick();
    EXPECT_LT(view->_nowMs() - before, 1'000);
    EXPECT_EQ(view->texts().time, u"1:00 / 2:00");
    // A new activity with the same start keeps the anchor; one with another start takes the clock.
    Activity same = view->activity();
    same.title = QStringLiteral("Другое видео");
    view->setActivity(same);
    EXPECT_LT(view->_nowMs() - before, 1'000);
    Activity restarted = same;
    // These times are relative to the moved clock. With the old anchor the start would lie ahead
    // and the text would read 0:00 / 1:00, so 0:30 proves the card took the new time.
    restarted.startedAt = wall - 30'000;
    restarted.endsAt = wall + 30'000;
    view->setActivity(restarted);
    EXPECT_EQ(view->texts().time, u"0:30 / 1:00");
}

TEST_P(ActivityCardTest, ArtworkThatIsNoBase64ShowsTheIconTile) {
    Activity withArt = media("listening", kNow - 1'000, kNow + 60'000);
    withArt.art = QStringLiteral("not base64!");
    ActivityCard *broken = card(withArt);
    EXPECT_FALSE(broken->hasArtwork());
    withArt.art = pngBase64();
    broken->setActivity(withArt);
    // The picture may arrive after setActivity() returns, so the test waits for it; the refusals
    // are checked at once.
    EXPECT_TRUE(waitUntil([broken] { return broken->hasArtwork(); }));
    // Text past 2 MiB is not decoded at all.
    withArt.art = QString(2 * 1024 * 1024 + 4, QLatin1Char('A'));
    // The letter A is in the base64 alphabet and the length is a multiple of 4, so only the size
    // can rule this text out. The earlier picture must also be gone immediately.
    broken->setActivity(withArt);
    EXPECT_FALSE(broken->hasArtwork());
}

TEST_P(ActivityCardTest, TheListenButtonOpensOnlyAllowedAddresses) {
    // The launcher is not handed to the card: constructing it is enough for it to receive opened
    // addresses, so it has to exist before the clicks and outlast them.
    platform::RecordingUrlLauncher launcher;
    Activity track = media("listening", kNow - 1'000, kNow + 60'000);
    track.actionUri = QStringLiteral("spotify:search:moonlight");
    ActivityCard *view = card(track);
    const QRectF button = view->listenButtonRect();
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, {}, button.center().toPoint());
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first().scheme(), u"spotify");

    track.actionUri = QStringLiteral("file:///etc/passwd");
    view->setActivity(track);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->listenButtonRect().center().toPoint());
    // The count is still the one from the first click.
    EXPECT_EQ(launcher.opened.size(), 1) << "a file address opens nothing";

    track.actionUri.clear();
    view->setActivity(track);
    EXPECT_TRUE(view->listenButtonRect().isEmpty());
}

TEST_P(ActivityCardTest, AHiddenCardDoesNotTick) {
    ActivityCard *view = card(game(kNow - 1'000));
    EXPECT_TRUE(view->ticking());
    view->hide();
    // Read right after hide() with no event loop turn, so ticking has to stop within the call.
    EXPECT_FALSE(view->ticking());
    view->show();
    EXPECT_TRUE(view->ticking());
}

INSTANTIATE_TEST_SUITE_P(Themes, ActivityCardTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace activity_card_test
