// The chat menu over the chat-list sidebar: on a direct chat, an owned group, a channel, the
// saved messages and an archived chat; its folder picker with folders and without; and the card
// that asks before a group is deleted for everyone.

#include "gallery.h"

#include "src/features/chat/menus/chat_menu.h"
#include "src/features/chat/menus/context_menu.h"
#include "src/features/chat/sidebar/sidebar.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"

#include <QCoreApplication>

namespace chat_menu_views {

namespace {

// Builds the chat menu over a real sidebar for pictures, one per combination of theme and case. A
// MenuHost fills its own AppState with five fixed chats, then lays the sidebar and the menu
// overlay over that state. chatMenuView shows the host, opens the menu through the state for the
// chat that chatOf picks, and for the picker and confirm cases goes one row further. Events are
// pumped between these steps, because each works on what the one before put on screen.
Chat sample(const QString &id, const QString &name, const QString &av, const QString &kind = {},
            const QString &owner = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.av = av;
    c.txt = name.left(1).toUpper();
    c.prev = "Последнее сообщение";
    c.time = "12:00";
    c.kind = kind;
    // A channel has a kind but is not a group, so only "group" sets this flag.
    c.group = kind == "group";
    c.ownerId = owner;
    // An empty kind marks a one-to-one chat, so "dm_me_mira" gets the peer "u_dm_me_mira". The
    // saved messages are built with an empty kind too and get a peer the same way.
    if (kind.isEmpty()) c.peerId = "u_" + id;
    return c;
}

// Chooses the chat, the seeded data and how far the menu is driven; direct, picker and pickerEmpty
// share one chat, ownedGroup and confirm another.
enum class Kind { direct, ownedGroup, channel, saved, archived, picker, pickerEmpty, confirm };

struct MenuHost : QWidget {
    MenuHost(AppTheme theme, Kind kind) {
        resize(700, 600);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        // The id must equal the owner given to g_team below: that match makes the group an owned
        // one, while c_news belongs to u_ann.
        state->auth().user = AuthUser{"me", "Я"};
        state->sync.chatsLoaded = true;
        state->openChat.savedChatId = "dm_me_me";
        state->chats = {sample("dm_me_me", "Избранное", "#7C5CFF"),
                        sample("dm_me_mira", "Мира", "linear-gradient(135deg,#FF8A65,#F4511E)"),
                        sample("g_team", "Команда", "linear-gradient(135deg,#64B5F6,#1E88E5)", "group", "me"),
                        sample("c_news", "Новости", "linear-gradient(135deg,#FFD54F,#FFA000)", "channel", "u_ann"),
                        sample("dm_me_oleg", "Олег", "linear-gradient(135deg,#4DB6AC,#00897B)")};
        if (kind == Kind::archived) state->chatList.archivedIds = {"dm_me_oleg"};
        // Without this block no folders are installed, which is the whole difference between
        // pickerEmpty and picker.
        if (kind != Kind::pickerEmpty) {
            Folder work;
            work.id = "f_work";
            work.name = "Работа";
            work.emoji = "💼";
            work.color = "#4DB6AC";
            work.included = {"g_team"};
            Folder friends;
            friends.id = "f_friends";
            friends.name = "Друзья";
            friends.emoji = "🎉";
            friends.color = "#FF8A65";
            friends.included = {"dm_me_mira"};
            state->_installFolders({AppState::seedFolders().first(), work, friends});
        }
        // Comes after the chats, archived ids and folders are assigned and before the sidebar is
        // built from them.
        state->_bumpChats();
        sidebar = new Sidebar(*state, this);
        sidebar->setGeometry(0, 0, 332, 600);
        // Created after the sidebar, so as a later sibling it stacks above it; it covers the full
        // 700 by 600, not just the 332 of the sidebar.
        overlay = new ContextMenuOverlay(*state, this);
        overlay->setGeometry(rect());
    }
    // Runs before QWidget deletes its children, so the state still exists here.
    ~MenuHost() override { state->dispose(); }
    AppState *state = nullptr;
    Sidebar *sidebar = nullptr;
    ContextMenuOverlay *overlay = nullptr;
};

// The cases that break share the direct chat returned at the end.
QString chatOf(Kind kind) {
    switch (kind) {
    case Kind::ownedGroup:
    case Kind::confirm: return "g_team";
    case Kind::channel: return "c_news";
    case Kind::saved: return "dm_me_me";
    case Kind::archived: return "dm_me_oleg";
    case Kind::direct:
    case Kind::picker:
    case Kind::pickerEmpty: break;
    }
    return "dm_me_mira";
}

// The host has no parent and is returned, so the caller owns it.
QWidget *chatMenuView(AppTheme theme, Kind kind) {
    auto *host = new MenuHost(theme, kind);
    host->show();
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    // The point is in host coordinates, inside the sidebar's width, and is mapped to the screen,
    // so the host must already be shown.
    host->state->openChatCtx(chatOf(kind), QPointF(host->mapToGlobal(QPoint(220, 70))));
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    if (auto *menu = qobject_cast<ChatMenu *>(host->overlay->menu())) {
        if (kind == Kind::picker || kind == Kind::pickerEmpty) {
            // The second label is tried only when chooseRow returns false for the first. With
            // folders installed the chat is already in f_friends; in pickerEmpty it is in none.
            if (!menu->chooseRow("Добавить в папку")) menu->chooseRow("Изменить папки");
        }
        if (kind == Kind::confirm) menu->chooseRow("Удалить группу");
    }
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    return host;
}

// The lambdas delay all building until a view is asked for, so no widget is made during static
// initialization. The size repeats the one MenuHost gives itself; change both together.
const GalleryRegistration kChatMenuViews{
    {"chat_menu_direct", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::direct); }},
    {"chat_menu_direct_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::direct); }},
    {"chat_menu_owned_group", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::ownedGroup); }},
    {"chat_menu_owned_group_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::ownedGroup); }},
    {"chat_menu_channel", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::channel); }},
    {"chat_menu_channel_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::channel); }},
    {"chat_menu_saved", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::saved); }},
    {"chat_menu_saved_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::saved); }},
    {"chat_menu_archived", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::archived); }},
    {"chat_menu_archived_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::archived); }},
    {"chat_menu_folder_picker", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::picker); }},
    {"chat_menu_folder_picker_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::picker); }},
    {"chat_menu_folder_picker_empty", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::pickerEmpty); }},
    {"chat_menu_folder_picker_empty_light",
     {700, 600},
     [] { return chatMenuView(AppTheme::light, Kind::pickerEmpty); }},
    {"chat_menu_delete_confirm", {700, 600}, [] { return chatMenuView(AppTheme::dark, Kind::confirm); }},
    {"chat_menu_delete_confirm_light", {700, 600}, [] { return chatMenuView(AppTheme::light, Kind::confirm); }},
};

}  // namespace

}  // namespace chat_menu_views
