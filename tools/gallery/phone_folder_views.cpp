// Gallery views of the phone folder tabs: the home with its folder strip (a selected tab with an
// emoji, badges, a long name), the folder menu of the built-in folder and of a user folder, and
// the folder management screen empty and with three folders, each in both themes.

#include "gallery.h"
#include "gallery_chats.h"

#include "src/features/mobile/mobile_folder_manage.h"
#include "src/features/mobile/mobile_folder_menu.h"
#include "src/features/mobile/mobile_folder_strip.h"
#include "src/features/mobile/mobile_home.h"
#include "src/state/app_state.h"

#include <QCoreApplication>

namespace phone_folder_views {

namespace {

// Builds the phone folder pictures from one seeded state of four chats and three folders.
// homeWithStrip() shows the whole home, waits for the folder strip to come to rest and, if given a
// folder id, opens that folder's menu over its tab. manageView() shows the management screen
// alone, with the folders kept or removed. Each host owns its state and widgets as children, and
// the views are registered during static initialization under a name that ends in the theme.
const char *suffix(AppTheme theme) { return theme == AppTheme::dark ? "dark" : "light"; }

// Names and emoji are decoded as UTF-8 because they go beyond Latin-1. The included list holds
// chat ids, which must match those in folderState().
Folder folder(const char *id, const char *name, const char *emoji, QStringList included) {
    Folder f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    f.emoji = QString::fromUtf8(emoji);
    f.included = std::move(included);
    return f;
}

AppState *folderState(QObject *owner, AppTheme theme) {
    auto *state = new AppState(owner);
    state->settings.reduceMotion = true;
    state->appearance.theme = theme;
    state->sync.chatsLoaded = true;
    const auto chat = [](const char *id, const char *name, const char *av, const char *initials, qint64 unread,
                         const char *kind = "") {
        Chat c = gallery::demoChat(id, name, av, initials, kind);
        c.prev = QStringLiteral("До встречи завтра");
        c.unread = unread;
        return c;
    };
    // The first two chats, 1500 and 3 unread, are both in the "people" folder; the other folders
    // hold chats with nothing unread.
    state->chats = {
        chat("mira", "Мира Соколова", "linear-gradient(135deg,#FF9F0A,#FF375F)", "МС", 1500),
        chat("oleg", "Олег Петров", "linear-gradient(135deg,#30B0C7,#0A84FF)", "ОП", 3),
        chat("team", "Команда дизайна", "linear-gradient(135deg,#34C759,#30B0C7)", "КД", 0, "group"),
        chat("news", "Вестник", "linear-gradient(135deg,#BF5AF2,#5E5CE6)", "В", 0, "channel"),
    };
    // The list was assigned directly, so the change is announced by hand before the folders are
    // installed.
    state->_bumpChats();
    state->_installFolders({folder("people", "Люди", "👥", {QStringLiteral("mira"), QStringLiteral("oleg")}),
                            folder("work", "Работа", "", {QStringLiteral("team")}),
                            folder("read", "Почитать вечером", "📚", {QStringLiteral("news")})});
    // Comes after the installation, since the folder has to exist to be selected.
    state->setFolder(QStringLiteral("people"));
    return state;
}

QWidget *homeWithStrip(AppTheme theme, std::optional<QString> menuFor) {
    auto *host = new QWidget;
    host->resize(420, 820);
    AppState *state = folderState(host, theme);
    auto *home = new MobileHome(*state, host);
    home->setGeometry(host->rect());
    home->show();
    host->show();  // the list places its rows, and the strip, once shown
    QCoreApplication::processEvents();
    MobileFolderStrip *strip = home->chats() ? home->chats()->list()->folderStrip() : nullptr;
    // Without a strip the condition holds at once. Otherwise the strip needs a height, and its
    // drawn lens must have reached its target, before a tab's place is measured.
    gallerySettle(
        [strip] { return !strip || (strip->height() > 0 && strip->lens() && strip->drawnLens() == strip->lens()); });
    // The id must belong to a folder the state knows, as the lookup is dereferenced below. The
    // anchor is the centre of the tab in global coordinates, or the host's top left corner if
    // there is no strip.
    if (menuFor) {
        const QPoint at =
            host->mapToGlobal(strip ? strip->mapTo(host, strip->tabRect(*menuFor).center().toPoint()) : QPoint());
        auto *menu = new MobileFolderMenu(*state, {.folder = *state->folderById(*menuFor), .anchor = at}, host);
        menu->setGeometry(host->rect());
        menu->show();
        // Waits for the entrance to end, so the menu is drawn in its final place.
        gallerySettle([menu] { return menu->entrance().state() != QAbstractAnimation::Running; });
    }
    return host;
}

QWidget *manageView(AppTheme theme, bool empty) {
    auto *host = new QWidget;
    host->resize(420, 820);
    AppState *state = folderState(host, theme);
    // Replaces the three folders that folderState() has just installed.
    if (empty) state->_installFolders({});
    auto *screen = new MobileFolderManage(*state, {}, host);
    screen->setGeometry(host->rect());
    screen->show();
    return host;
}

const bool kViewsAdded = [] {
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const QString s = QString::fromLatin1(suffix(theme));
        const auto add = [&s](const char *name, std::function<QWidget *()> make) {
            Gallery::add({QStringLiteral("%1_%2").arg(QLatin1String(name), s), {420, 820}, std::move(make)});
        };
        add("phone_folder_strip", [theme] { return homeWithStrip(theme, std::nullopt); });
        // "all" is the built-in folder, which is not among the three installed above.
        add("phone_folder_menu_builtin", [theme] { return homeWithStrip(theme, QStringLiteral("all")); });
        add("phone_folder_menu_user", [theme] { return homeWithStrip(theme, QStringLiteral("work")); });
        add("phone_folder_manage_empty", [theme] { return manageView(theme, true); });
        add("phone_folder_manage", [theme] { return manageView(theme, false); });
    }
    return true;
}();

}  // namespace

}  // namespace phone_folder_views
