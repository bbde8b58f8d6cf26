// The member column offscreen: its sections, names and marks, loading and dropped late answers,
// presence regrouping once per turn, the member menu's capabilities and the role picker's
// optimistic toggles.

#include "features/guilds/guild_kit.h"
#include "features/guilds/members/guild_member_list.h"
#include "guild_views_fixture.h"
#include "state/activity_state.h"
#include "state/guild_perms.h"
#include "state/presence_state.h"
#include "widgets/kit_rows.h"
#include "widgets/skeleton.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using guild_views_fixture::channel;
using guild_views_fixture::snapshot;
using guildmembers::Row;
using testing_support::pump;

namespace guild_member_list_test {

// The name is built from the id, so member("a") reads "Name a" and a test can foresee the shown
// text. Without a nick that name is what the list shows.
GuildMemberInfo member(const QString &id, QStringList roles = {}, const QString &nick = {}) {
    GuildMemberInfo m;
    m.userId = id;
    m.name = u"Name "_s + id;
    m.nick = nick;
    m.roleIds = std::move(roles);
    return m;
}

// The kit rows have no meta-object of their own, so findChildren cannot tell them apart.
template <class T>
QList<T *> kitChildren(const QWidget *root) {
    // The search goes through the whole subtree, not just direct children, and the cast then keeps
    // the widgets of type T. The order is that of findChildren(), and the menu and picker tests
    // compare row titles in it.
    QList<T *> out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<T *>(w)) out.append(row);
    return out;
}

// Flattens the rows into strings, a header giving its title with the count and a member giving its
// key, so one comparison checks the sections, who is in them and their order.
QStringList keys(const QList<Row> &rows) {
    QStringList out;
    for (const Row &r : rows) out.append(r.kind == Row::Kind::header ? r.title : r.key);
    return out;
}

// The positions run 0, 1, 3, 2, 4, so sections that simply followed this list would come out in
// the wrong order. @everyone has the guild's id and is hoisted, and r_empty is hoisted with the
// highest position but has no members; neither may produce a section.
const QList<GuildRole> kRoles = {
    GuildRole{.id = u"g1"_s, .name = u"@everyone"_s, .hoist = true, .position = 0},
    GuildRole{.id = u"r_vet"_s, .name = u"Ветеран"_s, .color = u"#3DBE6B"_s, .hoist = true, .position = 1},
    GuildRole{.id = u"r_mod"_s, .name = u"Модератор"_s, .color = u"#5B8DEF"_s, .hoist = true, .position = 3},
    GuildRole{.id = u"r_art"_s, .name = u"Художник"_s, .color = u"#E0A040"_s, .hoist = false, .position = 2},
    GuildRole{.id = u"r_empty"_s, .name = u"Пусто"_s, .hoist = true, .position = 4},
};

TEST(MemberSectionsTest, HoistedRolesThenPresence) {
    const QList<GuildMemberInfo> members = {
        member(u"a"_s, {u"r_vet"_s, u"r_mod"_s}),  // two hoisted roles: under the higher
        member(u"b"_s, {u"r_vet"_s}),              // offline, hoisted: not dimmed
        member(u"c"_s, {u"r_art"_s}),              // not hoisted: by presence
        member(u"d"_s),
        member(u"e"_s, {u"g1"_s}),
    };
    const QSet<QString> online = {u"a"_s, u"c"_s};
    const QList<Row> rows =
        guildmembers::sections(members, kRoles, u"g1"_s, [&](const QString &id) { return online.contains(id); });
    // a holds positions 1 and 3 and goes under 3, which leaves b alone under r_vet. c has a role
    // that is not hoisted, so its presence decides. e's hoisted @everyone does not count, so e
    // joins d among the offline members. r_empty would come first but gets no header.
    EXPECT_EQ(keys(rows), (QStringList{u"МОДЕРАТОР — 1"_s, u"m:a"_s, u"ВЕТЕРАН — 1"_s, u"m:b"_s, u"В СЕТИ — 1"_s,
                                       u"m:c"_s, u"НЕ В СЕТИ — 2"_s, u"m:d"_s, u"m:e"_s}));
    for (const Row &r : rows) {
        if (r.kind == Row::Kind::member) {
            // The right-hand side is false for a, b and c, so the loop also proves that nobody
            // else is dimmed.
            EXPECT_EQ(r.dimmed, r.key == u"m:d"_s || r.key == u"m:e"_s) << r.key.toStdString();
        }
    }
}

TEST(MemberSectionsTest, NamesAndActivityTexts) {
    EXPECT_EQ(guildmembers::displayName(member(u"a"_s, {}, u"Ник"_s)), u"Ник"_s);
    EXPECT_EQ(guildmembers::displayName(member(u"a"_s)), u"Name a"_s);
    // With neither name nor nick the display name stays empty, while the identity text falls back
    // to "?" so that there is still something to draw.
    GuildMemberInfo nameless;
    EXPECT_EQ(guildmembers::displayName(nameless), QString());
    EXPECT_EQ(guildmembers::identityText(nameless), u"?"_s);

    // A game's title wins over the app, which stands in when the title is missing. Listening joins
    // title and artist with a dash. Watching without a title gives an empty text rather than a
    // bare verb.
    struct Case {
        Activity activity;
        QString text;
    } cases[] = {
        {Activity{.kind = u"playing"_s, .app = u"Steam"_s, .title = u"Factorio"_s}, u"Играет в Factorio"_s},
        {Activity{.kind = u"playing"_s, .app = u"Steam"_s}, u"Играет в Steam"_s},
        {Activity{.kind = u"listening"_s, .title = u"Song"_s, .artist = u"Band"_s}, u"Song — Band"_s},
        {Activity{.kind = u"watching"_s, .title = u"Film"_s}, u"Film"_s},
        {Activity{.kind = u"watching"_s}, QString()},
    };
    for (const Case &c : cases) EXPECT_EQ(guildmembers::activityText(c.activity), c.text);
    EXPECT_EQ(guildmembers::activityText(std::nullopt), QString());
}

class GuildMemberListTest : public guild_views_fixture::GuildViewsTest {
protected:
    // g1 must be held and active before a list is made, because the list loads the active guild's
    // members. rights() also relies on it: it dereferences the snapshot it finds without checking.
    GuildMemberListTest() {
        GuildSnapshot s = snapshot(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)}, {}, kRoles);
        hold(s);
        g().activeGuildId = u"g1"_s;
    }
    void answer(QList<GuildMemberInfo> members) { facade.reply(u"getGuildMembers"_s, std::move(members)); }
    GuildMemberList *makeList() { return place(new GuildMemberList(*state), QSize(240, 700)); }
    // Null when the user has no row. The pointer leads into the list's own rows, so ask for it
    // again at each check instead of keeping it across a rebuild.
    const Row *rowOf(GuildMemberList *list, const QString &userId) {
        const int i = list->source().indexOf(u"m:"_s + userId);
        return i < 0 ? nullptr : &list->source().rows().at(i);
    }
    /// Sets the user's rights in g1: owner, or the bits through a role.
    void rights(bool owner, qint64 perms) {
        GuildSnapshot s = *g().snapshots.find(u"g1"_s);
        s.guild.iAmOwner = owner;
        // Removing the old r_me first lets a test call this many times: each call replaces the
        // rights instead of adding a second role whose bits would pile up. The role goes to the
        // end of the list, where the picker test expects "Me".
        s.roles.removeIf([](const GuildRole &r) { return r.id == u"r_me"_s; });
        s.roles.append(GuildRole{.id = u"r_me"_s, .name = u"Me"_s, .perms = perms});
        s.guild.myRoleIds = {u"r_me"_s};
        hold(s);
    }
};

TEST_F(GuildMemberListTest, LoadsShowsTheSkeletonAndDropsAnAnswerForAnotherGuild) {
    hold(snapshot(u"g2"_s, {channel(u"gch_b"_s, u"g2"_s)}));
    facade.hold(u"getGuildMembers"_s);
    GuildMemberList *list = makeList();
    EXPECT_TRUE(list->isLoading());
    EXPECT_TRUE(list->findChild<SkeletonChatList *>()->isVisible());
    testing_support::savePicture(*list, u"guild_member_list_loading"_s);
    // The guild changes while g1's answer is on its way: g2's answer lands at once, and g1's,
    // coming after it, is dropped.
    facade.stopHolding(u"getGuildMembers"_s);
    // Replies are used up in the order they are queued. g1's call is still held, so "new" goes to
    // g2's call and "old" is left for g1's when it is released.
    answer({member(u"new"_s)});
    answer({member(u"old"_s)});
    g().activeGuildId = u"g2"_s;
    state->notify();
    settle();
    // Checked while g1's call is still held, so this one member can only have come from g2's
    // answer.
    ASSERT_EQ(list->members().size(), 1);
    facade.release(u"getGuildMembers"_s);
    settle();
    EXPECT_EQ(list->guildId(), u"g2"_s);
    EXPECT_FALSE(list->isLoading());
    ASSERT_EQ(list->members().size(), 1);
    EXPECT_EQ(list->members()[0].userId, u"new"_s);
    // One call for each guild: dropping the stale answer does not start a third load.
    EXPECT_EQ(facade.callCount(u"getGuildMembers"_s), 2);

    // An answer that comes after the view is gone changes nothing.
    facade.hold(u"getGuildMembers"_s);
    answer({member(u"late"_s)});
    auto *gone = makeList();
    delete gone;
    // No expectation follows. The check is that delivering an answer to a deleted list does not
    // crash.
    facade.release(u"getGuildMembers"_s);
    settle();
}

TEST_F(GuildMemberListTest, RowsCarryColourCrownClockAndActivity) {
    GuildMemberInfo owner = member(u"o"_s, {u"r_mod"_s});
    owner.owner = true;
    GuildMemberInfo muted = member(u"t"_s);
    // Taken from the state's clock, the one the rows are judged by, so the time-out ends 400 ms
    // after this reading.
    const qint64 now = state->_nowMs();
    muted.timeoutUntil = now + 400;
    answer({owner, muted, member(u"p"_s, {u"r_art"_s})});
    // Activity and presence are set before the list exists, so its first build has to read what
    // the state already holds and cannot rely on change signals.
    state->activity().setRemote(u"p"_s, Activity{.kind = u"playing"_s, .title = u"Factorio"_s});
    state->presence().set(u"p"_s, true);
    GuildMemberList *list = makeList();
    settle();
    ASSERT_NE(rowOf(list, u"o"_s), nullptr);
    EXPECT_EQ(rowOf(list, u"o"_s)->nameColor, QColor(0x5B, 0x8D, 0xEF));
    EXPECT_TRUE(rowOf(list, u"o"_s)->member.owner);
    // r_art is not hoisted and gives p no section, yet it still colours the name: grouping and
    // colour are separate questions.
    EXPECT_EQ(rowOf(list, u"p"_s)->nameColor, QColor(0xE0, 0xA0, 0x40));
    EXPECT_TRUE(rowOf(list, u"p"_s)->online);
    EXPECT_EQ(rowOf(list, u"p"_s)->activity, u"Играет в Factorio"_s);
    EXPECT_TRUE(rowOf(list, u"t"_s)->timedOut);
    EXPECT_TRUE(rowOf(list, u"t"_s)->dimmed);
    testing_support::savePicture(*list, u"guild_member_list_grouped"_s);

    // The clock goes at the first rebuild after the time-out ends, without a timer of its own.
    state->setClock([now] { return QDateTime::fromMSecsSinceEpoch(now + 500); });
    EXPECT_TRUE(rowOf(list, u"t"_s)->timedOut);
    state->notify();
    EXPECT_FALSE(rowOf(list, u"t"_s)->timedOut);

    // A new activity reaches the laid-out row.
    state->activity().setRemote(u"p"_s, Activity{.kind = u"listening"_s, .title = u"Song"_s, .artist = u"Band"_s});
    // Nothing is pumped in between, so an activity change must reach the row within the same call,
    // unlike presence, which waits for the event loop.
    EXPECT_EQ(rowOf(list, u"p"_s)->activity, u"Song — Band"_s);
}

TEST_F(GuildMemberListTest, ManyPresenceChangesInOneTurnRegroupOnce) {
    QList<GuildMemberInfo> members;
    for (int i = 0; i < 100; ++i) members.append(member(u"u"_s + QString::number(i)));
    answer(members);
    GuildMemberList *list = makeList();
    settle();
    // Loading may already have caused regroups, so the test compares with this count instead of
    // with zero.
    const int before = list->presenceRegroups();
    for (int i = 0; i < 100; ++i) state->presence().set(u"u"_s + QString::number(i), true);
    // Up to here the hundred changes have only been collected; the regroup itself waits for the
    // event loop, which pump() runs. Regrouping inside set() would make this count rise a hundred
    // times.
    EXPECT_EQ(list->presenceRegroups(), before);
    pump();
    EXPECT_EQ(list->presenceRegroups(), before + 1);
    EXPECT_EQ(list->source().rows().first().title, u"В СЕТИ — 100"_s);
}

TEST_F(GuildMemberListTest, RoleChangesRegroupWithoutAReload) {
    answer({member(u"m"_s)});
    GuildMemberList *list = makeList();
    settle();
    EXPECT_TRUE(rowOf(list, u"m"_s)->dimmed);
    // The map is written directly, so the version has to be raised by hand before notify(). The
    // loaded member has no roles, which means the new section can only come from the state's map.
    g().memberRoles[u"g1"_s][u"m"_s] = {u"r_vet"_s};
    ++g().memberRolesVersion;
    state->notify();
    EXPECT_EQ(list->source().rows().first().title, u"ВЕТЕРАН — 1"_s);
    // m is still offline. Standing under a hoisted role is what makes the row bright.
    EXPECT_FALSE(rowOf(list, u"m"_s)->dimmed);
    EXPECT_EQ(facade.callCount(u"getGuildMembers"_s), 1);
}

TEST_F(GuildMemberListTest, MenuCapabilities) {
    GuildMemberInfo owner = member(u"o"_s);
    owner.owner = true;
    const GuildMemberInfo plain = member(u"x"_s);
    GuildMemberInfo me = member(guild_views_fixture::kMe);
    using Caps = guildmembers::MenuCaps;
    // In the expected flags the second is the kick, as the kick right alone sets it. The fourth is
    // the one left in one's own menu, for an owner or a role manager. Holding the ban right adds
    // nothing to one's own menu, and an administrator gets nothing against the guild's owner.
    struct Case {
        const char *name;
        bool iOwn;
        qint64 perms;
        GuildMemberInfo target;
        bool isMe;
        Caps caps;
    } cases[] = {
        {"administrator on the owner", false, kGuildAdministrator, owner, false, Caps{}},
        {"administrator on a member", false, kGuildAdministrator, plain, false, Caps{true, true, true, true}},
        {"kick right only", false, kGuildKickMembers, plain, false, Caps{false, true, false, false}},
        {"own menu of the owner", true, 0, me, true, Caps{false, false, false, true}},
        {"own menu of a role manager", false, kGuildManageRoles | kGuildBanMembers, me, true,
         Caps{false, false, false, true}},
        {"own menu of a plain member", false, 0, me, true, Caps{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rights(c.iOwn, c.perms);
        EXPECT_EQ(guildmembers::menuCaps(*state, u"g1"_s, c.target, c.isMe), c.caps);
    }
}

TEST_F(GuildMemberListTest, MenuRowsCloseFirstAndSendTheTimeout) {
    rights(false, kGuildAdministrator);
    // A QPointer, since the menu may be deleted once it has closed. The check after the tap
    // accepts both a null pointer and a menu that is closed but still alive.
    QPointer<GuildDialog> menu = showGuildMemberMenu(home, u"g1"_s, member(u"x"_s), false);
    ASSERT_NE(menu, nullptr);
    pump();
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(menu->barrierLabel(), u"Name x"_s);
    EXPECT_EQ(menu->panelRect().width(), 320);
    QStringList titles;
    for (KitRow *row : kitChildren<KitRow>(menu)) titles.append(row->args().title);
    EXPECT_EQ(titles, (QStringList{u"Профиль"_s, u"Роли"_s, u"Тайм-аут на 5 мин"_s, u"Кикнуть"_s, u"Забанить"_s}));
    testing_support::savePicture(host, u"guild_member_menu"_s);
    const qint64 now = state->_nowMs();
    // Freezes the clock, so the deadline sent can be compared exactly and not within a tolerance.
    state->setClock([now] { return QDateTime::fromMSecsSinceEpoch(now); });
    for (KitRow *row : kitChildren<KitRow>(menu))
        if (row->args().title == u"Тайм-аут на 5 мин"_s) {
            // A copy, because the tap closes the menu and may destroy the row that holds the
            // function while it is still running. The loop stops after it for the same reason: the
            // remaining row pointers may be stale.
            const std::function<void()> tap = row->args().onTap;
            tap();
            break;
        }
    settle();
    EXPECT_TRUE(!menu || menu->isClosed());
    EXPECT_EQ(navigator->depth(), 1);
    const QList<QVariantList> sent = facade.calls(u"timeoutMember"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value(1).toString(), u"x"_s);
    // Five minutes are 5 × 60 × 1000 = 300000 ms, sent as an absolute moment and not as a length.
    EXPECT_EQ(sent[0].value(2).toLongLong(), now + 300000);

    // A press on the barrier closes the menu.
    menu = showGuildMemberMenu(home, u"g1"_s, member(u"x"_s), false);
    pump();
    // The point (3, 3) lies in the corner, outside the 320 pixel panel, so the click lands on the
    // barrier.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(3, 3));
    pump();
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(GuildMemberListTest, PickerTogglesAtOnceSendsFullSetsAndRevertsARefusal) {
    // Ownership is enough with no permission bits at all. The call also adds the role "Me", hence
    // the fifth title below.
    rights(true, 0);
    GuildDialog *picker = showMemberRolePicker(home, u"g1"_s, member(u"x"_s, {u"r_vet"_s}));
    ASSERT_NE(picker, nullptr);
    pump();
    QList<KitRow *> rows = kitChildren<KitRow>(picker);
    QStringList titles;
    for (KitRow *row : rows) titles.append(row->args().title);
    // The snapshot's order, without @everyone.
    EXPECT_EQ(titles, (QStringList{u"Ветеран"_s, u"Модератор"_s, u"Художник"_s, u"Пусто"_s, u"Me"_s}));
    // Looks the rows up anew on each tap instead of reusing `rows`, so it holds even if a toggle
    // rebuilds them.
    const auto tap = [&](const QString &title) {
        for (KitRow *row : kitChildren<KitRow>(picker))
            if (row->args().title == title) {
                const std::function<void()> onTap = row->args().onTap;
                onTap();
                return;
            }
    };
    const auto checked = [&](const QString &title) {
        for (KitRow *row : kitChildren<KitRow>(picker))
            if (row->args().title == title) return row->trailing()->isVisibleTo(row);
        return false;
    };
    EXPECT_TRUE(checked(u"Ветеран"_s));
    testing_support::savePicture(host, u"guild_role_picker"_s);

    // Two quick taps: each sends the whole set as it stood after that tap.
    facade.hold(u"setMemberRoles"_s);
    tap(u"Модератор"_s);
    EXPECT_TRUE(checked(u"Модератор"_s));  // at once
    tap(u"Ветеран"_s);
    EXPECT_FALSE(checked(u"Ветеран"_s));
    facade.release(u"setMemberRoles"_s);
    settle();
    const QList<QVariantList> sent = facade.calls(u"setMemberRoles"_s);
    ASSERT_EQ(sent.size(), 2);
    // From {r_vet} the first tap adds r_mod and the second takes r_vet away. Had the second tap
    // started from the set last confirmed, it would have sent an empty list.
    EXPECT_EQ(sent[0].value(2).toStringList(), (QStringList{u"r_vet"_s, u"r_mod"_s}));
    EXPECT_EQ(sent[1].value(2).toStringList(), (QStringList{u"r_mod"_s}));

    // A refusal puts the mark back and says so.
    toasts.clear();
    facade.fail(u"setMemberRoles"_s, std::make_exception_ptr(std::runtime_error("denied")));
    // Held so that the mark can be seen switched on before the refusal arrives and takes it back.
    facade.hold(u"setMemberRoles"_s);
    tap(u"Художник"_s);
    EXPECT_TRUE(checked(u"Художник"_s));
    facade.release(u"setMemberRoles"_s);
    settle();
    EXPECT_FALSE(checked(u"Художник"_s));
    EXPECT_EQ(toasts.count(u"Не удалось сохранить"_s), 1);
}

TEST_F(GuildMemberListTest, EmptyPickerOffersRoleCreationOnlyToRoleManagers) {
    // The one role has the guild's own id, so it is @everyone, which the picker leaves out. That
    // makes the picker empty although the role list is not.
    GuildSnapshot s = snapshot(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)}, {}, {GuildRole{.id = u"g1"_s, .perms = 0}});
    for (const bool manager : {false, true}) {
        SCOPED_TRACE(manager ? "manager" : "member");
        s.guild.iAmOwner = manager;
        hold(s);
        GuildDialog *picker = showMemberRolePicker(home, u"g1"_s, member(u"x"_s));
        ASSERT_NE(picker, nullptr);
        pump();
        EXPECT_NE(picker->findChild<QLabel *>(u"RolePickerEmpty"_s), nullptr);
        const QList<KitLinkRow *> links = kitChildren<KitLinkRow>(picker);
        KitLinkRow *create = links.isEmpty() ? nullptr : links.first();
        EXPECT_EQ(create != nullptr, manager);
        if (create) {
            testing_support::savePicture(host, u"guild_role_picker_empty"_s);
            const std::function<void()> onTap = create->args().onTap;
            onTap();
            pump();
            EXPECT_EQ(g().settingsGuildId, u"g1"_s);
            EXPECT_EQ(g().settingsSection, u"roles"_s);
        } else {
            // A plain member has no link to follow, so the picker is closed by hand. Either way
            // the navigator must be back at depth 1 before the next round opens another picker.
            picker->close();
            pump();
        }
        EXPECT_EQ(navigator->depth(), 1);
    }
}

}  // namespace guild_member_list_test
