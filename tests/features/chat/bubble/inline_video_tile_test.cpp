// The inline video's machine on the scripted engine, its start timer fired by hand: autoplay off,
// the start and the silent loop, the label, the measured size stamped once, the hand-over on a
// tap, an overlay that stops it after the frame, a held media gate, a teardown while the address
// is signed, a sender's foreign address, a row that leaves the screen, and a history of videos
// that plays only its newest few.

#include "features/chat/bubble/attachments_metrics.h"
#include "features/chat/bubble/inline_video_tile.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "support/ui_test.h"

#include <QCoro/QCoroSignal>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace inline_video_tile_test {

using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono;

namespace {

// Both signing helpers put this base before the file's own path, and the fixture gives the same
// value to the tile as its service base, so a signed address starts with exactly what the tile
// holds.
constexpr char kBase[] = "https://svc.example";

// The signing answer: the service's absolute, signed address.
QCoro::Task<QString> signNow(QString url) { co_return QString(kBase) + url + "?sig=1"; }

// A signing request that waits until the test releases it.
class HeldSigning : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
    // Counted by the test's lambda before the coroutine begins, so a test can prove that the tile
    // has asked before it changes anything around the tile.
    int asked = 0;
Q_SIGNALS:
    void released();
};

// Both parameters are taken by value and so live in the coroutine's frame across the wait,
// whatever the caller does with its own copies. A null pointer skips the wait and the answer comes
// at once.
QCoro::Task<QString> signWhenReleased(QPointer<HeldSigning> held, QString url) {
    // The signal is heard only from here on: a release() emitted before this line is reached would
    // be missed and the coroutine would go on waiting.
    if (held) co_await qCoro(held.data(), &HeldSigning::released);
    co_return QString(kBase) + url + "?sig=1";
}

// The sender's address as it came: nothing re-signs a foreign host.
QCoro::Task<QString> unchanged(QString url) { co_return url; }

// Sets no size, so the tile has one to stamp once the player reports it, and a duration of "0:24",
// which is what the label shows while no player has told its own.
MediaFile video(const QString &url = "/media/v.mp4") {
    MediaFile f;
    f.name = "v.mp4";
    f.kind = "video";
    f.url = url;
    f.dur = "0:24";
    return f;
}

// Tests call make(), replace a callback if they need to, then start(), and drive the player
// through its emit functions. What comes back lands in the fake player's call list and in the
// fixture's own records.
struct VideoFixture : ::testing::Test {
    VideoFixture() {
        state = std::make_unique<AppState>();
        state->settings.autoplayVideos = true;
    }
    ~VideoFixture() override {
        // The tile refers to the state, so it goes before the state is disposed.
        tile.reset();
        state->dispose();
    }
    InlineVideoTile &make(MediaFile file = video()) {
        // The new tile is built before the assignment destroys the one held until now, so the two
        // overlap for a moment; tests that run through several cases reset the tile first.
        tile = std::make_unique<InlineVideoTile>(*state, std::move(file),
                                                 InlineVideoMedia{.engine = &engine, .gate = &gate, .cache = nullptr});
        tile->serviceBase = kBase;
        // Read when the start timer fires, so a test may still put in another signer between
        // make() and the firing.
        tile->playableUrl = signNow;
        // Appends rather than overwrites, so the list's length shows how often a size was stamped
        // as well as its value.
        tile->stampSize = [this](qint64 w, qint64 h) { stamped << QSize(int(w), int(h)); };
        tile->repaint = [this] { ++repaints; };
        return *tile;
    }
    // Fires the start timer and lets the open finish.
    void start() {
        // A fatal failure here returns from this helper but not from the test that called it.
        ASSERT_TRUE(tile->startPending());
        tile->fireStartTimer();
        // The address is signed by a coroutine, so the event loop has to run before the player can
        // be expected.
        pump();
    }
    platform::FakePlayer *player() { return engine.last(); }

    // Engine and gate are declared before the tile that holds pointers to them: members are
    // destroyed in reverse order, so both outlive it.
    platform::FakeMediaEngine engine;
    MediaGate gate;
    std::unique_ptr<AppState> state;
    std::unique_ptr<InlineVideoTile> tile;
    QList<QSize> stamped;
    int repaints = 0;
};

TEST_F(VideoFixture, AutoplayOffShowsThePosterAndItsDurationAndATapHandsNothingOver) {
    state->settings.autoplayVideos = false;
    InlineVideoTile &t = make();
    EXPECT_FALSE(t.startPending());
    EXPECT_FALSE(t.ready());
    EXPECT_EQ(t.label(), "0:24");
    EXPECT_EQ(t.takeOver(), std::nullopt);
    // Waits in real time, because a missing player right after construction would prove nothing
    // about a timer still to run.
    pump(milliseconds(350));
    EXPECT_EQ(engine.playersMade, 0);
}

TEST_F(VideoFixture, PlaysSilentlyInALoopAndHandsItsPositionOver) {
    InlineVideoTile &t = make();
    start();
    ASSERT_TRUE(t.hasPlayer());
    platform::FakePlayer *p = player();
    EXPECT_TRUE(p->config.video);
    EXPECT_TRUE(p->calls.contains("volume:0"));
    EXPECT_TRUE(p->calls.contains("set:loop-file=inf"));
    EXPECT_TRUE(p->calls.contains(QString("open:") + kBase + "/media/v.mp4?sig=1")) << p->calls.join(' ').toStdString();
    // The opened address alone does not make the tile ready. It becomes ready below, when the
    // player reports the picture's size.
    EXPECT_FALSE(t.ready());
    EXPECT_EQ(t.takeOver(), std::nullopt);  // not ready: the viewer starts afresh

    p->emitDuration(seconds(24));
    p->emitPosition(seconds(4));
    // The label counts down the time left: 24 s less 4 s gives "0:20", and it does so before the
    // tile is ready.
    EXPECT_EQ(t.label(), "0:20");
    p->emitSize(1280, 720);
    EXPECT_TRUE(t.ready());
    EXPECT_EQ(stamped, (QList<QSize>{QSize(1280, 720)}));
    p->emitSize(1280, 720);
    EXPECT_EQ(t.stampCount(), 1);  // once

    // Empties the record so that the "pause" found below must come from the hand-over and not from
    // the opening.
    p->calls.clear();
    const std::optional<InlineVideoResume> resume = t.takeOver();
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->position, seconds(4));
    EXPECT_TRUE(resume->playing);
    // The hand-over answers at once, but the pause is looked for only after the event loop has
    // run.
    pump();
    EXPECT_TRUE(p->calls.contains("pause"));
}

TEST_F(VideoFixture, AFileWithASizeIsNotStamped) {
    MediaFile sized = video();
    // The file brings 640 and 360, while the player reports 1280 × 720: even a differing report
    // does not replace a size already known.
    sized.w = 640;
    sized.h = 360;
    make(sized);
    start();
    player()->emitSize(1280, 720);
    EXPECT_TRUE(stamped.isEmpty());
}

TEST_F(VideoFixture, AModalStopsItAfterTheFrameAndClosingStartsItAgain) {
    InlineVideoTile &t = make();
    start();
    // A guarded pointer, because the stopped player may be deleted or merely disposed; the check
    // below accepts either.
    QPointer<platform::FakePlayer> p = player();
    state->overlays.modal = QString("profile");
    // The modal is a plain field, so the tile learns of it through this notification and not
    // through the assignment.
    state->notify();
    EXPECT_TRUE(t.hasPlayer());  // after the current frame
    pump();
    EXPECT_FALSE(t.hasPlayer());
    EXPECT_TRUE(!p || p->disposed);
    EXPECT_FALSE(t.startPending());

    // A modal opened and closed within one frame tears nothing down.
    state->overlays.modal.reset();
    // Closing the modal arms the timer again; the new player comes only once that timer fires in
    // start().
    state->notify();
    EXPECT_TRUE(t.startPending());
    start();
    ASSERT_TRUE(t.hasPlayer());
    // Opening and closing both happen before the event loop runs, so the deferred stop has no
    // modal left to act on.
    state->overlays.modal = QString("profile");
    state->notify();
    state->overlays.modal.reset();
    state->notify();
    pump();
    EXPECT_TRUE(t.hasPlayer());
}

TEST_F(VideoFixture, AHeldGateStopsItAndNoPlayerStartsWhileHeld) {
    InlineVideoTile &t = make();
    start();
    ASSERT_TRUE(t.hasPlayer());
    gate.hold();
    // Unlike a modal, a held gate stops the player within the call itself, which is why nothing is
    // pumped before this check.
    EXPECT_FALSE(t.hasPlayer());
    EXPECT_FALSE(t.startPending());
    gate.release();
    ASSERT_TRUE(t.startPending());
    gate.hold();
    // The timer is fired by hand although the gate is held, so the start itself must look at the
    // gate. The count stays at 1, the player of the first start.
    t.fireStartTimer();
    pump();
    EXPECT_FALSE(t.hasPlayer());
    EXPECT_EQ(engine.playersMade, 1);
}

TEST_F(VideoFixture, ATeardownWhileTheAddressIsSignedStartsNoPlayer) {
    HeldSigning held;
    // The steps are always the same: fire the timer, let the signing hang, change something, then
    // release the answer. The late answer must not bring a player to life.
    const auto heldSign = [&held](QString url) {
        ++held.asked;
        return signWhenReleased(&held, std::move(url));
    };
    struct Case {
        const char *what;
        std::function<void(InlineVideoTile &)> during;
    };
    const Case cases[] = {
        {"another file", [](InlineVideoTile &t) { t.setFile(video("/media/w.mp4")); }},
        {"a held gate", [this](InlineVideoTile &) { gate.hold(); }},
        {"a modal",
         [this](InlineVideoTile &) {
             state->overlays.modal = QString("profile");
             state->notify();
             // A modal stops the tile only after the frame, so the loop must run here; otherwise
             // the signed address would arrive before the stop.
             pump();
         }},
    };
    for (const Case &c : cases) {
        // Undoes what the previous case left behind, since a held gate or an open modal would stop
        // the new tile before it asks for an address.
        gate.release();
        state->overlays.modal.reset();
        state->notify();
        InlineVideoTile &t = make();
        t.playableUrl = heldSign;
        t.fireStartTimer();
        ASSERT_EQ(held.asked, 1) << c.what;
        c.during(t);
        held.release();
        pump();
        EXPECT_EQ(engine.playersMade, 0) << c.what;
        held.asked = 0;
        tile.reset();
    }
}

// The refused addresses each break one condition: another host, plain http, a path outside
// /media/, and a port of their own. The signer returns them unchanged, so the refusal rests on the
// address alone.
TEST_F(VideoFixture, OnlyTheServicesOwnMediaPlaysInline) {
    for (const QString &url :
         {QString("https://evil.example/media/v.mp4"), QString("http://svc.example/media/v.mp4"),
          QString("https://svc.example/files/v.mp4"), QString("https://svc.example:8443/media/v.mp4")}) {
        InlineVideoTile &t = make(video(url));
        t.playableUrl = unchanged;
        t.fireStartTimer();
        pump();
        EXPECT_FALSE(t.hasPlayer()) << url.toStdString();
        EXPECT_EQ(t.label(), "0:24");
        tile.reset();
    }
    EXPECT_EQ(engine.playersMade, 0);
    EXPECT_TRUE(inlineVideoSourceAllowed("https://svc.example/media/v.mp4?sig=1", kBase));
    // A file this client holds plays from its path.
    MediaFile local = video(QString());
    // With a path and no address the player opens the path exactly as given: no base in front and
    // no signature behind, although the fixture's signer is still set.
    local.url.reset();
    local.path = "/tmp/picked.mp4";
    make(local);
    start();
    ASSERT_TRUE(tile->hasPlayer());
    EXPECT_TRUE(player()->calls.contains("open:/tmp/picked.mp4"));
}

TEST_F(VideoFixture, AnotherFileTearsDownAndSchedulesAgain) {
    InlineVideoTile &t = make();
    start();
    ASSERT_TRUE(t.hasPlayer());
    MediaFile same = video();
    // Only the duration differs while the address stays the same, so this counts as the same
    // source and the player is kept.
    same.dur = "0:25";
    t.setFile(same);
    EXPECT_TRUE(t.hasPlayer());  // the same source keeps playing
    t.setFile(video("/media/w.mp4"));
    EXPECT_FALSE(t.hasPlayer());
    EXPECT_TRUE(t.startPending());
    t.dispose();
    EXPECT_FALSE(t.startPending());
    // A notification is what re-arms a tile after a modal closes; after dispose() it must no
    // longer do so.
    state->notify();
    EXPECT_FALSE(t.startPending());
}

// ---- In the list: mounted while its row is painted ---------------------------------------------

TEST(InlineVideoRow, ARowScrolledOutDisposesItsPlayer) {
    platform::FakeMediaEngine engine;
    QWidget window;
    window.resize(600, 500);
    auto *state = new AppState(&window);
    state->settings.reduceMotion = true;
    state->settings.autoplayVideos = true;
    Chat chat;
    chat.id = "c1";
    state->chats = {chat};
    state->openChat.activeChatId = "c1";
    QList<Message> rows;
    Message clip;
    clip.id = "m0";
    clip.out = true;
    MediaFile file = video();
    file.path = "/tmp/own.mp4";  // this client's file: it plays without signing
    file.url.reset();
    clip.media = {file};
    rows << clip;
    // Forty text rows below the video make the list far taller than its 500 pixels, so scrolling
    // to the end takes the video's row out of view.
    for (int i = 1; i <= 40; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 2 == 0;
        m.text = "message " + QString::number(i);
        rows << m;
    }
    state->msgs["c1"] = rows;
    // The hook is static and captures this test's local engine by reference, so it has to be
    // emptied again before the test returns.
    MessageRowPictures::forWidget = [&engine](const QWidget *) {
        MessageRowPictures pictures;
        pictures.engine = &engine;
        return pictures;
    };
    auto *list = new MessageRowList(*state, &window);
    list->setGeometry(0, 0, 600, 500);
    window.show();
    pump();
    // Scroll to the video at the top.
    list->list().verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return list->videoTile("m0", 0) != nullptr; }));
    InlineVideoTile *t = list->videoTile("m0", 0);
    t->fireStartTimer();
    pump();
    ASSERT_TRUE(t->hasPlayer());
    QPointer<platform::FakePlayer> p = engine.last();
    list->list().verticalScrollBar()->setValue(list->list().verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return list->videoTile("m0", 0) == nullptr; }));
    EXPECT_TRUE(!p || p->disposed);
    EXPECT_EQ(engine.alive(), 0);
    MessageRowPictures::forWidget = {};
    // The list works on the state by reference, so it is deleted before the state is disposed.
    delete list;
    state->dispose();
}

TEST(InlineVideoRow, AScreenFullOfVideosPlaysOnlyItsNewestFew) {
    platform::FakeMediaEngine engine;
    QWidget window;
    window.resize(600, 3000);
    auto *state = new AppState(&window);
    state->settings.reduceMotion = true;
    state->settings.autoplayVideos = true;
    Chat chat;
    chat.id = "c1";
    state->chats = {chat};
    state->openChat.activeChatId = "c1";
    QList<Message> rows;
    for (int i = 0; i < 12; ++i) {
        Message clip;
        clip.id = "v" + QString::number(i);
        clip.out = true;
        MediaFile file = video();
        file.path = "/tmp/own" + QString::number(i) + ".mp4";
        file.url.reset();
        // The small size keeps the rows low, so that more videos fit into the tall list than may
        // play at once; the assertion on the visible rows checks this.
        file.w = 160;
        file.h = 90;
        clip.media = {file};
        rows << clip;
    }
    state->msgs["c1"] = rows;
    MessageRowPictures::forWidget = [&engine](const QWidget *) {
        MessageRowPictures pictures;
        pictures.engine = &engine;
        return pictures;
    };
    auto *list = new MessageRowList(*state, &window);
    list->setGeometry(0, 0, 600, 3000);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return list->videoTile("v11", 0) != nullptr; }));
    pump();
    const auto [first, last] = list->list().visibleRows();
    ASSERT_GT(last - first + 1, attach::kInlineVideosPlaying) << "more videos in view than may play";
    QStringList mounted;
    for (int i = 0; i < 12; ++i) {
        const QString id = "v" + QString::number(i);
        // Rows without a mounted tile give null and are skipped. Every mounted tile is started by
        // hand, so the count of living players cannot be low merely because a timer had not fired
        // yet.
        if (InlineVideoTile *t = list->videoTile(id, 0)) {
            mounted << id;
            t->fireStartTimer();
        }
    }
    pump();
    EXPECT_EQ(mounted, QStringList({"v9", "v10", "v11"}));
    EXPECT_EQ(engine.alive(), attach::kInlineVideosPlaying);
    MessageRowPictures::forWidget = {};
    delete list;
    // Deleting the list must take down the players of all its mounted tiles, not just those of
    // rows that scroll out.
    EXPECT_EQ(engine.alive(), 0);
    state->dispose();
}

}  // namespace

}  // namespace inline_video_tile_test

#include "inline_video_tile_test.moc"
