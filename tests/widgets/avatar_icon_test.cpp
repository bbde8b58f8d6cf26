/*
 * Checks the small drawn widgets and the raster cache. Avatars work out which photo to request and
 * show a gradient until it arrives; icons are turned into SVG text and painted from it; flags are
 * cut from a sheet by index. Most checks grab a widget or paint into an image and then read single
 * pixels, so they depend on plain colours and known positions. The cache is reached through static
 * calls, so its test clears it before and after.
 */
#include "widgets/flag_sheet_codes.h"
#include "widgets/grad_avatar.h"
#include "widgets/picker_emoji.h"
#include "widgets/raster_cache.h"
#include "widgets/svg_icon.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace avatar_icon_test {

namespace {

// The width is decodeSize, or size when that is absent, times the ratio, kept between 1 and 4096.
// The variant is the smallest of 160 and 512 that covers the width, and none above 512. So 40 x 5
// = 200 picks 512, and 200 x 3 = 600 has no variant. A ratio of 0 counts as 1.
TEST(GradAvatar, DecodeWidthAndSizeVariantFollowSizeAndPixelRatio) {
    struct Case {
        double size;
        std::optional<double> decodeSize;
        double ratio;
        int width;
        std::optional<int> variant;
    };
    const Case cases[] = {
        {40, std::nullopt, 2, 80, 160},
        {40, std::nullopt, 5, 200, 512},
        {40, 200.0, 3, 600, std::nullopt},
        {40, std::nullopt, 4, 160, 160},
        {40, std::nullopt, 0, 40, 160},
        {128, std::nullopt, 4, 512, 512},
        {5000, std::nullopt, 1, 4096, std::nullopt},
        {0.2, std::nullopt, 1, 1, 160},
    };
    for (const Case &c : cases) {
        const int w = avatar::decodeWidth(c.size, c.decodeSize, c.ratio);
        EXPECT_EQ(w, c.width) << c.size << " x " << c.ratio;
        EXPECT_EQ(avatar::sizeVariant(w), c.variant) << w;
    }
}

// The version joins an existing query with "&" and otherwise starts one with "?". Version 0 leaves
// the address as it was.
TEST(GradAvatar, VersionQuery) {
    EXPECT_EQ(avatar::versionedUrl(QStringLiteral("https://h/a.png?s=1"), 7),
              QStringLiteral("https://h/a.png?s=1&v=7"));
    EXPECT_EQ(avatar::versionedUrl(QStringLiteral("https://h/a.png"), 7), QStringLiteral("https://h/a.png?v=7"));
    EXPECT_EQ(avatar::versionedUrl(QStringLiteral("https://h/a.png"), 0), QStringLiteral("https://h/a.png"));
}

// A photo source under the test's control: it notes each request and holds the callback until the
// test calls pending with a picture, or with a null image for a failed load.
class FakePhotos : public AvatarPhotoSource {
public:
    QString absoluteUrl(const QString &path) const override {
        return path.startsWith(QLatin1String("https://")) ? path : QStringLiteral("https://media.test") + path;
    }
    void load(const AvatarPhotoRequest &request, QObject *, std::function<void(const QImage &)> done) override {
        requests.append(request);
        // Only the newest callback is kept, so a second load replaces one that was not yet
        // answered.
        pending = std::move(done);
    }
    QList<AvatarPhotoRequest> requests;
    std::function<void(const QImage &)> pending;
};

// Samples midway across but only a third of the way down, despite the name: (20, 13) on a 40 x 40
// widget. grab() renders at once, so the widget need not be shown.
QRgb centre(QWidget &w) { return w.grab().toImage().pixel(w.width() / 2, w.height() / 3); }

TEST(GradAvatar, AsksForTheVersionedPhotoAndFallsBackOnFailure) {
    FakePhotos photos;
    // Both gradient stops are the same red, so the sampled colour does not depend on the
    // gradient's angle.
    GradAvatar avatar({.av = QStringLiteral("linear-gradient(135deg,#ff0000,#ff0000)"),
                       .txt = QStringLiteral("AB"),
                       .size = 40,
                       .avatarUrl = QStringLiteral("/u/1.png"),
                       .version = 3,
                       .photos = &photos});
    avatar.resize(40, 40);
    // The request is out although the widget was never shown. The assertion is fatal because the
    // next lines read the first entry.
    ASSERT_EQ(photos.requests.size(), 1);
    EXPECT_EQ(photos.requests.first().url, QStringLiteral("https://media.test/u/1.png?v=3"));
    EXPECT_EQ(photos.requests.first().variant, 160);
    // Follows the screen the test runs on: 40 at ratio 1, 60 at 1.5. The variant stays 160 up to
    // ratio 4.
    EXPECT_EQ(photos.requests.first().decodeWidth, int(std::ceil(40 * avatar.devicePixelRatioF())));
    EXPECT_EQ(qRed(centre(avatar)), 255);  // the gradient shows until the photo arrives

    QImage blue(64, 64, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    photos.pending(blue);
    EXPECT_TRUE(avatar.showsPhoto());
    EXPECT_EQ(qBlue(centre(avatar)), 255);

    // Only the version differs from the first arguments, which is enough to change the address and
    // cause a second request.
    avatar.setArgs({.av = avatar.args().av,
                    .txt = QStringLiteral("AB"),
                    .size = 40,
                    .avatarUrl = QStringLiteral("/u/1.png"),
                    .version = 4,
                    .photos = &photos});
    ASSERT_EQ(photos.requests.size(), 2);
    EXPECT_EQ(qBlue(centre(avatar)), 255);  // the old picture stays while the new one loads
    photos.pending(QImage());               // the load fails
    // A failed load also drops the older photo that was kept meanwhile, so the avatar returns to
    // its gradient instead of showing an outdated picture.
    EXPECT_FALSE(avatar.showsPhoto());
    EXPECT_EQ(qRed(centre(avatar)), 255);
}

TEST(GradAvatar, NoPhotoWithoutAddress) {
    FakePhotos photos;
    GradAvatar avatar({.av = QStringLiteral("#00ff00"),
                       .txt = QStringLiteral("C"),
                       .size = 32,
                       .avatarUrl = QString(),
                       .photos = &photos});
    // A source is supplied, so it is the empty address alone that prevents the request.
    EXPECT_TRUE(photos.requests.isEmpty());
    EXPECT_FALSE(avatar.photoRequest());
}

TEST(SvgIcon, DocumentText) {
    const QString d = QStringLiteral("M20 6 9 17l-5-5");
    // The text is compared exactly, number format included. For a stroked icon the stroke carries
    // the colour and an opacity written as "1.0", while the unused fill is "none" with a plain
    // "1".
    EXPECT_EQ(svgIconDocument({.path = d,
                               .size = 24,
                               .color = QColor(255, 255, 255),
                               .strokeWidth = 3,
                               .fill = false,
                               .viewBox = QStringLiteral("0 0 24 24")}),
              QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                             "fill-opacity=\"1\" stroke=\"#ffffff\" stroke-opacity=\"1.0\" stroke-width=\"3.0\" "
                             "stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M20 6 9 17l-5-5\"/></svg>"));
    // A filled icon swaps the roles. The alpha leaves the hex colour and becomes an opacity, 128 /
    // 255 = 0.50196. The size 16 appears nowhere in the text: the document is scaled when painted.
    EXPECT_EQ(svgIconDocument({.path = d,
                               .size = 16,
                               .color = QColor(0x12, 0xAB, 0xEF, 128),
                               .strokeWidth = 1.8,
                               .fill = true,
                               .viewBox = QStringLiteral("0 0 20 20")}),
              QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\" fill=\"#12abef\" "
                             "fill-opacity=\"0.5019607843137255\" stroke=\"none\" stroke-opacity=\"1\" "
                             "stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path "
                             "d=\"M20 6 9 17l-5-5\"/></svg>"));
}

TEST(SvgIcon, DrawsThePath) {
    // The square covers 2 to 22 of a 24-unit box and, being filled, has no stroke to widen it. The
    // centre is therefore red and the corner pixel stays transparent.
    SvgIcon icon({.path = QStringLiteral("M2 2h20v20H2z"),
                  .size = 24,
                  .color = QColor(255, 0, 0),
                  .strokeWidth = 2,
                  .fill = true,
                  .viewBox = QStringLiteral("0 0 24 24")});
    icon.resize(24, 24);
    const QImage image = icon.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

// Painted icons keep their documents: each set of arguments still draws its own picture.
TEST(SvgIcon, PaintedIconsFollowEveryArgument) {
    const SvgIconArgs base{.path = QStringLiteral("M4 12h16M12 4v16"), .size = 20, .color = QColor(255, 0, 0)};
    // Each entry after the first departs from the base in what the lines below change, so a kept
    // document that ignored one of those arguments would draw another entry's picture.
    std::vector<SvgIconArgs> cases{base, base, base, base, base, base};
    cases[1].color = QColor(0, 0, 255);
    cases[2].color = QColor(255, 0, 0, 90);
    cases[3].strokeWidth = 4;
    cases[4].fill = true;
    // The base path is two crossing lines that enclose no area, so filling it would draw nothing;
    // this case needs a closed shape.
    cases[4].path = QStringLiteral("M4 4h12v12H4z");
    cases[5].viewBox = QStringLiteral("0 0 48 48");
    for (int round = 0; round < 2; ++round)  // drawn, then from what was kept
        for (const SvgIconArgs &a : cases) {
            QImage painted(20, 20, QImage::Format_ARGB32_Premultiplied), direct(painted);
            painted.fill(Qt::transparent);
            direct.fill(Qt::transparent);
            {
                // The inner scopes end each painter before the images are compared.
                QPainter p(&painted);
                SvgIcon::paint(p, QRectF(0, 0, 20, 20), a);
            }
            {
                QPainter p(&direct);
                // The reference picture is drawn from freshly built text, without going through
                // SvgIcon::paint().
                SvgIcon::paintDocument(p, QRectF(0, 0, 20, 20), svgIconDocument(a));
            }
            EXPECT_EQ(painted, direct) << svgIconDocument(a).toStdString();
        }
}

TEST(PickerEmoji, FlagCells) {
    EXPECT_EQ(flagSheetCodes().size(), 258);
    // The sheet has 16 flags per row and a cell is {column, row}: 196 = 12 x 16 + 4 gives {4, 12}.
    // The last of the 258 is index 257 = 16 x 16 + 1, hence {1, 16}.
    EXPECT_EQ(flagSheetIndex(QStringLiteral("🇷🇺")), 196);
    EXPECT_EQ(flagCellFor(QStringLiteral("🇷🇺")), (FlagCell{4, 12}));
    EXPECT_EQ(flagCellFor(QStringLiteral("🇦🇨")), (FlagCell{0, 0}));
    EXPECT_EQ(flagCellFor(QStringLiteral("🇿🇼")), (FlagCell{1, 16}));
    EXPECT_EQ(flagCellFor(QStringLiteral("🇽🇽")), std::nullopt);   // not a region of the sheet
    EXPECT_EQ(flagCellFor(QStringLiteral("🇷🇺🇷")), std::nullopt);  // three indicators
    EXPECT_EQ(flagCellFor(QStringLiteral("😀")), std::nullopt);
    EXPECT_EQ(flagCellFor(QStringLiteral("RU")), std::nullopt);

    PickerEmoji flag(QStringLiteral("🇷🇺"), 32);
    EXPECT_TRUE(flag.drawsFlag());
    EXPECT_EQ(flag.accessibleName(), QStringLiteral("🇷🇺"));
    // A well-formed pair that names no flag on the sheet is accepted but not drawn as a flag.
    EXPECT_FALSE(PickerEmoji(QStringLiteral("🇽🇽"), 32).drawsFlag());
}

TEST(PickerEmoji, FlagComesFromTheSheet) {
    PickerEmoji flag(QStringLiteral("🇯🇵"), 64);
    flag.resize(64, 64);
    const QImage image = flag.grab().toImage();
    // Japan: a red disc on white.
    const QColor middle = image.pixelColor(32, 32);
    // The limits are loose to allow for shading and scaling. The green limit does the real work,
    // since white would pass the red one.
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 100);
}

TEST(PickerEmoji, AGlyphWithItsEmojiSelectorIsTheColourEmoji) {
    // Without either face there is no colour glyph to find, so the test is skipped rather than
    // failed.
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")) &&
        !QFontDatabase::hasFamily(QStringLiteral("Segoe UI Emoji")))
        GTEST_SKIP() << "no colour emoji face on this machine";
    // "❤️" and "♥️": the interface face has text forms of both, drawn in the text colour.
    for (const QString &glyph : {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\u2665\uFE0F")}) {
        SCOPED_TRACE(glyph.toStdString());
        QImage onWhite(48, 48, QImage::Format_ARGB32_Premultiplied), onBlack = onWhite;
        // Both images start transparent, and the names refer to the text colour and not to a
        // background. A glyph drawn as ordinary text would come out white in one and black in the
        // other.
        for (auto [image, text] : {std::pair{&onWhite, QColor(Qt::white)}, std::pair{&onBlack, QColor(Qt::black)}}) {
            image->fill(Qt::transparent);
            QPainter p(image);
            PickerEmoji::paint(p, QPointF(0, 0), 48, glyph, text);
        }
        EXPECT_EQ(onWhite, onBlack) << "the picture does not follow the text colour";
        const QColor middle = onWhite.pixelColor(24, 26);
        // Two blank images would also be equal, so this makes sure that a red heart was really
        // drawn.
        EXPECT_GT(middle.red(), 150);
        EXPECT_LT(middle.green(), 100);
    }
}

TEST(RasterCache, DrawsOncePerKeyAndSizeAndDropsTheLeastRecentlyDrawn) {
    // The cache outlives a single test, so entries left by earlier painting would upset the counts
    // below.
    RasterCache::clear();
    QImage target(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&target);
    int paints = 0;
    // Counts real paints: the number grows only when the cache has to produce a picture.
    const auto painter = [&](QPainter &p, QSizeF size) {
        ++paints;
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::green);
    };

    // A size with no width is neither painted nor stored.
    RasterCache::draw(canvas, QSizeF(0, 10), QStringLiteral("zero"), painter, 2);
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(RasterCache::size(), 0);

    RasterCache::draw(canvas, QSizeF(10.2, 10), QStringLiteral("k0"), painter, 2);
    // Entries are kept by pixel size, rounded up: 10.2 x 2 = 20.4 becomes 21, and 10 x 2 is 20.
    EXPECT_TRUE(RasterCache::contains(QStringLiteral("k0"), 21, 20));
    RasterCache::draw(canvas, QSizeF(10.2, 10), QStringLiteral("k0"), painter, 2);
    EXPECT_EQ(paints, 1);

    // Adds k1 to k23, which together with k0 makes 24, the most the cache holds.
    for (int i = 1; i < 24; ++i) RasterCache::draw(canvas, QSizeF(10, 10), QStringLiteral("k%1").arg(i), painter, 1);
    EXPECT_EQ(RasterCache::size(), 24);
    // Drawing k0 again makes k1 the least recently drawn.
    RasterCache::draw(canvas, QSizeF(10.2, 10), QStringLiteral("k0"), painter, 2);
    // The 25th key pushes out one entry. Without the repeated draw of k0 that would have been k0
    // itself.
    RasterCache::draw(canvas, QSizeF(10, 10), QStringLiteral("k24"), painter, 1);
    EXPECT_EQ(RasterCache::size(), 24);
    EXPECT_FALSE(RasterCache::contains(QStringLiteral("k1"), 10, 10));
    EXPECT_TRUE(RasterCache::contains(QStringLiteral("k0"), 21, 20));
    EXPECT_TRUE(RasterCache::contains(QStringLiteral("k2"), 10, 10));
    // The painter has to finish before the target is read.
    canvas.end();
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::green));
    RasterCache::clear();
}

}  // namespace

}  // namespace avatar_icon_test
