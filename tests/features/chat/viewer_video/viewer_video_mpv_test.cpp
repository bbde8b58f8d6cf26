// The viewer's video page over the real libmpv engine, offscreen and without a sound device: a
// Motion-JPEG AVI plays, its frames reach the page's video view, and a copied frame is a PNG.

#include "features/chat/video_pip/video_pip_overlay.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"
#include "state/app_state.h"
#include "support/audio_clip_writer.h"
#include "support/ui_test.h"

#include <QBackingStore>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace viewer_video_mpv_test {

using testing_support::waitUntil;

namespace {

QCoro::Task<QByteArray> frameOf(ViewerVideoPage *page) {
    const std::optional<QByteArray> png = co_await page->copyFrame();
    co_return png.value_or(QByteArray());
}

// A Motion-JPEG AVI of `frames` frames at w × h written into `dir`; empty when it could not be.
QString writtenClip(const QTemporaryDir &dir, int frames, int w, int h) {
    const QString avi = dir.filePath("clip.avi");
    QFile f(avi);
    if (!f.open(QIODevice::WriteOnly) || f.write(clipwriter::mjpegAvi(frames, w, h)) < 0) return {};
    return avi;
}

// The viewer's page of the 64 × 48 clip at `avi`, shown at 320 × 240.
std::unique_ptr<ViewerVideoPage> shownPage(platform::MpvMediaEngine &engine, const QString &avi,
                                           bool chromeVisible = true) {
    ViewerVideoPageArgs args;
    args.item = ViewerItem{.file = MediaFile{.name = "clip.avi", .path = avi, .kind = "video", .w = 64, .h = 48}};
    args.chromeVisible = chromeVisible;
    args.media = VideoMedia{.engine = &engine, .yieldAudio = [] {}};
    auto page = std::make_unique<ViewerVideoPage>(std::move(args));
    page->resize(320, 240);
    page->show();
    return page;
}

TEST(ViewerVideoPageOnMpv, AnAviPlaysIntoTheViewAndCopiesAsPng) {
    QTemporaryDir dir;
    const QString avi = writtenClip(dir, 50, 64, 48);
    ASSERT_FALSE(avi.isEmpty());
    platform::MpvMediaEngine engine({.audioOutput = "null"});
    engine.initialize();
    auto page = shownPage(engine, avi);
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

TEST(VideoPipOverlayOnMpv, TheCardPlaysOnFromTheHandedPosition) {
    QTemporaryDir dir;
    const QString avi = writtenClip(dir, 100, 64, 36);
    ASSERT_FALSE(avi.isEmpty());
    platform::MpvMediaEngine engine({.audioOutput = "null"});
    engine.initialize();
    AppState state;
    const MediaFile file{.name = "clip.avi", .path = avi, .kind = "video", .w = 64, .h = 36};
    state.viewer.videoPip =
        VideoPipData{.file = file, .resume = {.position = std::chrono::milliseconds(500), .playing = true}};
    QWidget host;
    host.resize(800, 600);
    auto overlay = std::make_unique<VideoPipOverlay>(state, &host, VideoMedia{.engine = &engine, .yieldAudio = [] {}});
    overlay->resize(host.size());
    host.show();
    ASSERT_TRUE(waitUntil([&] { return overlay->surface() && !overlay->surface()->frame().isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return overlay->playing(); }));
    EXPECT_TRUE(waitUntil([&] { return overlay->position() > std::chrono::milliseconds(700); }));
    overlay.reset();
    state.dispose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ViewerVideoPageOnMpv, FramesGoStraightIntoTheWindowAndAsImagesWhileItIsHidden) {
    QTemporaryDir dir;
    const QString avi = writtenClip(dir, 100, 64, 48);
    ASSERT_FALSE(avi.isEmpty());
    platform::MpvMediaEngine engine({.audioOutput = "null"});
    engine.initialize();
    auto page = shownPage(engine, avi, false);  // nothing of the chrome over the playing picture
    platform::VideoView *view = page->videoView();
    ASSERT_TRUE(waitUntil([&] { return view->inPlaceFrames() >= 3; }, std::chrono::seconds(8)))
        << "the engine renders into the window";
    // The clip's pictures are vivid: the window shows one where the picture lies, and so does
    // the frame rendered again for anything else that reads it.
    const QImage shown = *static_cast<QImage *>(page->backingStore()->paintDevice());
    const QPoint at = view->mapTo(page.get(), view->coverRegion().boundingRect().center());
    EXPECT_GT(QColor(shown.pixel(at)).hsvSaturation(), 120);
    const QImage frame = page->surface()->frame();
    ASSERT_FALSE(frame.isNull());
    EXPECT_GT(QColor(frame.pixel(frame.width() / 2, frame.height() / 2)).hsvSaturation(), 120);
    // Nothing paints a hidden page: frames come as images, not one waiting for ever.
    page->hide();
    platform::VideoSurface *surface = page->surface();
    QSignalSpy frames(surface, &platform::VideoSurface::frameReady);
    EXPECT_TRUE(waitUntil([&] { return frames.count() >= 5 && !surface->framePending(); }, std::chrono::seconds(8)));
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

}  // namespace viewer_video_mpv_test
