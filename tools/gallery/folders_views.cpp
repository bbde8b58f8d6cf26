// Gallery views of the chat-folders page in the settings sub-window (the floating panel and the
// full-screen phone form) and of the folder editor (its main view with the emoji picker and its
// add-chats view, full screen over the wallpaper and in the desktop dialog), each in both themes.

#include "gallery.h"
#include "gallery_chats.h"

#include "src/app/root_navigator.h"
#include "src/features/chat/folder_editor_dialog/folder_editor_dialog.h"
#include "src/features/mobile/mobile_folder_editor.h"
#include "src/features/settings/settings.h"
#include "src/state/app_state.h"

#include <QCoreApplication>
#include <QPainter>

namespace folders_views {

namespace {

const char *themeSuffix(AppTheme theme) { return theme == AppTheme::dark ? "dark" : "light"; }

using gallery::demoChat;

// A host with a window state seeded with chats and two folders, painting the window's backdrop.
class FoldersHost : public QWidget {
public:
    // Chats are stored before the folders that name them by id, so the folders are installed over
    // a list that already holds their chats.
    explicit FoldersHost(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->sync.chatsLoaded = true;
        state->chats = {
            demoChat("mira", "Мира Соколова", "linear-gradient(135deg,#FF9F0A,#FF375F)", "МС"),
            demoChat("oleg", "Олег Петров", "linear-gradient(135deg,#30B0C7,#0A84FF)", "ОП"),
            demoChat("team", "Команда дизайна", "linear-gradient(135deg,#34C759,#30B0C7)", "КД", "group"),
            demoChat("news", "Вестник", "linear-gradient(135deg,#BF5AF2,#5E5CE6)", "В", "channel"),
            demoChat("lev", "Лев Орлов", "linear-gradient(135deg,#FFD60A,#FF9F0A)", "ЛО"),
            demoChat("docs", "Документы", "linear-gradient(135deg,#8E8E93,#636366)", "Д", "group"),
        };
        state->_bumpChats();
        Folder work;
        work.id = QStringLiteral("work");
        work.name = QStringLiteral("Работа");
        work.emoji = QStringLiteral("💼");
        work.color = QStringLiteral("#FF9F0A");
        // "f_gone" matches none of the chats above, so the folder also covers an id that cannot be
        // resolved.
        work.included = {QStringLiteral("team"), QStringLiteral("docs"), QStringLiteral("f_gone")};
        // "news" is the seeded chat of kind "channel", so it falls under the folder's channel type
        // and is excluded by name at the same time. The editor thus has both sorts of rule to
        // show.
        work.excluded = {QStringLiteral("news")};
        work.types = {QStringLiteral("channels")};
        Folder people;
        people.id = QStringLiteral("people");
        people.name = QStringLiteral("Люди");
        people.emoji = QStringLiteral("👥");
        people.color = QStringLiteral("#0A84FF");
        // These three are the direct chats, seeded without a kind.
        people.included = {QStringLiteral("mira"), QStringLiteral("oleg"), QStringLiteral("lev")};
        state->_installFolders({work, people});
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// One builder serves both forms of the page; only the size passed in differs. The host is resized
// first because the sub-window copies its rectangle.
QWidget *foldersPage(AppTheme theme, QSize size) {
    auto *host = new FoldersHost(theme);
    host->resize(size);
    // The state is switched to the settings sub-window before the widget for it is built.
    host->state->openSettingsSub();
    auto *sub = new SettingsSubWindow(*host->state, host);
    sub->setGeometry(host->rect());
    return host;
}

enum class EditorLook { main, emoji, add };

// Expects a freshly built editor and should be called once: the emoji picker is toggled, so a
// second call would close it again. The main look matches neither test and leaves the editor as
// built.
void showLook(MobileFolderEditor *editor, EditorLook look) {
    if (look == EditorLook::emoji) editor->toggleEmojiPicker();
    if (look == EditorLook::add) editor->openAdding(false);
}

QWidget *fullEditor(AppTheme theme, EditorLook look) {
    auto *host = new FoldersHost(theme);
    host->resize(420, 820);
    // The id has to be that of a seeded folder. Here the editor sits directly on the host, with no
    // navigator or dialog around it.
    auto *editor = new MobileFolderEditor(*host->state, {.folderId = QStringLiteral("work")}, host);
    editor->setGeometry(host->rect());
    showLook(editor, look);
    return host;
}

QWidget *dialogEditor(AppTheme theme, EditorLook look) {
    auto *host = new FoldersHost(theme);
    host->resize(900, 820);
    auto *home = new QWidget;
    auto *navigator = new RootNavigator(home, host);
    navigator->setGeometry(host->rect());
    // Kept in a variable because the look is applied through the dialog's inner editor after the
    // dialog has been pushed.
    auto *dialog = new FolderEditorDialog(*host->state, QStringLiteral("work"), false);
    navigator->push(dialog, RootNavigator::RouteKind::popup);
    showLook(dialog->editor(), look);
    return host;
}

// Registration happens while this constant is initialised. Seven calls for each of the two themes
// add 14 views; the emoji look is registered in the full-screen form only.
const bool kFoldersViewsAdded = [] {
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const QString s = QString::fromLatin1(themeSuffix(theme));
        // The suffix is captured by reference, which holds because add is only called within the
        // same round of the loop. The builders are kept for later, so they capture the theme by
        // value.
        const auto add = [&s](const char *name, QSize size, std::function<QWidget *()> make) {
            Gallery::add({QStringLiteral("%1_%2").arg(QLatin1String(name), s), size, std::move(make)});
        };
        add("settings_folders_dialog", {1000, 800}, [theme] { return foldersPage(theme, {1000, 800}); });
        // Same page as the line above at 560 instead of 1000 wide, which is what brings up the
        // full-screen form.
        add("settings_folders_full", {560, 800}, [theme] { return foldersPage(theme, {560, 800}); });
        add("folder_editor_main_full", {420, 820}, [theme] { return fullEditor(theme, EditorLook::main); });
        add("folder_editor_emoji_full", {420, 820}, [theme] { return fullEditor(theme, EditorLook::emoji); });
        add("folder_editor_add_full", {420, 820}, [theme] { return fullEditor(theme, EditorLook::add); });
        add("folder_editor_main_dialog", {900, 820}, [theme] { return dialogEditor(theme, EditorLook::main); });
        add("folder_editor_add_dialog", {900, 820}, [theme] { return dialogEditor(theme, EditorLook::add); });
    }
    return true;
}();

}  // namespace

}  // namespace folders_views
