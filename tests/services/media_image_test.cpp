// Media images: rendition addresses, the size picked for a shown width, decode sizes, identity
// across signatures, and the window's decoded pictures over a loopback server.

#include "media_test_env.h"
#include "services/media_image.h"
#include "support/task_outcome.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSet>

namespace media_image_test {

namespace {

using fakes::FakeHttpsServer;
using media_testing::Clock;
using media_testing::envFor;
using testing_support::run;

// Checks the media image rules in two layers: pure functions for rendition addresses, sizes and
// identity run over tables of cases, and the cache of decoded pictures runs over a loopback
// server. Pictures are made here from a plain fill, so a test states just the size and format it
// needs. They go straight to the decoder in one test and behind server routes in another, where
// two addresses that differ only in their signature must end in one decode.
QByteArray encoded(QSize size, const char *format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

TEST(MediaImageTest, VariantAddressesNameTheServersRenditions) {
    struct Case {
        const char *address;
        int size;
        const char *variant;
    };
    // The size goes before the extension, which is lower-cased, and the query is kept. An address
    // comes back unchanged when it already names a rendition, is a video, has no name or no
    // extension, lies outside /media/, or when the size is 300, for which there is no rendition.
    const Case cases[] = {
        {"/media/a.JPG", 160, "/media/a_160.jpg"},
        {"https://h/media/a.png?e=1&s=x", 512, "https://h/media/a_512.png?e=1&s=x"},
        {"/media/a.jpeg", 512, "/media/a_512.jpeg"},
        {"/media/a_160.jpg", 160, "/media/a_160.jpg"},
        {"/media/clip.mp4", 160, "/media/clip.mp4"},
        {"/media/.png", 160, "/media/.png"},
        {"/media/noext", 160, "/media/noext"},
        {"/media/a.jpg", 300, "/media/a.jpg"},
        {"https://h/other/a.jpg", 160, "https://h/other/a.jpg"},
    };
    for (const Case &c : cases) EXPECT_EQ(mediaVariantUrl(c.address, c.size), c.variant) << c.address << " " << c.size;
}

TEST(MediaImageTest, TheShownWidthPicksTheRenditionAndTheDecodeSize) {
    struct Case {
        double logical;
        double ratio;
        int pixels;
        std::optional<int> variant;
    };
    // The pixel width is the logical width times the ratio, held between 1 and 4096: 80.25 x 2 =
    // 160.5 becomes 161, 0 becomes 1 and 10000 becomes 4096. The smallest rendition that covers it
    // is picked, so 161 already needs 512, and 600 needs the original, shown as no variant.
    const Case cases[] = {
        {40, 2, 80, 160}, {200, 2, 400, 512},   {300, 2, 600, std::nullopt},
        {0, 2, 1, 160},   {80.25, 2, 161, 512}, {5000, 2, 4096, std::nullopt},
    };
    for (const Case &c : cases) {
        const SizedMediaImage sized = sizedMediaImage(QStringLiteral("/media/a.jpg"), c.logical, c.ratio);
        EXPECT_EQ(sized.widthPx, c.pixels) << c.logical;
        EXPECT_EQ(sized.image.variant, c.variant) << c.logical;
        EXPECT_EQ(sized.image.decodeWidth, std::nullopt);
    }

    struct Decode {
        QSize intrinsic;
        QSize decoded;
    };
    // With a target of 300 the shorter side comes down to 300, unless the longer one would pass
    // 1200: 10000 x 1000 would give 3000 x 300, so it becomes 1200 x 120. A smaller picture is not
    // enlarged.
    const Decode decodes[] = {
        {{4000, 3000}, {400, 300}},
        {{10000, 1000}, {1200, 120}},
        {{200, 100}, {200, 100}},
        {{3000, 4000}, {300, 400}},
    };
    for (const Decode &d : decodes) EXPECT_EQ(mediaDecodeSize(d.intrinsic, 300), d.decoded) << d.intrinsic.width();
}

TEST(MediaImageTest, ThePictureDecodesAtTheTargetSize) {
    const QByteArray photo = encoded({4000, 3000}, "jpeg");
    EXPECT_EQ(decodeMediaFrames(photo, {.decodeWidth = 300}, "p").first().size(), QSize(400, 300));
    EXPECT_EQ(decodeMediaFrames(encoded({200, 100}, "png"), {.decodeWidth = 300}, "p").first().size(), QSize(200, 100));
    // Here the width itself becomes 160, while decodeWidth above brought the shorter side, the
    // height, to 300.
    EXPECT_EQ(decodeMediaFrames(photo, {.fitWidth = 160}, "p").first().size(), QSize(160, 120));
    EXPECT_THROW(decodeMediaFrames("not a picture", {}, "p"), std::runtime_error);
}

TEST(MediaImageTest, IdentityFollowsTheObjectAndTheDecodeWidth) {
    const MediaImage one(QStringLiteral("https://h/media/a.jpg?e=1&s=one"));
    const MediaImage two(QStringLiteral("https://h/media/a.jpg?e=2&s=two"));
    // The query is left out of the identity, so a newly signed address finds the same entry. The
    // decode width is part of it, because it changes the pixels.
    const MediaImage narrow(QStringLiteral("https://h/media/a.jpg?e=1&s=one"), std::nullopt, 300);
    EXPECT_EQ(one, two);
    EXPECT_EQ(qHash(one), qHash(two));
    EXPECT_NE(one, narrow);
    EXPECT_EQ(QSet<MediaImage>({one, two, narrow}).size(), 2);
    EXPECT_EQ(one.toString(), QStringLiteral("MediaImage(\"a.jpg\")"));
    EXPECT_EQ(MediaImage(QStringLiteral("/media/a.jpg"), 160).cacheKey(), QStringLiteral("a_160.jpg"));
    EXPECT_EQ(MediaImage(QStringLiteral("https://cdn.example.org/x.png")).cacheKey(),
              QStringLiteral("https://cdn.example.org/x.png"));
}

class MediaImagesTest : public media_testing::MediaFolderTest {
protected:
    FakeHttpsServer server;
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
};

TEST_F(MediaImagesTest, DecodedPicturesAreSharedAndBoundedByBytes) {
    server.route("/media/a.png", {.body = encoded({64, 32}, "png")});
    server.route("/media/b.png", {.body = encoded({64, 32}, "png")});
    server.route("/media/empty.png", {.body = ""});
    MediaCache cache(envFor(server, clock));
    // Room for one 64 x 32 picture only (8 KiB).
    MediaImages images(cache, 10'000);
    const MediaImage a(server.url("/media/a.png?e=1&s=one"));
    // QCoro tasks start when called, so both loads are under way before either is awaited, and the
    // second can join the first.
    QCoro::Task<std::shared_ptr<const MediaFrames>> first = images.load(a);
    QCoro::Task<std::shared_ptr<const MediaFrames>> second =
        images.load(MediaImage(server.url("/media/a.png?e=2&s=two")));
    const auto one = QCoro::waitFor(std::move(first));
    const auto two = QCoro::waitFor(std::move(second));
    EXPECT_EQ(one.get(), two.get()) << "one decode for both";
    EXPECT_EQ(one->first().size(), QSize(64, 32));
    EXPECT_EQ(one->label, QStringLiteral("a.png"));
    EXPECT_EQ(images.cached(a).get(), one.get());
    // Hits from the decoded cache leave the entry in place for the next caller.
    EXPECT_EQ(run(images.load(a)).value->get(), one.get());
    EXPECT_EQ(run(images.load(a)).value->get(), one.get());
    EXPECT_EQ(images.cached(a).get(), one.get());

    // Two pictures would take 2 x 8192 = 16384 bytes, over the limit of 10000, so this load pushes
    // out the first.
    run(images.load(MediaImage(server.url("/media/b.png"))));
    EXPECT_EQ(images.cachedCount(), 1);
    EXPECT_LE(images.cachedBytes(), 10'000);
    EXPECT_EQ(images.cached(a), nullptr) << "the older picture made room";

    const auto empty = run(images.load(MediaImage(server.url("/media/empty.png"))));
    ASSERT_TRUE(testing_support::threw<MediaFetchException>(empty));
    // The two joined loads and the two later hits together cost one request.
    EXPECT_EQ(server.countOf("/media/a.png"), 1);
}

}  // namespace

}  // namespace media_image_test
