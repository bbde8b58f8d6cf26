// Gallery views of the chat info modal, dark and light: the info page of a group's owner, of a
// member, of a channel's owner and of a guild channel; the members page with an action row open,
// the admins, the banned users (filled and empty), the media page; and a sheet of the
// administration form kit.

#include "gallery.h"

#include "src/features/modals/chat_info/chat_info_pages.h"
#include "src/features/modals/chat_info/member_rows.h"
#include "src/features/modals/modals.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/state/guild_state.h"
#include "src/widgets/kit_rows.h"
#include "src/widgets/virtual_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QVBoxLayout>

namespace chat_info_views {

namespace {

// Shows the chat info modal on a chosen page for a chosen viewer, and separately a sheet of form
// controls. The small makers produce chats and member lists, page() works out the viewer's rights
// and the chat's owner from the role, and Host puts all of it in an AppState before it creates the
// modal. An expanded member row cannot be set up that early, because it belongs to the live page,
// so Host opens it in showEvent. Registration happens during static initialization, while the
// widgets are made only when a builder is called.
constexpr QSize kSize{1000, 860};

// The number fixes the whole person, so the same n gives the same row in each view. Names repeat
// after ten and gradients after four, but ids do not: 13 gives id u_13 with names[3] and
// gradients[1]. n must not be negative, since the remainder is used as an array index.
ChatMember person(int n, const char *role = "member", const char *title = "") {
    static const char *const names[] = {"Мира",         "Олег",         "Лев",           "Вера",
                                        "Анна Иванова", "Борис Петров", "Вика Смирнова", "Глеб Кузнецов",
                                        "Дарья Попова", "Егор Соколов"};
    static const char *const gradients[] = {
        "linear-gradient(135deg,#FF8A65,#F4511E)", "linear-gradient(135deg,#4DB6AC,#00897B)",
        "linear-gradient(135deg,#FFB74D,#F57C00)", "linear-gradient(135deg,#BA68C8,#8E24AA)"};
    ChatMember m;
    m.id = QStringLiteral("u_%1").arg(n);
    m.name = QString::fromUtf8(names[n % 10]);
    m.initials = m.name.left(1);
    m.avatar = QString::fromLatin1(gradients[n % 4]);
    m.role = QString::fromLatin1(role);
    m.title = QString::fromUtf8(title);
    return m;
}

// Forty people: the signed-in user as owner, two admins, one of them with a title, a restricted
// member, a tagged one, and 35 plain members to make the list long enough to scroll. Apart from
// the owner, whose id is replaced, the person at position n has the id u_n; the open row view
// relies on this to pick u_3, the restricted member.
QList<ChatMember> groupMembers() {
    ChatMember me = person(0, "owner");
    me.id = QStringLiteral("me");
    me.name = QStringLiteral("Demo");
    me.initials = QStringLiteral("D");
    QList<ChatMember> list{me, person(1, "admin", "Модератор"), person(2, "admin")};
    ChatMember restricted = person(3);
    restricted.restrictedUntil = 1'900'000'000'000;
    list << restricted;
    ChatMember tagged = person(4);
    tagged.tag = MemberTag{.label = QStringLiteral("дизайн"), .rgb = 0x34C759};
    list << tagged;
    for (int n = 5; n < 40; ++n) list << person(n);
    return list;
}

// Numbering starts at 5, so banned(3) gives u_5, u_6 and u_7, none of whom is one of the special
// members of groupMembers.
QList<ChatMember> banned(int count) {
    QList<ChatMember> list;
    for (int n = 0; n < count; ++n) list << person(n + 5, "banned");
    return list;
}

class Host : public QWidget {
public:
    Host(AppTheme theme, Chat chat, const char *role, qint64 rights, QString view, QList<ChatMember> members) {
        resize(kSize);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Demo"};
        state->screens.giftsAvailable = true;
        // A guild channel is stored in its guild's snapshot, under the guild id, and not in the
        // ordinary chat list. Either way the chat has to be in place before the modal is created,
        // because the modal is told only the chat's id.
        if (chat.isGuildChannel())
            state->guilds().snapshots.insert(chat.guildId,
                                             GuildSnapshot{.guild = {.id = chat.guildId}, .channels = {chat}});
        else state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        ChatAdminState admin;
        admin.myRole = QString::fromLatin1(role);
        admin.myRights = rights;
        state->admin.adminStates.insert(chat.id, admin);
        // The list is moved from, so members must not be read after this line.
        state->admin.members.insert(chat.id, std::move(members));
        state->admin.chatInfoChatId = chat.id;
        state->admin.chatInfoView = std::move(view);
        state->overlays.modal = QStringLiteral("chatInfo");
        modal = new ChatInfoModal(*state, this);
        modal->setGeometry(rect());
    }
    ~Host() override {
        // The modal goes first because it works on the state, which is disposed of next. The
        // explicit delete also removes it from the host's children, so it is not deleted a second
        // time.
        delete modal;
        state->dispose();
    }
    AppState *state = nullptr;
    ChatInfoModal *modal = nullptr;
    QString openMember;  // the member whose action row is shown open

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // Only the open row views have more to do; for the others the page is complete once the
        // event loop has turned.
        if (openMember.isEmpty()) return;
        auto *view = dynamic_cast<chatinfo::MembersView *>(modal->page());
        if (!view) return;
        // The order matters: the row is marked as expanded, then the list is told that its rows
        // have changed, and only then is the modal notified, so that it measures the page with the
        // open row in it. Further turns of the event loop let the new layout settle.
        view->rows().toggleExpanded(openMember);
        view->list()->rowsChanged();
        state->notify();  // the modal fits the panel to the taller page
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

Chat group() {
    Chat c;
    c.id = QStringLiteral("g_team");
    c.name = QStringLiteral("Команда");
    c.kind = QStringLiteral("group");
    c.group = true;
    c.ownerId = QStringLiteral("me");
    c.av = QStringLiteral("linear-gradient(135deg,#64B5F6,#1E88E5)");
    c.txt = QStringLiteral("К");
    c.username = QStringLiteral("team");
    c.description = QStringLiteral("Рабочая группа: встречи, доски и планы на неделю.");
    // Larger than the forty members loaded, as in a group whose list has been fetched only in
    // part.
    c.memberCount = 300;
    return c;
}

Chat channel() {
    Chat c;
    c.id = QStringLiteral("ch_demo");
    c.name = QStringLiteral("Мой канал");
    c.kind = QStringLiteral("channel");
    c.group = true;
    c.ownerId = QStringLiteral("me");
    c.verified = true;
    c.av = QStringLiteral("linear-gradient(135deg,#4FC3F7,#0288D1)");
    c.txt = QStringLiteral("М");
    c.memberCount = 1000;
    return c;
}

Chat guildChannel() {
    Chat c;
    c.id = QStringLiteral("gch_general");
    c.name = QStringLiteral("общий");
    c.kind = QStringLiteral("guild_text");
    c.guildId = QStringLiteral("guild_1");
    // Someone other than the signed-in user, so this channel is seen by a person who does not own
    // it without any change in page().
    c.ownerId = QStringLiteral("u_9");
    c.av = QStringLiteral("linear-gradient(135deg,#81C784,#388E3C)");
    c.txt = QStringLiteral("#");
    c.memberCount = 42;
    return c;
}

// Derives from the role what has to agree with it. A plain member gets no rights, while any other
// role gets 0x3f, the six lowest bits. The makers name the signed-in user as owner, so for a
// member the ownership moves to u_1; a guild channel already has another owner and is left as it
// is. The chat is taken by value, so the change stays in this view.
QWidget *page(AppTheme theme, Chat chat, const char *role, const char *view, QList<ChatMember> members,
              QString openMember = {}) {
    const bool member = QLatin1String(role) == QLatin1String("member");
    const qint64 rights = member ? 0 : 0x3f;
    if (member && !chat.isGuildChannel()) chat.ownerId = QStringLiteral("u_1");
    auto *host = new Host(theme, std::move(chat), role, rights, QString::fromLatin1(view), std::move(members));
    host->openMember = std::move(openMember);
    return host;
}

// Keeps everyone whose role is not member, which leaves three: the owner, u_1 and u_2. The
// restricted and the tagged person drop out because their role is still member.
QList<ChatMember> admins() {
    QList<ChatMember> list;
    for (const ChatMember &m : groupMembers())
        if (m.role != QLatin1String("member")) list << m;
    return list;
}

// The form kit on one sheet: a back header, text fields (one line with a prefix, three lines
// with text, empty with its hint), toggle rows, the duration choice, role chips and the primary bar.
class KitSheet : public QWidget {
public:
    explicit KitSheet(AppTheme theme) {
        resize(420, 720);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        auto *column = new QVBoxLayout(this);
        // No side margins here, so the header reaches both edges of the sheet; the inner layout
        // brings its own 16 pixels for the controls.
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(12);
        // The callbacks on this sheet are empty: the controls are there to be looked at, and
        // pressing them changes nothing outside themselves.
        column->addWidget(modBackHeader(*state, QStringLiteral("Права"), [] {}));
        auto *body = new QVBoxLayout;
        body->setContentsMargins(16, 0, 16, 0);
        body->setSpacing(12);
        body->addWidget(
            new ModTextField(*state, _tag, QStringLiteral("Публичная ссылка"), 1, QStringLiteral("hadrel.chat/")));
        body->addWidget(new ModTextField(*state, _about, QStringLiteral("Описание"), 3));
        body->addWidget(new ModTextField(*state, _empty, QStringLiteral("Должность администратора"), 1));
        body->addWidget(new ModToggleRow(*state, QStringLiteral("Удалять сообщения"), true, [](bool) {}));
        body->addWidget(new ModToggleRow(*state, QStringLiteral("Блокировать пользователей"), false, [](bool) {}));
        body->addWidget(new DurationSegment(*state, 1, [](int) {}));
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        // Three chips for the three cases: an owner and an admin without a title, then an admin
        // whose own title is passed along with the role.
        chips->addWidget(roleChip(*state, QStringLiteral("owner"), {}));
        chips->addWidget(roleChip(*state, QStringLiteral("admin"), {}));
        chips->addWidget(roleChip(*state, QStringLiteral("admin"), QStringLiteral("Модератор")));
        // Takes up the spare width, so the chips keep their natural size at the left instead of
        // being spread over the row.
        chips->addStretch(1);
        body->addLayout(chips);
        // Takes up the spare height and so pushes the primary button to the bottom of the sheet.
        body->addStretch(1);
        body->addWidget(modPrimaryButton(*state, QStringLiteral("Сохранить"), [] {}));
        // Until this call the inner layout belongs to no widget. Adding it gives the controls the
        // sheet as their parent, so they are shown in it and deleted with it; the stretch of 1
        // hands the inner layout the height left under the header.
        column->addLayout(body, 1);
    }
    ~KitSheet() override { state->dispose(); }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelStrong);
    }

private:
    // Members are initialized before the constructor's body runs, so the controllers exist by the
    // time the text fields are created with them.
    KitTextController _tag{QStringLiteral("team")};
    KitTextController _about{QStringLiteral("Рабочая группа: встречи, доски и планы на неделю.")};
    KitTextController _empty;
};

// Twenty views, each look in both themes. The empty banned page is handed the full group on
// purpose: nobody in it has the banned role, so the page has members to sift but no one to list.
// The channel and materials views pass no members at all. Each builder makes its lists anew when
// called, so views share no data.
const GalleryRegistration kChatInfoViews{
    {QStringLiteral("chat_info_group_owner"), kSize,
     [] { return page(AppTheme::dark, group(), "owner", "info", groupMembers()); }},
    {QStringLiteral("chat_info_group_owner_light"), kSize,
     [] { return page(AppTheme::light, group(), "owner", "info", groupMembers()); }},
    {QStringLiteral("chat_info_group_member"), kSize,
     [] { return page(AppTheme::dark, group(), "member", "info", groupMembers()); }},
    {QStringLiteral("chat_info_group_member_light"), kSize,
     [] { return page(AppTheme::light, group(), "member", "info", groupMembers()); }},
    {QStringLiteral("chat_info_channel_owner"), kSize,
     [] { return page(AppTheme::dark, channel(), "owner", "info", {}); }},
    {QStringLiteral("chat_info_channel_owner_light"), kSize,
     [] { return page(AppTheme::light, channel(), "owner", "info", {}); }},
    {QStringLiteral("chat_info_guild_channel"), kSize,
     [] { return page(AppTheme::dark, guildChannel(), "member", "info", {}); }},
    {QStringLiteral("chat_info_guild_channel_light"), kSize,
     [] { return page(AppTheme::light, guildChannel(), "member", "info", {}); }},
    {QStringLiteral("chat_info_members_open_row"), kSize,
     [] { return page(AppTheme::dark, group(), "owner", "members", groupMembers(), QStringLiteral("u_3")); }},
    {QStringLiteral("chat_info_members_open_row_light"), kSize,
     [] { return page(AppTheme::light, group(), "owner", "members", groupMembers(), QStringLiteral("u_3")); }},
    {QStringLiteral("chat_info_admins"), kSize,
     [] { return page(AppTheme::dark, group(), "owner", "admins", admins()); }},
    {QStringLiteral("chat_info_admins_light"), kSize,
     [] { return page(AppTheme::light, group(), "owner", "admins", admins()); }},
    {QStringLiteral("chat_info_banned"), kSize,
     [] { return page(AppTheme::dark, group(), "owner", "banned", banned(3)); }},
    {QStringLiteral("chat_info_banned_light"), kSize,
     [] { return page(AppTheme::light, group(), "owner", "banned", banned(3)); }},
    {QStringLiteral("chat_info_banned_empty"), kSize,
     [] { return page(AppTheme::dark, group(), "owner", "banned", groupMembers()); }},
    {QStringLiteral("chat_info_banned_empty_light"), kSize,
     [] { return page(AppTheme::light, group(), "owner", "banned", groupMembers()); }},
    {QStringLiteral("chat_info_materials"), kSize,
     [] { return page(AppTheme::dark, group(), "owner", "materials", {}); }},
    {QStringLiteral("chat_info_materials_light"), kSize,
     [] { return page(AppTheme::light, group(), "owner", "materials", {}); }},
    {QStringLiteral("mod_kit_sheet"), {420, 720}, [] { return new KitSheet(AppTheme::dark); }},
    {QStringLiteral("mod_kit_sheet_light"), {420, 720}, [] { return new KitSheet(AppTheme::light); }},
};

}  // namespace

}  // namespace chat_info_views
