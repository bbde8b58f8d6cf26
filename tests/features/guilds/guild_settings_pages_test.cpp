// The guild settings screen's roles, bans and audit pages offscreen: the role list and editor
// with the right to edit and without, the whole role each edit sends and its revert, the new
// role's editor, the ban and audit lines' texts, unbanning, and answers that come too late.

#include "features/guilds/guild_icons.h"
#include "features/guilds/settings/guild_settings.h"
#include "features/guilds/settings/guild_settings_internal.h"
#include "guild_views_fixture.h"
#include "state/guild_perms.h"
#include "util/time_stamp.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using guild_views_fixture::firstShown;
using guild_views_fixture::shown;
using guild_views_fixture::snapshot;
using testing_support::pump;

namespace guild_settings_pages_test {

namespace gs = guildsettings;

// The texts of the shown loading and empty notes.
QStringList notes(QWidget *root) {
    // A note can exist while hidden, so the visibility check matters: without it a page that has
    // finished loading could still report its loading text.
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>(u"GuildSettingsNote"_s))
        if (auto *block = dynamic_cast<TextBlock *>(w); block && w->isVisible()) out.append(block->text());
    return out;
}

// One bit, 2 to the power 13. It is part of the plain role's permissions, so the switch test has
// something to take away.
constexpr qint64 kManageMessages = 8192;

// "g1" with @everyone, a moderator role and a plain role; the user holds `myPerms` through
// @everyone, or owns the guild.
GuildSnapshot rolesGuild(qint64 myPerms, bool owner, const QString &plainColour = u"#5B8DEF"_s) {
    // The roles stand lowest first, while the page is expected to list Mod, Plain, @everyone, so
    // showing them in snapshot order would fail. The plain role carries several permission bits,
    // which lets a test notice when changing one disturbs the others.
    GuildSnapshot s = snapshot(u"g1"_s, {}, {},
                               {GuildRole{.id = u"g1"_s, .guildId = u"g1"_s, .name = u"@everyone"_s, .perms = myPerms},
                                GuildRole{.id = u"r_plain"_s,
                                          .guildId = u"g1"_s,
                                          .name = u"Plain"_s,
                                          .color = plainColour,
                                          .perms = kGuildViewChannels | kManageMessages | 256,
                                          .position = 1},
                                GuildRole{.id = u"r_mod"_s,
                                          .guildId = u"g1"_s,
                                          .name = u"Mod"_s,
                                          .color = u"#D95757"_s,
                                          .hoist = true,
                                          .position = 5}});
    s.guild.iAmOwner = owner;
    s.guild.memberCount = 3;
    return s;
}

class PagesTest : public guild_views_fixture::GuildViewsTest {
protected:
    // The snapshot and the open section are put in the state before the screen is made, so its
    // first build already finds them. Replies and holds that the first load should meet must be
    // set before this call. The host is the screen's parent and owns it; a test that opens a
    // second screen deletes the first.
    QWidget *openScreen(const GuildSnapshot &s, const QString &section, int width = 1200) {
        hold(s);
        g().openSettings(s.guild.id, section);
        host.resize(width, 760);
        screen = makeGuildSettingsScreen(*state, &host);
        screen->setGeometry(host.rect());
        screen->show();
        host.show();
        pump();
        return screen;
    }
    void openRole(const QString &roleId) {
        g().selectRole(roleId);
        pump();
    }
    QList<gs::SwitchRow *> switches() { return shown<gs::SwitchRow>(screen); }
    // Null when no shown switch has the label. tap() checks for that, but code that reads value()
    // straight from the result does not.
    gs::SwitchRow *switchNamed(const QString &label) {
        for (gs::SwitchRow *row : switches())
            if (row->label() == label) return row;
        return nullptr;
    }
    // A row that cannot be edited has no pressable, so tapping one is a failure and not a click
    // without effect. A failed ASSERT leaves only this helper; the calling test goes on.
    static void tap(gs::SwitchRow *row) {
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->row()->pressable(), nullptr);
        QTest::mouseClick(row->row()->pressable(), Qt::LeftButton);
    }
    // Rebuilds a role from the arguments of the given updateRole call, counted from 0: the role's
    // id, then its fields. The position is not among them and keeps its default. at() needs that
    // call to exist, so tests assert the call count first.
    GuildRole roleSent(int index) {
        const QVariantList call = facade.calls(u"updateRole"_s).at(index);
        const auto fields = call[2].value<TolvarGuildCalls::RoleFields>();
        return GuildRole{.id = call[1].toString(),
                         .name = fields.name,
                         .color = fields.color,
                         .hoist = fields.hoist,
                         .mentionable = fields.mentionable,
                         .perms = fields.perms};
    }
    const GuildRole &held(const QString &roleId) {
        for (const GuildRole &r : g().snapshots.find(u"g1"_s)->roles)
            if (r.id == roleId) return r;
        // Static, so the returned reference stays valid when no role matches. Its id is empty,
        // which no role in these snapshots has.
        static const GuildRole none;
        return none;
    }

    QWidget *screen = nullptr;
};

TEST_F(PagesTest, EveryoneEditorHasOnlyThePermissionSwitches) {
    openScreen(rolesGuild(0, true), u"roles"_s);
    // The list: highest first, @everyone at its own place, "Создать роль" for an owner.
    QStringList names;
    for (gs::RoleLine *line : shown<gs::RoleLine>(screen)) names.append(line->shownName());
    EXPECT_EQ(names, (QStringList{u"Mod"_s, u"Plain"_s, u"@everyone"_s}));
    bool create = false;
    for (KitLinkRow *row : shown<KitLinkRow>(screen)) create |= row->args().title == u"Создать роль"_s;
    EXPECT_TRUE(create);

    // The last line is @everyone, whose id is the guild's own; that is why the selected role
    // becomes "g1".
    shown<gs::RoleLine>(screen).last()->tap();
    pump();
    EXPECT_EQ(g().selectedRoleId, u"g1"_s);
    auto *title = firstShown<KitTitle>(screen);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title(), u"@everyone"_s);
    // @everyone can be neither renamed, coloured nor deleted, so the name field, the swatches and
    // the confirm row must all be missing.
    EXPECT_EQ(firstShown<gs::FieldRow>(screen), nullptr);
    EXPECT_EQ(firstShown<gs::Swatch>(screen), nullptr);
    EXPECT_EQ(firstShown<gs::ConfirmRow>(screen), nullptr);
    // The shown labels are compared with the permission table itself, order included. The fixed
    // count of 21 catches a change in the table that the screen would simply follow, so it has to
    // change along with the table.
    QStringList labels, table;
    for (gs::SwitchRow *row : switches()) labels.append(row->label());
    for (const gs::PermissionGroup &group : gs::permissionGroups())
        for (const gs::PermissionRow &row : group.rows) table.append(QString::fromUtf8(row.label));
    EXPECT_EQ(table.size(), 21);
    EXPECT_EQ(labels, table);
    EXPECT_EQ(table.indexOf(u"Управлять сообщениями"_s) + 1, table.indexOf(u"Упоминать @everyone"_s));

    // The back row returns to the list.
    QWidget *back = nullptr;
    for (QWidget *w : screen->findChildren<QWidget *>(u"GuildRoleBack"_s))
        if (w->isVisible()) back = w;
    ASSERT_NE(back, nullptr);
    ASSERT_NE(firstShown<KitPressable>(back), nullptr);
    QTest::mouseClick(firstShown<KitPressable>(back), Qt::LeftButton);
    pump();
    EXPECT_EQ(shown<gs::RoleLine>(screen).size(), 3);
}

TEST_F(PagesTest, WithoutTheRightEverythingIsInert) {
    openScreen(rolesGuild(0, false), u"roles"_s);
    for (KitLinkRow *row : shown<KitLinkRow>(screen)) EXPECT_NE(row->args().title, u"Создать роль"_s);
    // Without the right to edit, a role can still be opened and read.
    openRole(u"r_plain"_s);
    ASSERT_EQ(switches().size(), 23);  // the two display switches and the 21 rights
    for (gs::SwitchRow *row : switches()) {
        SCOPED_TRACE(row->label().toStdString());
        // Inert means two things here: there is nothing to press, and the row is drawn at half
        // opacity.
        EXPECT_EQ(row->row()->pressable(), nullptr);
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    }
    const QList<gs::Swatch *> swatches = shown<gs::Swatch>(screen);
    ASSERT_EQ(swatches.size(), 9);
    for (gs::Swatch *swatch : swatches) {
        EXPECT_FALSE(swatch->isTappable());
        // The swatches are clicked although they report that they cannot be tapped. The call count
        // at the end shows that none of the clicks sent an edit.
        QTest::mouseClick(swatch, Qt::LeftButton);
    }
    gs::FieldRow *name = firstShown<gs::FieldRow>(screen);
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->editor()->isEnabled());
    EXPECT_EQ(firstShown<gs::ConfirmRow>(screen), nullptr);
    EXPECT_EQ(facade.callCount(u"updateRole"_s), 0);
}

TEST_F(PagesTest, SwatchSelectionComparesTextsExactly) {
    const struct {
        const char *name;
        QString colour;
        // Both spellings stand for the same colour, but only "#8B77F0" equals the palette's text
        // and marks swatch 1. The lower-case one marks none, although it is drawn correctly. An
        // empty colour marks swatch 0.
        int selected;  // palette index, -1 for none
    } cases[] = {{"as in the palette", u"#8B77F0"_s, 1}, {"lower-case digits", u"#8b77f0"_s, -1}, {"none", {}, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a fresh screen. In the first one `screen` is still null and the delete
        // does nothing; later it removes the old widgets, which shown() could otherwise find.
        g().closeSettings();
        delete screen;
        openScreen(rolesGuild(0, true, c.colour), u"roles"_s);
        for (gs::RoleLine *line : shown<gs::RoleLine>(screen)) {
            if (line->role().id != u"r_plain"_s) continue;
            if (c.colour.isEmpty()) EXPECT_FALSE(line->roleColor());
            else EXPECT_EQ(line->roleColor(), QColor(0x8B, 0x77, 0xF0));  // drawn in its colour either way
        }
        openRole(u"r_plain"_s);
        const QList<gs::Swatch *> swatches = shown<gs::Swatch>(screen);
        ASSERT_EQ(swatches.size(), 9);
        // With -1 no index matches, so all nine must be unselected. Otherwise exactly one may be
        // selected.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(swatches[i]->isSelected(), i == c.selected) << i;
    }
}

TEST_F(PagesTest, ASwitchChangesOnlyItsBit) {
    openScreen(rolesGuild(0, true), u"roles"_s);
    openRole(u"r_plain"_s);
    // Copied before any tap, because an edit changes the held role at once and the revert is
    // measured against this value.
    const qint64 before = held(u"r_plain"_s).perms;
    const struct {
        QString label;
        qint64 expected;
    } cases[] = {{u"Администратор"_s, before | kGuildAdministrator},
                 {u"Управлять сообщениями"_s, before & ~kManageMessages}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].label.toStdString());
        // With the call held, the switch can be checked in its new state before the refusal undoes
        // it.
        facade.hold(u"updateRole"_s);
        tap(switchNamed(cases[i].label));
        pump();
        ASSERT_EQ(facade.callCount(u"updateRole"_s), i + 1);
        const GuildRole sent = roleSent(i);
        EXPECT_EQ(sent.perms, cases[i].expected);
        EXPECT_EQ(sent.name, u"Plain"_s);  // the rest of the role goes along unchanged
        EXPECT_EQ(sent.color, u"#5B8DEF"_s);
        // Shown at once; a refusal (no answer) puts the old role back.
        EXPECT_EQ(switchNamed(cases[i].label)->value(), (cases[i].expected & ~before) != 0);
        facade.release(u"updateRole"_s);
        settle();
        EXPECT_EQ(held(u"r_plain"_s).perms, before);
        // expected ^ before is the one bit that was tapped, and the & asks whether the role had it
        // at first. After the revert the administrator switch is off again and the one for 8192 is
        // on again.
        EXPECT_EQ(switchNamed(cases[i].label)->value(), (before & (cases[i].expected ^ before)) != 0);
    }
}

TEST_F(PagesTest, QuickTapsEachSendTheWholeRole) {
    openScreen(rolesGuild(0, true), u"roles"_s);
    openRole(u"r_plain"_s);
    // Neither edit gets an answer between the taps, so the second has to build on what the first
    // left in the state.
    facade.hold(u"updateRole"_s);
    tap(switchNamed(u"Говорить"_s));
    tap(switchNamed(u"Показывать отдельно в списке"_s));
    pump();
    ASSERT_EQ(facade.callCount(u"updateRole"_s), 2);
    // 32768 is the bit behind the "Говорить" switch. The first call must carry it without the
    // hoist, which is tapped only afterwards.
    EXPECT_EQ(roleSent(0).perms & 32768, 32768);
    EXPECT_FALSE(roleSent(0).hoist);
    EXPECT_EQ(roleSent(1).perms & 32768, 32768);  // the second tap builds on the first
    EXPECT_TRUE(roleSent(1).hoist);
    facade.release(u"updateRole"_s);
    settle();
}

TEST_F(PagesTest, NameAndDeletion) {
    openScreen(rolesGuild(0, true), u"roles"_s);
    openRole(u"r_plain"_s);
    gs::FieldRow *name = firstShown<gs::FieldRow>(screen);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->key(), u"role-name-r_plain"_s);
    // Spaces alone count as an empty name: the field shows the error and nothing is sent.
    name->setText(u"  "_s);
    name->commit();
    settle();
    EXPECT_EQ(name->errorText(), u"Название не может быть пустым"_s);
    EXPECT_EQ(facade.callCount(u"updateRole"_s), 0);
    name->setText(u" Crew "_s);
    name->commit();
    settle();
    ASSERT_EQ(facade.callCount(u"updateRole"_s), 1);
    // The spaces around the name are cut off before it is sent.
    EXPECT_EQ(roleSent(0).name, u"Crew"_s);

    auto *confirm = firstShown<gs::ConfirmRow>(screen);
    ASSERT_NE(confirm, nullptr);
    // Deletion takes two taps on the same row. The first only asks for confirmation, so no call
    // may have gone out yet.
    confirm->tap();
    EXPECT_EQ(facade.callCount(u"deleteRole"_s), 0);
    confirm->tap();
    pump();
    ASSERT_EQ(facade.callCount(u"deleteRole"_s), 1);
    EXPECT_EQ(facade.calls(u"deleteRole"_s)[0][1].toString(), u"r_plain"_s);
    // Three lines means that the deleted role's line is still counted: leaving the editor does not
    // wait for it to disappear.
    EXPECT_EQ(shown<gs::RoleLine>(screen).size(), 3);  // back on the list at once
}

TEST_F(PagesTest, CreatedRoleOpensTheLowest) {
    openScreen(rolesGuild(0, true), u"roles"_s);
    GuildSnapshot after = rolesGuild(0, true);
    // The guild as it stands after the creation. The created role and the snapshot that contains
    // it are both queued before the tap, so a reload finds the role that is to be selected.
    after.roles.append(GuildRole{
        .id = u"r_new"_s, .guildId = u"g1"_s, .name = u"Новая роль"_s, .perms = gs::kNewRolePerms, .position = 0});
    facade.reply(u"createRole"_s, std::optional<GuildRole>(after.roles.last()));
    facade.reply(u"getGuild"_s, std::optional<GuildSnapshot>(after));
    for (KitLinkRow *row : shown<KitLinkRow>(screen))
        if (row->args().title == u"Создать роль"_s) row->args().onTap();
    settle();
    ASSERT_EQ(facade.callCount(u"createRole"_s), 1);
    const QVariantList call = facade.calls(u"createRole"_s)[0];
    EXPECT_EQ(call[1].toString(), u"Новая роль"_s);
    // 49409 is 32768 + 16384 + 256 + 1, four bits for the four switches expected to be on below.
    // Written as a number, it also notices a change to kNewRolePerms.
    EXPECT_EQ(call[3].toLongLong(), 49409);
    EXPECT_EQ(g().selectedRoleId, u"r_new"_s);
    // Makes sure that the editor has opened before the loop reads its switches through pointers it
    // does not check.
    ASSERT_NE(switchNamed(u"Подключаться"_s), nullptr);
    for (const auto &[label, on] : {std::pair{u"Просматривать каналы"_s, true},
                                    {u"Отправлять сообщения"_s, true},
                                    {u"Подключаться"_s, true},
                                    {u"Говорить"_s, true},
                                    {u"Администратор"_s, false}})
        EXPECT_EQ(switchNamed(label)->value(), on) << label.toStdString();

    // A refused creation leaves the list as it was.
    g().selectRole({});
    pump();
    // An empty optional is how a refused creation comes back. Nothing gets selected, so the list
    // stays on screen instead of an editor.
    facade.reply(u"createRole"_s, std::optional<GuildRole>());
    for (KitLinkRow *row : shown<KitLinkRow>(screen))
        if (row->args().title == u"Создать роль"_s) row->args().onTap();
    settle();
    EXPECT_EQ(g().selectedRoleId, QString());
}

TEST(GuildBanDetail, JoinsWhatIsThere) {
    const qint64 at = 1700000000000;
    // The parts that are present are joined with " · ", and a missing one leaves no separator
    // behind. The name is not part of the detail, so a ban with just a name gives an empty text.
    // The expected stamps come from the same function, which keeps their format out of this test.
    const struct {
        const char *name;
        GuildBan ban;
        QString expected;
    } cases[] = {
        {"nothing", GuildBan{.name = u"X"_s}, {}},
        {"all three", GuildBan{.reason = u"spam"_s, .by = u"Mira"_s, .at = at},
         u"spam · забанил(а) Mira · "_s + time_stamp::shortStamp(at)},
        {"only who", GuildBan{.by = u"Mira"_s}, u"забанил(а) Mira"_s},
        {"only when", GuildBan{.at = at}, time_stamp::shortStamp(at)},
    };
    for (const auto &c : cases) EXPECT_EQ(gs::banDetail(c.ban), c.expected) << c.name;
}

TEST(GuildAuditText, PhraseIconAndLines) {
    // An action without a phrase of its own is shown by its key, with the history icon and in
    // grey, so the line still says something.
    const gs::AuditText unknown =
        gs::auditText(AuditEntry{.actor = u"Ann"_s, .action = u"weird_key"_s, .target = u"<b>x</b>"_s});
    EXPECT_EQ(unknown.main, u"Ann weird_key <b>x</b>"_s);  // the target as typed, never as markup
    EXPECT_EQ(unknown.icon, QString::fromLatin1(guild_icons::kHistory));
    EXPECT_EQ(unknown.color, QColor(0x8E, 0x8E, 0x93));
    // The pairs are start and length. "Ann" is {0, 3}; "Ann weird_key " takes 3 + 1 + 9 + 1 = 14
    // characters, so the target starts at 14 and is 8 long.
    EXPECT_EQ(unknown.bold, (QList<std::pair<int, int>>{{0, 3}, {14, 8}}));
    EXPECT_EQ(unknown.below, QString());

    const gs::AuditText kick = gs::auditText(AuditEntry{.actor = u"Ann"_s, .action = u"kick"_s, .detail = u"flood"_s});
    EXPECT_EQ(kick.main, u"Ann кикнул(а)"_s);  // no target: ends after the phrase
    // With no target there is just the actor to set in bold.
    EXPECT_EQ(kick.bold.size(), 1);
    EXPECT_EQ(kick.below, u"flood"_s);
    EXPECT_EQ(kick.color, QColor(0xFF, 0x9F, 0x0A));

    const gs::AuditText tag =
        gs::auditText(AuditEntry{.actor = u"Ann"_s, .action = u"username"_s, .target = u"club"_s, .at = 90000000});
    EXPECT_EQ(tag.main, u"Ann изменил(а) @тег на club"_s);
    // An entry with a time but no detail shows the stamp alone. The entries above have no time
    // set, and none appears below them.
    EXPECT_EQ(tag.below, time_stamp::shortStamp(90000000));
}

TEST_F(PagesTest, BansLoadUnbanAndReload) {
    const struct {
        const char *name;
        bool fails;
    } cases[] = {{"unbanned", false}, {"refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // The call counts run on through both rounds, so the second one has to be measured from
        // here.
        const int before = facade.callCount(u"listGuildBans"_s);
        facade.hold(u"listGuildBans"_s);
        openScreen(rolesGuild(kGuildBanMembers, false), u"bans"_s);
        EXPECT_EQ(notes(screen), QStringList{u"Загрузка…"_s});
        // Queued while the call is already held, so the loading note could be checked first. The
        // ban has no name, which is why the line shows a dash.
        facade.reply(u"listGuildBans"_s, QList<GuildBan>{GuildBan{.userId = u"u_x"_s, .reason = u"spam"_s}});
        facade.release(u"listGuildBans"_s);
        settle();
        gs::BanList *list = firstShown<gs::BanList>(screen);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->shownName(0), u"—"_s);
        EXPECT_GE(list->lineRect(0).height(), 60);
        if (c.fails) facade.fail(u"unbanGuildMember"_s, std::make_exception_ptr(std::runtime_error("no")));
        // The reload keeps the old list on screen until its answer.
        facade.hold(u"listGuildBans"_s);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->unbanRect(0).center().toPoint());
        settle();
        // Counted over both rounds: one call after the first, two after the second.
        ASSERT_EQ(facade.callCount(u"unbanGuildMember"_s), c.fails ? 2 : 1);
        EXPECT_EQ(facade.calls(u"unbanGuildMember"_s).last()[1].toString(), u"u_x"_s);
        // One load for the opening and one after the unban. The list is loaded again after a
        // refusal too.
        EXPECT_EQ(facade.callCount(u"listGuildBans"_s), before + 2);
        ASSERT_NE(firstShown<gs::BanList>(screen), nullptr);
        EXPECT_EQ(firstShown<gs::BanList>(screen)->count(), 1);
        EXPECT_EQ(toasts.contains(u"Не удалось сохранить"_s), c.fails);
        // No reply was queued for the reload, so it brings an empty list and the page shows its
        // empty note, in the refused round as well.
        facade.release(u"listGuildBans"_s);
        settle();
        EXPECT_EQ(firstShown<gs::BanList>(screen), nullptr);
        EXPECT_EQ(notes(screen), QStringList{u"Никто не забанен"_s});
        g().closeSettings();
        delete screen;
    }
}

TEST_F(PagesTest, AuditLinesAndEmpty) {
    facade.reply(u"getGuildAuditLog"_s,
                 QList<AuditEntry>{AuditEntry{.actor = u"Ann"_s, .action = u"ban"_s, .target = u"Bob"_s},
                                   AuditEntry{.actor = u"Ann"_s, .action = u"role_create"_s, .target = u"Crew"_s}});
    openScreen(rolesGuild(kGuildViewAuditLog, false), u"audit"_s);
    settle();
    EXPECT_EQ(facade.callCount(u"getGuildAuditLog"_s), 1);  // one load per opening
    gs::AuditList *list = firstShown<gs::AuditList>(screen);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->text(0).main, u"Ann забанил(а) Bob"_s);
    EXPECT_GE(list->lineRect(1).height(), 52);
    // The lines touch without a gap and the widget ends with the last one, so a height in the list
    // belongs to a line right down to its end.
    EXPECT_EQ(list->lineRect(1).top(), list->lineRect(0).bottom());
    EXPECT_EQ(list->height(), int(list->lineRect(1).bottom()));
    bool footer = false;
    for (KitFooter *f : shown<KitFooter>(screen)) footer |= f->text() == u"Хранятся последние 500 действий."_s;
    EXPECT_TRUE(footer);
    EXPECT_EQ(firstShown<QScrollBar>(screen), nullptr);  // a page that fits shows no bar

    // Another opening loads again; a failed load is the empty state.
    g().setSettingsSection(u"roles"_s);
    pump();
    facade.fail(u"getGuildAuditLog"_s, std::make_exception_ptr(std::runtime_error("down")));
    g().setSettingsSection(u"audit"_s);
    settle();
    EXPECT_EQ(facade.callCount(u"getGuildAuditLog"_s), 2);
    EXPECT_EQ(firstShown<gs::AuditList>(screen), nullptr);
    EXPECT_EQ(notes(screen), QStringList{u"Пусто"_s});
}

TEST_F(PagesTest, ALongListPaintsOnlyWhatShows) {
    QList<AuditEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.append(AuditEntry{.actor = u"Ann"_s, .action = u"kick"_s, .target = u"user %1"_s.arg(i)});
    facade.reply(u"getGuildAuditLog"_s, entries);
    openScreen(rolesGuild(kGuildViewAuditLog, false), u"audit"_s);
    settle();
    gs::AuditList *list = firstShown<gs::AuditList>(screen);
    ASSERT_NE(list, nullptr);
    // Paints at once, so paintedLines() can be read without running the event loop.
    list->repaint();
    EXPECT_GT(list->paintedLines(), 0);
    // The window is 760 pixels high and an audit line is at least 52, so about 15 of the 300 lines
    // fit; 20 leaves room for lines cut at the edges.
    EXPECT_LT(list->paintedLines(), 20);
    // lineAt() has to undo lineRect(), also for a line far below the visible part.
    EXPECT_EQ(list->lineAt(list->lineRect(150).center().y()), 150);
    EXPECT_EQ(list->height(), int(list->lineRect(299).bottom()));

    // The page's bar shows over its edge and scrolls it.
    auto *bar = firstShown<QScrollBar>(screen);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), u"GuildSettingsScrollBar"_s);
    auto *area = firstShown<QScrollArea>(screen);
    ASSERT_NE(area, nullptr);
    // The shown bar is a separate widget from the scroll area's own. The two must agree in range,
    // and moving the first must move the second.
    EXPECT_EQ(bar->maximum(), area->verticalScrollBar()->maximum());
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(area->verticalScrollBar()->value(), bar->maximum());
    EXPECT_EQ(area->viewport()->width(), area->width());  // the bar takes nothing from the page
}

TEST_F(PagesTest, AClosedPageDropsItsAnswer) {
    facade.hold(u"getGuildAuditLog"_s);
    openScreen(rolesGuild(kGuildViewAuditLog, false), u"audit"_s);
    QPointer<QWidget> page = screen->findChild<QWidget *>(u"GuildAuditPage:g1"_s);
    ASSERT_TRUE(page);
    g().closeSettings();
    settle();
    // deleteLater() only posts an event, and running the loop by hand does not always deliver it.
    // Sending it here makes sure the page is really gone before its answer arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    // The answer holds an entry, so a page that still accepted it would build a list and the
    // search below would find it, even if it were hidden.
    facade.reply(u"getGuildAuditLog"_s, QList<AuditEntry>{AuditEntry{.actor = u"Ann"_s, .action = u"ban"_s}});
    facade.release(u"getGuildAuditLog"_s);
    settle();
    for (QWidget *w : host.findChildren<QWidget *>()) EXPECT_EQ(dynamic_cast<gs::AuditList *>(w), nullptr);
}

}  // namespace guild_settings_pages_test
