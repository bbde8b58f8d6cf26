// The sticker manager offscreen in both themes: its sections, the 380 px wrap of a section's
// controls, file drops, the move menu, deleting the active pack, renaming and removing.

#include "app/view_table.h"
#include "features/emoji/custom_emoji_create.h"
#include "features/stickers/sticker_create.h"
#include "features/stickers/sticker_manager.h"
#include "features/stickers/sticker_manager_parts.h"
#include "sticker_making_fixture.h"
#include "platform/file_picker/file_picker.h"
#include "widgets/hover_button.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace sticker_manager_test {

namespace {

using namespace Qt::StringLiterals;
using namespace sticker_making_testing;
using sticker_manager::ManagerGrid;
using sticker_manager::PackSection;

class StickerManagerTest : public SurfaceTest {
protected:
    // Builds the view directly on the host instead of through the shell, and sets the open flag by
    // hand so that closing can be observed. Each call makes another manager on the same host; a
    // test that opens several deletes the earlier one first.
    StickerManager *open(QSize size = {900, 760}) {
        state->openStickerManager();
        auto *manager = new StickerManager(*state, host.get());
        manager->resize(size);
        host->resize(size);
        host->show();
        manager->show();
        return manager;
    }
    // An empty id asks for the section of stickers that belong to no pack; for any other id the
    // section must still have its pack. The tests look a section up again after a change instead
    // of keeping the old pointer.
    PackSection *section(StickerManager *manager, const QString &packId) {
        for (PackSection *s : manager->sections())
            if (s->packId() == packId && (s->pack().has_value() || packId.isEmpty())) return s;
        return nullptr;
    }
    // The fill colour gives a second sticker a picture of its own.
    CustomSticker add(const QString &id, const QString &pack, const char *fill = "#fc3") {
        CustomSticker s{.id = id, .format = u"svg"_s, .data = svgText(fill), .pack = pack};
        state->addCustomSticker(s);
        return s;
    }
    // A pointer move without buttons, as the platform delivers it to a tracking widget.
    static void hover(QWidget *widget, QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    // The dialog is a window of its own and not a child of the manager, so it is searched for
    // among the top-level widgets. Requiring it to be visible skips one left over from an earlier
    // rename. Gives null when none appears in time.
    QDialog *renameDialog() {
        QDialog *found = nullptr;
        testing_support::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == u"RenamePackDialog"_s && w->isVisible()) found = static_cast<QDialog *>(w);
            return found != nullptr;
        });
        return found;
    }
};

TEST_P(StickerManagerTest, BuiltInPackAloneHasOneSectionWithAllControls) {
    StickerManager *manager = open();
    ASSERT_EQ(manager->sections().size(), 1);
    PackSection *builtIn = manager->sections().first();
    EXPECT_EQ(builtIn->packId(), u"tolvar"_s);
    // In the section of stickers without a pack these three are null, so their presence is checked
    // before they are used.
    EXPECT_TRUE(builtIn->toggle() && builtIn->renameButton() && builtIn->deleteButton());
    EXPECT_TRUE(builtIn->toggle()->isActive());
    EXPECT_EQ(builtIn->grid()->tiles().size(), state->stickersInPack(u"tolvar"_s).size());
    EXPECT_TRUE(builtIn->grid()->addRect().has_value());
    // The move badge is optional and needs at least one other pack as a target.
    EXPECT_FALSE(builtIn->grid()->tiles().first().move) << "no other pack to move to";
    EXPECT_TRUE(manager->findChild<QLabel *>(u"ManagerCounts"_s)->text().endsWith(u" · 1 наборов"_s));
    testing_support::savePicture(*manager, u"sticker_manager_builtin_"_s + themeName());
}

TEST_P(StickerManagerTest, ControlsGoToASecondLineBelow380) {
    // The section's inner width is the window's less 112: the margins, the list's padding, the
    // scroll bar's room and the section's own padding.
    for (const auto &[windowWidth, oneLine] : {std::pair{491, false}, std::pair{492, true}}) {
        // The section has 12 px of padding on either side, so the 24 taken off below turn its
        // width into the inner width. A window of 491 leaves 379, one short of the limit, and 492
        // leaves exactly 380, where the controls still fit on the title's line.
        StickerManager *manager = open({windowWidth, 700});
        PackSection *builtIn = manager->sections().first();
        EXPECT_EQ(builtIn->width() - 24, windowWidth - 112);
        EXPECT_EQ(builtIn->controlsOnTitleLine(), oneLine) << windowWidth;
        const QRect title = builtIn->titleLabel()->geometry();
        const QRect toggle = builtIn->toggle()->geometry();
        if (oneLine) {
            EXPECT_LT(toggle.top(), title.bottom()) << "the toggle sits on the title's line";
            EXPECT_GT(toggle.left(), title.right());
        } else {
            EXPECT_GE(toggle.top(), title.bottom()) << "the toggle sits below the title";
            // On a line of their own the controls start at the section's left padding.
            EXPECT_EQ(toggle.left(), 12);
        }
        EXPECT_GT(builtIn->deleteButton()->geometry().left(), toggle.right());
        if (windowWidth == 491) testing_support::savePicture(*manager, u"sticker_manager_379_"_s + themeName());
        // Removed before the next width is tried, so that two managers never lie on the host
        // together.
        delete manager;
    }
}

TEST_P(StickerManagerTest, ADropAddsOnlyTheReadablePictureToThatPack) {
    const StickerPack mine = state->createStickerPack(u"Мои"_s);
    // A newly created pack becomes the active one, so the mark is put back on the built-in pack. A
    // drop that went to the active pack instead of the section under it would then be noticed.
    state->setActivePack(u"tolvar"_s);
    StickerManager *manager = open();
    PackSection *target = section(manager, mine.id);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->grid()->dropZoneRect().has_value()) << "an empty pack shows the drop zone";

    QTemporaryDir files;
    ASSERT_TRUE(QDir(files.path()).mkdir(u"folder"_s));
    QFile png(files.filePath(u"face.png"_s));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(pngBytes(Qt::red));
    png.close();
    auto *mime = new QMimeData;
    // A folder, a file that does not exist and a real picture: the first two must be passed over
    // without stopping the third.
    mime->setUrls({QUrl::fromLocalFile(files.filePath(u"folder"_s)), QUrl::fromLocalFile(files.filePath(u"gone.png"_s)),
                   QUrl::fromLocalFile(png.fileName())});
    // Events are sent directly to the section, with no real drag behind them. They only point at
    // the mime data, which therefore has to live until the drop has been handled and is deleted at
    // the end of the test.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(target->isDragging());
    testing_support::savePicture(*manager, u"sticker_manager_dragging_"_s + themeName());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_FALSE(target->isDragging());
    // The file is taken in after the drop event has returned, so the test waits for the sticker.
    // The extra 50 ms that follow leave time for a second, unwanted one to show up before the
    // count is checked.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !own().isEmpty(); }));
    testing_support::pump(std::chrono::milliseconds(50));
    ASSERT_EQ(own().size(), 1);
    EXPECT_EQ(own().first().pack, mine.id);
    EXPECT_EQ(own().first().format, u"image"_s);
    EXPECT_EQ(section(manager, mine.id)->grid()->tiles().size(), 1);
    delete mime;
}

TEST_P(StickerManagerTest, TheAddTileAndTheDropZonePickFilesForTheirPack) {
    platform::ScriptedFilePicker picker;
    const StickerPack mine = state->createStickerPack(u"Мои"_s);
    state->setActivePack(u"tolvar"_s);
    StickerManager *manager = open();
    const QList<platform::PickedFile> png{{.name = u"a.png"_s, .size = 1, .bytes = pngBytes(Qt::blue)}};
    // One answer for each of the two clicks, first on the drop zone and then on the add tile.
    picker.answers = {png, png};
    ManagerGrid *grid = section(manager, mine.id)->grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dropZoneRect()->center().toPoint());
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->stickersInPack(mine.id).size() == 1; }));
    // Looked up again, because the pack is no longer empty and the tile to click now is the add
    // tile.
    grid = section(manager, mine.id)->grid();
    ASSERT_TRUE(grid->addRect());
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->addRect()->center().toPoint());
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->stickersInPack(mine.id).size() == 2; }));
    EXPECT_EQ(picker.requests.size(), 2);
    EXPECT_TRUE(picker.requests.first().multiple) << "several files at once";
    for (const CustomSticker &s : own()) EXPECT_EQ(s.pack, mine.id) << "the pack of the tile, not the active one";
}

TEST_P(StickerManagerTest, TilesOfferTheOtherPacksToMoveTo) {
    const StickerPack cats = state->createStickerPack(u"Коты"_s);
    add(u"st_cat"_s, cats.id);
    // This sticker names a pack that does not exist, which is what brings up the section without a
    // pack.
    add(u"st_lost"_s, u"pack_gone"_s, "#6cf");
    StickerManager *manager = open();
    PackSection *catSection = section(manager, cats.id);
    ASSERT_TRUE(catSection);
    ManagerGrid *grid = catSection->grid();
    ASSERT_EQ(grid->tiles().size(), 1);
    ASSERT_TRUE(grid->tiles().first().move);
    EXPECT_EQ(grid->moveTargets(), QStringList{u"В набор «Hadrel Chat»"_s}) << "exactly the other pack";

    PackSection *orphans = section(manager, QString());
    ASSERT_TRUE(orphans);
    EXPECT_FALSE(orphans->toggle() || orphans->renameButton() || orphans->deleteButton());
    EXPECT_FALSE(orphans->grid()->addRect()) << "no add tile in the orphan section";
    EXPECT_FALSE(orphans->acceptDrops());
    EXPECT_EQ(orphans->titleLabel()->text(), u"Без набора"_s);
    // The order matters: the second entry is the one triggered below, and it must lead to the cats
    // pack.
    EXPECT_EQ(orphans->grid()->moveTargets(), QStringList({u"В набор «Hadrel Chat»"_s, u"В набор «Коты»"_s}));
    testing_support::savePicture(*manager, u"sticker_manager_packs_"_s + themeName());

    // Choosing an item moves the sticker; the orphan section goes with its last sticker.
    const QRectF moveBadge = *orphans->grid()->tiles().first().move;
    // The pointer is brought over the tile before the click, as it would be in real use. The
    // badge's position was copied beforehand.
    hover(orphans->grid(), orphans->grid()->tiles().first().rect.center());
    QTest::mouseClick(orphans->grid(), Qt::LeftButton, {}, moveBadge.center().toPoint());
    QMenu *menu = orphans->grid()->moveMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    // The cats pack had one sticker, so two means the orphan has arrived. Its old section held
    // nothing else and must be gone.
    ASSERT_TRUE(testing_support::waitUntil([&] { return state->stickersInPack(cats.id).size() == 2; }));
    EXPECT_FALSE(section(manager, QString())) << "no stickers of no pack remain";

    // With the built-in pack deleted only one pack is left: no move badges.
    state->deleteStickerPack(u"tolvar"_s);
    // The cats section is the only one left and still has its two stickers, so there is a first
    // tile to look at.
    ASSERT_EQ(manager->sections().size(), 1);
    EXPECT_FALSE(manager->sections().first()->grid()->tiles().first().move);
}

TEST_P(StickerManagerTest, ABuiltInStickerMovesToAnOwnPack) {
    const StickerPack mine = state->createStickerPack(u"Мои"_s);
    StickerManager *manager = open();
    ManagerGrid *grid = section(manager, u"tolvar"_s)->grid();
    ASSERT_FALSE(grid->tiles().isEmpty());
    // Id and count are copied now, since the move changes the grid's tiles and the checks at the
    // end need the values from before it.
    const QString id = grid->tiles().first().stickerId;
    const qsizetype builtIns = grid->tiles().size();
    hover(grid, grid->tiles().first().rect.center());
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tiles().first().move->center().toPoint());
    ASSERT_TRUE(grid->moveMenu());
    ASSERT_EQ(grid->moveMenu()->actions().size(), 1);
    grid->moveMenu()->actions().first()->trigger();
    ASSERT_EQ(state->stickersInPack(mine.id).size(), 1);
    EXPECT_EQ(state->stickersInPack(mine.id).first().id, id);
    EXPECT_EQ(section(manager, u"tolvar"_s)->grid()->tiles().size(), builtIns - 1);
    EXPECT_EQ(section(manager, mine.id)->grid()->tiles().size(), 1);
}

TEST_P(StickerManagerTest, DeletingTheActivePackTakesItsStickersAndMovesTheMark) {
    const StickerPack cats = state->createStickerPack(u"Коты"_s);
    add(u"st_cat"_s, cats.id);
    // Nothing here chose the pack: creating it made it active. The test depends on that, as it is
    // about deleting the active pack.
    ASSERT_EQ(state->stickerState.activePackId, cats.id);
    StickerManager *manager = open();
    ASSERT_EQ(manager->sections().size(), 2);
    // No confirmation is expected: the checks right after the click already want the pack and its
    // sticker gone and the mark on the built-in pack.
    QTest::mouseClick(section(manager, cats.id)->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(state->packById(cats.id));
    EXPECT_TRUE(own().isEmpty());
    EXPECT_EQ(state->stickerState.activePackId, u"tolvar"_s);
    ASSERT_EQ(manager->sections().size(), 1);
    EXPECT_TRUE(manager->sections().first()->toggle()->isActive());
}

TEST_P(StickerManagerTest, RenameTakesEnterAndIgnoresCancelAndUnchangedNames) {
    const StickerPack cats = state->createStickerPack(u"Коты"_s);
    StickerManager *manager = open();
    // Runs one rename through the real button and dialog, and ends it with Enter or with the
    // cancel button. The name is read from the state each time, so the check of the starting text
    // follows the earlier renames.
    const auto rename = [&](const QString &typed, bool enter) {
        QTest::mouseClick(section(manager, cats.id)->renameButton(), Qt::LeftButton);
        QDialog *dialog = renameDialog();
        EXPECT_TRUE(dialog);
        // Without a dialog the steps below would use a null pointer, so this rename ends here with
        // the failure already recorded.
        if (!dialog) return;
        auto *field = dialog->findChild<QLineEdit *>(u"RenameField"_s);
        EXPECT_EQ(field->text(), state->packById(cats.id)->name) << "starts with the current name";
        field->setText(typed);
        if (enter) QTest::keyClick(field, Qt::Key_Return);
        else QTest::mouseClick(dialog->findChild<QPushButton *>(u"RenameCancel"_s), Qt::LeftButton);
        testing_support::waitUntil([&] { return !dialog->isVisible(); });
        // A little more time after the dialog has gone, so that the change has reached the state
        // and the sections before the caller compares names.
        testing_support::pump(std::chrono::milliseconds(20));
    };
    // The spaces around the name are dropped when it is stored.
    rename(u"  Кошки  "_s, true);
    EXPECT_EQ(state->packById(cats.id)->name, u"Кошки"_s);
    rename(u"Собаки"_s, false);
    EXPECT_EQ(state->packById(cats.id)->name, u"Кошки"_s) << "cancel keeps the name";
    rename(u"   "_s, true);
    EXPECT_EQ(state->packById(cats.id)->name, u"Кошки"_s) << "a blank name changes nothing";
    EXPECT_EQ(section(manager, cats.id)->titleLabel()->text(), u"Кошки"_s);
}

TEST_P(StickerManagerTest, RemoveBadgeAndToggleAndScrim) {
    const StickerPack cats = state->createStickerPack(u"Коты"_s);
    add(u"st_a"_s, cats.id);
    add(u"st_b"_s, cats.id, "#6cf");
    StickerManager *manager = open();
    ManagerGrid *grid = section(manager, cats.id)->grid();
    // The hover makes tile 0 the current one, which is checked before its remove badge is clicked.
    hover(grid, grid->tiles().first().rect.center());
    EXPECT_EQ(grid->hovered(), 0);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tiles().first().remove.center().toPoint());
    ASSERT_EQ(own().size(), 1);
    // The id shows that the clicked tile's sticker went and not the other one.
    EXPECT_EQ(own().first().id, u"st_b"_s);

    // The cats pack has been active since it was created, so the toggle has a mark to move.
    QTest::mouseClick(section(manager, u"tolvar"_s)->toggle(), Qt::LeftButton);
    EXPECT_EQ(state->stickerState.activePackId, u"tolvar"_s);

    QTest::mouseClick(manager, Qt::LeftButton, {}, manager->panelRect().center().toPoint());
    EXPECT_TRUE(state->stickerState.stickerManagerOpen) << "a tap on the panel does not close";
    // A point close to the window's corner lies outside the panel, so this click lands on the
    // scrim. The click before it shows that the position decides, as both go to the same widget.
    QTest::mouseClick(manager, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(state->stickerState.stickerManagerOpen);
}

// Each test above runs twice, and the names end in the theme instead of a number. The saved
// pictures carry the theme in their file names as well, so the two runs do not overwrite each
// other.
INSTANTIATE_TEST_SUITE_P(Themes, StickerManagerTest, ::testing::Values(AppTheme::dark, AppTheme::light),
                         [](const auto &info) { return info.param == AppTheme::dark ? "dark" : "light"; });

}  // namespace

namespace {

// The shells show the sticker-making views while their flags are set, the emoji dialog above the
// new-pack dialog above the manager.
TEST(StickerMakingLayers, TheShellShowsTheRealViewsOverTheWholeWindow) {
    // Declared before the layer stack, so it is destroyed after the stack that is built on it. The
    // three flags are already set when the stack is made.
    AppState state;
    state.stickerState.stickerManagerOpen = true;
    state.stickerState.stickerCreateOpen = true;
    state.stickerState.emojiCreateOpen = true;
    LayerStack layers(state, views::Host::shell);
    layers.resize(1000, 700);
    layers.show();
    // Other layers may be visible too, so only the three names of interest are kept, in the order
    // the stack reports them. That order is the point of the comparison.
    QStringList shown;
    for (const QString &name : layers.visibleLayers())
        if (name == u"StickerManager"_s || name == u"StickerCreate"_s || name == u"CustomEmojiCreate"_s) shown << name;
    EXPECT_EQ(shown, QStringList({u"StickerManager"_s, u"StickerCreate"_s, u"CustomEmojiCreate"_s}));
    // A layer's name alone does not prove what is behind it; the casts give null unless the actual
    // view classes were created.
    EXPECT_TRUE(dynamic_cast<StickerManager *>(layers.layer("StickerManager")));
    EXPECT_TRUE(dynamic_cast<StickerCreate *>(layers.layer("StickerCreate")));
    EXPECT_TRUE(dynamic_cast<CustomEmojiCreate *>(layers.layer("CustomEmojiCreate")));
    EXPECT_EQ(layers.layer("CustomEmojiCreate")->size(), QSize(1000, 700));
    state.dispose();
}

}  // namespace

}  // namespace sticker_manager_test
