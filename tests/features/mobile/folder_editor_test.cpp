// The folder editor offscreen in both themes and both forms, on a real window state and its folder
// operations: the name and emoji, the type rows, including and excluding chats by search, the two
// views and the header, and a folder that disappears while the editor is open.

#include "features/mobile/folder_editor_parts.h"
#include "features/mobile/mobile_folder_editor.h"
#include "state/app_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"
#include "widgets/virtual_list.h"

#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace folder_editor_test {

namespace {

using namespace Qt::StringLiterals;
using testing_support::pump;

// Runs the phone folder editor on the folder "work" of a real AppState, once for each pairing of
// theme and form. A test opens the editor, drives it with synthetic clicks and key events, and
// checks the stored folder as well as what the editor lists. The fixture's helpers pump after
// their input, so the state and the views have settled when the next line reads them. The close
// callback only counts, which leaves the editor usable after it has asked to be closed.
Chat chat(const QString &id, const QString &name, const QString &kind = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.group = kind == u"group"_s;
    c.prev = u"hi"_s;
    c.timeUnix = 100;
    return c;
}

struct Form {
    AppTheme theme;
    bool dialog;
};

class FolderEditorTest : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        // The host owns the state, and later the editor too, so neither is deleted by hand.
        state = new AppState(&host);
        state->appearance.theme = GetParam().theme;
        state->settings.reduceMotion = true;
        state->sync.chatsLoaded = true;
        state->chats = {chat(u"mira"_s, u"Мира Соколова"_s), chat(u"oleg"_s, u"Олег"_s),
                        chat(u"team"_s, u"Команда дизайна"_s, u"group"_s), chat(u"news"_s, u"Новости"_s, u"channel"_s),
                        chat(u"old"_s, u"Старый дизайн"_s)};
        // "old" also has "дизайн" in its name, so in the search test only its being archived keeps
        // it out of the results.
        state->chatList.archivedIds = {u"old"_s};
        state->_bumpChats();
        Folder work;
        work.id = u"work"_s;
        work.name = u"Работа"_s;
        work.emoji = u"💼"_s;
        // "ghost" matches no chat. It shows that edits keep an unknown id in place and that such
        // an id can still be listed and removed.
        work.included = {u"mira"_s, u"ghost"_s};
        state->_installFolders({work});
        toasts.watch(*state);
        host.resize(420, 820);
        host.show();
    }
    MobileFolderEditor *open(bool addChats = false) {
        editor = new MobileFolderEditor(
            *state,
            {.folderId = u"work"_s, .addChats = addChats, .onClose = [this] { ++closes; }, .dialog = GetParam().dialog},
            &host);
        editor->setGeometry(host.rect());
        editor->show();
        pump();
        return editor;
    }
    // Fetches the folder anew on each call, so a value read before an edit does not go stale in a
    // later check. A missing folder gives an empty one.
    Folder work() const { return state->folderById(u"work"_s).value_or(Folder{}); }
    void click(QWidget *target) {
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        // A widget released with deleteLater lives on until its DeferredDelete event is delivered.
        // Forcing that here keeps a later findChild from returning a widget of the view just left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump();
    }
    // Turns a key such as "type:groups" or "chat:team" into a row number and clicks that row. An
    // unknown key leaves -1 and fails the check before the list is touched.
    void pick(const QString &key) {
        VirtualList *list = editor->pickList();
        const foldered::PickRows &rows = editor->pickRows();
        int row = -1;
        for (size_t i = 0; i < rows.rows().size(); ++i)
            if (rows.rows()[i].key == key) row = int(i);
        ASSERT_GE(row, 0) << key.toStdString();
        // Scrolling comes before rowRect is read, because the rect changes with the scroll
        // position and a row outside the viewport could not be clicked.
        list->ensureVisible(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center().toPoint());
        pump();
    }
    void type(SelectableEditableText *field, const QString &text) {
        ASSERT_TRUE(field);
        field->ensureFocus();
        // Key events that carry the letters (QTest's key clicks take ASCII only).
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            // sendEvent delivers before it returns and takes no ownership, so events on the stack
            // are fine here.
            QCoreApplication::sendEvent(field->editor(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field->editor(), &release);
        }
        pump();
    }
    // Empties the field with the keys a user would press, so the editor sees an ordinary edit and
    // not a text set from code.
    void clearField(SelectableEditableText *field) {
        field->ensureFocus();
        QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        pump();
    }
    // Gives each parameter set its own picture names, such as "dialog_dark" or "full_light", so
    // the four runs do not overwrite each other's files.
    QString suffix() const {
        return QString::fromLatin1(GetParam().dialog ? "dialog_" : "full_") +
               (GetParam().theme == AppTheme::dark ? u"dark"_s : u"light"_s);
    }

    QWidget host;
    AppState *state = nullptr;
    MobileFolderEditor *editor = nullptr;
    int closes = 0;
    testing_support::ToastLog toasts;
};

}  // namespace

TEST(FolderEditorSearch, IgnoresCaseAndBlanksAroundTheQuery) {
    struct Case {
        const char *name;
        const char *query;
        bool passes;
    } cases[] = {
        {"Команда дизайна", "", true},          {"Команда дизайна", "   ", true},
        {"Команда дизайна", "ДИЗАЙН", true},    {"Команда дизайна", "  диз ", true},
        {"Команда дизайна", "дизайнер", false}, {"Олег", "мира", false},
    };
    // The query may match anywhere in the name: "  диз " is trimmed and found in the second word.
    // "дизайнер" fails because "дизайна" shares only its first six letters.
    for (const Case &c : cases)
        EXPECT_EQ(foldered::chatMatchesQuery(QString::fromUtf8(c.name), QString::fromUtf8(c.query)), c.passes)
            << c.name << " / " << c.query;
}

TEST_P(FolderEditorTest, TheNameIsStoredTrimmedAndNeverEmpty) {
    open();
    EXPECT_EQ(editor->nameField()->text(), u"Работа"_s);
    clearField(editor->nameField());
    EXPECT_EQ(work().name, u"Работа"_s);  // an empty field keeps the last name
    // Only the stored name is trimmed. Writing the trimmed name back into the field would swallow
    // the space before a second word while it is being typed.
    type(editor->nameField(), u"  Дом  "_s);
    EXPECT_EQ(work().name, u"Дом"_s);
    EXPECT_EQ(editor->nameField()->text(), u"  Дом  "_s);  // the field keeps what was typed
}

TEST_P(FolderEditorTest, AnEmojiOfThePickerIsSetAndClosesIt) {
    open();
    EXPECT_FALSE(editor->isEmojiOpen());
    click(editor->findChild<QWidget *>(u"FolderEditorEmojiButton"_s));
    ASSERT_TRUE(editor->isEmojiOpen());
    QWidget *grid = editor->findChild<QWidget *>(u"FolderEditorEmojiGrid"_s);
    ASSERT_TRUE(grid && grid->isVisible());
    testing_support::savePicture(*editor, u"folder_editor_emoji_"_s + suffix());
    // The third cell of the first row is 🥹.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(10 + 2 * 42 + 19, 10 + 19));
    pump();
    // The click fell at x = 10 + 2 * 42 + 19 = 113 and y = 29, so a change to the grid's spacing
    // or to the order of the emoji breaks this check.
    EXPECT_EQ(work().emoji, u"🥹"_s);
    EXPECT_FALSE(editor->isEmojiOpen());
    // The pointer is read again after the picker closed, so closing has to hide the grid and not
    // delete it.
    EXPECT_FALSE(grid->isVisible());
}

TEST_P(FolderEditorTest, TypeRowsToggleTheFoldersTypes) {
    open(true);
    ASSERT_TRUE(editor->isAdding());
    EXPECT_EQ(editor->title(), u"Включить чаты"_s);
    pick(u"type:groups"_s);
    EXPECT_EQ(work().types, QStringList{u"groups"_s});
    pick(u"type:bots"_s);
    pick(u"type:groups"_s);
    // Picking a type toggles it: the list goes from groups to groups and bots, and the second pick
    // of groups leaves bots alone.
    EXPECT_EQ(work().types, QStringList{u"bots"_s});
}

TEST_P(FolderEditorTest, ChatsAreIncludedBySearchAndArchivedOnesNeverOffered) {
    open(true);
    // "mira" is offered although the folder already includes it, because the same row serves to
    // take it out again.
    EXPECT_EQ(editor->offeredChats(), (QStringList{u"mira"_s, u"oleg"_s, u"team"_s, u"news"_s}));
    type(editor->searchField(), u" ДИЗАЙН "_s);
    // The query keeps its blanks and capitals; they are ignored only when names are compared.
    EXPECT_EQ(editor->query(), u" ДИЗАЙН "_s);
    EXPECT_EQ(editor->offeredChats(), QStringList{u"team"_s});  // "Старый дизайн" is archived
    pick(u"chat:team"_s);
    // The new id goes to the end, and "ghost" keeps its place.
    EXPECT_EQ(work().included, (QStringList{u"mira"_s, u"ghost"_s, u"team"_s}));
    testing_support::savePicture(*editor, u"folder_editor_add_"_s + suffix());
    type(editor->searchField(), u"нет такого"_s);
    EXPECT_TRUE(editor->offeredChats().isEmpty());
    // Back to the main view, which lists the new chat; the search starts empty next time.
    click(editor->findChild<QWidget *>(u"FolderEditorClose"_s));
    EXPECT_FALSE(editor->isAdding());
    EXPECT_EQ(editor->title(), u"Настройка"_s);
    EXPECT_EQ(editor->listedChats(false), (QStringList{u"mira"_s, u"ghost"_s, u"team"_s}));
    click(editor->findChild<QWidget *>(u"FolderEditorAddIncluded"_s));
    EXPECT_TRUE(editor->query().isEmpty());
    EXPECT_TRUE(editor->searchField()->text().isEmpty());
    // All four unarchived chats are back, "team" among them although it is included by now.
    EXPECT_EQ(editor->offeredChats().size(), 4);
}

TEST_P(FolderEditorTest, ExcludingMovesAChatOffTheIncludedListAndShowsNoTypes) {
    open();
    click(editor->findChild<QWidget *>(u"FolderEditorAddExcluded"_s));
    ASSERT_TRUE(editor->isExcluding());
    for (const foldered::PickRows::Row &r : editor->pickRows().rows())
        EXPECT_NE(r.kind, foldered::PickRows::Kind::type);
    type(editor->searchField(), u"мира"_s);
    pick(u"chat:mira"_s);
    // "mira" was on the included list, so excluding it must also take it off there; a chat may not
    // stand on both lists.
    EXPECT_EQ(work().included, QStringList{u"ghost"_s});
    EXPECT_EQ(work().excluded, QStringList{u"mira"_s});
    pick(u"chat:mira"_s);  // ticked again: off the list being edited
    EXPECT_TRUE(work().excluded.isEmpty());
}

TEST_P(FolderEditorTest, RemovingAnIncludedChatTheTypesTakeExcludesIt) {
    // Set up through the state before the editor opens: "team" is now in the folder twice over, by
    // name and by the groups type. The false selects the included list, as it does for listedChats
    // and crossOf.
    state->toggleFolderChat(u"work"_s, u"team"_s, false);
    state->toggleFolderType(u"work"_s, u"groups"_s);
    open();
    EXPECT_EQ(editor->listedChats(false), (QStringList{u"mira"_s, u"ghost"_s, u"team"_s}));
    testing_support::savePicture(*editor, u"folder_editor_main_"_s + suffix());
    // The column is kept across three clicks that also flush deferred deletes, so it has to
    // survive the edits. The crosses are looked up afresh for each click.
    foldered::MainColumn *main = editor->mainColumn();
    ASSERT_TRUE(main);
    click(main->crossOf(u"team"_s, false));  // a group: the folder's types still take it
    // Dropping "team" from the included list alone would change nothing, since the groups type
    // would still bring it in. That is why it must turn up among the excluded.
    EXPECT_EQ(work().included, (QStringList{u"mira"_s, u"ghost"_s}));
    EXPECT_EQ(work().excluded, QStringList{u"team"_s});
    EXPECT_EQ(editor->listedChats(true), QStringList{u"team"_s});
    click(main->crossOf(u"ghost"_s, false));  // names no chat, listed under its id, just dropped
    EXPECT_EQ(work().included, QStringList{u"mira"_s});
    EXPECT_EQ(work().excluded, QStringList{u"team"_s});
    click(main->crossOf(u"team"_s, true));
    EXPECT_TRUE(work().excluded.isEmpty());
}

TEST_P(FolderEditorTest, TheHeaderLeadsBackThenClosesAndTheCheckToasts) {
    open(true);
    click(editor->findChild<QWidget *>(u"FolderEditorClose"_s));
    EXPECT_FALSE(editor->isAdding());
    // The first click only leaves the adding view; the second, made in the main view, asks to
    // close.
    EXPECT_EQ(closes, 0);
    click(editor->findChild<QWidget *>(u"FolderEditorClose"_s));
    EXPECT_EQ(closes, 1);
    click(editor->findChild<QWidget *>(u"FolderEditorDone"_s));
    EXPECT_EQ(closes, 2);
    // value(0) gives an empty string when no toast was shown, so a missing toast fails the
    // comparison and does not crash.
    EXPECT_EQ(toasts.texts().value(0), u"Папка сохранена"_s);
}

TEST_P(FolderEditorTest, AFolderDeletedMeanwhileClosesTheEditorOnce) {
    open();
    state->deleteFolder(u"work"_s);
    EXPECT_EQ(closes, 0);  // after the current frame
    pump();
    // The editor still exists here, as the callback merely counts, and it hears of another change
    // while its folder is gone. The count must stay at one.
    state->notify();
    pump();
    EXPECT_EQ(closes, 1);
}

TEST_P(FolderEditorTest, TheFormsDifferOnlyInTheirBackground) {
    open();
    EXPECT_EQ(editor->isDialog(), GetParam().dialog);
    // Only the full form has a wallpaper child, so its absence identifies the dialog.
    EXPECT_EQ(editor->findChild<QWidget *>(u"FolderEditorWallpaper"_s) != nullptr, !GetParam().dialog);
}

// The theme and the form vary independently, which makes four runs of every parameterised test
// above.
INSTANTIATE_TEST_SUITE_P(FormsAndThemes, FolderEditorTest,
                         ::testing::Values(Form{AppTheme::dark, false}, Form{AppTheme::light, false},
                                           Form{AppTheme::dark, true}, Form{AppTheme::light, true}));

}  // namespace folder_editor_test
