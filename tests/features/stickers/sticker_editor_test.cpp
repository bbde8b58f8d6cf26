// The sticker editor: the colour filter, photo decoding and placement, text layout, drags, the
// PNG export, the article fonts (a missing file errors and the next choice retries) and the busy
// state, offscreen in both themes.

#include "features/stickers/sticker_editor.h"
#include "features/stickers/sticker_fonts.h"
#include "features/stickers/sticker_layers.h"
#include "sticker_making_fixture.h"
#include "support/task_outcome.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace sticker_editor_test {

namespace {

using namespace Qt::StringLiterals;
using namespace sticker_making_testing;

// ARGB32 stores colour and alpha separately, so a half-transparent input keeps its exact channel
// values.
QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QByteArray jpegOf(QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    solid(size, QColor(200, 80, 40)).save(&buffer, "JPG");
    return bytes;
}

// Leaves position, tone, invert and opacity at their defaults; the placement test relies on the
// default centre of (256, 256).
StickerLayer photoLayer(QImage image, double size) {
    StickerLayer layer;
    layer.image = std::move(image);
    layer.size = size;
    return layer;
}

// A tone of 1 adds 64 to red and takes 64 from blue, so grey 128 becomes (192, 128, 64). Inverting
// comes first: black turns to 255, red stays clamped at 255 and blue drops to 191. The other order
// would give red 191 and blue 255. Opacity scales alpha alone, 200 to 100.
TEST(StickerLayers, TheColourFilterClampsEachChannel) {
    const struct {
        QColor in;
        double tone;
        bool invert;
        double opacity;
        QColor out;
    } cases[] = {
        {QColor(128, 128, 128), 1, false, 1, QColor(192, 128, 64)},
        {QColor(0, 0, 0), 1, true, 1, QColor(255, 255, 191)},
        {QColor(10, 20, 30), -1, false, 1, QColor(0, 20, 94)},
        {QColor(100, 150, 200), 0, true, 1, QColor(155, 105, 55)},
        {QColor(100, 150, 200, 200), 0, false, 0.5, QColor(100, 150, 200, 100)},
    };
    for (const auto &c : cases) {
        // Converted so that the channels are read the same way whatever format the filter returns;
        // the tolerance of 1 allows for rounding.
        const QImage out =
            filterStickerPhoto(solid({2, 2}, c.in), c.tone, c.invert, c.opacity).convertToFormat(QImage::Format_ARGB32);
        const QColor got = out.pixelColor(1, 1);
        EXPECT_NEAR(got.red(), c.out.red(), 1) << c.in.name().toStdString();
        EXPECT_NEAR(got.green(), c.out.green(), 1);
        EXPECT_NEAR(got.blue(), c.out.blue(), 1);
        EXPECT_NEAR(got.alpha(), c.out.alpha(), 1);
    }
}

TEST(StickerLayers, TheFilteredCopyIsRemadeOnlyWhenItsInputsChange) {
    StickerLayer layer = photoLayer(solid({4, 4}, QColor(128, 128, 128)), 512);
    // QImage's cacheKey changes when the pixels are replaced or altered, so an equal key shows
    // that the filter did not run again.
    const qint64 first = layer.filtered().cacheKey();
    layer.position = QPointF(10, 10);
    EXPECT_EQ(layer.filtered().cacheKey(), first) << "a drag draws from the same copy";
    layer.tone = 0.5;
    EXPECT_NE(layer.filtered().cacheKey(), first);
}

// Decoding shrinks a photo to fit 512 but does not enlarge it; layer.size then sets the longer
// side when drawing. So 2000x1000 decodes to 512x256 and at size 240 is drawn 240x120, while
// 100x50 stays as it is and is drawn 512x256.
TEST(StickerLayers, PhotosDecodeWithinTheCanvasAndScaleAtDrawTime) {
    const struct {
        QSize source;
        QSize decoded;
        double size;
        QSizeF drawn;
    } cases[] = {
        {{2000, 1000}, {512, 256}, 512, {512, 256}},
        {{2000, 1000}, {512, 256}, 240, {240, 120}},
        {{100, 50}, {100, 50}, 512, {512, 256}},
    };
    for (const auto &c : cases) {
        const std::optional<QImage> image = decodeStickerPhotoNow(jpegOf(c.source));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.decoded);
        const QRectF box = stickerPhotoBox(photoLayer(*image, c.size));
        EXPECT_NEAR(box.width(), c.drawn.width(), 0.01);
        EXPECT_NEAR(box.height(), c.drawn.height(), 0.01);
        EXPECT_EQ(box.center(), QPointF(256, 256));
    }
    EXPECT_FALSE(decodeStickerPhotoNow("not a picture"));
}

TEST(StickerLayers, TextWrapsAtTheCanvasAndStaysCentred) {
    StickerLayer layer;
    layer.text = u"Очень длинная надпись, которая никак не помещается в одну строку стикера"_s;
    layer.size = 70;
    layer.position = QPointF(200, 300);
    // The layer's position is the centre of the wrapped block, so adding lines makes the box grow
    // both up and down.
    const QRectF box = stickerTextBox(layer);
    EXPECT_LE(box.width(), 512);
    EXPECT_GT(box.height(), 2 * 70) << "several lines";
    EXPECT_NEAR(box.center().x(), 200, 0.01);
    EXPECT_NEAR(box.center().y(), 300, 0.01);
}

TEST(StickerLayers, DragsClampTheCentreToTheCanvas) {
    StickerLayer layer;
    // The last argument is the width at which the canvas is shown, so a move is scaled by 512/300.
    // From the centre, 1000 becomes about 1707 and is clamped to the edge.
    dragStickerLayer(layer, QPointF(1000, -1000), 300);
    EXPECT_EQ(layer.position, QPointF(512, 0));
    // Goes on from the clamped point (512, 0): -150 becomes -256 and 30 becomes 51.2. The
    // overshoot of the first drag is not remembered.
    dragStickerLayer(layer, QPointF(-150, 30), 300);
    EXPECT_EQ(layer.position, QPointF(256, 51.2));
}

TEST(StickerLayers, ATextOnlyExportIsTransparentOutsideTheText) {
    StickerLayer text;
    text.text = u"Hi"_s;
    text.size = 80;
    const std::optional<QByteArray> png = exportStickerNow({text});
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(512, 512));
    // Rounded outwards and widened by 2 pixels, so soft glyph edges do not count as outside.
    const QRect box = stickerTextBox(text).toAlignedRect().adjusted(-2, -2, 2, 2);
    int inside = 0;
    // Every second pixel in both directions is enough to find stray paint and keeps the loop
    // short.
    for (int y = 0; y < 512; y += 2)
        for (int x = 0; x < 512; x += 2) {
            const int a = qAlpha(image.pixel(x, y));
            if (box.contains(x, y)) inside += a > 0;
            else ASSERT_EQ(a, 0) << x << "," << y;
        }
    // A blank picture would pass the transparency check above, so some painted pixels are required
    // as well.
    EXPECT_GT(inside, 20) << "the text is drawn";
}

class StickerEditorTest : public SurfaceTest {
protected:
    StickerEditor *open(std::optional<MediaFile> initial = std::nullopt) {
        host->show();
        auto *editor = new StickerEditor(*state, std::move(initial), host.get());
        editor->show();
        return editor;
    }
};

TEST_P(StickerEditorTest, APhotoIsDecodedWhileBusyAndBecomesTheSelectedLayer) {
    StickerEditor *editor = open();
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "no layer";
    // The task starts working at the call, so the busy state can be checked before runTask takes
    // it to its end.
    auto adding = editor->_addPhoto(jpegOf({2000, 1000}));
    EXPECT_TRUE(editor->isBusy());
    EXPECT_FALSE(editor->photoButton()->isEnabled());
    EXPECT_FALSE(editor->textButton()->isEnabled());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    runTask(std::move(adding));
    EXPECT_FALSE(editor->isBusy());
    ASSERT_EQ(editor->layers().size(), 1);
    EXPECT_EQ(editor->layers().first().size, 512);
    EXPECT_EQ(editor->layers().first().image->size(), QSize(512, 256));
    EXPECT_EQ(editor->selected(), 0);
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    editor->addTextLayer();
    EXPECT_EQ(editor->selected(), 1);
    EXPECT_EQ(editor->layers().last().text, u"Текст"_s);
    testing_support::savePicture(*editor, u"sticker_editor_layers_"_s + themeName());

    // A failed decode sets the error and leaves the two existing layers alone.
    runTask(editor->_addPhoto("garbage"));
    EXPECT_EQ(editor->error(), u"Не удалось открыть изображение"_s);
    EXPECT_EQ(editor->layers().size(), 2);
    testing_support::savePicture(*editor, u"sticker_editor_error_"_s + themeName());

    editor->select(0);
    // The last layer is drawn on top. The photo moves from index 0 to 1, and the selection has to
    // follow it.
    editor->bringSelectedToFront();
    EXPECT_EQ(editor->selected(), 1);
    EXPECT_TRUE(editor->layers().last().isPhoto());
    editor->deleteSelected();
    // Works only if the first deletion leaves the remaining text layer selected; after the second
    // there is nothing to select.
    editor->deleteSelected();
    EXPECT_EQ(editor->selected(), -1);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
}

TEST_P(StickerEditorTest, SavingGivesAFiveTwelveSquarePng) {
    StickerEditor *editor = open(mediaFile(u"photo.jpg"_s, jpegOf({100, 50})));
    // The constructor starts decoding the given photo, so saving has to wait for both the layer
    // and the end of the busy state.
    ASSERT_TRUE(testing_support::waitUntil([&] { return editor->layers().size() == 1 && !editor->isBusy(); }));
    EXPECT_EQ(editor->layers().first().image->size(), QSize(100, 50)) << "never enlarged when decoded";
    runTask(editor->_save());
    ASSERT_TRUE(editor->result());
    const MediaFile &file = *editor->result();
    EXPECT_EQ(file.name, u"sticker.png"_s);
    EXPECT_EQ(file.kind, u"photo"_s);
    EXPECT_EQ(file.mime, u"image/png"_s);
    EXPECT_TRUE(file.isImage);
    EXPECT_EQ(file.w, 512);
    EXPECT_EQ(file.size, file.bytes->size());
    // The export covers the full canvas, whatever the size of the photo on it.
    EXPECT_EQ(QImage::fromData(*file.bytes, "PNG").size(), QSize(512, 512));
}

TEST_P(StickerEditorTest, AMissingFontErrorsAndTheNextChoiceRetries) {
    QTemporaryDir empty;
    // Loaded fonts are shared by the whole process and this test runs once per theme. Without the
    // reset, the second run would find the font loaded and see no error.
    sticker_fonts::resetForTests();
    sticker_fonts::setFontDirForTests(empty.path());
    StickerEditor *editor = open();
    editor->addTextLayer();
    runTask(editor->_chooseFont(0, u"ArticleMono"_s));
    EXPECT_EQ(editor->error(), u"Не удалось загрузить шрифт"_s);
    EXPECT_EQ(editor->layers().first().font, u"Inter"_s) << "the layer keeps its family";
    EXPECT_FALSE(sticker_fonts::hasEntry(u"ArticleMono"_s)) << "the failed load left the map";

    // The retry reads a real font, so this directory has to hold the DejaVu fonts on the machine
    // that runs the test.
    sticker_fonts::setFontDirForTests(u"/usr/share/fonts/truetype/dejavu"_s);
    runTask(editor->_chooseFont(0, u"ArticleMono"_s));
    EXPECT_EQ(editor->layers().first().font, u"ArticleMono"_s);
    EXPECT_EQ(sticker_fonts::familyFor(u"ArticleMono"_s), u"DejaVu Sans Mono"_s)
        << "drawn with the family the file registers";
    // The directory setting is process-wide too, so the override must not reach later tests.
    sticker_fonts::setFontDirForTests(QString());
}

INSTANTIATE_TEST_SUITE_P(Themes, StickerEditorTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "dark" : "light"; });

}  // namespace

}  // namespace sticker_editor_test
