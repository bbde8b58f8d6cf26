// The video view: where a frame lands for contain and cover, the round clip of round videos, the
// pixels a frame covers whole (the view's opaque mask), and a frame that repaints only those.

#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace video_view_test {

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
    QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    view.render(&picture);
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::darkGray));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::white)) << "corners lie outside the circle";
    surface->dispose();
    player->dispose();
}

TEST(VideoView, InsidePixelsAreWholePixelsOfTheShape) {
    EXPECT_EQ(VideoView::insidePixels(QRectF(0, 21.875, 100, 56.25), 0), QRegion(0, 22, 100, 56));
    struct Case {
        QRectF box;
        double radius;
    };
    for (const Case c :
         {Case{QRectF(0, 0, 110, 110), 55}, Case{QRectF(0, 0, 300, 168.75), 12}, Case{QRectF(2.5, 1, 40, 30), 6}}) {
        const QRegion inside = VideoView::insidePixels(c.box, c.radius);
        const double r = c.radius;
        // Every corner of every pixel lies in the rounded shape.
        const auto within = [&](QPointF p) {
            const double cx = std::clamp(p.x(), c.box.left() + r, c.box.right() - r);
            const double cy = std::clamp(p.y(), c.box.top() + r, c.box.bottom() - r);
            return std::hypot(p.x() - cx, p.y() - cy) <= r + 1e-9 &&
                   c.box.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(p);
        };
        for (const QRect &row : inside)
            for (int x = row.left(); x <= row.right(); ++x)
                for (int y = row.top(); y <= row.bottom(); ++y)
                    for (const QPointF corner :
                         {QPointF(x, y), QPointF(x + 1, y), QPointF(x, y + 1), QPointF(x + 1, y + 1)})
                        ASSERT_TRUE(within(corner)) << x << "," << y;
        // And the middle row runs edge to edge, less the part a fraction leaves.
        const int mid = int(c.box.center().y());
        EXPECT_TRUE(inside.contains(QPoint(int(std::ceil(c.box.left())) + 1, mid)));
        EXPECT_FALSE(inside.contains(QPoint(int(std::ceil(c.box.left())), int(std::ceil(c.box.top())))));
    }
}

struct Painted : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A parent that paints something, as a pane under a floating video does.
class Under : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::blue); }
};

TEST(VideoView, AFrameRepaintsOnlyThePictureItCoversWhole) {
    platform::FakeMediaEngine engine;
    platform::Player *player = engine.createPlayer({.video = true});
    auto *surface = static_cast<platform::FakeVideoSurface *>(engine.createVideoSurface(*player));
    Under pane;
    pane.resize(300, 300);
    auto *view = new VideoView(&pane);
    view->setGeometry(50, 50, 110, 110);
    view->setFit(VideoView::Fit::Cover);
    view->setRound(true);
    view->setSurface(surface);
    pane.show();
    QApplication::processEvents();
    EXPECT_TRUE(view->coverRegion().isEmpty()) << "no frame, nothing covered";
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    surface->pushFrame();
    QApplication::processEvents();
    EXPECT_TRUE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(view->mask(), view->coverRegion());
    EXPECT_TRUE(view->coverRegion().contains(QPoint(55, 55)));
    EXPECT_FALSE(view->coverRegion().contains(QPoint(2, 2)));
    Painted paneCount, viewCount;
    pane.installEventFilter(&paneCount);
    view->installEventFilter(&viewCount);
    for (int i = 0; i < 3; ++i) {
        surface->pushFrame();
        QApplication::processEvents();
    }
    EXPECT_EQ(viewCount.paints, 3);
    EXPECT_EQ(paneCount.paints, 0) << "the pane under the picture does not repaint per frame";
    // Without a surface the view is clear again and the pane shows through.
    view->setSurface(nullptr);
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(view->mask().isEmpty());
    surface->dispose();
    player->dispose();
}

// A surface the test hands its own frames to.
class HandedSurface : public platform::VideoSurface {
public:
    void setTargetSize(QSize size) override { target = size; }
    void dispose() override {}
    void hand(QImage frame) { _publish(std::move(frame)); }
    QSize target;
};

// A frame whose every pixel differs from its neighbours, so a row or a column out of place shows.
QImage patterned(QSize size, bool alpha = false) {
    QImage frame(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y,
                           qRgba((x * 7 + y) & 0xff, (y * 5 + x * 3) & 0xff, (x * y) & 0xff, alpha ? 0x80 : 0xff));
    return frame;
}

TEST(VideoView, ARoundedPictureIsTheFrameInsideItsCoverUnderTheRim) {
    // The view copies the frame's rows into the window's image and draws its rim from a
    // picture of it; what reaches the window is what drawing the frame and stroking the rim
    // inside the cover gives, byte for byte: the frame's top bytes are 0, as the decoder
    // leaves them, and stay as drawing leaves them.
    struct Case {
        QRect geometry;
        bool round;
        double radius;
    };
    for (const Case c : {Case{QRect(13, 9, 110, 110), true, 0}, Case{QRect(20, 30, 300, 169), false, 12},
                         Case{QRect(5, 7, 160, 90), true, 0}}) {
        HandedSurface surface;
        Under pane;
        pane.resize(340, 220);
        auto *view = new VideoView(&pane);
        view->setGeometry(c.geometry);
        view->setFit(VideoView::Fit::Cover);
        view->setRound(c.round);
        view->setCornerRadius(c.radius);
        const QColor edge(0x11, 0x22, 0x33);
        view->setEdgeColor(edge);
        view->setSurface(&surface);
        QImage frame = patterned(surface.target);
        for (int y = 0; y < frame.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) row[x] &= 0x00ffffffu;
        }
        surface.hand(frame);
        ASSERT_FALSE(view->coverRegion().isEmpty());
        QImage shown(pane.size(), QImage::Format_ARGB32_Premultiplied);
        pane.render(&shown);

        QImage expected(pane.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::blue);
        QPainter p(&expected);
        p.translate(c.geometry.topLeft());
        p.setClipRegion(view->coverRegion());
        const QRectF box(QPointF(0, 0), QSizeF(c.geometry.size()));
        const double side = std::min(box.width(), box.height());
        const QRectF shape = c.round ? QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)) : box;
        const double r = c.round ? side / 2 : c.radius;
        p.drawImage(VideoView::placement(QSizeF(frame.size()), box, VideoView::Fit::Cover), frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(edge, 1.5));
        p.drawRoundedRect(shape.adjusted(0.75, 0.75, -0.75, -0.75), r - 0.75, r - 0.75);
        p.end();
        int wrong = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) wrong += shown.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(wrong, 0) << c.geometry.width() << "x" << c.geometry.height();
    }
}

TEST(VideoSurface, TheFrameBeforeTheNewestIsRenderedIntoNextUnlessHeld) {
    // Which image comes back, by its serial number: the allocator may well hand a new image the
    // memory of one just freed.
    const auto serial = [](const QImage &image) { return image.cacheKey() >> 32; };
    HandedSurface surface;
    const QSize size(64, 36);
    QImage first = surface.buffers()->take(size);
    const qint64 firstSerial = serial(first);
    surface.hand(std::move(first));
    surface.hand(surface.buffers()->take(size));
    QImage third = surface.buffers()->take(size);
    EXPECT_EQ(serial(third), firstSerial) << "the frame before the newest is rendered into";
    EXPECT_NE(serial(surface.buffers()->take(size)), firstSerial) << "and handed out once";
    // A frame someone still holds is never rendered into; one of another size is not asked for.
    const QImage held = surface.frame();
    const qint64 thirdSerial = serial(third);
    surface.hand(std::move(third));
    EXPECT_NE(serial(surface.buffers()->take(size)), serial(held));
    surface.hand(surface.buffers()->take(size));
    EXPECT_NE(serial(surface.buffers()->take(QSize(32, 18))), thirdSerial);
    EXPECT_EQ(serial(surface.buffers()->take(size)), thirdSerial);
}

// The window's own image, as the view last painted into it.
QImage windowImage(QWidget &window) { return *static_cast<QImage *>(window.backingStore()->paintDevice()); }

TEST(VideoView, AContainedFrameIsRenderedStraightIntoTheWindow) {
    platform::FakeMediaEngine engine;
    platform::Player *player = engine.createPlayer({.video = true});
    auto *surface = static_cast<platform::FakeVideoSurface *>(engine.createVideoSurface(*player));
    Under pane;
    pane.resize(200, 160);
    auto *view = new VideoView(&pane);
    view->setGeometry(10, 10, 160, 120);
    view->setVideoSize(QSize(160, 90));
    view->setSurface(surface);
    pane.show();
    QApplication::processEvents();
    surface->pushFrame();
    QApplication::processEvents();
    ASSERT_TRUE(surface->inPlace) << "a plain contained picture asks for frames in place";
    surface->color = Qt::red;
    surface->pushFrame();
    QApplication::processEvents();
    EXPECT_EQ(view->inPlaceFrames(), 1);
    EXPECT_EQ(surface->renders, 1) << "rendered once, into the window";
    EXPECT_EQ(windowImage(pane).pixelColor(20, 30), QColor(Qt::red));
    EXPECT_EQ(windowImage(pane).pixelColor(169, 114), QColor(Qt::red)) << "the picture's last pixel";
    EXPECT_EQ(windowImage(pane).pixelColor(20, 20), QColor(Qt::blue)) << "the band above stays the pane's";
    EXPECT_EQ(windowImage(pane).pixelColor(20, 120), QColor(Qt::blue)) << "and the band below";
    // A repaint over part of the picture with no new frame renders the frame once into its
    // image, then the whole picture (the frame rendered again may be newer than the rest);
    // frames come as images while such repaints go on, and in place again two frames after.
    Painted viewCount;
    view->installEventFilter(&viewCount);
    for (int i = 0; i < 2; ++i) {
        view->update(QRect(0, 20, 50, 20));
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();  // the whole picture follows
        EXPECT_EQ(windowImage(pane).pixelColor(20, 40), QColor(Qt::red));
    }
    EXPECT_EQ(surface->renders, 2);
    EXPECT_EQ(viewCount.paints, 3);
    EXPECT_FALSE(surface->inPlace);
    for (const QColor color : {Qt::cyan, Qt::magenta}) {
        surface->color = color;
        surface->pushFrame();
        QApplication::processEvents();
        EXPECT_EQ(windowImage(pane).pixelColor(20, 30), color);
    }
    EXPECT_TRUE(surface->inPlace);
    EXPECT_EQ(view->inPlaceFrames(), 1);
    EXPECT_EQ(surface->renders, 2) << "the frames came as images";
    // A picture of the view taken while a frame waits draws the frame's image, and the window
    // still takes the next frames in place.
    surface->color = Qt::green;
    surface->pushFrame();
    EXPECT_EQ(view->grab().toImage().pixelColor(10, 50), QColor(Qt::green));
    surface->color = Qt::yellow;
    surface->pushFrame();
    QApplication::processEvents();
    EXPECT_EQ(view->inPlaceFrames(), 2);
    EXPECT_EQ(windowImage(pane).pixelColor(20, 30), QColor(Qt::yellow));
    // A frame rendered before a resize, at the size asked for before, is drawn from its image;
    // the next one, at the new size, goes in place again.
    view->setGeometry(0, 0, 192, 108);
    EXPECT_EQ(surface->target, QSize(192, 108));
    surface->target = QSize(160, 90);
    surface->pushFrame();
    QApplication::processEvents();
    EXPECT_EQ(view->inPlaceFrames(), 2);
    surface->target = QSize(192, 108);
    surface->pushFrame();
    QApplication::processEvents();
    EXPECT_EQ(view->inPlaceFrames(), 3);
    EXPECT_EQ(windowImage(pane).pixelColor(191, 107), QColor(Qt::yellow));
    surface->dispose();
    player->dispose();
}

TEST(VideoView, OnlyAPlainPictureAsksForFramesInPlace) {
    // Anything that would clip, round or blend the frame, or place it between pixels, draws
    // the frame's image.
    struct Case {
        const char *name;
        QSize video;
        bool round;
        double radius;
        bool effect;
    };
    for (const Case c :
         {Case{"plain", QSize(160, 90), false, 0, false}, Case{"between pixels", QSize(300, 100), false, 0, false},
          Case{"round", QSize(160, 90), true, 0, false}, Case{"corners", QSize(160, 90), false, 8, false},
          Case{"corners beside it, under a rim", QSize(160, 90), false, 4, false},
          Case{"effect", QSize(160, 90), false, 0, true}}) {
        platform::FakeMediaEngine engine;
        platform::Player *player = engine.createPlayer({.video = true});
        auto *surface = static_cast<platform::FakeVideoSurface *>(engine.createVideoSurface(*player));
        Under pane;
        pane.resize(200, 160);
        if (c.effect) pane.setGraphicsEffect(new QGraphicsOpacityEffect(&pane));
        auto *view = new VideoView(&pane);
        view->setGeometry(10, 10, 160, 100);
        view->setVideoSize(c.video);
        view->setRound(c.round);
        view->setCornerRadius(c.radius);
        view->setEdgeColor(Qt::black);
        view->setSurface(surface);
        pane.show();
        for (int i = 0; i < 2; ++i) {
            surface->pushFrame();
            QApplication::processEvents();
        }
        const bool plain = std::string_view(c.name) == "plain";
        EXPECT_EQ(surface->inPlace, plain) << c.name;
        EXPECT_EQ(view->inPlaceFrames(), plain ? 1 : 0) << c.name;
        surface->dispose();
        player->dispose();
    }
}

TEST(VideoView, TheCoverFollowsTheFramesSizeAndTransparency) {
    HandedSurface surface;
    VideoView view;
    view.resize(100, 100);
    view.setSurface(&surface);
    surface.hand(patterned(QSize(160, 90)));
    EXPECT_EQ(view.coverRegion(), QRegion(0, 22, 100, 56));
    surface.hand(patterned(QSize(160, 90)));
    EXPECT_EQ(view.coverRegion(), QRegion(0, 22, 100, 56));
    surface.hand(patterned(QSize(100, 80)));
    EXPECT_EQ(view.coverRegion(), QRegion(0, 10, 100, 80)) << "a frame of another shape covers other pixels";
    surface.hand(patterned(QSize(100, 80), true));
    EXPECT_TRUE(view.coverRegion().isEmpty()) << "a frame with its own transparency covers nothing";
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST(VideoView, UnderAGraphicsEffectTheViewStaysClear) {
    // The effect draws its widgets through a picture of its own: an opaque view painting alone
    // would leave that picture, and what lies under it, stale.
    platform::FakeMediaEngine engine;
    platform::Player *player = engine.createPlayer({.video = true});
    auto *surface = static_cast<platform::FakeVideoSurface *>(engine.createVideoSurface(*player));
    QWidget layer;
    layer.resize(100, 100);
    layer.setGraphicsEffect(new QGraphicsOpacityEffect(&layer));
    auto *view = new VideoView(&layer);
    view->resize(100, 100);
    view->setSurface(surface);
    surface->pushFrame();
    EXPECT_TRUE(view->coverRegion().isEmpty());
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    surface->dispose();
    player->dispose();
}

TEST(VideoView, AContainedVideoOfKnownSizeIsAskedForAtItsFittedSize) {
    platform::FakeMediaEngine engine;
    platform::Player *player = engine.createPlayer({.video = true});
    auto *surface = static_cast<platform::FakeVideoSurface *>(engine.createVideoSurface(*player));
    VideoView view;
    view.resize(100, 100);
    view.setSurface(surface);
    EXPECT_EQ(surface->target, QSize(100, 100));
    view.setVideoSize(QSize(160, 90));
    EXPECT_EQ(surface->target, QSize(100, 56));
    surface->pushFrame();
    EXPECT_EQ(view.coverRegion(), QRegion(0, 22, 100, 56)) << "the bands beside the picture stay clear";
    surface->dispose();
    player->dispose();
}

}  // namespace

}  // namespace video_view_test
