// The sticker renderer: which drawing a sticker gets, what each kind paints in both themes, the
// content-keyed caches with their bounds, Lottie parses one at a time in order, and hosted
// references: only the service's media, retried twice with fresh signatures.

#include "features/stickers/stickers.h"

#include "services/media_test_env.h"
#include "services/signed_media_url.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

namespace sticker_image_test {

namespace {

using namespace Qt::StringLiterals;
using stickers::Drawing;

// A 64 × 64 Lottie of 30 frames: a square of `colour` sliding from the left half to the right.
QString movingLottie(const char *colour = "1,0,0", int frames = 30) {
    // The text has two markers: %1 is the fill colour and %2 stands in three places, the end of
    // the composition, the end of the layer and the time of the last keyframe. One frame count
    // therefore keeps the slide spread over the whole animation. At 30 frames a second the default
    // lasts one second. The square is 30 wide and its centre goes from x 16 to 48 at an even pace,
    // so it covers about 1 to 31 at the start and 33 to 63 at the end; the pixel checks below rely
    // on these ranges.
    return QString::fromLatin1(R"({"v":"5.7.0","fr":30,"ip":0,"op":%2,"w":64,"h":64,"layers":[{"ty":4,"ind":1,"ip":0,
"op":%2,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},
"p":{"a":1,"k":[{"t":0,"s":[16,32,0],"o":{"x":[0],"y":[0]},"i":{"x":[1],"y":[1]}},{"t":%2,"s":[48,32,0]}]}},
"shapes":[{"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[30,64]},"r":{"a":0,"k":0}},
{"ty":"fl","c":{"a":0,"k":[%1,1]},"o":{"a":0,"k":100}}]}]})")
        .arg(QLatin1String(colour))
        .arg(frames);
}

// The buffer writes straight into the local array, so the array holds the encoded file once the
// image is saved. The format name selects one of Qt's image writers.
QByteArray encodeAs(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solidImage(QColor colour, int side = 40) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// LZW data of 2-bit pixels without compression: a clear code before every two keeps each code
// three bits wide.
QByteArray lzwLiterals(const QByteArray &indices) {
    // With 2-bit pixels the codes 0 to 3 are colours, 4 clears the table and 5 ends the data. A
    // decoder widens its codes once its table fills up, and clearing after every second pixel
    // keeps it from getting that far. Sixteen pixels need 8 clears, 16 colours and one end code:
    // 25 codes of 3 bits, 75 bits, 10 bytes.
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
    const auto put = [&](int code) {
        // Codes are packed from the lowest bit up, as GIF requires. For two pixels of colour 1 the
        // codes 4, 1, 1 give 4 + 8 + 64 = 76, so the byte 0x4C goes out and one bit stays for the
        // next. At most 7 bits are left over between calls, so a call completes one byte at most.
        acc |= quint32(code) << bits;
        for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) out += char(acc & 0xFF);
    };
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) put(4);
        put(indices.at(i));
    }
    put(5);
    // The last byte is padded with zero bits; for 75 bits it carries the final three.
    if (bits > 0) out += char(acc & 0xFF);
    return out;
}

// A 4 × 4 GIF of two frames of 100 ms: red, then blue (Qt writes no GIF).
QByteArray twoFrameGif() {
    QByteArray g("GIF89a");
    // The lengths are given explicitly because the data contain zero bytes, and a QByteArray made
    // from a bare pointer would stop at the first of them. Whoever edits a literal must change its
    // length too.
    g += QByteArray("\x04\x00\x04\x00\xF1\x00\x00", 7);
    g += QByteArray("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00", 12);
    g += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (char index : {char(0), char(1)}) {
        g += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        g += QByteArray("\x2C\x00\x00\x00\x00\x04\x00\x04\x00\x00\x02", 11);
        const QByteArray data = lzwLiterals(QByteArray(16, index));
        // GIF picture data come in blocks led by a length byte and closed by an empty block. The
        // 10 bytes of a frame fit in one block, whose limit is 255; a much larger picture would
        // have to be split.
        g += char(data.size()) + data + char(0);
    }
    g += ';';
    return g;
}

// All stickers made here share one id, so the tests that draw several of them only pass if
// pictures are told apart by their content.
CustomSticker stickerOf(QString format, QString data) {
    return CustomSticker{.id = u"s"_s, .format = std::move(format), .data = std::move(data)};
}

class StickerRenderTest : public ::testing::Test {
protected:
    // The renderer is one object for the whole process, so its caches and counters are emptied
    // before each test; otherwise counts such as parseCount would include the work of earlier
    // tests.
    void SetUp() override { StickerRenderer::instance().resetForTests(); }

    // Paints until the sticker is no longer pending; gives the picture and the last result.
    std::pair<QImage, StickerRenderer::Result> draw(const CustomSticker &s, QColor bg, bool animate = false,
                                                    qint64 clockMs = 0, MediaCache *media = nullptr, int side = 64) {
        StickerRenderer::Result result;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // Decoding may end after the paint that asked for it, so the sticker is painted again
        // until it is ready, for at most 400 rounds of 10 ms, about four seconds. If it is still
        // pending then, the last result says so and the caller's checks fail. The clock value
        // stays the same in all rounds, so the frame shown does not depend on how many were
        // needed.
        for (int round = 0; round < 400; ++round) {
            // Each round starts from a clean background, so nothing an earlier round painted is
            // counted in the final picture.
            image.fill(bg);
            QPainter p(&image);
            result = StickerRenderer::instance().paint(p, QRectF(0, 0, side, side), s, animate, clockMs, glyph, media);
            p.end();
            if (!result.pending) break;
            // The condition never holds, so this simply waits out the 10 ms.
            testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(10));
        }
        return {image, result};
    }
    // The text colour handed to each paint. The theme test replaces it with the theme's own
    // colour, so that glyphs stand out from a dark panel too.
    QColor glyph = Qt::black;
    // Counts the pixels that are not exactly the background, soft edges included. QColor compares
    // the colour model as well as the values, so the background has to be an opaque RGB colour.
    static int differing(const QImage &image, QColor bg) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) != bg;
        return n;
    }
};

TEST_F(StickerRenderTest, DispatchAndDecodeSize) {
    // The rows also fix which rule wins: empty data falls back whatever the format says, and the
    // emoji format keeps "<3" a glyph although it begins like markup. Only an unknown format is
    // judged by its text, with leading spaces skipped. A root path and a full http or https
    // address both count as hosted.
    struct Case {
        const char *what;
        CustomSticker s;
        Drawing drawing;
    } cases[] = {
        {"empty", stickerOf(u"svg"_s, QString()), Drawing::fallback},
        {"svg text", stickerOf(u"svg"_s, u"<svg/>"_s), Drawing::svg},
        {"svg hosted", stickerOf(u"svg"_s, u"/media/a.svg"_s), Drawing::hostedSvg},
        {"lottie text", stickerOf(u"lottie"_s, u"{}"_s), Drawing::lottie},
        {"lottie hosted", stickerOf(u"lottie"_s, u"https://h/a.json"_s), Drawing::hostedLottie},
        {"image inline", stickerOf(u"image"_s, u"iVBO"_s), Drawing::raster},
        {"image hosted", stickerOf(u"image"_s, u"http://h/a.png"_s), Drawing::hostedRaster},
        {"emoji beginning <", stickerOf(u"emoji"_s, u"<3"_s), Drawing::glyph},
        {"unknown format, svg after spaces", stickerOf(u"vector"_s, u"  <svg/>"_s), Drawing::svg},
        {"unknown format, text", stickerOf(u"vector"_s, u"🙂"_s), Drawing::glyph},
    };
    for (const Case &c : cases) EXPECT_EQ(stickers::drawingOf(c.s), c.drawing) << c.what;

    // The expected size is the box times the pixel ratio, held between 32 and 256. So 20 at 1.0
    // rises to 32, 128 at 2.5 would be 320 and stops at 256, 72 at 1.25 gives 90, and 33 at 1.5
    // gives 49.5, rounded to 50.
    struct Size {
        double box, dpr;
        int px;
    } sizes[] = {{40, 1.0, 40}, {20, 1.0, 32}, {128, 2.5, 256}, {72, 1.25, 90}, {33, 1.5, 50}};
    for (const Size &s : sizes) EXPECT_EQ(stickers::decodeSize(s.box, s.dpr), s.px) << s.box << "@" << s.dpr;
}

TEST_F(StickerRenderTest, EveryKindPaintsInBothThemes) {
    const QString png = QString::fromLatin1(encodeAs(solidImage(QColor(0, 200, 0)), "PNG").toBase64());
    const QString gif = QString::fromLatin1(twoFrameGif().toBase64());
    const QString svg =
        u"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
        u"<rect width='10' height='10' fill='#0000ff'/></svg>"_s;
    for (const bool dark : {true, false}) {
        const ThemeTokens tokens(QColor(124, 92, 255), dark ? AppTheme::dark : AppTheme::light, 1, u"purple"_s, 1.0);
        // Converted to RGB and made opaque so that pixels read back from the image can equal it
        // exactly.
        QColor bg = tokens.panelStrong.toRgb();
        bg.setAlpha(255);
        glyph = tokens.text;
        SCOPED_TRACE(dark ? "dark" : "light");

        EXPECT_EQ(draw(stickerOf(u"svg"_s, svg), bg).first.pixelColor(32, 32), QColor(0, 0, 255));
        EXPECT_EQ(draw(stickerOf(u"image"_s, png), bg).first.pixelColor(32, 32), QColor(0, 200, 0));
        const auto [dataUrl, r1] = draw(stickerOf(u"image"_s, "data:image/png;base64,"_L1 + png), bg);
        EXPECT_EQ(dataUrl.pixelColor(32, 32), QColor(0, 200, 0)) << "a data address draws its Base64";

        // The clock is set to 150 ms here as well, in the middle of the second frame, to show that
        // a still sticker ignores it.
        const auto [still, stillResult] = draw(stickerOf(u"image"_s, gif), bg, false, 150);
        EXPECT_EQ(still.pixelColor(32, 32), QColor(255, 0, 0)) << "animate off: the GIF's first frame";
        EXPECT_FALSE(stillResult.animated);
        const auto [moving, movingResult] = draw(stickerOf(u"image"_s, gif), bg, true, 150);
        EXPECT_EQ(moving.pixelColor(32, 32), QColor(0, 0, 255)) << "animate on: the second frame at 150 ms";
        EXPECT_TRUE(movingResult.animated);

        // At 900 ms the animation is at frame 27 of 30 and the square's centre near x 45, so it
        // covers about 30 to 60. Column 52 is inside that range but outside the first frame's 1 to
        // 31, which is how the two draws are told apart.
        const auto [first, lottieResult] = draw(stickerOf(u"lottie"_s, movingLottie()), bg, false, 900);
        EXPECT_GT(qRed(first.pixel(16, 32)), 200) << "still: the square on the left";
        EXPECT_EQ(first.pixelColor(52, 32), bg);
        EXPECT_FALSE(lottieResult.animated);
        const auto [later, laterResult] = draw(stickerOf(u"lottie"_s, movingLottie()), bg, true, 900);
        EXPECT_GT(qRed(later.pixel(52, 32)), 200) << "animated: the square has moved right";
        EXPECT_TRUE(laterResult.animated);

        // The picture's name hides the fixture's glyph colour for the rest of the loop body; draw
        // still passes the colour set above.
        const auto [glyph, g] = draw(stickerOf(u"emoji"_s, u"A"_s), bg);
        EXPECT_GT(differing(glyph, bg), 20);
        EXPECT_FALSE(g.fallback);
        // The five ways to fail are no data, text that is not Base64, Base64 that holds no
        // picture, JSON cut short, and a text one character over the Lottie size limit. Each must
        // end in the fallback and not stay pending.
        for (const CustomSticker &broken : {stickerOf(u"image"_s, QString()), stickerOf(u"image"_s, u"%%%not base64"_s),
                                            stickerOf(u"image"_s, u"AAAAAAAA"_s), stickerOf(u"lottie"_s, u"{\"v\":"_s),
                                            stickerOf(u"lottie"_s, QString(stickers::kMaxLottieBytes + 1, u' '))}) {
            const auto [picture, result] = draw(broken, bg);
            // Only the first 20 characters are reported, as the oversized case would flood the
            // log.
            EXPECT_TRUE(result.fallback) << broken.data.left(20).toStdString();
            EXPECT_GT(differing(picture, bg), 20) << "the framed-picture glyph";
        }
    }
}

TEST_F(StickerRenderTest, AnSvgLargerThanItsDecodeSizeIsScaledSmoothly) {
    // A hard edge down the middle, decoded at 256 and drawn at 512 (the hold preview's size on a
    // dense screen): blocky doubling keeps the step sharp, smooth scaling blends it.
    const CustomSticker s =
        stickerOf(u"svg"_s,
                  uR"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" shape-rendering="crispEdges">)"
                  uR"(<rect x="0" y="0" width="50" height="100" fill="#000"/></svg>)"_s);
    // decodeSize stops at 256, so a box of 512 forces a doubling. The crisp-edges hint matters:
    // the decoded picture then has no grey of its own that could pass for smooth scaling.
    const QImage image = draw(s, Qt::white, false, 0, nullptr, 512).first;
    int blended = 0;
    // The edge lies at half of 512, x 256, and these 32 columns surround it. Without blending each
    // of them would be pure black or pure white.
    for (int x = 240; x < 272; ++x) {
        const int v = image.pixelColor(x, 256).red();
        blended += v > 10 && v < 245;
    }
    EXPECT_GT(blended, 0);
}

TEST_F(StickerRenderTest, InlinePicturesAreCachedByContentUpTo64) {
    StickerRenderer &r = StickerRenderer::instance();
    QList<QByteArray> digests;
    for (int i = 0; i < 65; ++i) {
        const QString data = QString::fromLatin1(encodeAs(solidImage(QColor(i, 0, 0), 4), "PNG").toBase64());
        // Each draw waits until its picture is ready, so the pictures enter the cache in loop
        // order and the first one is known to be the oldest.
        draw(stickerOf(u"image"_s, data), Qt::white);
        digests.append(r.digestOf(data));
        // The cache is now exactly full. Drawing the first picture again, from a newly encoded
        // text, is a hit. If hits renewed an entry, the next picture would push out the second one
        // and the check after the loop would find the first still held.
        if (i == 63) {
            draw(stickerOf(u"image"_s, QString::fromLatin1(encodeAs(solidImage(QColor(0, 0, 0), 4), "PNG").toBase64())),
                 Qt::white);
            EXPECT_TRUE(r.holdsImageBytes(digests.first())) << "a hit does not move the first one";
        }
    }
    EXPECT_EQ(r.imageBytesCount(), 64);
    EXPECT_FALSE(r.holdsImageBytes(digests.first())) << "the 65th drops the first inserted";
    EXPECT_TRUE(r.holdsImageBytes(digests.last()));

    // Equal content of two messages: two buffers, one digest, one entry.
    const QString a = movingLottie("0,1,0");
    // A plain copy of a QString shares its buffer, so the characters are copied by hand. The
    // assertion after it guards that premise: with a shared buffer the test could not tell a
    // content key from a pointer key.
    const QString b = QString(a.constData(), a.size());
    ASSERT_NE(a.constData(), b.constData());
    draw(stickerOf(u"lottie"_s, a), Qt::white);
    // Taken after the first draw has finished, so any increase from here on would come from the
    // second text.
    const int parses = r.parseCount();
    draw(stickerOf(u"lottie"_s, b), Qt::white);
    EXPECT_EQ(r.parseCount(), parses);
    EXPECT_EQ(r.compositionCount(), 1);
    EXPECT_EQ(r.digestOf(a), r.digestOf(b));
}

TEST_F(StickerRenderTest, LottieParsesOncePerTextAndOneAtATimeInOrder) {
    StickerRenderer &r = StickerRenderer::instance();
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const CustomSticker one = stickerOf(u"lottie"_s, movingLottie());
    // The event loop does not run between these paints, so all ten ask while the text is still
    // unparsed, and they must share a single request.
    for (int view = 0; view < 10; ++view)
        EXPECT_TRUE(r.paint(p, QRectF(0, 0, 64, 64), one, true, 0, Qt::black, nullptr).pending);
    QList<QByteArray> asked;
    QList<CustomSticker> ten;
    for (int i = 0; i < 10; ++i) {
        // The frame count runs from 10 to 19, which makes ten different texts and so ten different
        // digests, all different from the red one's too.
        ten.append(stickerOf(u"lottie"_s, movingLottie("0,0,1", 10 + i)));
        asked.append(r.digestOf(ten.last().data));
        r.paint(p, QRectF(0, 0, 64, 64), ten.last(), true, 0, Qt::black, nullptr);
    }
    // The bound is one and not an exact count, because the first parse may or may not have begun
    // by now; a second one must not have.
    EXPECT_LE(r.parseCount(), 1) << "one parse at a time";
    ASSERT_TRUE(testing_support::waitUntil([&] { return r.compositionCount() == 11; }));
    EXPECT_EQ(r.parseCount(), 11) << "ten views of one text: one parse";
    // The red sticker was asked for first, so its digest is skipped and the rest must match the
    // order of the paints.
    EXPECT_EQ(r.parseOrder().mid(1), asked);
    p.end();
}

TEST_F(StickerRenderTest, ANewLottieShowsTheFrameItsFirstViewAskedFor) {
    // The frame that view needs is rendered with the parse; half a second in, the square has
    // slid to the middle, and a later view at the start sees it on the left.
    const CustomSticker s = stickerOf(u"lottie"_s, movingLottie());
    // Needs exact red, so a half-covered edge pixel does not count; the columns used below, 5 and
    // 45, lie clear of the square's edges.
    const auto isRed = [](const QImage &image, int x) { return image.pixelColor(x, 32) == QColor(Qt::red); };
    // At 500 ms the centre is at x 32 and the square covers about 17 to 47, so column 45 is red
    // and column 5 is not. In the first frame it is the other way round.
    const auto [middle, first] = draw(s, Qt::white, true, 500);
    ASSERT_FALSE(first.pending);
    EXPECT_TRUE(isRed(middle, 45));
    EXPECT_FALSE(isRed(middle, 5));
    const auto [start, again] = draw(s, Qt::white, true, 0);
    EXPECT_TRUE(isRed(start, 5));
    EXPECT_FALSE(isRed(start, 45));
    // The second view needs another frame but not another parse: both come from the same
    // composition.
    EXPECT_EQ(StickerRenderer::instance().parseCount(), 1);
}

// Hosted references against a loopback server standing for the service.
class HostedStickerTest : public media_testing::MediaFolderTest {
protected:
    void SetUp() override {
        media_testing::MediaFolderTest::SetUp();
        StickerRenderer::instance().resetForTests();
        // Retry waits are recorded instead of timed. The callbacks are kept for the test to run by
        // hand, so waits of 600 and 1200 ms cost no real time and their lengths can be compared
        // exactly.
        StickerRenderer::instance().setSchedule([this](int ms, QObject *, std::function<void()> run) {
            waits.append(ms);
            timers.push_back(std::move(run));
        });
        server.setHandler([this](const fakes::FakeHttpsServer::Request &request) {
            if (request.path == "/media-sign") {
                ++signings;
                QJsonArray paths;
                // Paths are answered in the order asked, each with the number of the signing
                // request, so a fetched address shows which signing it used. The expiry is an hour
                // ahead of the test clock, so a new signature on a retry cannot be explained by
                // the old one running out.
                for (const QJsonValue &v : QJsonDocument::fromJson(request.body).object().value("paths"_L1).toArray())
                    paths.append(v.toString() + u"?e=%1&s=sig%2"_s.arg(clock->nowSecs + 3600).arg(signings));
                return fakes::FakeHttpsServer::Response{.body =
                                                            QJsonDocument(QJsonObject{{"paths"_L1, paths}}).toJson()};
            }
            // All other requests fail, media included, which is what drives the retries.
            return fakes::FakeHttpsServer::Response{.status = 500};
        });
    }
    void TearDown() override {
        // The renderer outlives the fixture and the schedule captures this object, so it must be
        // taken out before the fixture goes.
        StickerRenderer::instance().setSchedule({});
        media_testing::MediaFolderTest::TearDown();
    }
    // Paints a single time without waiting, so the caller sees the state of that very moment;
    // tests that need an end state call it repeatedly.
    StickerRenderer::Result paintOnce(MediaCache &cache, const CustomSticker &s) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        return StickerRenderer::instance().paint(p, QRectF(0, 0, 64, 64), s, false, 0, Qt::black, &cache);
    }

    fakes::FakeHttpsServer server;
    std::shared_ptr<media_testing::Clock> clock = std::make_shared<media_testing::Clock>();
    QList<int> waits;
    std::vector<std::function<void()>> timers;
    int signings = 0;
};

TEST_F(HostedStickerTest, AFailingRasterIsTriedThreeTimesWithFreshSignaturesThenFallsBack) {
    MediaCache cache(media_testing::envFor(server, clock));
    const CustomSticker s = stickerOf(u"image"_s, u"/media/st_1.png"_s);
    StickerRenderer &r = StickerRenderer::instance();
    EXPECT_TRUE(paintOnce(cache, s).pending);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // A callback appears only after a fetch has failed and a retry has been planned, so the
        // size of the list tells which attempt has ended.
        ASSERT_TRUE(media_testing::spinUntil([&] { return int(timers.size()) == attempt; })) << attempt;
        EXPECT_TRUE(paintOnce(cache, s).pending) << "an empty box while it waits";
        // Starts the next attempt. After the second one no further callback is expected, and the
        // third failure ends in the fallback.
        timers.back()();  // the wait runs out
    }
    ASSERT_TRUE(media_testing::spinUntil([&] { return !paintOnce(cache, s).pending; }));
    EXPECT_TRUE(paintOnce(cache, s).fallback);
    EXPECT_EQ(waits, QList<int>({600, 1200}));
    const QStringList fetched = r.hostedFetches(s.data);
    ASSERT_EQ(fetched.size(), 3);
    EXPECT_TRUE(fetched[0].endsWith("s=sig1"_L1) && fetched[1].endsWith("s=sig2"_L1) &&
                fetched[2].endsWith("s=sig3"_L1))
        << fetched.join(u' ').toStdString();
    // The paints made during the waits must not have fetched anything themselves: three attempts,
    // three requests.
    EXPECT_EQ(server.countOf("/media/st_1.png"), 3);

    // A hosted SVG is not retried.
    const CustomSticker svg = stickerOf(u"svg"_s, u"/media/st_2.svg"_s);
    paintOnce(cache, svg);
    ASSERT_TRUE(media_testing::spinUntil([&] { return !paintOnce(cache, svg).pending; }));
    EXPECT_TRUE(paintOnce(cache, svg).fallback);
    // Still the two waits of the raster above, so the SVG added none.
    EXPECT_EQ(waits.size(), 2);
}

TEST_F(HostedStickerTest, AddressesOutsideTheServiceAreNeverRequested) {
    MediaCache cache(media_testing::envFor(server, clock));
    // The same server and port under another host name, so that only the name can be the reason
    // for the refusal. The first address in the list differs by its scheme instead.
    const QString other = server.base().replace(u"127.0.0.1"_s, u"localhost"_s);
    for (const QString &address : {u"http://127.0.0.1:%1/media/a.png"_s.arg(server.port()), other + u"/media/a.png"_s,
                                   u"//evil.example/media/a.png"_s, u"https://10.0.0.5/media/a.png"_s}) {
        for (const char *format : {"image", "lottie", "svg"}) {
            const StickerRenderer::Result result = paintOnce(cache, stickerOf(QString::fromLatin1(format), address));
            // The refusal has to come with the very first paint: the fallback is shown at once and
            // nothing is pending.
            EXPECT_TRUE(result.fallback && !result.pending) << address.toStdString() << " " << format;
        }
    }
    // Gives a request that was sent by mistake time to arrive before the log is checked.
    media_testing::spinUntil([] { return false; }, 100);
    EXPECT_TRUE(server.requests().isEmpty());
    // The counterpart: an address under the service's own base is accepted, so the rule does not
    // simply refuse everything.
    EXPECT_TRUE(mayFetchPeerMedia(server.url(u"/media/a.png"_s), server.base()));
}

}  // namespace

}  // namespace sticker_image_test
