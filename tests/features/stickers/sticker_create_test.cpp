// The new-pack dialog offscreen in both themes: the file kinds and previews, drops, the add tile
// and the cover picker, the enable rules of "Создать", edits coming back from the editor, and one
// pack from a double tap.

#include "features/stickers/sticker_create.h"
#include "platform/file_picker/file_picker.h"
#include "sticker_making_fixture.h"
#include "support/gzip.h"
#include "support/held_workers.h"
#include "widgets/hover_button.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace sticker_create_test {

namespace {

using namespace Qt::StringLiterals;
using namespace sticker_making_testing;

const QByteArray kLottieText = R"({"v":"5.7","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[]})";

// A file counts as raster by more than its extension: "face" has none and x.bmp fails
// _isRasterName, yet both pass _isRasterFile. Raster data is previewed as base64, the other kinds
// as text.
TEST(StickerCreateKinds, NamesBytesAndPreviews) {
    QByteArray broken = testing_support::gzipped(kLottieText);
    // Part of the 8-byte gzip trailer is lost, so inflating fails. The preview keeps the format
    // "lottie" with empty data, and _isStickerFile refuses the file.
    broken.chop(5);
    // Encoded once, so the file and the expected base64 come from the same bytes.
    const QByteArray png = pngBytes(Qt::red);
    const struct {
        const char *label;
        MediaFile file;
        bool raster, sticker;
        const char *format;
        QString data;
    } cases[] = {
        {"png", mediaFile(u"A.PNG"_s, png), true, true, "image", QString::fromLatin1(png.toBase64())},
        {"png bytes, no extension", mediaFile(u"face"_s, png), true, true, "image",
         QString::fromLatin1(png.toBase64())},
        {"bmp name", mediaFile(u"x.bmp"_s, "BM"), true, true, "image",
         QString::fromLatin1(QByteArray("BM").toBase64())},
        {"svg", mediaFile(u"a.svg"_s, svgText("#f00").toUtf8()), false, true, "svg", svgText("#f00")},
        {"json", mediaFile(u"a.json"_s, kLottieText), false, true, "lottie", QString::fromUtf8(kLottieText)},
        {"gzip tgs", mediaFile(u"a.tgs"_s, testing_support::gzipped(kLottieText)), false, true, "lottie",
         QString::fromUtf8(kLottieText)},
        {"broken tgs", mediaFile(u"a.tgs"_s, broken), false, false, "lottie", QString()},
        {"text file", mediaFile(u"notes.txt"_s, "hello"), false, false, "svg", u"hello"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StickerCreate::_isRasterFile(c.file), c.raster) << c.label;
        EXPECT_EQ(StickerCreate::_isStickerFile(c.file), c.sticker) << c.label;
        // _previewOf does not refuse files: notes.txt comes back as format "svg" with its plain
        // text. Whether a file is acceptable is for _isStickerFile to say.
        const CustomSticker preview = StickerCreate::_previewOf(c.file);
        EXPECT_EQ(preview.id, u"preview"_s);
        EXPECT_EQ(preview.format, QLatin1String(c.format)) << c.label;
        EXPECT_EQ(preview.data, c.data) << c.label;
        EXPECT_TRUE(preview.pack.isEmpty() && preview.emoji.isEmpty() && preview.mates.isEmpty());
    }
    EXPECT_FALSE(StickerCreate::_isRasterName(u"x.bmp"_s)) << "by name only the five web formats";
    MediaFile flagged = mediaFile(u"blob"_s, "????");
    // Neither the name nor the bytes suggest a picture here, so the flag alone has to be enough.
    flagged.isImage = true;
    EXPECT_TRUE(StickerCreate::_isStickerFile(flagged));
}

class StickerCreateTest : public SurfaceTest {
protected:
    // Goes through openStickerCreate() first so that stickerCreateOpen is set; later tests read
    // that flag to see whether the dialog has closed. The dialog is built on host, and the tests
    // do not delete it themselves.
    StickerCreate *open() {
        state->openStickerCreate();
        auto *dialog = new StickerCreate(*state, host.get());
        dialog->resize(host->size());
        host->show();
        dialog->show();
        return dialog;
    }
    QStringList stagedNames(const StickerCreate *dialog) const {
        QStringList out;
        for (const MediaFile &f : dialog->staged()) out << f.name;
        return out;
    }
    // Leaves out the pack with the id "tolvar", so an empty list means that no pack was created.
    QList<StickerPack> ownPacks() const {
        QList<StickerPack> out;
        for (const StickerPack &p : state->stickerState.stickerPacks)
            if (p.id != u"tolvar"_s) out << p;
        return out;
    }
};

TEST_P(StickerCreateTest, DropsMakeTheFirstAcceptedFileTheCover) {
    StickerCreate *dialog = open();
    testing_support::savePicture(*dialog, u"sticker_create_empty_"_s + themeName());
    // The order matters: a.svg comes first and fills the empty cover, b.png is staged behind it,
    // and notes.txt is dropped without taking a place.
    dialog->_takeDropped({mediaFile(u"a.svg"_s, svgText("#fc3").toUtf8()), mediaFile(u"b.png"_s, pngBytes(Qt::blue)),
                          mediaFile(u"notes.txt"_s, "x")});
    ASSERT_TRUE(dialog->cover());
    EXPECT_EQ(dialog->cover()->name, u"a.svg"_s);
    EXPECT_EQ(stagedNames(dialog), QStringList{u"b.png"_s});
    // The count includes the cover: one cover and one staged file make 2.
    EXPECT_EQ(dialog->caption()->text(), u"Стикеры в наборе 2"_s);
    EXPECT_FALSE(dialog->editCoverButton()->isVisibleTo(dialog)) << "an SVG cover has no edit button";
    ASSERT_EQ(dialog->stagedGrid()->tiles().size(), 1);
    EXPECT_TRUE(dialog->stagedGrid()->tiles().first()->editButton()) << "a raster tile can be edited";

    // With a cover every accepted file is staged; only unsupported files toast.
    dialog->_takeDropped({mediaFile(u"c.json"_s, kLottieText)});
    EXPECT_EQ(dialog->cover()->name, u"a.svg"_s);
    EXPECT_EQ(stagedNames(dialog), QStringList({u"b.png"_s, u"c.json"_s}));
    EXPECT_FALSE(dialog->stagedGrid()->tiles().last()->editButton()) << "no edit for Lottie";
    dialog->_takeDropped({mediaFile(u"notes.txt"_s, "x")});
    EXPECT_TRUE(toasts.contains(u"Перетащите картинку, GIF, SVG или Lottie"_s));
    // The refused file changed nothing: b.png and c.json are still the two staged files.
    EXPECT_EQ(dialog->staged().size(), 2);
    dialog->nameField()->setText(u"Коты"_s);
    testing_support::savePicture(*dialog, u"sticker_create_staged_"_s + themeName());

    // Removing a tile renumbers the later ones for their edit buttons.
    dialog->removeStaged(0);
    EXPECT_EQ(stagedNames(dialog), QStringList{u"c.json"_s});
}

// Sends real drag events with file URLs, where the other tests call _takeDropped with bytes
// already in memory. This covers the reading from disk that comes before it.
TEST_P(StickerCreateTest, ARealDropSkipsFoldersAndUnreadableFilesAndColoursTheBorder) {
    StickerCreate *dialog = open();
    QTemporaryDir files;
    ASSERT_TRUE(QDir(files.path()).mkdir(u"folder"_s));
    QFile png(files.filePath(u"b.png"_s));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngBytes(Qt::green));
    // Closing writes the buffered bytes to disk; the dialog opens the file by its path and needs
    // them there.
    png.close();
    QMimeData mime;
    // The good file stands last, so the dialog has to go on past the folder and the missing file.
    // Since gone.svg has an accepted name, it would become the cover if the name alone counted.
    mime.setUrls({QUrl::fromLocalFile(files.filePath(u"folder"_s)), QUrl::fromLocalFile(files.filePath(u"gone.svg"_s)),
                  QUrl::fromLocalFile(png.fileName())});
    // Both events keep a pointer to mime, so it has to outlive them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &enter);
    EXPECT_TRUE(dialog->isDragging());
    EXPECT_EQ(dialog->dropHint()->text(), u"Отпустите файлы, чтобы добавить"_s);
    testing_support::savePicture(*dialog, u"sticker_create_dragging_"_s + themeName());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &drop);
    EXPECT_FALSE(dialog->isDragging());
    // The files are read after the drop event has returned, so the cover appears later.
    ASSERT_TRUE(testing_support::waitUntil([&] { return dialog->cover().has_value(); }));
    EXPECT_EQ(dialog->cover()->name, u"b.png"_s);
    EXPECT_TRUE(dialog->staged().isEmpty());
    EXPECT_TRUE(dialog->editCoverButton()->isVisibleTo(dialog)) << "a raster cover can be edited";
}

TEST_P(StickerCreateTest, CreateNeedsATrimmedNameAndACover) {
    // Answers the add tile's request from a prepared list, so no system dialog opens.
    platform::ScriptedFilePicker picker;
    StickerCreate *dialog = open();
    // The add tile stages picked files; they never become the cover.
    picker.answers = {QList<platform::PickedFile>{{.name = u"a.png"_s, .size = 1, .bytes = pngBytes(Qt::red)}}};
    QTest::mouseClick(dialog->stagedGrid()->addTile(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return dialog->staged().size() == 1; }));
    EXPECT_FALSE(dialog->cover());
    // Without a cover the count is the staged files alone, here 1.
    EXPECT_EQ(dialog->caption()->text(), u"Стикеры в наборе 1"_s);
    dialog->nameField()->setText(u"Коты"_s);
    EXPECT_FALSE(dialog->canCreate()) << "no cover";
    // Return in the name field is a second way to create and has to obey the same rules as the
    // button.
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    // A pack that must not appear cannot be waited for, so the event loop runs briefly to let a
    // wrongly started creation show itself.
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(ownPacks().isEmpty());

    // A file is already staged, yet the dropped one still goes to the empty cover.
    dialog->_takeDropped({mediaFile(u"c.svg"_s, svgText("#0c6").toUtf8())});
    EXPECT_TRUE(dialog->canCreate());
    // Three spaces trim to nothing, so the name counts as missing although the field is not empty.
    dialog->nameField()->setText(u"   "_s);
    EXPECT_FALSE(dialog->canCreate()) << "a blank name";
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(ownPacks().isEmpty());
}

// _applyEdited takes the edited file, whether the cover was being edited, and the index of the
// staged tile it came from. With neither a cover edit nor an index, the file is a new drawing.
TEST_P(StickerCreateTest, EditorResultsFollowTheCoverRules) {
    StickerCreate *dialog = open();
    const MediaFile drawn = mediaFile(u"sticker.png"_s, pngBytes(Qt::yellow));
    // "Нарисовать стикер" with no cover makes the cover; with one it appends.
    dialog->_applyEdited(drawn, false, std::nullopt);
    ASSERT_TRUE(dialog->cover());
    EXPECT_EQ(dialog->cover()->name, u"sticker.png"_s);
    dialog->_applyEdited(mediaFile(u"second.png"_s, pngBytes(Qt::cyan)), false, std::nullopt);
    EXPECT_EQ(stagedNames(dialog), QStringList{u"second.png"_s});
    // From a staged tile: the result replaces that tile.
    dialog->_applyEdited(mediaFile(u"edited.png"_s, pngBytes(Qt::cyan)), false, 0);
    // Still one entry: the result took the place of second.png and was not added after it.
    EXPECT_EQ(stagedNames(dialog), QStringList{u"edited.png"_s});
    // Editing the cover replaces the cover.
    dialog->_applyEdited(mediaFile(u"cover2.png"_s, pngBytes(Qt::cyan)), true, std::nullopt);
    EXPECT_EQ(dialog->cover()->name, u"cover2.png"_s);
    EXPECT_EQ(stagedNames(dialog), QStringList{u"edited.png"_s});
}

TEST_P(StickerCreateTest, WithoutACoverAStagedTilesEditBecomesTheCover) {
    StickerCreate *dialog = open();
    platform::ScriptedFilePicker picker;
    picker.answers = {QList<platform::PickedFile>{{.name = u"a.png"_s, .size = 1, .bytes = pngBytes(Qt::red)}}};
    QTest::mouseClick(dialog->stagedGrid()->addTile(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return dialog->staged().size() == 1; }));
    // The same call as for replacing tile 0, but with no cover the empty cover wins over the
    // index.
    dialog->_applyEdited(mediaFile(u"sticker.png"_s, pngBytes(Qt::yellow)), false, 0);
    ASSERT_TRUE(dialog->cover());
    EXPECT_EQ(dialog->cover()->name, u"sticker.png"_s);
    EXPECT_EQ(stagedNames(dialog), QStringList{u"a.png"_s}) << "the tile stays as it was";
}

TEST_P(StickerCreateTest, ADoubleTapMakesOnePack) {
    StickerCreate *dialog = open();
    // The PNG becomes the cover and needs converting, which gives the held workers something to
    // hold; the SVG is staged.
    dialog->_takeDropped({mediaFile(u"a.png"_s, pngBytes(Qt::red)), mediaFile(u"b.svg"_s, svgText("#36f").toUtf8())});
    dialog->nameField()->setText(u"  Коты  "_s);
    ASSERT_TRUE(dialog->canCreate());
    {
        // The picture's conversion waits until all three presses are in, as it would for a
        // large picture.
        testing_support::HeldWorkers held;
        // The dialog has to be busy as soon as the click returns, because that state is what turns
        // away the second click and the Return key.
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isBusy());
        EXPECT_FALSE(dialog->canCreate());
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    }
    // Waits outside the block, since the conversion cannot finish while the workers are held. The
    // closed flag marks the end, and the checks after it read the state, not the dialog.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !state->stickerState.stickerCreateOpen; }));
    const QList<StickerPack> packs = ownPacks();
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs.first().name, u"Коты"_s);
    // The cover is a sticker of the pack too, so one cover and one staged file give 2.
    EXPECT_EQ(state->stickersInPack(packs.first().id).size(), 2);
    EXPECT_EQ(state->stickerState.activePackId, packs.first().id);
}

TEST_P(StickerCreateTest, WhenNothingBecomesAStickerTheDialogStaysWithItsFiles) {
    StickerCreate *dialog = open();
    // Both names are acceptable, so the files get in as cover and staged tile; their content fails
    // later, when the pack is created.
    dialog->_takeDropped({mediaFile(u"bad.svg"_s, "not svg"), mediaFile(u"bad.png"_s, "\x89PNX garbage")});
    dialog->nameField()->setText(u"Пусто"_s);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // The flag cannot serve as the signal here, because the dialog stays open; the end of the busy
    // state shows that the attempt is over.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(state->stickerState.stickerCreateOpen);
    EXPECT_TRUE(dialog->cover());
    EXPECT_EQ(dialog->staged().size(), 1);
    EXPECT_TRUE(ownPacks().isEmpty()) << "no empty pack remains";
    EXPECT_TRUE(dialog->canCreate()) << "the button is free again";
}

// Runs each TEST_P above once per theme. The lambda puts the theme's name in place of a bare index
// in the test names.
INSTANTIATE_TEST_SUITE_P(Themes, StickerCreateTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "dark" : "light"; });

}  // namespace

}  // namespace sticker_create_test
