// The viewer's video page over the real libmpv engine, offscreen and without a sound device: a
// Motion-JPEG AVI plays, its frames reach the page's video view, and a copied frame is a PNG.

#include "features/chat/viewer_video/viewer_video_page.h"
#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/video_view.h"
#include "support/audio_clip_writer.h"
#include "support/ui_test.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

QCoro::Task<QByteArray> frameOf(ViewerVideoPage *page) {
    const std::optional<QByteArray> png = co_await page->copyFrame();
    co_return png.value_or(QByteArray());
}

TEST(ViewerVideoPageOnMpv, AnAviPlaysIntoTheViewAndCopiesAsPng) {
    QTemporaryDir dir;
    const QString avi = dir.filePath("clip.avi");
    {
        QFile f(avi);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(clipwriter::mjpegAvi(50, 64, 48));
    }
    platform::MpvMediaEngine engine({.audioOutput = "null"});
    engine.initialize();
    ViewerVideoPageArgs args;
    args.item = ViewerItem{.file = MediaFile{.name = "clip.avi", .path = avi, .kind = "video", .w = 64, .h = 48}};
    args.media = VideoMedia{.engine = &engine, .yieldAudio = [] {}};
    auto page = std::make_unique<ViewerVideoPage>(std::move(args));
    page->resize(320, 240);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->surface() && !page->surface()->frame().isNull(); }));
    EXPECT_EQ(page->videoView()->surface(), page->surface());
    EXPECT_TRUE(page->videoView()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return page->duration().count() > 0; }));
    const QByteArray png = QCoro::waitFor(frameOf(page.get()));
    ASSERT_FALSE(png.isEmpty());
    EXPECT_FALSE(QImage::fromData(png, "PNG").isNull());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
