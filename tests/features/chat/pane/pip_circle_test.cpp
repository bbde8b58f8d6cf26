// The floating round video over a pane: its corners and limits, the release to the nearer
// corner kept by the playback service for the next note, the ring at 0, a quarter and a half, the cross
// that stops and the tap that jumps, and the note's own tile on screen hiding it.

#include "features/chat/pane/pip_circle.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/video_view.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/playback_service.h"
#include "support/ui_test.h"

#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace pip_circle_test {

using testing_support::pump;
using namespace std::chrono;

namespace {

TEST(PipCircleGeometry, CornersAndLimits) {
    const QSizeF pane(600, 800);
    const auto c = pip_circle::corners(pane, 130, 98);
    EXPECT_EQ(c[0], QPointF(14, 130));
    EXPECT_EQ(c[3], QPointF(476, 592));
    // Narrower than 138: x = 14; too low for both limits: the top limit.
    EXPECT_EQ(pip_circle::clampPos(QPointF(300, 300), QSizeF(120, 800), 130, 98).x(), 14);
    EXPECT_EQ(pip_circle::clampPos(QPointF(14, 400), QSizeF(600, 250), 130, 98).y(), 130);
    // The middle left goes to the nearer left corner; a tie goes to the lower number.
    EXPECT_EQ(pip_circle::nearestCorner(QPointF(20, 300), pane, 130, 98), 0);
    EXPECT_EQ(pip_circle::nearestCorner(QPointF(20, 450), pane, 130, 98), 2);
    EXPECT_EQ(pip_circle::nearestCorner(QPointF(14, (130 + 592) / 2.0), pane, 130, 98), 0);
}

Message roundNote(const QString &path) {
    Message m;
    m.id = "n1";
    m.seq = 1;
    m.time = "12:01";
    m.circle = CircleVideo{.dur = "0:08", .path = path, .url = std::nullopt, .shape = "circle"};
    return m;
}

struct CircleFixture : ::testing::Test {
    CircleFixture() {
        AppStateEnv env;
        env.mediaEngine = &engine;
        state = std::make_unique<AppState>(std::move(env));
        QFile f(dir.filePath("note.mp4"));
        f.open(QIODevice::WriteOnly);
        f.write("clip");
        note = roundNote(f.fileName());
        pane.resize(600, 800);
        circle = new PipCircle(*state, &pane);
        circle->setArea(pane.size(), 130, 98);
        pane.show();
    }
    ~CircleFixture() override {
        delete circle;
        state->dispose();
    }
    void play() {
        QCoro::waitFor(state->playback().playCircle("c1", note, std::nullopt));
        pump();
    }

    QTemporaryDir dir;
    Message note;
    platform::FakeMediaEngine engine;
    std::unique_ptr<AppState> state;
    QWidget pane;
    PipCircle *circle = nullptr;
};

TEST_F(CircleFixture, ShowsWhileTheNoteIsAwayAndHidesWithItsTile) {
    EXPECT_FALSE(circle->isVisible());
    play();
    ASSERT_TRUE(state->playback().videoController());
    EXPECT_TRUE(circle->isVisible());
    EXPECT_EQ(circle->current(), QPointF(476, 592));
    EXPECT_EQ(circle->videoView()->surface(), state->playback().videoController());
    state->playback().mountCircle(note);
    EXPECT_FALSE(circle->isVisible());
    EXPECT_EQ(circle->videoView()->surface(), nullptr);
    state->playback().unmountCircle(note);
    EXPECT_TRUE(circle->isVisible());
}

TEST_F(CircleFixture, ReleaseGoesToTheNearerCornerKeptForTheNextNote) {
    play();
    circle->dragStart();
    circle->dragUpdate(QPointF(20, 300) - circle->current());
    EXPECT_EQ(circle->current(), QPointF(20, 300));
    circle->dragEnd();
    EXPECT_EQ(state->playback().pipCorner, 0);
    EXPECT_EQ(circle->target(), QPointF(14, 130));
    QCoro::waitFor(state->playback().stop());
    play();
    EXPECT_EQ(circle->target(), QPointF(14, 130));
    circle->dragStart();
    circle->dragUpdate(QPointF(400, 500));
    circle->dragCancel();
    EXPECT_EQ(state->playback().pipCorner, 0);
}

TEST_F(CircleFixture, TheRingAtZeroAQuarterAndAHalf) {
    play();
    state->playback().duration().setValue(seconds(8));
    state->playback().position().setValue(seconds(0));
    const auto drawn = [this] {
        QImage image(circle->ring()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        circle->ring()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const QImage empty = drawn();
    state->playback().position().setValue(seconds(2));
    EXPECT_DOUBLE_EQ(circle->fraction(), 0.25);
    const QImage quarter = drawn();
    const auto lit = [](const QImage &image, QPoint at) { return qAlpha(image.pixel(at)) > 100; };
    const int s = empty.width();
    EXPECT_FALSE(lit(empty, QPoint(s / 2, 2)));
    // A quarter runs from the top to the right: lit at the top and at three o'clock, not below.
    EXPECT_TRUE(lit(quarter, QPoint(s / 2 + 4, 2)));
    EXPECT_TRUE(lit(quarter, QPoint(s - 3, s / 2 - 4)));
    EXPECT_FALSE(lit(quarter, QPoint(s / 2, s - 3)));
    // The ring moves on with the position: at a half it reaches six o'clock, not nine.
    state->playback().position().setValue(seconds(4));
    const QImage half = drawn();
    EXPECT_TRUE(lit(half, QPoint(s / 2 + 4, s - 3)));
    EXPECT_FALSE(lit(half, QPoint(2, s / 2 + 4)));
}

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(CircleFixture, AFrameAndThePositionRepaintNothingOfThePaneUnderTheCircle) {
    // The message list lies in the pane under the circle.
    auto *list = new QWidget(&pane);
    list->setAutoFillBackground(true);
    list->setGeometry(pane.rect());
    list->show();
    circle->raise();
    play();
    state->playback().duration().setValue(seconds(8));
    auto *surface = qobject_cast<platform::FakeVideoSurface *>(state->playback().videoController());
    ASSERT_NE(surface, nullptr);
    surface->pushFrame();
    pump();
    PaintCount under;
    list->installEventFilter(&under);
    pane.installEventFilter(&under);
    circle->installEventFilter(&under);
    for (int i = 1; i <= 4; ++i) {
        surface->pushFrame();
        state->playback().position().setValue(milliseconds(500 * i));
        pump();
    }
    EXPECT_EQ(under.paints, 0);
    delete list;
}

TEST_F(CircleFixture, TheCrossStopsAndATapJumps) {
    state->openChat.activeChatId = "c1";
    play();
    circle->tap(QPointF(pip_circle::kRoom + 55, pip_circle::kRoom + 55));
    pump();
    EXPECT_EQ(state->search.jumpTarget, QString("n1"));
    EXPECT_TRUE(state->playback().nowPlaying);
    circle->tap(QPointF(pip_circle::kRoom + pip_circle::kSize - 8, pip_circle::kRoom + 8));
    pump();
    EXPECT_FALSE(state->playback().nowPlaying);
    EXPECT_FALSE(circle->isVisible());
}

}  // namespace

}  // namespace pip_circle_test
