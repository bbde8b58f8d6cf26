// The folder rail buttons on the unified rail and the folder editor dialog, offscreen in both
// themes: a tap selects and notifies once, "all" has no secondary action, the badge counts in
// full, the rail lists the folders only for the user's own folders and in chats mode, and the
// dialog's size, barrier and single pop.

#include "app/root_navigator.h"
#include "features/chat/folder_editor_dialog/folder_editor_dialog.h"
#include "features/chat/folder_rail/folder_rail.h"
#include "features/guilds/rail/unified_rail.h"
#include "features/mobile/mobile_folder_editor.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/glass_surface.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace folder_rail_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

Chat chat(const QString &id, qint64 unread) {
    Chat c;
    c.id = id;
    c.name = id;
    c.unread = unread;
    return c;
}

Folder folder(const QString &id, QStringList included) {
    Folder f;
    f.id = id;
    f.name = id == u"work"_s ? u"Работа"_s : u"Личное"_s;
    f.emoji = u"💼"_s;
    f.included = std::move(included);
    return f;
}

class FolderRailTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        state = new AppState(&host);
        state->appearance.theme = GetParam() ? AppTheme::dark : AppTheme::light;
        state->settings.reduceMotion = true;
        state->sync.chatsLoaded = true;
        state->chats = {chat(u"a"_s, 1000), chat(u"b"_s, 234), chat(u"c"_s, 0)};
        state->_bumpChats();
        state->_installFolders({folder(u"work"_s, {u"a"_s, u"b"_s}), folder(u"home"_s, {u"c"_s})});
        home = new QWidget;
        navigator = new RootNavigator(home, &host);
        host.resize(480, 900);
        navigator->setGeometry(host.rect());
        column = new UnifiedRail(*state, nullptr, home);
        column->setGeometry(0, 0, 72, 600);
        host.show();
        pump();
    }
    FolderRailButton *button(const QString &id) const {
        for (FolderRailButton *b : column->folderButtons())
            if (b->folder().id == id) return b;
        return nullptr;
    }

    QWidget host;
    AppState *state = nullptr;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;
    UnifiedRail *column = nullptr;
};

TEST_P(FolderRailTest, TapSelectsAndNotifiesOnceAllHasNoEditor) {
    ASSERT_EQ(column->folderButtons().size(), 3);
    EXPECT_EQ(column->folderButtons().first()->folder().id, u"all"_s);
    QSignalSpy changes(state, &AppState::changed);
    QTest::mouseClick(button(u"work"_s), Qt::LeftButton);
    EXPECT_EQ(state->openChat.folderId, u"work"_s);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(button(u"work"_s)->face().selected);

    // "all": a tap selects it; a right click and a long press open nothing.
    FolderRailButton *all = button(u"all"_s);
    QTest::mouseClick(all, Qt::RightButton);
    QTest::mousePress(all, Qt::LeftButton);
    pump(std::chrono::milliseconds(650));
    QTest::mouseRelease(all, Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(state->openChat.folderId, u"all"_s);  // the long press ended as a tap
}

TEST_P(FolderRailTest, TheDrawerButtonAboveTheFoldersOpensTheDrawer) {
    // While the rail shows, the chat list hides its own drawer button: the rail's is the way in.
    QWidget *drawer = column->drawerButton();
    ASSERT_TRUE(drawer && drawer->isVisible());
    EXPECT_LT(drawer->geometry().bottom(), button(u"all"_s)->mapTo(column, QPoint(0, 0)).y());
    QTest::mouseClick(drawer, Qt::LeftButton);
    EXPECT_TRUE(state->overlays.drawerOpen);
}

TEST_P(FolderRailTest, SecondaryActionsOpenTheEditorOfTheFolder) {
    QTest::mouseClick(button(u"home"_s), Qt::RightButton);
    pump();
    ASSERT_EQ(navigator->depth(), 2);
    auto *opened = dynamic_cast<FolderEditorDialog *>(qobject_cast<QWidget *>(navigator->viewAt(1)));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->editor()->folderId(), u"home"_s);
    EXPECT_FALSE(opened->editor()->isAdding());
    EXPECT_EQ(state->openChat.folderId, u"all"_s);  // a right click does not select
    navigator->maybePop();
    pump();

    // A long press opens it too, and its release is no tap.
    QTest::mousePress(button(u"work"_s), Qt::LeftButton);
    pump(std::chrono::milliseconds(650));
    QTest::mouseRelease(button(u"work"_s), Qt::LeftButton);
    pump();
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(state->openChat.folderId, u"all"_s);
}

TEST_P(FolderRailTest, BadgeShowsTheFullCountAndNothingAtZero) {
    EXPECT_TRUE(button(u"work"_s)->showsBadge());
    EXPECT_EQ(button(u"work"_s)->badgeText(), u"1234"_s);
    EXPECT_FALSE(button(u"home"_s)->showsBadge());
    // The button rebuilds on its own triple only.
    const int builds = button(u"home"_s)->buildCount();
    state->chats[0].unread = 999;
    state->_bumpChats();
    state->notify();
    EXPECT_EQ(button(u"work"_s)->badgeText(), u"1233"_s);
    EXPECT_EQ(button(u"home"_s)->buildCount(), builds);
    testing_support::savePicture(*column, GetParam() ? u"folder_rail_dark"_s : u"folder_rail_light"_s);
}

TEST_P(FolderRailTest, ColumnShowsOnlyWithOwnFoldersAndNoOpenGuild) {
    state->guilds().activeGuildId = u"g1"_s;
    state->notify();
    EXPECT_TRUE(column->folderButtons().isEmpty());
    state->guilds().activeGuildId.reset();
    state->notify();
    EXPECT_EQ(column->folderButtons().size(), 3);
    state->deleteFolder(u"work"_s);
    state->deleteFolder(u"home"_s);
    EXPECT_TRUE(column->folderButtons().isEmpty());
}

TEST_P(FolderRailTest, DialogSizeBarrierAndSinglePop) {
    struct Case {
        QSize area, dialog;
    } cases[] = {
        {{480, 900}, {448, 720}},
        {{491, 700}, {459, 652}},
        {{1200, 1000}, {460, 720}},
        {{20, 30}, {0, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(folderEditorDialogSize(c.area), c.dialog) << c.area.width();

    // A page below the dialog, then the dialog over it.
    navigator->push(new QWidget);
    showFolderEditorDialog(home, u"work"_s, true);
    pump();
    ASSERT_EQ(navigator->depth(), 3);
    auto *dialog = qobject_cast<QWidget *>(navigator->viewAt(2));
    auto *editorDialog = dynamic_cast<FolderEditorDialog *>(dialog);
    ASSERT_NE(editorDialog, nullptr);
    EXPECT_EQ(editorDialog->editor()->folderId(), u"work"_s);
    EXPECT_TRUE(editorDialog->editor()->isAdding());
    EXPECT_TRUE(editorDialog->editor()->isDialog());
    EXPECT_EQ(editorDialog->panel()->panelRect().size().toSize(), QSize(448, 720));

    // The barrier keeps it open; Escape leaves the chat picker first, then closes the editor,
    // from the dialog and from a field inside it alike.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(navigator->depth(), 3);
    QTest::keyClick(dialog, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(editorDialog->editor()->isAdding());
    EXPECT_EQ(navigator->depth(), 3);
    auto *field = editorDialog->findChild<SelectableEditableText *>();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    pump();
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(editorDialog->closeCount(), 1);

    // Two quick closes pop only the dialog.
    showFolderEditorDialog(home, u"work"_s);
    pump();
    ASSERT_EQ(navigator->depth(), 3);
    auto *again = dynamic_cast<FolderEditorDialog *>(qobject_cast<QWidget *>(navigator->viewAt(2)));
    ASSERT_NE(again, nullptr);
    again->close();
    again->close();
    pump();
    EXPECT_EQ(navigator->depth(), 2);
}

INSTANTIATE_TEST_SUITE_P(Themes, FolderRailTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace

}  // namespace folder_rail_test
