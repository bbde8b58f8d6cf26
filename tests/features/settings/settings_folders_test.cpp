// The settings sub-window and its chat-folders page offscreen in both themes, on a real window
// state with its folder operations: what the page lists and recommends, the counts' plural
// forms, the two forms by width, the scrim, the bin and the rows that open the folder editor.

#include "app/root_navigator.h"
#include "features/chat/folder_editor_dialog/folder_editor_dialog.h"
#include "features/mobile/mobile_folder_editor.h"
#include "features/settings/folders_sub.h"
#include "features/settings/settings.h"
#include "state/app_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"
#include "widgets/glass_surface.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include <QTest>
#include <gtest/gtest.h>

namespace settings_folders_test {

namespace {

using namespace Qt::StringLiterals;
using testing_support::pump;

Chat dm(const QString &id) {
    Chat c;
    c.id = id;
    c.name = id;
    c.prev = u"hi"_s;
    c.timeUnix = 100;
    return c;
}

Folder withChats(const QString &id, const QString &name, qsizetype chats) {
    Folder f;
    f.id = id;
    f.name = name;
    f.emoji = u"💼"_s;
    for (qsizetype i = 0; i < chats; ++i) f.included << QStringLiteral("c%1").arg(i);
    return f;
}

class SettingsFoldersTest : public ::testing::TestWithParam<AppTheme> {
protected:
    SettingsFoldersTest() {
        state = new AppState(&host);
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
        state->sync.chatsLoaded = true;
        for (int i = 0; i < 11; ++i) state->chats << dm(QStringLiteral("c%1").arg(i));
        state->_bumpChats();
        toasts.watch(*state);
        home = new QWidget;
        navigator = new RootNavigator(home, &host);
        host.resize(1000, 800);
        navigator->setGeometry(host.rect());
        state->openSettingsSub();
        sub = new SettingsSubWindow(*state, home);
        sub->setGeometry(home->rect());
        host.show();
        pump();
    }

    template <class T>
    QList<T *> shown(const char *name = nullptr) const {
        QList<T *> out;
        for (T *w : sub->findChildren<T *>())
            if (w->isVisibleTo(sub) && (!name || w->objectName() == QLatin1String(name))) out.append(w);
        return out;
    }
    QStringList folderRows() const {
        QStringList out;
        for (QWidget *row : shown<QWidget>("FolderRow")) out << row->property("folderId").toString();
        return out;
    }
    QStringList recommendations() const {
        QStringList out;
        for (QWidget *row : shown<QWidget>("RecRow")) out << row->property("recTitle").toString();
        return out;
    }
    QWidget *folderRow(const QString &id) const {
        for (QWidget *row : shown<QWidget>("FolderRow"))
            if (row->property("folderId").toString() == id) return row;
        return nullptr;
    }
    void click(QWidget *target, QPoint at = {}) {
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, at.isNull() ? target->rect().center() : at);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump();
    }
    QString suffix() const { return GetParam() == AppTheme::dark ? u"dark"_s : u"light"_s; }

    QWidget host;
    AppState *state = nullptr;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;
    SettingsSubWindow *sub = nullptr;
    testing_support::ToastLog toasts;
};

}  // namespace

TEST(RecommendedFolders, AFolderOfTheSameUntranslatedNameHidesIt) {
    struct Case {
        QStringList names;
        QStringList left;
    } cases[] = {
        {{}, {u"Непрочитанные"_s, u"Личные"_s}},
        {{u"Личные"_s}, {u"Непрочитанные"_s}},
        {{u"Непрочитанные"_s, u"Работа"_s}, {u"Личные"_s}},
        {{u"личные"_s, u"Unread"_s}, {u"Непрочитанные"_s, u"Личные"_s}},  // names compare exactly
    };
    for (const Case &c : cases) {
        QStringList left;
        for (const settings::RecFolder &r : settings::recommendedFoldersMissing(c.names))
            left << QString::fromUtf8(r.title);
        EXPECT_EQ(left, c.left) << c.names.join(u',').toStdString();
    }
}

TEST_P(SettingsFoldersTest, NoFoldersShowsTheCreateRowAndBothRecommendations) {
    EXPECT_TRUE(folderRows().isEmpty());
    EXPECT_EQ(shown<QWidget>("CreateFolderRow").size(), 1);
    EXPECT_EQ(recommendations(), (QStringList{u"Непрочитанные"_s, u"Личные"_s}));
    testing_support::savePicture(*sub, u"settings_folders_empty_"_s + suffix());
}

TEST_P(SettingsFoldersTest, AddingARecommendationListsItWithItsCountAndLeavesTheOther) {
    QList<QWidget *> recs = shown<QWidget>("RecRow");
    ASSERT_EQ(recs.size(), 2);
    const double before = sub->panel()->panelRect().height();
    auto *add = recs[1]->findChild<QWidget *>(u"RecAddButton"_s);
    click(add);
    // A folder row took a recommendation's place: the panel still fits the whole page.
    EXPECT_NEAR(sub->panel()->panelRect().height(), before, 12);
    ASSERT_EQ(state->folders.size(), 2);
    const Folder added = state->folders.last();
    EXPECT_EQ(added.name, u"Личные"_s);
    EXPECT_EQ(added.emoji, u"👤"_s);
    EXPECT_EQ(added.color, u"#34C759"_s);
    EXPECT_EQ(added.types, (QStringList{u"contacts"_s, u"nonContacts"_s}));
    EXPECT_EQ(toasts.texts().value(0), u"Папка «Личные» добавлена"_s);
    EXPECT_EQ(folderRows(), QStringList{added.id});
    EXPECT_EQ(recommendations(), QStringList{u"Непрочитанные"_s});
    const qsizetype count = state->chatsForFolder(added.id).size();
    EXPECT_EQ(folderRow(added.id)->property("countLabel").toString(),
              AppState::_plural(count, u"чат"_s, u"чата"_s, u"чатов"_s));
    testing_support::savePicture(*sub, u"settings_folders_added_"_s + suffix());
}

TEST_P(SettingsFoldersTest, RenamingAFolderToARecommendationHidesIt) {
    state->_installFolders({withChats(u"f1"_s, u"Работа"_s, 1)});
    state->notify();
    pump();
    ASSERT_EQ(recommendations().size(), 2);
    state->renameFolder(u"f1"_s, u"Непрочитанные"_s);
    pump();
    EXPECT_EQ(recommendations(), QStringList{u"Личные"_s});
}

TEST_P(SettingsFoldersTest, CountsTakeTheirPluralForm) {
    state->_installFolders({withChats(u"one"_s, u"Один"_s, 1), withChats(u"three"_s, u"Три"_s, 3),
                            withChats(u"five"_s, u"Пять"_s, 5), withChats(u"eleven"_s, u"Одиннадцать"_s, 11)});
    state->notify();
    pump();
    ASSERT_EQ(folderRows(), (QStringList{u"one"_s, u"three"_s, u"five"_s, u"eleven"_s}));
    const std::pair<const char *, QString> expected[] = {
        {"one", u"1 чат"_s}, {"three", u"3 чата"_s}, {"five", u"5 чатов"_s}, {"eleven", u"11 чатов"_s}};
    for (const auto &[id, label] : expected)
        EXPECT_EQ(folderRow(QString::fromLatin1(id))->property("countLabel").toString(), label) << id;
    testing_support::savePicture(*sub, u"settings_folders_counts_"_s + suffix());
}

TEST_P(SettingsFoldersTest, PhoneWindowsUnder600AreFullScreenAndOthersAPanel) {
    struct Case {
        int width;
        bool filling;
    } cases[] = {{599, true}, {600, false}, {999, false}, {1400, false}};
    for (const Case &c : cases) {
        sub->resize(c.width, 800);
        pump();
        EXPECT_EQ(sub->isFilling(), c.filling) << c.width;
        const QRectF panel = sub->panel()->panelRect().translated(sub->panel()->pos());
        if (c.filling) {
            EXPECT_EQ(panel, QRectF(sub->rect())) << c.width;
        } else {
            EXPECT_LE(panel.width(), 480) << c.width;
            EXPECT_LE(panel.height(), 0.86 * 800) << c.width;
            EXPECT_NEAR(panel.center().x(), c.width / 2.0, 1) << c.width;
        }
    }
    sub->resize(599, 800);
    pump();
    testing_support::savePicture(*sub, u"settings_folders_full_"_s + suffix());
}

TEST_P(SettingsFoldersTest, AScrimTapClosesAndAPanelTapDoesNot) {
    const QRectF panel = sub->panel()->panelRect().translated(sub->panel()->pos());
    // Inside the panel, where nothing takes the press: the sub-page stays.
    click(sub, QPoint(int(panel.center().x()), int(panel.bottom()) - 3));
    EXPECT_TRUE(state->overlays.settingsSubPage.has_value());
    click(sub, QPoint(5, 5));
    EXPECT_FALSE(state->overlays.settingsSubPage.has_value());
}

TEST_P(SettingsFoldersTest, TheBinDeletesAtOnceWithItsToast) {
    state->_installFolders({withChats(u"f1"_s, u"Работа"_s, 2), withChats(u"f2"_s, u"Дом"_s, 1)});
    state->notify();
    pump();
    click(folderRow(u"f1"_s)->findChild<QWidget *>(u"FolderRowDelete"_s));
    EXPECT_FALSE(state->folderById(u"f1"_s).has_value());
    EXPECT_EQ(toasts.texts().value(0), u"Папка «Работа» удалена"_s);
    EXPECT_EQ(folderRows(), QStringList{u"f2"_s});
}

TEST_P(SettingsFoldersTest, RowsOpenTheEditorAndTheCreateRowOnItsAddChatsView) {
    state->_installFolders({withChats(u"f1"_s, u"Работа"_s, 2)});
    state->notify();
    pump();
    KitPressable *area = nullptr;
    for (QWidget *w : folderRow(u"f1"_s)->findChildren<QWidget *>())
        if (!area) area = dynamic_cast<KitPressable *>(w);
    click(area);
    ASSERT_EQ(navigator->depth(), 2);
    auto *dialog = dynamic_cast<FolderEditorDialog *>(qobject_cast<QWidget *>(navigator->viewAt(1)));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->editor()->folderId(), u"f1"_s);
    EXPECT_FALSE(dialog->editor()->isAdding());
    dialog->close();
    pump();

    auto *create = dynamic_cast<KitRow *>(shown<QWidget>("CreateFolderRow").value(0));
    ASSERT_TRUE(create);
    click(create->pressable());
    ASSERT_EQ(state->folders.size(), 3);
    const Folder made = state->folders.last();
    EXPECT_EQ(made.name, u"Новая папка"_s);
    EXPECT_EQ(state->openChat.folderId, made.id);
    ASSERT_EQ(navigator->depth(), 2);
    dialog = dynamic_cast<FolderEditorDialog *>(qobject_cast<QWidget *>(navigator->viewAt(1)));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->editor()->folderId(), made.id);
    EXPECT_TRUE(dialog->editor()->isAdding());
}

TEST_P(SettingsFoldersTest, TheBackButtonAndEscapeChainClose) {
    click(sub->findChild<QWidget *>(u"SettingsSubBack"_s));
    EXPECT_FALSE(state->overlays.settingsSubPage.has_value());
    state->openSettingsSub();
    EXPECT_TRUE(state->closeTopOverlay());
    EXPECT_FALSE(state->overlays.settingsSubPage.has_value());
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsFoldersTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace settings_folders_test
