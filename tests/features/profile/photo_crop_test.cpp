// The photo crop: the frame geometry as pure values, the file extension rule, the background
// jobs (JPEG from RGBA, the frame-by-frame GIF crop against a reference composition, the still
// outputs) and the dialog offscreen in both themes (decoding, zoom, failure, the route's result).

#include "app/root_navigator.h"
#include "features/profile/photo_crop.h"
#include "features/profile/profile.h"
#include "state/app_state.h"
#include "support/gif_writer.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImageReader>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace photo_crop_test {

namespace {

using photocrop::Geometry;
using testing_support::GifFrameRecipe;
using testing_support::waitUntil;

// Tests the photo crop from the inside out: first the Geometry values, then the image jobs, then
// the PhotoCrop dialog and the route that shows it. The jobs are called directly on bytes made
// here, among them a GIF whose frames use different disposal modes, and an animated result is read
// back with giflib and with Qt. The dialog decodes and renders in the background, so its tests
// wait for a state change and take the result from onFinished. This helper turns an image into
// file bytes; quality -1 leaves the choice to Qt.
QByteArray encoded(const QImage &image, const char *format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

QImage gradientImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient fill(0, 0, w, h);
    fill.setColorAt(0, QColor(0xC2, 0x5B, 0x5B));
    fill.setColorAt(1, QColor(0x5C, 0x8C, 0xFF));
    p.fillRect(image.rect(), fill);
    return image;
}

// Builds the state at zoom 1 with no offset; sizes of 0 stand for a picture not decoded yet.
// Nothing is clamped here, that is left to clampedOffset() and setScale().
Geometry decoded(int w, int h, double aspect = 1, bool round = true) {
    Geometry g{.aspect = aspect, .round = round, .srcW = w, .srcH = h, .scale = 1, .offset = {}};
    return g;
}

// ---- Geometry --------------------------------------------------------------------------------

TEST(PhotoCropGeometry, FramesAndOutputsOfTheTwoShapes) {
    // The frame's longer side is 280; the output's is 512 for the round shape and 1024 for the
    // other. A 3:1 banner is thus 280 / 3 = 93.33 high and 1024 / 3 = 341.33 in the output, while
    // the 1:2 shape is 280 / 2 = 140 wide and 1024 high in the output.
    const Geometry avatar = decoded(0, 0, 1, true);
    EXPECT_DOUBLE_EQ(avatar.cropW(), 280);
    EXPECT_DOUBLE_EQ(avatar.cropH(), 280);
    EXPECT_DOUBLE_EQ(avatar.outW(), 512);
    EXPECT_DOUBLE_EQ(avatar.outH(), 512);
    EXPECT_DOUBLE_EQ(avatar.coverScale(), 1) << "not decoded yet";
    const Geometry banner = decoded(0, 0, 3, false);
    EXPECT_NEAR(banner.cropH(), 93.333, 1e-3);
    EXPECT_DOUBLE_EQ(banner.outW(), 1024);
    EXPECT_EQ(int(banner.outH()), 341);
    const Geometry tall = decoded(0, 0, 0.5, false);
    EXPECT_DOUBLE_EQ(tall.cropW(), 140);
    EXPECT_DOUBLE_EQ(tall.outH(), 1024);
    // A source smaller than the frame is scaled up to cover it.
    EXPECT_DOUBLE_EQ(decoded(140, 100).coverScale(), 2.8);
}

TEST(PhotoCropGeometry, OffsetsKeepThePictureOverTheWholeFrame) {
    struct Case {
        const char *name;
        Geometry g;
        QPointF asked;
        QPointF kept;
    };
    Geometry zoomed = decoded(800, 400);
    zoomed.scale = 2;
    // The limit on an axis is half of what the drawn picture has beyond the frame. 800 x 400 is
    // drawn at 0.7 as 560 x 280, so (560 - 280) / 2 = 140 sideways and 0 up and down. At zoom 2 it
    // is 1120 x 560, which gives 420 and 140. An undecoded picture has no limits yet.
    const Case cases[] = {
        {"a frame-aspect picture cannot move at zoom 1", decoded(560, 560), {90, -40}, {0, 0}},
        {"a banner-aspect picture in a banner frame", decoded(900, 300, 3, false), {50, 20}, {0, 0}},
        {"a wide picture moves sideways only", decoded(800, 400), {500, 30}, {140, 0}},
        {"and stops at the other edge too", decoded(800, 400), {-141, -1}, {-140, 0}},
        {"zoom 2 frees both axes", zoomed, {-1000, 1000}, {-420, 140}},
        {"inside the limits nothing changes", zoomed, {10, -10}, {10, -10}},
        {"before decoding anything goes", decoded(0, 0), {999, 999}, {999, 999}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF kept = c.g.clampedOffset(c.asked);
        EXPECT_NEAR(kept.x(), c.kept.x(), 1e-9);
        EXPECT_NEAR(kept.y(), c.kept.y(), 1e-9);
    }
}

TEST(PhotoCropGeometry, ZoomStaysWithinOneToFourAndReclampsTheOffset) {
    Geometry g = decoded(800, 400);
    g.setScale(5);
    EXPECT_DOUBLE_EQ(g.scale, 4);
    g.setScale(0.2);
    EXPECT_DOUBLE_EQ(g.scale, 1);
    // Zoomed in and moved to the corner, then zoomed out: the offset follows the new limits.
    g.setScale(3, QPointF(-10000, 10000));
    // At zoom 3 the picture is drawn 1680 x 840, so the corner is at (-700, 280).
    EXPECT_NEAR(g.offset.x(), -(800 * 0.7 * 3 - 280) / 2, 1e-9);
    EXPECT_NEAR(g.offset.y(), (400 * 0.7 * 3 - 280) / 2, 1e-9);
    g.setScale(1);
    // Back at zoom 1 the limits are 140 and 0. An offset kept from zoom 3 would leave part of the
    // frame without picture.
    EXPECT_NEAR(g.offset.x(), -140, 1e-9);
    EXPECT_NEAR(g.offset.y(), 0, 1e-9);
}

TEST(PhotoCropGeometry, TheFramedRectangleInSourcePixels) {
    struct Case {
        const char *name;
        Geometry g;
        QRect rect;
    };
    Geometry zoom2 = decoded(800, 400);
    zoom2.setScale(2);
    Geometry moved = decoded(800, 400);
    moved.setScale(1, QPointF(70, 0));
    Geometry edge = decoded(800, 400);
    edge.setScale(1, QPointF(140, 0));
    Geometry banner = decoded(1200, 900, 3, false);
    // The frame spans 280 / 0.7 = 400 source pixels at zoom 1 and 200 at zoom 2, centred at (800 -
    // 400) / 2 = 200 and (800 - 200) / 2 = 300. An offset of 70 moves the rectangle left by 70 /
    // 0.7 = 100, and 140 brings it to 0. The banner keeps the full width of 1200 and takes 1200 /
    // 3 = 400 rows from (900 - 400) / 2 = 250.
    const Case cases[] = {
        {"zoom 1: the centred square", decoded(800, 400), {200, 0, 400, 400}},
        {"zoom 2: half of it", zoom2, {300, 100, 200, 200}},
        {"an offset to the right shows more of the left", moved, {100, 0, 400, 400}},
        {"at the left edge", edge, {0, 0, 400, 400}},
        {"a banner of a 4:3 photo", banner, {0, 250, 1200, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.g.sourceCropRect(), c.rect);
    }
}

TEST(PhotoCropGeometry, TheFramedRectangleNeverReachesPastTheSource) {
    // Rounding each value alone would reach a pixel past the right or bottom edge for some
    // sizes; every zoom and extreme offset stays inside.
    for (const QSize size : {QSize(301, 301), QSize(333, 111), QSize(1001, 777), QSize(97, 203), QSize(5, 3)}) {
        for (const double aspect : {1.0, 3.0}) {
            for (const double scale : {1.0, 1.37, 2.5, 4.0}) {
                // Offsets of a million are cut to the limits, so these are three corners and the
                // centre.
                for (const QPointF o : {QPointF(1e6, 1e6), QPointF(-1e6, -1e6), QPointF(1e6, -1e6), QPointF()}) {
                    Geometry g = decoded(size.width(), size.height(), aspect, aspect == 1);
                    g.setScale(scale, o);
                    const QRect r = g.sourceCropRect();
                    EXPECT_TRUE(QRect(0, 0, size.width(), size.height()).contains(r))
                        << size.width() << "x" << size.height() << " aspect " << aspect << " scale " << scale;
                    // The hard case is 5 x 3 with aspect 3 at zoom 4: the framed height is 5 / 3 /
                    // 4 = 0.42 source pixels, and the rectangle must still hold at least one row.
                    EXPECT_FALSE(r.isEmpty());
                }
            }
        }
    }
}

TEST(PhotoCropGeometry, FileExtensionsByTheFirstBytes) {
    struct Case {
        QByteArray bytes;
        const char *ext;
    };
    // GIF needs the four bytes "GIF8" and JPEG its first three; one byte less falls through. "png"
    // is the fallback for the rest, empty and WebP data included, and no proof of a PNG.
    const Case cases[] = {
        {QByteArray("GIF"), "png"},         {QByteArray("GIF8"), "gif"},
        {QByteArray("GIF89a..."), "gif"},   {QByteArray("\xFF\xD8\xFF", 3), "jpg"},
        {QByteArray("\xFF\xD8", 2), "png"}, {QByteArray(), "png"},
        {QByteArray("\x89PNG\r\n"), "png"}, {QByteArray("RIFF....WEBP"), "png"},
    };
    for (const Case &c : cases) EXPECT_EQ(imageExtFor(c.bytes), QString::fromLatin1(c.ext)) << c.bytes.toHex().data();
}

// ---- Jobs ------------------------------------------------------------------------------------

const QList<QRgb> kPalette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

// 800 x 400: a red screen; a green box disposed to the background; a blue box past the screen's
// corner whose left half is transparent, restored to what was before it.
QByteArray threeFrameGif() {
    // The lambdas return palette indexes: 1 red, 2 green, 3 blue, with 0 as the transparent one in
    // the last frame. That frame covers x 700 to 899, of which 100 columns are on the screen, so x
    // < 50 is the left half of its visible part. Delays are in hundredths of a second, and the
    // final 3 is the loop count.
    return testing_support::writeGif(
        800, 400, kPalette,
        {GifFrameRecipe{0, 0, 800, 400, DISPOSE_DO_NOT, 10, NO_TRANSPARENT_COLOR, [](int, int) { return 1; }},
         GifFrameRecipe{100, 50, 200, 100, DISPOSE_BACKGROUND, 20, NO_TRANSPARENT_COLOR, [](int, int) { return 2; }},
         GifFrameRecipe{700, 300, 200, 150, DISPOSE_PREVIOUS, 30, 0, [](int x, int) { return x < 50 ? 0 : 3; }}},
        3);
}

struct ReadFrames {
    QList<QImage> frames;
    QList<int> delays;
    int loops = -2;
};
// The frames as the file stores them, read with giflib: every output frame is a whole picture,
// so its pixels are its colours, or clear at its transparent index.
ReadFrames readAll(const QByteArray &bytes) {
    struct Source {
        QByteArray bytes;
        qsizetype at = 0;
    } source{bytes};
    int error = 0;
    GifFileType *gif = DGifOpen(
        &source,
        [](GifFileType *g, GifByteType *out, int length) {
            auto *s = static_cast<Source *>(g->UserData);
            // Near the end fewer bytes remain than asked for; the short count tells giflib that
            // the data has run out.
            const int n = int(std::min<qsizetype>(length, s->bytes.size() - s->at));
            std::memcpy(out, s->bytes.constData() + s->at, size_t(n));
            s->at += n;
            return n;
        },
        &error);
    ReadFrames out;
    // A file that cannot be read gives an empty result, so the caller's check on the frame count
    // fails. A handle whose slurp failed still has to be closed.
    if (!gif || DGifSlurp(gif) == GIF_ERROR) {
        if (gif) DGifCloseFile(gif, &error);
        return out;
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &saved = gif->SavedImages[i];
        const ColorMapObject *map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb{};
        // Set beforehand, because a frame without a control block leaves gcb as it is, and index 0
        // would then pass for the transparent one.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        QImage frame(saved.ImageDesc.Width, saved.ImageDesc.Height, QImage::Format_ARGB32);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const int c = saved.RasterBits[y * frame.width() + x];
                const GifColorType rgb = map->Colors[c];
                // Compares the index and not the colour, so an opaque pixel of the same colour
                // stays visible.
                frame.setPixel(x, y, c == gcb.TransparentColor ? 0u : qRgb(rgb.Red, rgb.Green, rgb.Blue));
            }
        out.frames.append(frame);
        out.delays.append(gcb.DelayTime * 10);
        // The loop count sits in the block after the application extension's header, in bytes 1
        // and 2 with the low byte first. The bound on e + 1 keeps that next block within the
        // array.
        for (int e = 0; e + 1 < saved.ExtensionBlockCount; ++e)
            if (saved.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE)
                out.loops = saved.ExtensionBlocks[e + 1].Bytes[1] | (saved.ExtensionBlocks[e + 1].Bytes[2] << 8);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// The frames as the toolkit's reader shows them (a second decoder of the same file).
ReadFrames readWithQt(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    ReadFrames out;
    out.loops = reader.loopCount();
    while (reader.canRead()) {
        // Asked before read(), so that delay i belongs to frame i. If the read then fails, the
        // list has one delay more than there are frames.
        out.delays.append(reader.nextImageDelay());
        const QImage frame = reader.read();
        if (frame.isNull()) break;
        out.frames.append(frame.convertToFormat(QImage::Format_ARGB32));
    }
    return out;
}

void expectColour(const QImage &image, QPoint at, QColor want, const char *what) {
    const QColor got = image.pixelColor(at);
    // Alpha is compared as clear or opaque, split at 128, and a clear pixel's colour is not looked
    // at. Channels may differ by 24, which leaves room for scaling and for a GIF's limited
    // palette.
    EXPECT_EQ(got.alpha() > 128, want.alpha() > 128) << what;
    if (want.alpha() <= 128) return;
    EXPECT_NEAR(got.red(), want.red(), 24) << what;
    EXPECT_NEAR(got.green(), want.green(), 24) << what;
    EXPECT_NEAR(got.blue(), want.blue(), 24) << what;
}

TEST(PhotoCropJobs, AnAnimatedGifIsComposedCroppedShrunkAndKeepsItsTiming) {
    const QByteArray out =
        photocrop::cropGifFrames({.bytes = threeFrameGif(), .x = 0, .y = 0, .width = 800, .height = 400});
    ASSERT_EQ(imageExtFor(out), "gif");
    const ReadFrames read = readAll(out);
    ASSERT_EQ(read.frames.size(), 3);
    EXPECT_EQ(read.frames[0].size(), QSize(512, 256)) << "the longer side is brought to 512";
    EXPECT_EQ(read.delays, QList<int>({100, 200, 300}));
    EXPECT_EQ(read.loops, 3);
    const ReadFrames shown = readWithQt(out);
    EXPECT_EQ(shown.frames.size(), 3);
    EXPECT_EQ(shown.delays, read.delays);
    // The reference composition, at 0.64 of the source.
    const auto at = [](int x, int y) { return QPoint(int(x * 0.64), int(y * 0.64)); };
    const QColor red(255, 0, 0), green(0, 200, 0), blue(0, 0, 255), clear(0, 0, 0, 0);
    expectColour(read.frames[0], at(400, 200), red, "frame 1 is red");
    expectColour(read.frames[1], at(200, 100), green, "frame 2 draws the green box");
    expectColour(read.frames[1], at(400, 300), red, "over frame 1");
    // Background disposal clears the box's area instead of bringing back the red under it.
    expectColour(read.frames[2], at(200, 100), clear, "the green box went to the background");
    expectColour(read.frames[2], at(780, 380), blue, "the blue box, clipped to the screen");
    // x = 720 is column 20 of the blue frame, below 50 and so transparent; 780 in the check above
    // is column 80.
    expectColour(read.frames[2], at(720, 320), red, "its transparent half shows what lay below");
}

TEST(PhotoCropJobs, ASmallCropKeepsItsSizeAndAnEmptyOrHostileOneFails) {
    const QByteArray out =
        photocrop::cropGifFrames({.bytes = threeFrameGif(), .x = 100, .y = 50, .width = 200, .height = 100});
    const ReadFrames read = readAll(out);
    ASSERT_EQ(read.frames.size(), 3);
    // 200 is under the limit of 512, and a smaller crop is not enlarged.
    EXPECT_EQ(read.frames[0].size(), QSize(200, 100));
    expectColour(read.frames[1], QPoint(100, 50), QColor(0, 200, 0), "the crop is the green box");

    // Returns the message of the failure. An exception of another type passes through and fails
    // the test.
    const auto fails = [](photocrop::GifCropJob job) {
        try {
            photocrop::cropGifFrames(std::move(job));
        } catch (const std::runtime_error &e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(fails({.bytes = QByteArray("not a gif at all")}), "undecodable gif");
    EXPECT_EQ(fails({.bytes = threeFrameGif().left(40)}), "undecodable gif") << "cut inside its first frame";
    // x = 900 lies to the right of the 800 wide screen, so there is nothing to crop.
    EXPECT_EQ(fails({.bytes = threeFrameGif(), .x = 900, .y = 0, .width = 10, .height = 10}), "undecodable gif");
    // Three frames of an 800 x 400 screen are 960 000 pixels to compose.
    EXPECT_EQ(fails({.bytes = threeFrameGif(), .x = 0, .y = 0, .width = 800, .height = 400, .pixelBudget = 900'000}),
              "undecodable gif");
}

TEST(PhotoCropJobs, StillOutputsAreAJpegSquareAndAPngBannerWithClearCorners) {
    const QByteArray photo = encoded(gradientImage(1600, 1200), "JPEG", 90);
    const QByteArray avatar = photocrop::renderOutput(photo, decoded(1600, 1200, 1, true));
    EXPECT_EQ(imageExtFor(avatar), "jpg");
    EXPECT_EQ(QImage::fromData(avatar).size(), QSize(512, 512));

    const QByteArray banner = photocrop::renderOutput(photo, decoded(1600, 1200, 3, false));
    // JPEG has no alpha, so the clear corners need a PNG.
    EXPECT_EQ(imageExtFor(banner), "png");
    const QImage picture = QImage::fromData(banner);
    EXPECT_EQ(picture.size(), QSize(1024, 341));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "outside the 28 px rounding";
    EXPECT_EQ(qAlpha(picture.pixel(1023, 340)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(512, 170)), 255);

    // A one-frame GIF renders as a still.
    const QByteArray still = testing_support::writeGif(
        300, 300, kPalette,
        {GifFrameRecipe{0, 0, 300, 300, DISPOSE_DO_NOT, 0, NO_TRANSPARENT_COLOR, [](int, int) { return 3; }}});
    EXPECT_EQ(photocrop::decodeForFrame(still, 280, 280, 1).frames, 1);
    EXPECT_EQ(imageExtFor(photocrop::renderOutput(still, decoded(300, 300, 1, true))), "jpg");
    EXPECT_EQ(imageExtFor(photocrop::renderOutput(still, decoded(300, 300, 3, false))), "png");

    EXPECT_THROW(photocrop::renderOutput(QByteArray("garbage"), decoded(10, 10)), std::runtime_error);
}

TEST(PhotoCropJobs, RgbaToJpegReadsExactlyItsPixelsEvenFromALargerBuffer) {
    QImage red(4, 2, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    // 4 x 2 pixels of 4 bytes make 32 bytes, and rows of 16 bytes need no padding.
    QByteArray buffer(reinterpret_cast<const char *>(red.constBits()), red.sizeInBytes());
    buffer.append(QByteArray(64, char(0x7F)));  // more bytes than the picture has
    const QImage back = QImage::fromData(photocrop::encodeRgbaAsJpg({buffer, 4, 2}));
    ASSERT_EQ(back.size(), QSize(4, 2));
    // The last pixel of the picture; JPEG is lossy, hence 200 rather than 255.
    EXPECT_GT(qRed(back.pixel(3, 1)), 200);
    EXPECT_THROW(photocrop::encodeRgbaAsJpg({QByteArray(10, 0), 4, 2}), std::runtime_error) << "too few bytes";
}

// ---- The dialog ------------------------------------------------------------------------------

class PhotoCropDialogTest : public ::testing::TestWithParam<AppTheme> {
protected:
    void SetUp() override {
        state = std::make_unique<AppState>();
        state->settings.reduceMotion = true;
        state->appearance.theme = GetParam();
    }
    // onFinished is set before show(), so no result can be missed. It writes into the fixture,
    // which outlives the dialog because the test body holds the returned pointer.
    std::unique_ptr<photocrop::PhotoCrop> open(QByteArray bytes, bool round = true, double aspect = 1) {
        auto dialog = std::make_unique<photocrop::PhotoCrop>(*state, std::move(bytes), round, aspect);
        dialog->resize(800, 700);
        dialog->onFinished = [this](std::optional<QByteArray> result) {
            finished = true;
            outcome = std::move(result);
        };
        dialog->show();
        return dialog;
    }
    std::unique_ptr<AppState> state;
    // Kept apart from outcome, because finishing without a result is a valid end.
    bool finished = false;
    std::optional<QByteArray> outcome;
};

TEST_P(PhotoCropDialogTest, ZoomFromWheelAndSliderAndTheRenderedAvatar) {
    auto dialog = open(encoded(gradientImage(1200, 900), "JPEG", 90));
    EXPECT_FALSE(dialog->canSave()) << "not decoded yet";
    // Decoding runs in the background; the source width takes its value when it is done.
    ASSERT_TRUE(waitUntil([&] { return dialog->geometry().srcW == 1200; }));
    EXPECT_TRUE(dialog->canSave());
    // A wheel notch down zooms out (already at 1: stays); up zooms in by 0.1.
    QWheelEvent down(QPointF(140, 140), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog->frameView(), &down);
    EXPECT_DOUBLE_EQ(dialog->geometry().scale, 1);
    QWheelEvent up(QPointF(140, 140), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog->frameView(), &up);
    EXPECT_NEAR(dialog->geometry().scale, 1.1, 1e-9);
    dialog->slider()->setValue(dialog->slider()->maximum());
    EXPECT_DOUBLE_EQ(dialog->geometry().scale, 4);
    // A drag moves the picture; the pinch from the same start scales about it.
    dialog->gestureStart(QPointF(100, 100));
    // The scale is relative to the start of the gesture: 4 x 0.25 = 1. The 50 px drag then exceeds
    // the limit of (373.33 - 280) / 2 = 46.67.
    dialog->gestureUpdate(QPointF(150, 100), 0.25);
    EXPECT_DOUBLE_EQ(dialog->geometry().scale, 1);
    EXPECT_NEAR(dialog->geometry().offset.x(), (1200 * 280 / 900.0 - 280) / 2, 1e-9)
        << "stops where the picture's edge meets the frame's";
    testing_support::savePicture(*dialog,
                                 GetParam() == AppTheme::dark ? "photo_crop_round_dark" : "photo_crop_round_light");
    // The frame shows the picture inside the circle and the card's colour outside it.
    const QImage frame = dialog->frameView()->grab().toImage();
    EXPECT_EQ(frame.pixelColor(1, 1), state->tokens()->panelStrong);
    EXPECT_NE(frame.pixelColor(140, 140), state->tokens()->panelStrong);
    EXPECT_NE(frame.pixelColor(140, 140), state->tokens()->panelChat);

    dialog->save();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->canSave()) << "busy for the rest of its life";
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(imageExtFor(*outcome), "jpg");
    EXPECT_FALSE(state->composer.toast);
}

TEST_P(PhotoCropDialogTest, BytesThatAreNoPictureShowTheErrorAndCannotBeSaved) {
    auto dialog = open(QByteArray("this is no picture"), false, 3);
    ASSERT_TRUE(waitUntil([&] { return dialog->hasFailed(); }));
    EXPECT_FALSE(dialog->canSave());
    // The error wraps to two lines: the card grows for it instead of squeezing its buttons.
    for (QWidget *button : dialog->findChildren<QWidget *>("PhotoCropButton"))
        EXPECT_GE(button->height(), button->sizeHint().height()) << button->property("label").toString().toStdString();
    // While canSave() is false, save() does nothing, so no result arrives until cancel().
    dialog->save();
    EXPECT_FALSE(finished);
    testing_support::savePicture(*dialog,
                                 GetParam() == AppTheme::dark ? "photo_crop_failed_dark" : "photo_crop_failed_light");
    dialog->cancel();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(outcome);
}

TEST_P(PhotoCropDialogTest, AnOverBudgetAnimatedGifIsToastedNotCrashed) {
    // A 1000 x 1000 screen decodes for the preview, but 70 frames of it pass the composing budget.
    QList<GifFrameRecipe> frames;
    // The 4 x 4 patches are tiny, yet the budget counts the whole screen for a frame: 70 x 1000 x
    // 1000 is 70 million pixels.
    for (int i = 0; i < 70; ++i)
        frames.append(GifFrameRecipe{i, i, 4, 4, DISPOSE_DO_NOT, 5, -1, [](int, int) { return 1; }});
    auto dialog = open(testing_support::writeGif(1000, 1000, kPalette, frames));
    // Waiting for either end lets a failed decode stop the test at once instead of running into
    // the time limit.
    ASSERT_TRUE(
        waitUntil([&] { return dialog->geometry().srcW == 1000 || dialog->hasFailed(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(dialog->hasFailed());
    EXPECT_TRUE(dialog->isAnimated());
    dialog->save();
    ASSERT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(20)));
    // A render that fails still finishes the dialog, without a result, and the toast reports it.
    EXPECT_FALSE(outcome);
    EXPECT_EQ(state->composer.toast, std::optional<QString>("Не удалось обработать фото"));
}

// The route: a popup of the window's navigator whose result is the awaited value; the barrier and
// Escape dismiss it with none.
QCoro::Task<> awaitCrop(QWidget *context, QByteArray bytes, std::optional<QByteArray> *out, bool *done) {
    *out = co_await showPhotoCrop(context, std::move(bytes), true, 1);
    *done = true;
}

TEST_P(PhotoCropDialogTest, TheRouteCompletesWithNoneWhenDismissed) {
    QWidget window;
    window.resize(900, 800);
    auto *home = new QWidget;
    auto *navigator = new RootNavigator(home, &window);
    navigator->resize(window.size());
    state->setParent(home);
    // home owns the state as its parent now, so the unique_ptr has to let go of it, or it would be
    // deleted twice.
    AppState *owned = state.release();
    window.show();
    const QByteArray photo = encoded(gradientImage(600, 600), "PNG");
    for (const char *how : {"barrier", "escape", "cancel"}) {
        SCOPED_TRACE(how);
        // Starts with a value, so an empty out below proves that the route wrote it.
        std::optional<QByteArray> out = QByteArray("unset");
        bool done = false;
        // The coroutine runs at once up to its first suspension, so the popup is on the navigator
        // when this returns. The returned task is dropped and the coroutine goes on without it.
        awaitCrop(home, photo, &out, &done);
        ASSERT_EQ(navigator->depth(), 2);
        auto *dialog = qobject_cast<QWidget *>(navigator->viewAt(1));
        auto *crop = dynamic_cast<photocrop::PhotoCrop *>(dialog);
        ASSERT_TRUE(crop);
        if (std::string(how) == "barrier") {
            QTest::mouseClick(crop, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (std::string(how) == "escape") {
            QTest::keyClick(crop, Qt::Key_Escape);
        } else {
            QTest::mouseClick(crop, Qt::LeftButton, {}, crop->cardRect().center());
            EXPECT_FALSE(done) << "a press inside the card does not dismiss";
            crop->cancel();
        }
        // The coroutine writes through pointers to this round's locals, so the round must not end
        // before it is done.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(out);
        EXPECT_EQ(navigator->depth(), 1);
    }
    // Hands the ownership back: the fixture takes the state again, and home gives it up before
    // window destroys its children at the end of the test.
    state.reset(owned);
    state->setParent(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Themes, PhotoCropDialogTest, testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace photo_crop_test
