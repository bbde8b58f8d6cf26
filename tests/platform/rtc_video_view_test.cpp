// The video view paints the track's newest frame contained or covering, mirrored on request.

#include "platform/rtc/rtc_video_view.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace rtc_video_view_test {

namespace {

using platform::RtcVideoView;

// A frame whose left half is red and right half blue.
QImage halves(QSize size) {
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    return frame;
}

QImage render(RtcVideoView &view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // without the window background
    return image;
}

TEST(RtcVideoView, PaintsTheNewestFrameContainedOrCoveringAndMirrored) {
    EXPECT_EQ(RtcVideoView::frameRect(QSizeF(320, 240), QSizeF(200, 100), RtcVideoView::Fit::contain),
              QRectF(QPointF(100.0 / 3, 0), QSizeF(400.0 / 3, 100)));
    EXPECT_EQ(RtcVideoView::frameRect(QSizeF(320, 240), QSizeF(200, 100), RtcVideoView::Fit::cover),
              QRectF(QPointF(0, -25), QSizeF(200, 150)));
    EXPECT_TRUE(RtcVideoView::frameRect(QSizeF(), QSizeF(200, 100), RtcVideoView::Fit::cover).isNull());

    RtcVideoView view;
    view.resize(200, 100);
    EXPECT_EQ(render(view).pixelColor(100, 50).alpha(), 0);  // no track: nothing
    auto track = std::make_shared<platform::RtcVideoTrack>(platform::RtcTrackSource::camera, false);
    view.setTrack(track);
    EXPECT_EQ(render(view).pixelColor(100, 50).alpha(), 0);  // no frame yet
    track->pushFrame(halves(QSize(320, 240)));

    view.setFit(RtcVideoView::Fit::contain);
    QImage image = render(view);
    EXPECT_EQ(image.pixelColor(10, 50).alpha(), 0);  // the bar beside a contained frame
    EXPECT_EQ(image.pixelColor(40, 50), QColor(Qt::red));
    view.setFit(RtcVideoView::Fit::cover);
    image = render(view);
    EXPECT_EQ(image.pixelColor(10, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(190, 50), QColor(Qt::blue));
    view.setMirrored(true);
    image = render(view);
    EXPECT_EQ(image.pixelColor(10, 50), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(190, 50), QColor(Qt::red));
}

}  // namespace

}  // namespace rtc_video_view_test
