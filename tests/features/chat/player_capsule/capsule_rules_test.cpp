// The player capsule's pure rules: where it belongs (covered, immersive), the texts of a music
// clip, the clock, the sliders' mappings and painters, the speed menu's side and the equaliser
// panel's width, placement and gain labels.

#include "features/chat/player_capsule/capsule_controls.h"
#include "features/chat/player_capsule/eq_control.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "features/chat/player_capsule/speed_control.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/guild_state.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace capsule_rules_test {

using namespace std::chrono;
using namespace capsule;

namespace {

// Tests the capsule's rules by calling them directly, without building a widget. The placement
// tests open one surface at a time on a new AppState and ask both placement predicates, since a
// surface must satisfy exactly one of them. The text, clock, slider, speed and equaliser tests
// pass plain values and compare plain results. Painters are mostly asked for their geometry, and
// one draws into an image whose pixel is then read.
TEST(CapsulePlacement, EachSurfaceAloneCoversTheChat) {
    const std::vector<std::pair<const char *, std::function<void(AppState &)>>> cases = {
        {"settings", [](AppState &s) { s.screens.settingsOpen = true; }},
        {"settings sub-page", [](AppState &s) { s.overlays.settingsSubPage = QString("folders"); }},
        {"appearance", [](AppState &s) { s.overlays.appearanceOpen = true; }},
        {"modal", [](AppState &s) { s.overlays.modal = QString("profile"); }},
        {"profile editor", [](AppState &s) { s.overlays.editProfileOpen = true; }},
        {"guild settings", [](AppState &s) { s.guilds().settingsGuildId = QString("g1"); }},
        {"guild create", [](AppState &s) { s.guilds().createOpen = true; }},
        {"guild members", [](AppState &s) { s.guilds().membersSheetOpen = true; }},
        {"authenticator", [](AppState &s) { s.overlays.totpSetupOpen = true; }},
        {"sticker manager", [](AppState &s) { s.stickerState.stickerManagerOpen = true; }},
        {"sticker creator", [](AppState &s) { s.stickerState.stickerCreateOpen = true; }},
        {"emoji status", [](AppState &s) { s.stickerState.emojiStatusPickerOpen = true; }},
        {"emoji creator", [](AppState &s) { s.stickerState.emojiCreateOpen = true; }},
        {"new poll", [](AppState &s) { s.mediaSend.newPollOpen = true; }},
        {"forward picker", [](AppState &s) { s.viewer.forwardPickerOpen = true; }},
        {"forward options", [](AppState &s) { s.viewer.forwardOptionsOpen = true; }},
        {"share picker", [](AppState &s) { s.viewer.sharePickerOpen = true; }},
        {"staff queue", [](AppState &s) { s.screens.staffQueueOpen = true; }},
        {"staff desk", [](AppState &s) { s.screens.staffDeskOpen = true; }},
        {"staff admin", [](AppState &s) { s.screens.staffAdminUrl = QString("https://h/admin"); }},
        {"my reports", [](AppState &s) { s.screens.myReportsOpen = true; }},
        {"my notices", [](AppState &s) { s.screens.myNoticesOpen = true; }},
    };
    {
        // The baseline: with nothing open both predicates are false, so a true result in the loop
        // comes from the one field that the case sets.
        AppState none;
        EXPECT_FALSE(chatPlayerIsCovered(none));
        EXPECT_FALSE(immersivePlayback(none));
        none.dispose();
    }
    // Each case gets its own AppState, because a field left set by an earlier case would make the
    // next one pass by itself.
    for (const auto &[name, open] : cases) {
        AppState s;
        open(s);
        EXPECT_TRUE(chatPlayerIsCovered(s)) << name;
        EXPECT_FALSE(immersivePlayback(s)) << name;
        s.dispose();
    }
}

TEST(CapsulePlacement, CallsViewerAndStoriesAreImmersive) {
    // An empty viewerItems list still counts as an open viewer: the value being present decides,
    // not the number of items.
    const std::vector<std::pair<const char *, std::function<void(AppState &)>>> cases = {
        {"call",
         [](AppState &s) { s.calls().call = std::make_shared<CallState>(CallState{.phase = QString("active")}); }},
        {"viewer", [](AppState &s) { s.viewer.viewerItems = QList<ViewerItem>{}; }},
        {"story", [](AppState &s) { s.storyView.storyAuthorId = QString("u1"); }},
        {"story creator", [](AppState &s) { s.storyView.storyCreateOpen = true; }},
    };
    // The mirror of the test above: these surfaces must be immersive and must not also count as
    // covering the chat.
    for (const auto &[name, open] : cases) {
        AppState s;
        open(s);
        EXPECT_TRUE(immersivePlayback(s)) << name;
        EXPECT_FALSE(chatPlayerIsCovered(s)) << name;
        s.dispose();
    }
}

TEST(CapsuleTexts, MusicRows) {
    NowPlaying now;
    now.kind = PlaybackKind::music;
    now.file = MediaFile{.name = "f.mp3"};
    now.title = QString("Лев");
    const QString sent = "вчера в 09:30";
    // Lets a row have tags with the title or the artist absent, which is a different input from
    // having no tags at all.
    const auto tags = [](std::optional<QString> t, std::optional<QString> a) {
        return std::optional<TrackTags>(TrackTags{.title = t, .artist = a});
    };
    struct Row {
        const char *name;
        std::optional<TrackTags> tags;
        std::optional<QString> streamTitle, streamArtist;
        bool fileNamed;
        CapsuleTexts want;
    };
    // Title and artist fall back separately, first to the stream's value. With tag title "T" and
    // stream artist "B" the row reads "T" over "B · f.mp3". Without a title the file name moves up
    // to the main line and is not repeated below, and without a file name the clip's own title
    // stands there. The sent time fills the second line only when neither an artist nor a file
    // name is left for it.
    const std::vector<Row> rows = {
        {"title and artist", tags("T", "A"), {}, {}, true, {"T", "A · f.mp3"}},
        {"only the artist", tags({}, "A"), {}, {}, true, {"f.mp3", "A"}},
        {"only the title", tags("T", {}), {}, {}, true, {"T", "f.mp3"}},
        {"nothing", std::nullopt, {}, {}, true, {"f.mp3", sent}},
        {"stream metadata", std::nullopt, QString("S"), QString("B"), true, {"S", "B · f.mp3"}},
        {"tags before the stream", tags("T", {}), QString("S"), QString("B"), true, {"T", "B · f.mp3"}},
        {"no file name", tags("T", "A"), {}, {}, false, {"T", "A"}},
        {"no file name, no tags", std::nullopt, {}, {}, false, {"Лев", sent}},
    };
    for (const Row &row : rows) {
        NowPlaying clip = now;
        if (!row.fileNamed) clip.file->name.clear();
        EXPECT_EQ(capsuleTexts(clip, row.tags, row.streamTitle, row.streamArtist, sent), row.want) << row.name;
    }
    // A voice note ignores stream metadata: the stream title "S" is passed in, yet the clip's own
    // title and the sent time are shown.
    NowPlaying voice;
    voice.kind = PlaybackKind::voice;
    voice.title = QString("Вы");
    EXPECT_EQ(capsuleTexts(voice, std::nullopt, QString("S"), {}, sent), (CapsuleTexts{"Вы", sent}));
}

TEST(CapsuleControls, ClockAndSliderMappings) {
    // Minutes never roll over into hours: 4000 s is 66 × 60 + 40. Part seconds are cut off rather
    // than rounded, so 59,999 ms stays at 0:59.
    EXPECT_EQ(clockText(seconds(4000)), "66:40");
    EXPECT_EQ(clockText(minutes(75)), "75:00");
    EXPECT_EQ(clockText(milliseconds(59'999)), "0:59");
    EXPECT_DOUBLE_EQ(sliderValueAt(25, 100), 0.25);
    // Positions beyond either end are clamped to 0 and 1, and a track of no width gives 0 instead
    // of a division by zero.
    EXPECT_DOUBLE_EQ(sliderValueAt(-10, 100), 0);
    EXPECT_DOUBLE_EQ(sliderValueAt(140, 100), 1);
    EXPECT_DOUBLE_EQ(sliderValueAt(5, 0), 0);
    // The vertical slider: its top is 1, its bottom 0.
    for (auto [y, v] : std::vector<std::pair<double, double>>{{0, 1}, {44, 0.5}, {88, 0}, {100, 0}})
        EXPECT_DOUBLE_EQ(1 - sliderValueAt(y, 88), v) << y;
}

TEST(CapsuleControls, PaintersDropTheirThumbsOnNarrowTracks) {
    const VolumePainter volume{{0.5, Qt::red, Qt::gray}};
    // The thumb is optional: the volume track needs a width of at least 8 to have one, and 7.9 is
    // just too narrow.
    EXPECT_FALSE(volume.thumb(QSizeF(7.9, 22)));
    ASSERT_TRUE(volume.thumb(QSizeF(8, 22)));
    EXPECT_EQ(*volume.thumb(QSizeF(100, 22)), QPointF(50, 11));
    // The thumb's centre stays inside the track: at value 0 it stands at x = 4, not 0. The seek
    // thumb below keeps 6 from the end, so at value 1 on a track of 200 it stands at 194.
    EXPECT_EQ(*(VolumePainter{{0, Qt::red, Qt::gray}}.thumb(QSizeF(100, 22))), QPointF(4, 11));
    const SeekPainter seek{{1, Qt::red, Qt::gray}};
    EXPECT_FALSE(seek.thumb(QSizeF(11, 28)));
    EXPECT_EQ(*seek.thumb(QSizeF(200, 28)), QPointF(194, 14));
    // A narrow track still draws its fill.
    QImage image(6, 22, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Clearing it first means that the red read below can only
    // come from the painter.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // At a width of 6 there is no thumb, so the middle pixel shows the fill alone; at value 1 it
    // covers the whole track.
    VolumePainter{{1, Qt::red, Qt::blue}}.paint(p, {6, 22});
    p.end();
    EXPECT_EQ(image.pixelColor(3, 11), QColor(Qt::red));
    // A change of value or of a colour asks for a repaint, and equal paint data does not.
    EXPECT_TRUE(volume.shouldRepaint(SliderPaint{0.6, Qt::red, Qt::gray}));
    EXPECT_TRUE(volume.shouldRepaint(SliderPaint{0.5, Qt::red, Qt::white}));
    EXPECT_FALSE(volume.shouldRepaint(SliderPaint{0.5, Qt::red, Qt::gray}));
}

TEST(CapsuleControls, BandSliderFillsFromTheMiddle) {
    const QSizeF size(26, 88);
    // The middle of the 88 high track is y = 44, where a value of 0.5 has nothing to fill. Value 1
    // fills from there up to 0 and value 0 down to 88. The fill is 3 wide and centred: (26 − 3) /
    // 2 = 11.5.
    EXPECT_EQ((VSliderPainter{{0.5, Qt::red, Qt::gray}}.fill(size)).height(), 0);
    EXPECT_EQ((VSliderPainter{{1, Qt::red, Qt::gray}}.fill(size)), QRectF(11.5, 0, 3, 44));
    EXPECT_EQ((VSliderPainter{{0, Qt::red, Qt::gray}}.fill(size)), QRectF(11.5, 44, 3, 44));
    EXPECT_EQ((VSliderPainter{{0, Qt::red, Qt::gray}}.thumb(size)), QPointF(13, 84));
}

TEST(SpeedMenu, OpensUpOnlyWhenBelowIsShortAndAboveIsLonger) {
    struct Case {
        const char *name;
        std::optional<QRectF> label;
        double window;
        bool up;
    };
    const double h = 20;
    // The space above is the label's top and the space below is the window height less the label's
    // bottom. In the first case that is 200 against 370 − 220 = 150, so the menu opens up. In the
    // second there is more room above, but 300 below is enough. Without a label box it opens down.
    const std::vector<Case> cases = {
        {"200 above, 150 below", QRectF(0, 200, 30, h), 200 + h + 150, true},
        {"300 below", QRectF(0, 500, 30, h), 500 + h + 300, false},
        {"150 below, 100 above", QRectF(0, 100, 30, h), 100 + h + 150, false},
        {"no box", std::nullopt, 400, false},
    };
    for (const Case &c : cases) EXPECT_EQ(speedMenuOpensUp(c.label, c.window, 0), c.up) << c.name;
    // A rate matches its row within a small tolerance: 0.005 away is selected, 0.05 away is not.
    EXPECT_TRUE(speedRateSelected(1.205, 1.2));
    EXPECT_FALSE(speedRateSelected(1.25, 1.2));
}

TEST(EqPanel, WidthPlacementAndGainLabels) {
    const QRectF button(700, 40, 21, 21);
    const EqPlace narrow = eqPanelPlace(button, {500, 700}, 300);
    // In a window 500 wide the panel keeps its full 336 and is centred at 250. A window of 340 is
    // too narrow for that and leaves 340 − 24 = 316.
    EXPECT_DOUBLE_EQ(narrow.panel.width(), 336);
    EXPECT_TRUE(narrow.centred);
    EXPECT_DOUBLE_EQ(narrow.panel.center().x(), 250);
    EXPECT_DOUBLE_EQ(eqPanelWidth(340), 316);
    const EqPlace wide = eqPanelPlace(button, {900, 700}, 300);
    EXPECT_FALSE(wide.centred);
    // With room to spare the panel's right edge lines up with the button's, 700 + 21 = 721, and
    // its top is 8 below the button's bottom: 40 + 21 + 8 = 69.
    EXPECT_EQ(wide.panel, QRectF(721 - 336, 69, 336, 300));
    // A short window: at most H − 48, centred.
    const EqPlace shortWindow = eqPanelPlace(button, {400, 300}, 400);
    // The wanted height of 400 is cut to 300 − 48 = 252, which leaves 24 above and below; the
    // sides are (400 − 336) / 2 = 32.
    EXPECT_EQ(shortWindow.panel, QRectF(32, 24, 336, 252));
    // Halves round away from zero, and the plus sign follows the gain before rounding: 0.4 gives
    // "+0" while -0.4 gives a bare "0".
    for (auto [gain, label] : std::vector<std::pair<double, QString>>{
             {0.4, "+0"}, {-0.4, "0"}, {-0.5, "-1"}, {7, "+7"}, {0.5, "+1"}, {-12, "-12"}})
        EXPECT_EQ(eqGainLabel(gain), label) << gain;
}

}  // namespace

}  // namespace capsule_rules_test
