// The custom emoji dialog offscreen in both themes: what a file or a glyph resolves to, the
// normalising of rasters on "Создать", drops, the enable rule, one emoji from a double press,
// removing the status emoji, and Escape closing the dialog before the status picker.

#include "features/emoji/custom_emoji_create.h"
#include "../stickers/sticker_making_fixture.h"
#include "support/gzip.h"
#include "support/held_workers.h"
#include "widgets/hover_button.h"

#include <QGraphicsEffect>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace custom_emoji_create_test {

namespace {

using namespace Qt::StringLiterals;
using namespace sticker_making_testing;
using Resolved = CustomEmojiCreate::Resolved;

// The picture is opaque RGB32 because JPEG, one of the formats asked for, carries no alpha. The
// buffer writes straight into the byte array through a pointer, so the array is declared first and
// outlives it.
QByteArray encoded(QColor colour, const char *format) {
    QImage image(12, 10, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// This is held as fixed bytes because Qt reads GIF but has no writer for it, so encoded() cannot
// produce one. The normalising test compares the stored data with this array byte for byte.
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");

// The resolver is called without a dialog or state. A file that is present decides the result even
// when it cannot be used: the broken tgs and the file without bytes both come with a valid glyph
// and still give nothing, rather than falling back to the emoji.
TEST(CustomEmojiResolve, AFileWinsAndBlankGivesNothing) {
    const QByteArray lottie = R"({"v":"5.7","layers":[]})";
    // A gzip stream ends with a four-byte length after its checksum. Dropping four bytes leaves
    // the compressed data whole but the stream incomplete, which has to count as unreadable.
    QByteArray broken = testing_support::gzipped(lottie);
    broken.chop(4);
    const QByteArray png = pngBytes(Qt::red);
    // Only the name is set here, while the "empty file" case passes an empty byte array. Both must
    // resolve to nothing.
    MediaFile noBytes;
    noBytes.name = u"a.png"_s;
    // An empty result means there is nothing to create, so each row states either the exact kind
    // and data or a refusal.
    const struct {
        const char *label;
        std::optional<MediaFile> file;
        QString glyph;
        std::optional<Resolved> out;
    } cases[] = {
        {"svg", mediaFile(u"A.SVG"_s, "hello"), u"😀"_s, Resolved{u"svg"_s, u"hello"_s}},
        {"json", mediaFile(u"a.json"_s, lottie), {}, Resolved{u"lottie"_s, QString::fromUtf8(lottie)}},
        {"gzip tgs",
         mediaFile(u"a.tgs"_s, testing_support::gzipped(lottie)),
         {},
         Resolved{u"lottie"_s, QString::fromUtf8(lottie)}},
        {"broken tgs", mediaFile(u"a.tgs"_s, broken), u"😀"_s, std::nullopt},
        {"png", mediaFile(u"a.png"_s, png), {}, Resolved{u"image"_s, QString::fromLatin1(png.toBase64())}},
        {"heic by picker", mediaFile(u"a.heic"_s, "x"), {}, Resolved{u"image"_s, u"eA=="_s}},
        {"file without bytes", noBytes, u"😀"_s, std::nullopt},
        {"empty file", mediaFile(u"a.png"_s, QByteArray()), {}, std::nullopt},
        {"glyph trimmed", std::nullopt, u"  🎉 "_s, Resolved{u"emoji"_s, u"🎉"_s}},
        {"blank glyph", std::nullopt, u"   "_s, std::nullopt},
    };
    // Rasters are not decoded at this stage: the HEIC row holds the single byte "x" and comes back
    // as its base64, "eA==". Whether a picture really opens is settled later, on creation.
    for (const auto &c : cases) EXPECT_EQ(CustomEmojiCreate::_resolve(c.file, c.glyph), c.out) << c.label;
    // The upper-case "a.PNG" shows that the suffix is matched without regard to case.
    for (const char *name : {"a.PNG", "b.jpeg", "c.webp", "d.gif", "e.svg", "f.json", "g.tgs"})
        EXPECT_TRUE(CustomEmojiCreate::_isEmojiName(QString::fromLatin1(name))) << name;
    // This name check is narrower than the resolver, which accepted a.heic above as an image. A
    // name refused here can therefore still be valid when the file arrives another way.
    for (const char *name : {"a.heic", "b.heif", "c.bmp", "notes.txt"})
        EXPECT_FALSE(CustomEmojiCreate::_isEmojiName(QString::fromLatin1(name))) << name;
}

class CustomEmojiCreateTest : public SurfaceTest {
protected:
    // The open flag is raised in the state by hand and the widget is built separately, so a test
    // can check the flag and the dialog independently. The host is shown before the dialog because
    // a child widget is not visible until its parent is.
    CustomEmojiCreate *open() {
        state->openEmojiCreate();
        auto *dialog = new CustomEmojiCreate(*state, host.get());
        dialog->resize(host->size());
        host->show();
        dialog->show();
        return dialog;
    }
    // A raster is converted off the click, so the helper waits for the busy mark to drop and then
    // runs the event loop a little longer for work still queued. When the click starts nothing,
    // the wait ends at once.
    void create(CustomEmojiCreate *dialog) {
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        testing_support::waitUntil([&] { return !dialog->isBusy(); });
        testing_support::pump(std::chrono::milliseconds(10));
    }
};

TEST_P(CustomEmojiCreateTest, AGlyphEnablesCreateAndIsStoredTrimmed) {
    CustomEmojiCreate *dialog = open();
    EXPECT_FALSE(dialog->_canCreate());
    testing_support::savePicture(*dialog, u"custom_emoji_empty_"_s + themeName());
    // Spaces are typed key by key, so the enable rule is tried through real input and not only
    // through a text set from code.
    QTest::keyClicks(dialog->glyphField(), u"  "_s);
    EXPECT_FALSE(dialog->_canCreate()) << "spaces only";
    // The fox is a surrogate pair in UTF-16 and keyClicks sends one character at a time, so the
    // text is set whole.
    dialog->glyphField()->setText(u" 🦊 "_s);
    EXPECT_TRUE(dialog->_canCreate());
    testing_support::savePicture(*dialog, u"custom_emoji_glyph_"_s + themeName());
    create(dialog);
    ASSERT_EQ(state->stickerState.customEmojis.size(), 1);
    const CustomEmoji made = state->stickerState.customEmojis.first();
    EXPECT_EQ(made.format, u"emoji"_s);
    EXPECT_EQ(made.data, u"🦊"_s);
    EXPECT_TRUE(made.name.isEmpty()) << "the name is optional";
    EXPECT_FALSE(state->stickerState.emojiCreateOpen);
}

TEST_P(CustomEmojiCreateTest, RastersAreNormalisedOnCreate) {
    // HEIC support depends on the image plugins present at run time, so the expected outcome of
    // that case is worked out here instead of being fixed.
    const bool heicReadable = QImageReader::supportedImageFormats().contains("heic");
    // The HEIC bytes are split into two literals because an "f" straight after \x18 would be read
    // as another hex digit. The length, 4 + 8 + 4 = 16, is passed explicitly since the data
    // contains null bytes, where a plain C string would end.
    const struct {
        const char *label;
        MediaFile file;
        std::optional<QString> kind;  // none: refused with the format toast
        // The predicate receives the stored bytes after any base64 has been undone, so it can look
        // at file signatures directly.
        std::function<bool(const QByteArray &)> stored;
    } cases[] = {
        {"jpeg becomes png", mediaFile(u"a.jpg"_s, encoded(Qt::blue, "JPG")), u"image"_s,
         [](const QByteArray &b) { return b.startsWith("\x89PNG"); }},
        {"gif kept", mediaFile(u"a.gif"_s, kGif), u"image"_s, [](const QByteArray &b) { return b == kGif; }},
        {"non-svg .svg kept as text", mediaFile(u"a.svg"_s, "plain words"), u"svg"_s,
         [](const QByteArray &b) { return b == "plain words"; }},
        {"undecodable heic",
         mediaFile(u"a.heic"_s, QByteArray("\0\0\0\x18"
                                           "ftypheic\0\0\0\0",
                                           16)),
         heicReadable ? std::optional<QString>(u"image"_s) : std::nullopt, [](const QByteArray &) { return true; }},
    };
    for (const auto &c : cases) {
        // Emoji and toasts are cleared on each pass, so the count of one and the toast check
        // concern the current file alone.
        state->stickerState.customEmojis.clear();
        toasts.clear();
        CustomEmojiCreate *dialog = open();
        // The file is set directly and not dropped, because the name check for drops refuses .heic
        // and the conversion would never be reached.
        dialog->setFile(c.file);
        dialog->nameField()->setText(u"  :x:  "_s);
        create(dialog);
        if (!c.kind) {
            EXPECT_TRUE(state->stickerState.customEmojis.isEmpty()) << c.label;
            EXPECT_TRUE(toasts.contains(u"Этот формат здесь не открывается. Сохраните как PNG или JPG"_s)) << c.label;
            EXPECT_TRUE(state->stickerState.emojiCreateOpen) << "the dialog stays";
            // The dialog is deleted before the next pass opens another, so two dialogs never share
            // the host.
            delete dialog;
            continue;
        }
        ASSERT_EQ(state->stickerState.customEmojis.size(), 1) << c.label;
        const CustomEmoji made = state->stickerState.customEmojis.first();
        EXPECT_EQ(made.format, *c.kind) << c.label;
        EXPECT_EQ(made.name, u":x:"_s);
        // Images are stored as base64 and SVG as plain text, so the way back to bytes depends on
        // the stored format. The converted JPEG, for example, decodes to data that begins with the
        // PNG signature.
        const QByteArray data =
            made.format == u"image"_s ? QByteArray::fromBase64(made.data.toLatin1()) : made.data.toUtf8();
        EXPECT_TRUE(c.stored(data)) << c.label;
        delete dialog;
    }
}

TEST_P(CustomEmojiCreateTest, AChosenFileDimsTheGlyphAndWinsThePreview) {
    CustomEmojiCreate *dialog = open();
    dialog->glyphField()->setText(u"🙂"_s);
    // The first file has an unsuitable name and the second a suitable one, so the drop must look
    // past notes.txt instead of judging the whole list by its first entry.
    dialog->_takeDropped({mediaFile(u"notes.txt"_s, "x"), mediaFile(u"b.png"_s, pngBytes(Qt::green))});
    ASSERT_TRUE(dialog->file());
    EXPECT_EQ(dialog->file()->name, u"b.png"_s);
    EXPECT_FALSE(dialog->glyphBox()->isEnabled()) << "the glyph field ignores input";
    EXPECT_TRUE(dialog->glyphBox()->graphicsEffect()->isEnabled());
    // The smiley is still in its field, so this shows that the file wins even while both are
    // filled in.
    EXPECT_EQ(CustomEmojiCreate::_resolve(dialog->file(), dialog->_glyph())->kind, u"image"_s);
    testing_support::savePicture(*dialog, u"custom_emoji_file_"_s + themeName());

    // Toasts are cleared so that the check below can only be met by the second drop.
    toasts.clear();
    dialog->_takeDropped({mediaFile(u"x.bmp"_s, "BM....")});
    EXPECT_TRUE(toasts.contains(u"Перетащите картинку, SVG или Lottie"_s));
    EXPECT_EQ(dialog->file()->name, u"b.png"_s) << "the chosen file stays";
}

TEST_P(CustomEmojiCreateTest, EnterWithNothingToastsAndADoublePressMakesOne) {
    CustomEmojiCreate *dialog = open();
    // Return in the name field acts like the create button, and with neither file nor glyph it has
    // to explain itself and store nothing.
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    EXPECT_TRUE(toasts.contains(u"Выберите картинку или введите эмодзи"_s));
    EXPECT_TRUE(state->stickerState.customEmojis.isEmpty());

    // A JPEG is used because it needs converting to PNG, which keeps the dialog busy long enough
    // for further presses to matter.
    dialog->setFile(mediaFile(u"a.jpg"_s, encoded(Qt::red, "JPG")));
    {
        // The picture's conversion waits until all three presses are in.
        testing_support::HeldWorkers held;
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        // The busy mark must be up as soon as the first click returns, since it is what the next
        // two presses run into.
        EXPECT_TRUE(dialog->isBusy());
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->stickerState.emojiCreateOpen; }));
    // The wait above ends with the first creation. These 50 ms give a wrongly started second one
    // time to show up in the count.
    testing_support::pump(std::chrono::milliseconds(50));
    EXPECT_EQ(state->stickerState.customEmojis.size(), 1);
}

TEST_P(CustomEmojiCreateTest, ExistingTilesRemoveAndTheStatusEmojiClearsTheStatus) {
    // Both emoji exist before the dialog opens, and the status names the older one by its id, so
    // removing that emoji touches the list and the status together.
    const CustomEmoji first = state->createCustomEmoji(u"emoji"_s, u"🐱"_s, QString());
    const CustomEmoji second = state->createCustomEmoji(u"svg"_s, svgText("#f60"), u"sun"_s);
    state->appearance.emojiStatus = u"custom:"_s + first.id;
    CustomEmojiCreate *dialog = open();
    testing_support::savePicture(*dialog, u"custom_emoji_existing_"_s + themeName());
    // New emoji come first: the second tile is the first emoji.
    QList<QWidget *> tiles;
    // The search by object name also returns hidden tiles, so those not visible within the dialog
    // are left out.
    for (QWidget *w : dialog->findChildren<QWidget *>(u"ExistingTile"_s))
        if (w->isVisibleTo(dialog)) tiles << w;
    ASSERT_EQ(tiles.size(), 2);
    // The order of findChildren is not the order on screen. Sorting by x gives the visual order as
    // long as both tiles stand in one row of the same parent.
    std::sort(tiles.begin(), tiles.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QTest::mouseClick(tiles[1]->findChild<HoverButton *>(u"ExistingRemove"_s), Qt::LeftButton);
    ASSERT_EQ(state->stickerState.customEmojis.size(), 1);
    EXPECT_EQ(state->stickerState.customEmojis.first().id, second.id);
    // A status that names a removed emoji would point at nothing, so the removal has to clear it
    // as well.
    EXPECT_TRUE(state->appearance.emojiStatus.isEmpty());
}

TEST_P(CustomEmojiCreateTest, EscapeClosesTheDialogBeforeTheStatusPicker) {
    // The flag is set directly and no picker widget is built, as the closing order is decided in
    // the state alone.
    state->stickerState.emojiStatusPickerOpen = true;
    open();
    // Each call closes one overlay and reports that it did. The dialog goes first, so a second
    // call is needed to reach the picker.
    ASSERT_TRUE(state->closeTopOverlay());
    EXPECT_FALSE(state->stickerState.emojiCreateOpen);
    EXPECT_TRUE(state->stickerState.emojiStatusPickerOpen) << "the picker stays underneath";
    ASSERT_TRUE(state->closeTopOverlay());
    EXPECT_FALSE(state->stickerState.emojiStatusPickerOpen);
}

INSTANTIATE_TEST_SUITE_P(Themes, CustomEmojiCreateTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "dark" : "light"; });

}  // namespace

}  // namespace custom_emoji_create_test
