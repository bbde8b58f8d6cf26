// Sticker rasters: GIF and PNG kept byte for byte, other pictures re-encoded as PNG, HEIC
// recognised by name or bytes, and oversized input refused before any decoder reads it.

#include "util/looks_like_image.h"
#include "util/sticker_raster.h"

#include "support/task_outcome.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace sticker_raster_test {

namespace {

using namespace Qt::StringLiterals;
using namespace sticker_raster;

// Encodes in memory: the QBuffer writes straight into bytes. The format is a Qt writer name such
// as "PNG" or "BMP".
QByteArray encodeImage(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage flatPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    return image;
}

// The result is nested: the outer value says that the task finished, and the inner optional is
// empty when the input was refused. The dereference here assumes that the task did finish.
std::optional<StickerRaster> normalizedOf(const QByteArray &bytes) {
    return *testing_support::run(normalizeStickerRaster(bytes)).value;
}

// Builds the start of a HEIF file: four size bytes, "ftyp", then the brand at offset 8. The
// explicit length 8 is needed because the literal begins with zero bytes, at which a plain C
// string would end.
QByteArray heicHeaderOf(const char *brand) {
    return QByteArray(
               "\0\0\0\x18"
               "ftyp",
               8) +
           brand + "\0\0\0\0";
}

TEST(StickerRasterTest, SignaturesLookOnlyAtTheirBytes) {
    EXPECT_TRUE(isGif("GIF"));
    // One byte short of the signature must give false rather than read past the end; the PNG pair
    // below checks the same for its four bytes.
    EXPECT_FALSE(isGif("GI"));
    EXPECT_TRUE(isPng("\x89PNG"));
    EXPECT_FALSE(isPng("\x89PN"));
    for (const char *brand : {"heic", "heix", "heif", "mif1", "msf1"})
        EXPECT_TRUE(isHeic(heicHeaderOf(brand))) << brand;
    EXPECT_FALSE(isHeic(heicHeaderOf("avif"))) << "another brand";
    // The brand takes bytes 8 to 11, so a header cut to 11 bytes lacks its last letter and cannot
    // be matched.
    EXPECT_FALSE(isHeic(heicHeaderOf("heic").left(11))) << "11 bytes";
    // This header is long enough and has "ftyp" in place, so only the non-ASCII byte in the brand
    // can cause the refusal.
    EXPECT_FALSE(isHeic(QByteArray("\0\0\0\x18"
                                   "ftyp",
                                   8) +
                        "h\xe9ic"))
        << "a byte above 127";

    // Either sign is enough: here the name alone, in any case, and on the next line the bytes
    // alone under a name without an extension.
    EXPECT_TRUE(looksLikeHeic(std::nullopt, u"IMG_1.HEIC"_s));
    EXPECT_TRUE(looksLikeHeic(heicHeaderOf("mif1"), u"photo"_s));
    EXPECT_FALSE(looksLikeHeic(std::nullopt, u"photo.jpg"_s));
}

TEST(StickerRasterTest, GifAndPngPassThroughOtherPicturesBecomePng) {
    // The length 14 is given because the data holds zero bytes: 6 for "GIF89a", 7 for the fields
    // after it and 1 for the closing semicolon.
    const QByteArray gif = QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    EXPECT_EQ(normalizedOf(gif), (StickerRaster{gif, u"gif"_s}));
    const QByteArray damagedPng = QByteArray("\x89PNG") + "not really";
    EXPECT_EQ(normalizedOf(damagedPng), (StickerRaster{damagedPng, u"png"_s})) << "only four bytes are tested";

    for (const char *format : {"JPEG", "BMP", "WEBP"}) {
        // A missing reader counts as a failure rather than a skip, and the loop goes on so that
        // the other formats are still tested.
        if (!QImageReader::supportedImageFormats().contains(QByteArray(format).toLower())) {
            ADD_FAILURE() << format << " is not readable here";
            continue;
        }
        // The sides differ, so a swapped width and height would show in the size check below.
        const auto out = normalizedOf(encodeImage(flatPicture(37, 21), format));
        ASSERT_TRUE(out) << format;
        EXPECT_EQ(out->ext, u"png"_s);
        EXPECT_TRUE(isPng(out->bytes));
        EXPECT_EQ(QImage::fromData(out->bytes).size(), QSize(37, 21)) << format;
    }
    EXPECT_FALSE(normalizedOf(QByteArray()));
    EXPECT_FALSE(normalizedOf("plain words, no picture"));
}

TEST(StickerRasterTest, OversizedInputIsRefusedBeforeDecoding) {
    // PNG bytes normally pass through untouched, so this shows that the dimensions are checked for
    // them as well. The next case, exactly kMaxSide wide, is accepted: the limit is inclusive.
    const QByteArray wide = encodeImage(flatPicture(kMaxSide + 1, 2), "PNG");
    EXPECT_FALSE(normalizedOf(wide)) << "a PNG too wide is not passed through";
    EXPECT_TRUE(normalizedOf(encodeImage(flatPicture(kMaxSide, 2), "PNG")));
    // The same limit applies to the height, here in a format that would otherwise be re-encoded.
    const QByteArray tall = encodeImage(flatPicture(2, kMaxSide + 1), "BMP");
    EXPECT_FALSE(normalizedOf(tall));
    // Six signature bytes on top of kMaxInputBytes put this just over the limit. With its GIF
    // signature it would otherwise be passed through, so the length check has to win over that.
    QByteArray huge = QByteArray("GIF89a") + QByteArray(kMaxInputBytes, '\0');
    EXPECT_FALSE(normalizedOf(huge)) << "over 16 MiB";
}

TEST(StickerRasterTest, HeicToJpegNeedsHeicAndADecoder) {
    // A perfectly decodable JPEG is still refused, because the function wants HEIC input and not
    // just any picture.
    EXPECT_FALSE(*testing_support::run(heicToJpeg(encodeImage(flatPicture(4, 4), "JPEG"))).value) << "not HEIC";
    EXPECT_FALSE(*testing_support::run(heicToJpeg(heicHeaderOf("heic"))).value) << "a header alone";
    // Comes after the two refusals, which hold with or without the plugin.
    if (!QImageReader::supportedImageFormats().contains("heic"))
        GTEST_SKIP() << "no HEIF image plugin is installed here, so no HEIC picture can be converted";
}

// A given type outranks the name: SVG and video types give false even for "x.png", and TIFF is not
// accepted either. Without a type, a known extension or a known signature is enough. The WEBP case
// passes its length, 12, because the zero bytes would end the literal early.
TEST(StickerRasterTest, LooksLikeImageByTypeNameAndBytes) {
    struct Case {
        std::optional<QByteArray> bytes;
        std::optional<QString> mime;
        QString name;
        bool image;
    } cases[] = {
        {std::nullopt, u"image/png"_s, u"x"_s, true},
        {std::nullopt, u"image/svg+xml"_s, u"x.png"_s, false},
        {std::nullopt, u"image/tiff"_s, u"x"_s, false},
        {std::nullopt, u"video/mp4"_s, u"x.png"_s, false},
        {std::nullopt, std::nullopt, u"x.HEIF"_s, true},
        {QByteArray("\xFF\xD8\xFF\xE0"), std::nullopt, u"x"_s, true},
        {QByteArray("RIFF\0\0\0\0WEBP", 12), std::nullopt, u"x"_s, true},
        {QByteArray("%PDF"), std::nullopt, u"x.pdf"_s, false},
    };
    for (const Case &c : cases) EXPECT_EQ(looksLikeImage(c.bytes, c.mime, c.name), c.image) << c.name.toStdString();
}

}  // namespace

}  // namespace sticker_raster_test
