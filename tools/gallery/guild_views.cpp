// Gallery views of the desktop guild layout over demo guilds of their own: the unified rail in
// chats and guild modes (hover and badges), the channel column (loading, full, a collapsed
// category, the menu of the owner and of a plain member), the member column (loading, grouped
// with crown, clock, activity and offline rows), the member menu (an administrator on a member,
// the own menu), the role picker (roles, empty), the create-or-join modal (a template chosen,
// busy, two previews, an invalid link), the guild dialogs (the create-channel prompt, the two
// delete confirmations, both menus, the move and permissions dialogs and the invite dialog in
// each of its states) and the guild settings screen (the desktop overview as owner and a member's
// roles page, the phone root list and an open section, a field in error, the delete row armed,
// the roles list, the @everyone editor, a role editor editable and read-only, the bans and the
// audit log with lines, empty and loading), each in both themes.

#include "gallery.h"

#include "src/app/root_navigator.h"
#include "src/features/guilds/create/guild_create_modal.h"
#include "src/features/guilds/dialogs/guild_dialog_parts.h"
#include "src/features/guilds/dialogs/guild_dialogs.h"
#include "src/features/guilds/guild_kit.h"
#include "src/features/guilds/members/guild_member_list.h"
#include "src/features/guilds/settings/guild_settings.h"
#include "src/features/guilds/settings/guild_settings_internal.h"
#include "src/features/guilds/rail/unified_rail.h"
#include "src/features/guilds/sidebar/channel_sidebar.h"
#include "src/state/activity_state.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/guild_perms.h"
#include "src/state/guild_state.h"
#include "src/state/presence_state.h"
#include "src/widgets/kit_rows.h"
#include "tests/fakes/fake_tolvar_families.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QPainter>
#include <QScrollBar>

namespace guild_views {

// Gives the tail that both() puts on a view name, so guild_rail_chats becomes
// guild_rail_chats_dark or guild_rail_chats_light. A theme other than dark gets the light tail.
const char *suffix(AppTheme theme) { return theme == AppTheme::dark ? "dark" : "light"; }

// Builds a text channel of g_club unless kind says otherwise. The guild id is fixed here, so a
// channel for another guild must have guildId replaced by the caller, as the loop in GuildHost
// does. An empty parent leaves the channel outside the categories. Names are decoded as UTF-8
// because the literals are Cyrillic.
Chat channel(const char *id, const char *name, const char *parent, qint64 position, const char *kind = "guild_text",
             qint64 unread = 0, qint64 mentions = 0, bool mute = false) {
    Chat c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.kind = QString::fromUtf8(kind);
    c.guildId = QStringLiteral("g_club");
    c.parentId = QString::fromUtf8(parent);
    c.position = position;
    c.unread = unread;
    c.mentionCount = mentions;
    c.mute = mute;
    return c;
}

// The trailing defaults describe an ordinary member with no timeout. timeoutUntil is a moment in
// milliseconds, not a duration: memberListView() passes the current time plus an hour.
GuildMemberInfo member(const char *id, const char *name, QStringList roles, bool owner = false,
                       qint64 timeoutUntil = 0) {
    GuildMemberInfo m;
    m.userId = QString::fromUtf8(id);
    m.name = QString::fromUtf8(name);
    m.roleIds = std::move(roles);
    m.owner = owner;
    m.timeoutUntil = timeoutUntil;
    return m;
}

// A host with a window state, the in-memory facade, a navigator for dialogs and three guilds.
class GuildHost : public QWidget {
public:
    // Prepares the state fully before a view makes its widgets: settings and theme, then the
    // service, the signed-in user and the guild snapshots. Widgets built later can therefore read
    // a complete state in their constructors. The size given here should equal the size registered
    // for the view, since the child geometries are worked out from it.
    GuildHost(AppTheme theme, bool owner, QSize size) {
        resize(size);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->service = &facade;
        AuthUser me;
        // The same id is given to the "Demo" entry in the member lists, which is how that entry
        // stands for the signed-in user.
        me.id = QStringLiteral("u_me");
        me.name = QStringLiteral("Demo");
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        home = new QWidget;
        navigator = new RootNavigator(home, this);
        // The navigator is in no layout and this class has no resize handler, so it gets the
        // host's rectangle once, from the resize() at the top of the constructor.
        navigator->setGeometry(rect());

        GuildSnapshot club;
        club.guild = Guild{.id = QStringLiteral("g_club"),
                           .name = QStringLiteral("Клуб Hadrel"),
                           .accent = QStringLiteral("#5B8DEF"),
                           .myRoleIds = {QStringLiteral("r_me")},
                           .iAmOwner = owner};
        club.categories = {GuildCategory{QStringLiteral("c_info"), QStringLiteral("Информация"), 0},
                           GuildCategory{QStringLiteral("c_talk"), QStringLiteral("Общение"), 1},
                           GuildCategory{QStringLiteral("c_voice"), QStringLiteral("Голосовые"), 2}};
        // Positions start again from 0 inside each category. The last three arguments are unread,
        // mentions and mute, chosen to give different badges: gch_chat has 14 unread with one
        // mention, gch_flood has a three-digit 150, and gch_memes has 9 but is muted. gch_welcome
        // has no parent category.
        club.channels = {channel("gch_welcome", "добро-пожаловать", "", 0),
                         channel("gch_rules", "правила", "c_info", 0),
                         channel("gch_news", "новости", "c_info", 1, "guild_news", 2),
                         channel("gch_chat", "общий", "c_talk", 0, "guild_text", 14, 1),
                         channel("gch_flood", "флудилка", "c_talk", 1, "guild_text", 150),
                         channel("gch_memes", "мемы", "c_talk", 2, "guild_text", 9, 0, true),
                         channel("gch_lounge", "Гостиная", "c_voice", 0, "guild_voice")};
        // The @everyone role carries the guild's own id, g_club, and roleView() and the sendOn and
        // sendOff dialogs rely on that to address it. r_mod and r_vet are hoisted while r_art is
        // not, which gives the member list both kinds. r_me is the role the user holds; for an
        // owner it has no permissions, so ownership is expressed by iAmOwner alone.
        club.roles = {GuildRole{.id = QStringLiteral("g_club"), .name = QStringLiteral("@everyone")},
                      GuildRole{.id = QStringLiteral("r_mod"),
                                .name = QStringLiteral("Модератор"),
                                .color = QStringLiteral("#5B8DEF"),
                                .hoist = true,
                                .position = 3},
                      GuildRole{.id = QStringLiteral("r_vet"),
                                .name = QStringLiteral("Ветеран"),
                                .color = QStringLiteral("#3DBE6B"),
                                .hoist = true,
                                .position = 2},
                      GuildRole{.id = QStringLiteral("r_art"),
                                .name = QStringLiteral("Художник"),
                                .color = QStringLiteral("#E0A040"),
                                .position = 1},
                      GuildRole{.id = QStringLiteral("r_me"),
                                .name = QStringLiteral("Участник"),
                                .perms = owner ? 0 : kGuildViewChannels}};
        state->guilds()._adoptSnapshot(club);
        // Two further guilds with one channel each, so the rail has more than the club to show.
        // channel() is called with an empty id and then corrected: for g_design the channel
        // becomes gch_g_design in guild g_design with 0 unread, and for g_games it becomes
        // gch_g_games with 120.
        for (const auto &[id, name, unread] :
             {std::tuple{"g_design", "Дизайн-студия", 0}, std::tuple{"g_games", "Игровая", 120}}) {
            GuildSnapshot s;
            s.guild = Guild{.id = QString::fromUtf8(id), .name = QString::fromUtf8(name)};
            Chat c = channel("", "общий", "", 0, "guild_text", unread);
            c.id = QStringLiteral("gch_") + QString::fromUtf8(id);
            c.guildId = s.guild.id;
            s.channels = {c};
            state->guilds()._adoptSnapshot(s);
        }
    }
    ~GuildHost() override {
        // Lets go of the calls that the loading and busy views keep unanswered, before the state
        // is disposed. Each name passed to facade.hold() in these views has to be listed here too.
        // The loop runs for every host, including those that held nothing.
        for (const char *held :
             {"getGuildMembers", "createGuild", "createGuildInvite", "listGuildBans", "getGuildAuditLog"})
            facade.release(QString::fromLatin1(held));
        // This has to happen in the destructor body. The facade is a member and is destroyed right
        // after the body ends, while the state is a child object and is deleted later still, by
        // the base class. This is the last point at which both exist.
        state->dispose();
    }
    // Makes the club the active guild and gch_chat the open channel. activeGuildId is assigned
    // straight to a field, so notify() comes last, once both values agree, to tell any listeners.
    // The views call this before they build the widget they show.
    void openClub() {
        state->guilds().activeGuildId = QStringLiteral("g_club");
        state->openChatWith(QStringLiteral("gch_chat"));
        state->notify();
    }
    // Runs the event loop for at least 60 ms so that replies, queued calls and deferred layout can
    // take effect. It does not stop early when the queue is empty. Each pass may last up to about
    // 10 ms, so one that starts at 59 ms can end near 69 ms. Code that has to outlast a longer
    // timer needs more than one call.
    void settle() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    AppState *state = nullptr;
    // Held by value, with state->service pointing at it, so it lives exactly as long as the host's
    // members do. A view sets its hold() and reply() on it before the widget or action that makes
    // the call.
    fakes::FakeTolvarService facade;
    QWidget *home = nullptr;
    RootNavigator *navigator = nullptr;

protected:
    // Paints the chat panel colour behind the children, which shows in the margins the views leave
    // around their widgets. The tokens are read at each paint, so the fill follows the theme held
    // in the state.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panelChat); }
};

// Builds the rail over a folder, a chat with 12 unread and the three guilds. guildMode opens the
// club and also fakes the hover, so the active and the hovered guild appear in one picture.
QWidget *railView(AppTheme theme, bool guildMode) {
    auto *host = new GuildHost(theme, true, {96, 640});
    Folder work;
    work.id = QStringLiteral("work");
    work.name = QStringLiteral("Работа");
    work.emoji = QStringLiteral("💼");
    Chat a;
    a.id = QStringLiteral("a");
    a.name = QStringLiteral("a");
    a.unread = 12;
    // The chats are written directly into the state, so the loaded flag is set and _bumpChats() is
    // called by hand to mark the change. This is done before the rail exists, so it starts from
    // the loaded list.
    host->state->sync.chatsLoaded = true;
    host->state->chats = {a};
    host->state->_bumpChats();
    host->state->_installFolders({work});
    if (guildMode) host->openClub();
    auto *rail = new UnifiedRail(*host->state, nullptr, host->home);
    // Leaves 12 px on every side of the 96 by 640 host: 12 + 72 + 12 = 96 and 12 + 616 + 12 = 640.
    rail->setGeometry(12, 12, 72, 616);
    if (guildMode) {
        // The pointer over "Дизайн-студия": the short indicator.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent() delivers at once and does not take ownership, which is why the event can
        // live on the stack; postEvent() would need one on the heap. The button must already
        // exist, so g_design has to be among the guilds adopted by the host before the rail was
        // made.
        QCoreApplication::sendEvent(rail->guildButton(QStringLiteral("g_design")), &enter);
    }
    return host;
}

QWidget *sidebarView(AppTheme theme, bool loading, bool collapsed, bool menu, bool owner) {
    auto *host = new GuildHost(theme, owner, {320, 720});
    if (loading) {
        // The loading look is a guild that is active but has no snapshot. openClub() is not used
        // here because it would also open gch_chat, a channel of the snapshot just removed.
        host->state->guilds().snapshots.remove(QStringLiteral("g_club"));
        host->state->guilds().activeGuildId = QStringLiteral("g_club");
    } else {
        host->openClub();
    }
    // c_talk is the category to fold because it holds the open channel, gch_chat, along with the
    // two others that have unread counts, so the picture shows what folding does to them. It is
    // set before the column is built.
    if (collapsed) host->state->guilds().collapsed[QStringLiteral("g_club")] = {QStringLiteral("c_talk")};
    auto *bar = new ChannelSidebar(*host->state, host->home);
    bar->setGeometry(10, 10, 300, 700);
    if (menu) bar->setMenuOpen(true);
    return host;
}

QWidget *memberListView(AppTheme theme, bool loading) {
    auto *host = new GuildHost(theme, true, {260, 720});
    host->openClub();
    // Whether held or answered, the facade is prepared before the list is created, so it does not
    // matter if the list asks in its constructor or later in the event loop. A held call stays
    // pending through settle() and is released by the host's destructor.
    if (loading) {
        host->facade.hold(QStringLiteral("getGuildMembers"));
    } else {
        // One hour ahead of the app's own clock (3600000 ms), so the timeout of u_lev is still
        // running when the picture is taken.
        const qint64 later = host->state->_nowMs() + 3600000;
        // The members cover the cases of the list: the owner, two with the hoisted r_vet, one of
        // them in a timeout, u_anna whose only role is not hoisted, and three without roles. Just
        // u_me, u_anna and u_ilya are set online below; the other four stay offline.
        host->facade.reply(QStringLiteral("getGuildMembers"),
                           QList<GuildMemberInfo>{member("u_me", "Demo", {QStringLiteral("r_mod")}, true),
                                                  member("u_mira", "Мира", {QStringLiteral("r_vet")}),
                                                  member("u_lev", "Лев", {QStringLiteral("r_vet")}, false, later),
                                                  member("u_anna", "Анна", {QStringLiteral("r_art")}),
                                                  member("u_ilya", "Илья Соколов", {}), member("u_olga", "Ольга", {}),
                                                  member("u_petr", "Пётр", {})});
        for (const char *id : {"u_me", "u_anna", "u_ilya"}) host->state->presence().set(QString::fromUtf8(id), true);
        // Both activities belong to members marked online above. One has a title alone and the
        // other a title and an artist, which gives two forms of the activity line.
        host->state->activity().setRemote(
            QStringLiteral("u_anna"), Activity{.kind = QStringLiteral("playing"), .title = QStringLiteral("Factorio")});
        host->state->activity().setRemote(QStringLiteral("u_ilya"), Activity{.kind = QStringLiteral("listening"),
                                                                             .title = QStringLiteral("Nightcall"),
                                                                             .artist = QStringLiteral("Kavinsky")});
    }
    auto *list = new GuildMemberList(*host->state, host->home);
    list->setGeometry(10, 10, 240, 700);
    host->settle();
    return host;
}

// own decides two things: whether the user owns the club and whether the menu is opened on the
// user's own entry. With own false the user is not the owner, so the rights over u_mira must come
// from a role, and the block below supplies them.
QWidget *memberMenuView(AppTheme theme, bool own) {
    auto *host = new GuildHost(theme, own, {560, 520});
    host->openClub();
    if (!own) {
        // Takes a copy, edits it and adopts it again, so the change goes in through the same entry
        // point as the first snapshot. The lookup is not checked: it depends on the host's
        // constructor having adopted g_club.
        GuildSnapshot s = *host->state->guilds().snapshots.find(QStringLiteral("g_club"));
        // r_me is the role listed in myRoleIds, so raising it is what makes the signed-in user an
        // administrator.
        for (GuildRole &r : s.roles)
            if (r.id == QStringLiteral("r_me")) r.perms = kGuildAdministrator;
        host->state->guilds()._adoptSnapshot(s);
    }
    const GuildMemberInfo target = own ? member("u_me", "Demo", {QStringLiteral("r_mod")}, true)
                                       : member("u_mira", "Мира Белова", {QStringLiteral("r_vet")});
    showGuildMemberMenu(host->home, QStringLiteral("g_club"), target, own);
    host->settle();
    return host;
}

QWidget *pickerView(AppTheme theme, bool empty) {
    auto *host = new GuildHost(theme, true, {560, 620});
    if (empty) {
        GuildSnapshot s = *host->state->guilds().snapshots.find(QStringLiteral("g_club"));
        // Removes every role, @everyone included. The member passed to the picker still names
        // r_vet and r_art, so this view also covers role ids that the guild no longer has.
        s.roles = {};
        host->state->guilds()._adoptSnapshot(s);
    }
    // With the full role list the member holds r_vet and r_art but not r_mod or r_me, so the
    // picker has both held and unheld roles to show.
    showMemberRolePicker(host->home, QStringLiteral("g_club"),
                         member("u_mira", "Мира Белова", {QStringLiteral("r_vet"), QStringLiteral("r_art")}));
    host->settle();
    return host;
}

// friends and busy show the create side of the modal, while preview, member and invalid show the
// join side. createModalView() derives the side from the value.
enum class ModalLook { friends, busy, preview, member, invalid };

QWidget *createModalView(AppTheme theme, ModalLook look) {
    auto *host = new GuildHost(theme, true, {560, 640});
    // The join side is found by exclusion, so a value added to ModalLook opens on the join side
    // unless it is named here.
    const bool join = look != ModalLook::friends && look != ModalLook::busy;
    host->state->guilds().openCreate(join);
    auto *modal = new GuildCreateModal(*host->state, host->home);
    modal->setGeometry(host->rect());
    switch (look) {
    case ModalLook::friends: modal->setTemplate(QStringLiteral("friends")); break;
    case ModalLook::busy:
        modal->nameField().setValue(TextValue{QStringLiteral("Тест"), TextSelection::collapsed(0)});
        modal->setTemplate(QStringLiteral("friends"));
        // The hold must come before pressAction(). The request then stays unanswered and the modal
        // is still busy when the picture is taken; without it the fake could answer during
        // settle().
        host->facade.hold(QStringLiteral("createGuild"));
        modal->pressAction();
        break;
    case ModalLook::preview:
    case ModalLook::member: {
        const bool member = look == ModalLook::member;
        modal->inviteField().setValue(
            TextValue{member ? QStringLiteral("club_1") : QStringLiteral("@open_club"), TextSelection::collapsed(0)});
        // One reply serves both previews. For member it describes the club with 42 members and
        // alreadyMember set; otherwise an open club with 128. The value is wrapped in
        // std::optional explicitly so that its type is the same as in the invalid case, where the
        // optional is empty.
        host->facade.reply(
            QStringLiteral("previewGuildInvite"),
            std::optional<GuildInvitePreview>(GuildInvitePreview{
                .guild = Guild{.id = QStringLiteral("g_x"),
                               .name = member ? QStringLiteral("Клуб Hadrel") : QStringLiteral("Открытый клуб"),
                               .memberCount = member ? 42 : 128},
                .alreadyMember = member}));
        modal->pressAction();
        break;
    }
    case ModalLook::invalid:
        modal->inviteField().setValue(TextValue{QStringLiteral("expired_club"), TextSelection::collapsed(0)});
        // An empty optional is a successful call that found no invite, not a failed request. It is
        // set before the press, like the previews.
        host->facade.reply(QStringLiteral("previewGuildInvite"), std::optional<GuildInvitePreview>());
        modal->pressAction();
        break;
    }
    host->settle();
    return host;
}

// Returns a changed copy, so the avatar reaches just the menu and the channel in the state stays
// as it was. The id must belong to an adopted guild, because the result of the lookup is
// dereferenced without a check.
Chat clubChannel(GuildHost *host, const char *id, bool avatar) {
    Chat c = *host->state->guilds().channelById(QString::fromLatin1(id));
    if (avatar) c.avatarUrl = QStringLiteral("/media/flood.png");
    return c;
}

enum class DialogLook {
    createChannel,
    deleteChannel,
    deleteCategory,
    channelMenu,
    channelMenuAvatar,
    categoryMenu,
    move,
    sendOn,
    sendOff
};

QWidget *dialogView(AppTheme theme, DialogLook look) {
    auto *host = new GuildHost(theme, true, {560, 620});
    host->openClub();
    // The dialogs get the home widget as their context, the same one that was handed to the host's
    // RootNavigator.
    QWidget *at = host->home;
    const QString club = QStringLiteral("g_club");
    switch (look) {
    case DialogLook::createChannel: showCreateChannelDialog(at, club, QStringLiteral("c_talk")); break;
    case DialogLook::deleteChannel:
        showDeleteGuildChannelDialog(at, QStringLiteral("gch_flood"), QStringLiteral("флудилка"), club);
        break;
    case DialogLook::deleteCategory:
        showDeleteGuildCategoryDialog(at, QStringLiteral("c_talk"), QStringLiteral("Общение"), club);
        break;
    case DialogLook::channelMenu: showChannelMenu(at, clubChannel(host, "gch_flood", false)); break;
    case DialogLook::channelMenuAvatar: showChannelMenu(at, clubChannel(host, "gch_flood", true)); break;
    case DialogLook::categoryMenu:
        showCategoryMenu(at, GuildCategory{QStringLiteral("c_talk"), QStringLiteral("Общение"), 1}, club);
        break;
    case DialogLook::move:
        showMoveChannelDialog(at, QStringLiteral("gch_memes"), QStringLiteral("мемы"), QStringLiteral("c_talk"), club);
        break;
    case DialogLook::sendOn:
    case DialogLook::sendOff:
        // Both looks have an overwrite for @everyone, whose id is the guild's id. They differ in
        // the deny mask: 256 for sendOff and 1 for sendOn. Since 1 & 256 is 0, sendOn shows that
        // an overwrite may exist without turning the switch off. The reply is set before the
        // dialog opens and asks for it.
        host->facade.reply(QStringLiteral("getChannelOverwrites"),
                           QList<Overwrite>{Overwrite{.targetId = club,
                                                      .targetType = QStringLiteral("role"),
                                                      .deny = look == DialogLook::sendOff ? 256 : 1}});
        showChannelSendDialog(at, QStringLiteral("gch_flood"), club);
        break;
    }
    host->settle();
    return host;
}

enum class InviteLook { creating, link, failed, copied, publicTag };

QWidget *inviteView(AppTheme theme, InviteLook look) {
    auto *host = new GuildHost(theme, true, {560, 520});
    // Just the creating look holds the call. The reply is set for every look: an empty optional
    // for failed and the token club_1 for the rest, though the creating look never gets as far as
    // showing it.
    if (look == InviteLook::creating) host->facade.hold(QStringLiteral("createGuildInvite"));
    host->facade.reply(QStringLiteral("createGuildInvite"),
                       look == InviteLook::failed
                           ? std::optional<InviteLink>()
                           : std::optional<InviteLink>(InviteLink{.token = QStringLiteral("club_1")}));
    GuildDialog *dialog =
        showGuildInviteDialog(host->home, QStringLiteral("g_club"), QStringLiteral("Клуб Hadrel"),
                              look == InviteLook::publicTag ? QStringLiteral("hadrel_club") : QString());
    host->settle();
    // The first settle() gives the invite time to arrive before the copy button is looked up and
    // pressed, and the second lets the dialog react. The button is found by object name and cast
    // without a check, so the name GuildInviteCopy must stay on an ActionButton. If the dialog or
    // the button is absent, the press is skipped.
    if (look == InviteLook::copied && dialog)
        if (QWidget *copy = dialog->findChild<QWidget *>(QStringLiteral("GuildInviteCopy")))
            static_cast<guild_dialog_parts::ActionButton *>(copy)->press();
    host->settle();
    return host;
}

// The settings screen over the club at `size`, open on `section`; `prepare` acts on the host
// before the screen is made, `step` on the screen.
QWidget *settingsView(AppTheme theme, bool owner, QSize size, const char *section,
                      std::function<void(QWidget *)> step = {}, std::function<void(GuildHost *)> prepare = {}) {
    auto *host = new GuildHost(theme, owner, size);
    // prepare has to run before the snapshot is copied below. roleView() uses it to adopt edited
    // roles, and a copy taken earlier would put the old roles back when it is adopted again.
    if (prepare) prepare(host);
    GuildSnapshot s = *host->state->guilds().snapshots.find(QStringLiteral("g_club"));
    s.guild.memberCount = 128;
    s.guild.username = QStringLiteral("hadrel");
    s.guild.description = QStringLiteral("Клуб любителей Hadrel: новости, вопросы и встречи.");
    host->state->guilds()._adoptSnapshot(s);
    // The section is chosen before the screen is made. An empty section names none and leaves the
    // first page to the screen, which the phone root and the member view use.
    host->state->guilds().openSettings(QStringLiteral("g_club"), QString::fromUtf8(section));
    // The parent is the host itself and not host->home as in the other views. roleView() casts the
    // screen's parentWidget() to GuildHost, so this parent must not change.
    QWidget *screen = makeGuildSettingsScreen(*host->state, host);
    screen->setGeometry(host->rect());
    screen->show();
    // Gives the screen time to build its rows, since a step searches its children. The settle()
    // after the step lets the outcome of the step reach the picture.
    host->settle();
    if (step) step(screen);
    host->settle();
    return host;
}

// The roles section with `roleId`'s editor open ("" for the list).
QWidget *roleView(AppTheme theme, bool owner, const char *roleId, QSize size = {1200, 760}) {
    // Runs as the step of settingsView(). Capturing the bare pointer is fine because the call
    // happens before roleView() returns. An empty string selects nothing, which leaves the list of
    // roles on screen.
    auto open = [roleId](QWidget *screen) {
        // Opening the screen forgets the selected role: it is chosen once the screen is up.
        if (*roleId)
            static_cast<GuildHost *>(screen->parentWidget())->state->guilds().selectRole(QString::fromLatin1(roleId));
    };
    // Gives @everyone and r_mod several permissions so that their editors show a mix of switches
    // on and off. The masks are joined with | from named constants and single bits. A user who is
    // not the owner holds just r_me with the right to view channels, which is why the same r_mod
    // editor is read-only with owner false.
    return settingsView(theme, owner, size, "roles", open, [](GuildHost *host) {
        GuildSnapshot s = *host->state->guilds().snapshots.find(QStringLiteral("g_club"));
        for (GuildRole &r : s.roles) {
            if (r.id == QStringLiteral("g_club")) r.perms = kGuildViewChannels | 256 | 1024 | 2048 | 16384 | 32768;
            if (r.id == QStringLiteral("r_mod")) {
                r.color = QStringLiteral("#5B8DEF");
                r.mentionable = true;
                r.perms = kGuildViewChannels | 256 | 8192 | 1048576 | kGuildBanMembers | kGuildViewAuditLog;
            }
        }
        host->state->guilds()._adoptSnapshot(s);
    });
}

enum class LogLook { full, empty, loading };

// The bans or audit section in one of its states.
QWidget *logView(AppTheme theme, bool bans, LogLook look) {
    return settingsView(theme, true, {1200, 760}, bans ? "bans" : "audit", {}, [bans, look](GuildHost *host) {
        const QString call = bans ? QStringLiteral("listGuildBans") : QStringLiteral("getGuildAuditLog");
        // loading keeps the call unanswered, and empty sets neither a hold nor a reply, so the
        // section shows whatever the fake answers by default. Just full goes on to the lists
        // below.
        if (look == LogLook::loading) host->facade.hold(call);
        if (look != LogLook::full) return;
        // One day in milliseconds, 24 * 3600000. The times are built from a fixed base, not the
        // current clock, so the entries carry the same moments on every run. The first ban is base
        // + 3 days + 9 hours, that is 4 January 2026, 09:00 UTC.
        const qint64 day = 86400000;
        const qint64 base = 1767225600000;  // 1 January 2026
        if (bans) {
            // Each entry leaves out something different: the first is complete, u_troll has no
            // reason, u_gone has nothing but an id, and u_old has a name but no author or time.
            // Together they show how a row copes with absent fields.
            host->facade.reply(
                call, QList<GuildBan>{
                          GuildBan{.userId = QStringLiteral("u_spam"),
                                   .name = QStringLiteral("Спам-бот 3000"),
                                   .reason = QStringLiteral("Реклама в каждом канале"),
                                   .by = QStringLiteral("Мира"),
                                   .at = base + 3 * day + 3600000 * 9},
                          GuildBan{.userId = QStringLiteral("u_troll"),
                                   .name = QStringLiteral("Тролль"),
                                   .by = QStringLiteral("Demo"),
                                   .at = base + 5 * day},
                          GuildBan{.userId = QStringLiteral("u_gone")},
                          GuildBan{.userId = QStringLiteral("u_old"), .name = QStringLiteral("Старый аккаунт")},
                      });
        } else {
            // Places an entry at 14:00 UTC, the given number of days after the base: 9 gives 10
            // January 2026. day is a qint64, so the product is worked out in 64 bits; in an int,
            // 25 days would already overflow.
            auto entry = [base, day](const char *actor, const char *action, const char *target, const char *detail,
                                     int days) {
                return AuditEntry{.actor = QString::fromUtf8(actor),
                                  .action = QString::fromUtf8(action),
                                  .target = QString::fromUtf8(target),
                                  .detail = QString::fromUtf8(detail),
                                  .at = base + days * day + 3600000 * 14};
            };
            // The entries run from the newest to the oldest, day 9 down to day 2. Keep that order
            // when adding one, as nothing here sorts them.
            host->facade.reply(call, QList<AuditEntry>{
                                         entry("Demo", "role_create", "Модератор", "", 9),
                                         entry("Мира", "ban", "Спам-бот 3000", "Реклама в каждом канале", 8),
                                         entry("Demo", "username", "hadrel", "", 7),
                                         entry("Лев", "channel_create", "флудилка", "", 6),
                                         entry("Мира", "timeout", "Тролль", "на 1 час", 5),
                                         entry("Demo", "member_roles", "Лев", "+Ветеран", 4),
                                         entry("Demo", "invite_revoke", "club_3", "", 3),
                                         entry("Demo", "webhook_create", "Бот новостей", "", 2),
                                     });
        }
    });
}

// Turns one builder into two gallery entries, dark first. Nothing is built yet: each entry keeps
// its own copy of make and calls it when the gallery asks for the widget. size is not passed to
// make, so it must be kept equal to the size the builder gives its host.
QList<GalleryView> both(const char *name, QSize size, std::function<QWidget *(AppTheme)> make) {
    QList<GalleryView> out;
    // arg() with two strings fills both places in one pass, so a percent sign in a name would not
    // be taken for another placeholder.
    for (AppTheme theme : {AppTheme::dark, AppTheme::light})
        out.append({QStringLiteral("%1_%2").arg(QString::fromUtf8(name), QString::fromUtf8(suffix(theme))), size,
                    [make, theme] { return make(theme); }});
    return out;
}

// Registers the views while the program's globals are being initialised, before main(); the bool
// exists to give the lambda something to initialise. No QApplication exists at that point, so
// widgets must not be created here, just stored builders. The order against globals of other
// source files is not fixed, so Gallery::add() must work that early.
const bool kGuildViewsAdded = [] {
    QList<GalleryView> views;
    views << both("guild_rail_chats", {96, 640}, [](AppTheme t) { return railView(t, false); });
    views << both("guild_rail_guild_mode", {96, 640}, [](AppTheme t) { return railView(t, true); });
    views << both("channel_sidebar_loading", {320, 720},
                  [](AppTheme t) { return sidebarView(t, true, false, false, true); });
    views << both("channel_sidebar_full", {320, 720},
                  [](AppTheme t) { return sidebarView(t, false, false, false, true); });
    views << both("channel_sidebar_collapsed", {320, 720},
                  [](AppTheme t) { return sidebarView(t, false, true, false, true); });
    views << both("channel_sidebar_menu_owner", {320, 720},
                  [](AppTheme t) { return sidebarView(t, false, false, true, true); });
    views << both("channel_sidebar_menu_member", {320, 720},
                  [](AppTheme t) { return sidebarView(t, false, false, true, false); });
    views << both("guild_member_list_loading", {260, 720}, [](AppTheme t) { return memberListView(t, true); });
    views << both("guild_member_list", {260, 720}, [](AppTheme t) { return memberListView(t, false); });
    // false stands for the administrator's menu on another member and true for the user's own
    // menu, in which case the user also owns the club.
    views << both("guild_member_menu_admin", {560, 520}, [](AppTheme t) { return memberMenuView(t, false); });
    views << both("guild_member_menu_own", {560, 520}, [](AppTheme t) { return memberMenuView(t, true); });
    views << both("guild_role_picker", {560, 620}, [](AppTheme t) { return pickerView(t, false); });
    views << both("guild_role_picker_empty", {560, 620}, [](AppTheme t) { return pickerView(t, true); });
    views << both("guild_create_modal", {560, 640}, [](AppTheme t) { return createModalView(t, ModalLook::friends); });
    views << both("guild_create_modal_busy", {560, 640},
                  [](AppTheme t) { return createModalView(t, ModalLook::busy); });
    views << both("guild_create_modal_join", {560, 640},
                  [](AppTheme t) { return createModalView(t, ModalLook::preview); });
    views << both("guild_create_modal_join_member", {560, 640},
                  [](AppTheme t) { return createModalView(t, ModalLook::member); });
    views << both("guild_create_modal_invalid", {560, 640},
                  [](AppTheme t) { return createModalView(t, ModalLook::invalid); });
    const QList<QPair<const char *, DialogLook>> dialogs = {
        {"guild_create_channel_prompt", DialogLook::createChannel},
        {"guild_delete_channel_confirm", DialogLook::deleteChannel},
        {"guild_delete_category_confirm", DialogLook::deleteCategory},
        {"guild_channel_menu", DialogLook::channelMenu},
        {"guild_channel_menu_avatar", DialogLook::channelMenuAvatar},
        {"guild_category_menu", DialogLook::categoryMenu},
        {"guild_move_channel", DialogLook::move},
        {"guild_send_permissions_on", DialogLook::sendOn},
        {"guild_send_permissions_off", DialogLook::sendOff}};
    // look is captured by value because the table is local to this lambda and is gone when the
    // gallery runs the builder. name is turned into a QString inside both(), so it is not kept as
    // a pointer.
    for (const auto &[name, look] : dialogs)
        views << both(name, {560, 620}, [look](AppTheme t) { return dialogView(t, look); });
    const QList<QPair<const char *, InviteLook>> invites = {{"guild_invite_creating", InviteLook::creating},
                                                            {"guild_invite_link", InviteLook::link},
                                                            {"guild_invite_failed", InviteLook::failed},
                                                            {"guild_invite_copied", InviteLook::copied},
                                                            {"guild_invite_public", InviteLook::publicTag}};
    for (const auto &[name, look] : invites)
        views << both(name, {560, 520}, [look](AppTheme t) { return inviteView(t, look); });
    views << both("guild_settings_overview", {1200, 760}, [](AppTheme t) {
        return settingsView(t, true, {1200, 760}, "overview");
    });
    views << both("guild_settings_member", {1200, 760}, [](AppTheme t) {
        return settingsView(t, false, {1200, 760}, "");
    });
    // The same arguments as a desktop view apart from the width: 420 in place of 1200 is what
    // brings up the phone layout. With no section named it stays on the root list.
    views << both("guild_settings_phone_root", {420, 760}, [](AppTheme t) {
        return settingsView(t, true, {420, 760}, "");
    });
    views << both("guild_settings_phone_overview", {420, 760}, [](AppTheme t) {
        return settingsView(t, true, {420, 760}, "overview");
    });
    views << both("guild_settings_field_error", {1200, 760}, [](AppTheme t) {
        // Finds the name field by its key, which ends in the guild id, and commits three spaces, a
        // name with no visible characters, to bring up the field's error. The cast gives null for
        // other widgets, so it is tested before key() is read.
        return settingsView(t, true, {1200, 760}, "overview", [](QWidget *screen) {
            for (QWidget *w : screen->findChildren<QWidget *>()) {
                auto *row = dynamic_cast<guildsettings::FieldRow *>(w);
                if (!row || row->key() != QStringLiteral("name-g_club")) continue;
                row->setText(QStringLiteral("   "));
                row->commit();
            }
        });
    });
    views << both("guild_settings_confirm_armed", {1200, 760}, [](AppTheme t) {
        return settingsView(t, true, {1200, 760}, "overview", [](QWidget *screen) {
            // One tap per ConfirmRow, which arms the row and no more; a second tap on the same row
            // would count as the confirmation.
            for (QWidget *w : screen->findChildren<QWidget *>())
                if (auto *row = dynamic_cast<guildsettings::ConfirmRow *>(w)) row->tap();
            // Scrolls the page to its end after the tap so that the armed row is in the picture.
            // The range of the scroll bar is known by now because settingsView() settled before
            // running this step.
            for (auto *scroll : screen->findChildren<QAbstractScrollArea *>())
                if (scroll->objectName() == QStringLiteral("gs-overview"))
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    });
    views << both("guild_settings_roles", {1200, 760}, [](AppTheme t) { return roleView(t, true, ""); });
    views << both("guild_settings_role_everyone", {1200, 760}, [](AppTheme t) { return roleView(t, true, "g_club"); });
    views << both("guild_settings_role_editable", {1200, 760}, [](AppTheme t) { return roleView(t, true, "r_mod"); });
    // The same role as in the editable view, seen by a user who is not the owner, so the one
    // difference between the two pictures is the right to edit.
    views << both("guild_settings_role_readonly", {1200, 760}, [](AppTheme t) { return roleView(t, false, "r_mod"); });
    views << both("guild_settings_phone_role", {420, 760}, [](AppTheme t) {
        return roleView(t, true, "r_mod", {420, 760});
    });
    // The bool picks the section: true for the bans and false for the audit log.
    const QList<std::tuple<const char *, bool, LogLook>> logs = {
        {"guild_settings_bans", true, LogLook::full},
        {"guild_settings_bans_empty", true, LogLook::empty},
        {"guild_settings_bans_loading", true, LogLook::loading},
        {"guild_settings_audit", false, LogLook::full},
        {"guild_settings_audit_empty", false, LogLook::empty},
        {"guild_settings_audit_loading", false, LogLook::loading}};
    for (const auto &[name, bans, look] : logs)
        views << both(name, {1200, 760}, [bans, look](AppTheme t) { return logView(t, bans, look); });
    // The list is not used after this loop, so each view is moved out of it and its name and
    // builder are not copied.
    for (GalleryView &view : views) Gallery::add(std::move(view));
    return true;
}();

}  // namespace guild_views
