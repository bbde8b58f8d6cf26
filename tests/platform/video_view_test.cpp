// The video view: where a frame lands for contain and cover, and the round clip of round videos.

#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/video_view.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using platform::VideoView;

TEST(VideoView, ContainAndCoverPlacement) {
    const QRectF box(0, 0, 100, 100);
    EXPECT_EQ(VideoView::placement({160, 90}, box, VideoView::Fit::Contain), QRectF(0, 21.875, 100, 56.25));
    const QRectF cover = VideoView::placement({160, 90}, box, VideoView::Fit::Cover);
    EXPECT_DOUBLE_EQ(cover.height(), 100);
    EXPECT_NEAR(cover.center().x(), 50, 1e-9);
    EXPECT_TRUE(VideoView::placement({0, 0}, box, VideoView::Fit::Cover).isEmpty());
}

TEST(VideoView, DrawsTheNewestFrameInsideItsCircle) {
    platform::FakeMediaEngine engine;
    platform::Player *player = engine.createPlayer({.video = true});
    auto *surface = static_cast<platform::FakeVideoSurface *>(engine.createVideoSurface(*player));
    VideoView view;
    view.resize(40, 40);
    view.setSurface(surface);
    view.setFit(VideoView::Fit::Cover);
    view.setRound(true);
    EXPECT_EQ(surface->target, QSize(40, 40)) << "frames are asked for at the view's size";
    surface->pushFrame();
    const QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::darkGray));
    EXPECT_NE(picture.pixelColor(1, 1), QColor(Qt::darkGray)) << "corners lie outside the circle";
    surface->dispose();
    player->dispose();
}

}  // namespace
