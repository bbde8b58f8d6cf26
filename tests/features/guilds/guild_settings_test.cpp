// The guild settings screen offscreen: which sections a user sees and which one is drawn, the two
// frames and how they close or go back, the field row's commit rules, the confirm row's arming,
// and the overview page's saves, invite copy and deletion.

#include "features/guilds/settings/guild_settings.h"
#include "features/guilds/settings/guild_settings_internal.h"
#include "guild_views_fixture.h"
#include "state/guild_perms.h"
#include "util/tolvar_links.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

using namespace Qt::StringLiterals;
using guild_views_fixture::firstShown;
using guild_views_fixture::shown;
using guild_views_fixture::snapshot;
using testing_support::pump;

namespace guild_settings_test {

namespace gs = guildsettings;

// Keeps the order of the sections, so a comparison with the expected list checks their order as
// well as their presence.
QStringList idsOf(const QList<gs::Section> &sections) {
    QStringList ids;
    for (const gs::Section &s : sections) ids.append(QString::fromLatin1(s.id));
    return ids;
}

// A guild where the user holds `perms` through @everyone, or owns it.
GuildSnapshot guildWith(const QString &id, qint64 perms, bool owner = false) {
    // The role carries the guild's own id, and no role ids are listed for the user. Whatever
    // rights a test sees therefore come from this one role or from ownership, which lets a case
    // change them through a single number.
    GuildSnapshot s =
        snapshot(id, {}, {}, {GuildRole{.id = id, .guildId = id, .name = u"@everyone"_s, .perms = perms}});
    s.guild.iAmOwner = owner;
    s.guild.memberCount = 12;
    // Stored with its "@", because the tag field shows that sign as a fixed prefix:
    // NameAndTagSaves expects "club" from this value.
    s.guild.username = u"@club"_s;
    s.guild.description = u"about"_s;
    return s;
}

// Answers a field's saves with queued results and records the texts.
struct SaveLog {
    // Texts arrive here exactly as the row hands them over, so a test can tell a trimmed save from
    // an untrimmed one.
    QStringList texts;
    QList<std::optional<QString>> answers;
    // Runs to its end without waiting for anything, so the answer is ready as soon as the field
    // asks. Answers are used from the front of the queue; once it is empty each save succeeds,
    // since nullopt means no error. The text is taken by value so that the coroutine owns it.
    QCoro::Task<std::optional<QString>> save(QString text) {
        texts.append(text);
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
    gs::FieldSave fn() {
        // The closure holds a pointer to this log, so the log must stay in place and alive for as
        // long as a save can run.
        return [this](QString text) { return save(std::move(text)); };
    }
};

// Tests drive the screen through the guild state and real mouse events, then look widgets up by
// object name. Screens are children of host, so resizing host is what changes the frame.
class GuildSettingsTest : public guild_views_fixture::GuildViewsTest {
protected:
    // The snapshot is held before the settings open, so the screen finds its guild when it is
    // built. An empty section means nothing was chosen, and the width then decides between a
    // fallback page and the root list.
    QWidget *openScreen(const GuildSnapshot &s, int width, const QString &section = {}) {
        hold(s);
        g().openSettings(s.guild.id, section);
        host.resize(width, 760);
        auto *screen = makeGuildSettingsScreen(*state, &host);
        screen->setGeometry(host.rect());
        screen->show();
        host.show();
        pump();
        return screen;
    }
    // The shown view of that name (a replaced one is hidden until it is deleted).
    static QWidget *named(QWidget *root, const QString &name) {
        // Returns null when no visible match exists, which lets a test assert that a frame is gone
        // even while the old widget still waits for deletion.
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    static QString shownPage(QWidget *screen) {
        // A page's scroll area is named "gs-" plus the section id, such as "gs-roles". The phone's
        // root list has no section and is plain "gs-", while an empty result means that no page is
        // visible at all.
        for (auto *scroll : screen->findChildren<QScrollArea *>())
            if (scroll->objectName().startsWith(u"gs-"_s) && scroll->isVisible()) return scroll->objectName();
        return {};
    }
    static void click(QWidget *w, QPoint at = {}) {
        // QPoint(0, 0) counts as null in Qt, so passing the exact top left corner would click the
        // centre instead.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        pump();
    }
};

// Works on the two section functions alone, without building a screen. Each case pairs a set of
// rights and a remembered section with the list it must give and the section drawn on each frame.
TEST_F(GuildSettingsTest, SectionsFollowRightsAndFallBack) {
    struct Case {
        const char *name;
        qint64 perms;
        bool owner;
        QString current;
        QStringList ids;
        // An empty phone value stands for the root list. An empty desktop value never occurs in
        // these cases, since the desktop always has a page to draw.
        QString desktop, phone;
    } cases[] = {
        {"no rights", 0, false, {}, {u"roles"_s}, u"roles"_s, {}},
        {"manage server", kGuildManageGuild, false, {}, {u"overview"_s, u"roles"_s}, u"overview"_s, {}},
        {"ban and audit",
         kGuildBanMembers | kGuildViewAuditLog,
         false,
         u"bans"_s,
         {u"roles"_s, u"bans"_s, u"audit"_s},
         u"bans"_s,
         u"bans"_s},
        {"ban right lost", kGuildManageGuild, false, u"bans"_s, {u"overview"_s, u"roles"_s}, u"overview"_s, {}},
        {"unknown section", 0, false, u"nope"_s, {u"roles"_s}, u"roles"_s, {}},
        {"owner", 0, true, u"audit"_s, {u"overview"_s, u"roles"_s, u"bans"_s, u"audit"_s}, u"audit"_s, u"audit"_s},
        {"administrator",
         kGuildAdministrator,
         false,
         {},
         {u"overview"_s, u"roles"_s, u"bans"_s, u"audit"_s},
         u"overview"_s,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same guild id is adopted anew each round, so the sections follow the rights of this
        // case and not those of the one before.
        hold(guildWith(u"g1"_s, c.perms, c.owner));
        const QList<gs::Section> sections = gs::sectionsFor(g(), u"g1"_s);
        EXPECT_EQ(idsOf(sections), c.ids);
        // The last argument picks the desktop rule. With "bans" remembered but only overview and
        // roles allowed, the desktop falls back to the first entry, "overview", while the phone
        // call below gives an empty string and so shows the root list.
        EXPECT_EQ(gs::shownSection(sections, c.current, true), c.desktop);
        EXPECT_EQ(gs::shownSection(sections, c.current, false), c.phone);
    }
}

// The frame changes between 1000 and 999 pixels, so the two widths sit on either side of the
// limit. The user has no rights, which leaves roles as the only section to fall back to.
TEST_F(GuildSettingsTest, WidthPicksTheFrame) {
    QWidget *screen = openScreen(guildWith(u"g1"_s, 0), 1000);
    EXPECT_NE(named(screen, u"GuildSettingsDesktop"_s), nullptr);
    // Without the manage-server right the desktop opens on the roles page.
    EXPECT_EQ(shownPage(screen), u"gs-roles"_s);
    EXPECT_EQ(g().settingsSection, QString());  // the fallback is never written back
    // Only host is resized; the open screen has to follow it and swap its frame without being
    // built again.
    host.resize(999, 760);
    pump();
    EXPECT_EQ(named(screen, u"GuildSettingsDesktop"_s), nullptr);
    ASSERT_NE(named(screen, u"GuildSettingsPhone"_s), nullptr);
    EXPECT_NE(named(screen, u"GuildSettingsRoot"_s), nullptr);  // the phone's root list
    EXPECT_EQ(shownPage(screen), u"gs-"_s);
}

TEST_F(GuildSettingsTest, BarrierAndCloseButtonClose) {
    QWidget *screen = openScreen(guildWith(u"g1"_s, 0, true), 1200);
    // At a width of 1200 this point lies in the margin outside the panel. The event goes to the
    // screen widget itself, so the screen and not a child takes the barrier click.
    click(screen, QPoint(4, 4));
    EXPECT_FALSE(g().settingsGuildId);

    // Closing only clears the guild id in the state. The same screen widget is still there, so
    // opening the guild again must fill it anew, close button included.
    g().openSettings(u"g1"_s);
    pump();
    auto *close = named(screen, u"GuildSettingsClose"_s);
    ASSERT_NE(close, nullptr);
    click(close);
    EXPECT_FALSE(g().settingsGuildId);
}

// The chosen section lives in the guild state, not in a frame, so it survives the change from rail
// to phone page. Going back clears the section but keeps the guild, and only the cross clears
// both.
TEST_F(GuildSettingsTest, RailSelectsAndPhoneGoesBack) {
    QWidget *screen = openScreen(guildWith(u"g1"_s, 0, true), 1200);
    EXPECT_EQ(shownPage(screen), u"gs-overview"_s);
    QList<QWidget *> items;
    // Hidden items are left out because a replaced view stays among the children until it is
    // deleted, which would spoil the count and the indexes below.
    for (QWidget *w : screen->findChildren<QWidget *>(u"GuildRailItem"_s))
        if (w->isVisible()) items.append(w);
    // An owner has all four sections, in the order overview, roles, bans, audit, so index 3 is
    // audit.
    ASSERT_EQ(items.size(), 4);
    click(items[3]);
    EXPECT_EQ(g().settingsSection, u"audit"_s);
    EXPECT_EQ(shownPage(screen), u"gs-audit"_s);

    host.resize(700, 760);
    pump();
    EXPECT_EQ(shownPage(screen), u"gs-audit"_s);
    auto *back = named(screen, u"GuildSettingsBack"_s);
    ASSERT_NE(back, nullptr);
    click(back);
    EXPECT_EQ(g().settingsSection, QString());
    EXPECT_TRUE(g().settingsGuildId);
    ASSERT_NE(named(screen, u"GuildSettingsRoot"_s), nullptr);
    // The root list's rows open their sections; the cross closes the screen.
    const QList<KitValueRow *> rows = shown<KitValueRow>(named(screen, u"GuildSettingsRoot"_s));
    ASSERT_EQ(rows.size(), 4);
    // The root list has the same order as the rail, which makes index 1 the roles row. The click
    // goes to the row's pressable part.
    click(rows[1]->pressable());
    EXPECT_EQ(g().settingsSection, u"roles"_s);
    ASSERT_NE(named(screen, u"GuildSettingsBack"_s), nullptr);
    // The button is looked up again instead of reusing back, since that one belonged to a page
    // that has since been replaced.
    click(named(screen, u"GuildSettingsBack"_s));
    ASSERT_NE(named(screen, u"GuildSettingsClose"_s), nullptr);
    click(named(screen, u"GuildSettingsClose"_s));
    EXPECT_FALSE(g().settingsGuildId);
}

// Tests the commit logic without a widget. begin tells whether a save must run, finish takes its
// answer, and adopt takes a fresh stored value; the last two return true when the editor's text
// has to be replaced with the stored value.
TEST(GuildFieldCommit, Rules) {
    struct Case {
        const char *name;
        QString stored, typed;
        bool enabled, saving;
        bool hadError;
        bool runs;
    } cases[] = {
        {"changed", u"A"_s, u"B"_s, true, false, false, true},
        {"equal after trimming", u"Club"_s, u"  Club "_s, true, false, true, false},
        {"disabled", u"A"_s, u"B"_s, false, false, false, false},
        {"already saving", u"A"_s, u"B"_s, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gs::FieldCommit f{.value = c.stored, .enabled = c.enabled, .saving = c.saving};
        // Starts with an old error to show that a commit with nothing to save still clears it: "
        // Club " trims to "Club", which equals the stored name, so begin returns false.
        if (c.hadError) f.error = u"old"_s;
        EXPECT_EQ(f.begin(c.typed), c.runs);
        // A disabled field, or one with a save in flight, refuses the commit before it starts, so
        // nothing is claimed about its error.
        if (c.enabled && !c.saving) {
            EXPECT_FALSE(f.error);  // a commit that gets going clears the error
        }
    }
    gs::FieldCommit f{.value = u"A"_s};
    ASSERT_TRUE(f.begin(u"B"_s));
    EXPECT_TRUE(f.finish(u"bad"_s, false));  // an error while unfocused resets the text
    EXPECT_FALSE(f.saving);
    // Passes only because finish dropped the saving flag; a second begin during a save would be
    // refused.
    ASSERT_TRUE(f.begin(u"B"_s));
    EXPECT_FALSE(f.finish(u"bad"_s, true));  // ... but not while the user types
    // A success never asks for a reset, even without focus, because the typed text is the one that
    // was saved.
    EXPECT_FALSE(f.finish(std::nullopt, false));
    // While the user types, the new value is stored but the text is left alone. That is why value
    // is already "C" on the next line although adopt returned false.
    EXPECT_FALSE(f.adopt(u"C"_s, u"typing"_s, true));
    EXPECT_EQ(f.value, u"C"_s);
    EXPECT_TRUE(f.adopt(u"D"_s, u"typing"_s, false));
    // Nothing to replace here: the editor already shows "D".
    EXPECT_FALSE(f.adopt(u"D"_s, u"D"_s, false));
}

// Goes through a real line edit, so focus, the Return key and input method events all take the
// paths a user would trigger.
TEST_F(GuildSettingsTest, FieldRowCommitsOnFocusLossAndEnter) {
    SaveLog log;
    auto *row = place(
        new gs::FieldRow(
            *state, {.key = u"name-g1"_s, .label = u"Label"_s, .value = u"Club"_s, .maxLength = 5, .onSave = log.fn()}),
        QSize(400, 80));
    auto *edit = qobject_cast<QLineEdit *>(row->editor());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(u"Clubs"_s);
    // Return commits while the editor keeps its focus, so the refresh further down still meets a
    // focused field.
    QTest::keyClick(edit, Qt::Key_Return);
    pump();
    EXPECT_EQ(log.texts, QStringList{u"Clubs"_s});

    // A refresh while the field is focused keeps the typed text; the error waits for the answer.
    edit->setText(u"  x "_s);
    row->apply(u"Other"_s, true);
    EXPECT_EQ(row->text(), u"  x "_s);
    // Queued before the focus moves, because the save starts with the focus loss and takes its
    // answer straight away.
    log.answers = {u"bad"_s};
    home->setFocus();  // focus loss commits the untrimmed text
    pump();
    // Trimming serves only the comparison with the stored value: "x" differs from "Other", so the
    // save runs, and it gets the text with its spaces.
    EXPECT_EQ(log.texts.last(), u"  x "_s);
    EXPECT_EQ(row->errorText(), u"bad"_s);
    EXPECT_EQ(row->text(), u"Other"_s);  // an error while unfocused: back to the stored value

    // The limit counts only once a composition is committed.
    edit->setFocus();
    edit->clear();
    // Composing text is shown by the line edit but is not part of its text(), so eight letters may
    // stand there although the limit is 5.
    QInputMethodEvent composing(u"abcdefgh"_s, {});
    QCoreApplication::sendEvent(edit, &composing);
    EXPECT_EQ(edit->text(), QString());
    QInputMethodEvent committed;
    committed.setCommitString(u"abcdefgh"_s);
    QCoreApplication::sendEvent(edit, &committed);
    // Of the eight committed letters the first five stay, as maxLength is 5.
    EXPECT_EQ(edit->text(), u"abcde"_s);
}

// The test never waits: it checks that the timer runs with the right interval and then calls
// expire itself. The title shows which state the row is in.
TEST_F(GuildSettingsTest, ConfirmRowDisarmsAfterThreeSeconds) {
    int confirmed = 0;
    auto *row =
        place(new gs::ConfirmRow(*state, u"Delete"_s, u"Sure?"_s, [&confirmed] { ++confirmed; }), QSize(400, 52));
    row->tap();
    EXPECT_TRUE(row->armed());
    EXPECT_TRUE(row->timer().isActive());
    EXPECT_EQ(row->timer().interval(), 3000);
    EXPECT_EQ(row->row()->args().title, u"Sure?"_s);
    row->expire();  // the timer fires
    EXPECT_FALSE(row->armed());
    EXPECT_EQ(row->row()->args().title, u"Delete"_s);
    row->tap();  // a tap after the 3 s arms again instead of confirming
    EXPECT_EQ(confirmed, 0);
    row->tap();
    EXPECT_EQ(confirmed, 1);
    // Confirming also disarms the row and stops the timer, so the next tap would have to arm it
    // again.
    EXPECT_FALSE(row->armed());
    EXPECT_FALSE(row->timer().isActive());
}

class OverviewTest : public GuildSettingsTest {
protected:
    // The manage-server right is given in both cases, so the page opens for a non-owner too and
    // ownership is the only difference between them.
    QWidget *openOverview(bool owner = true) {
        return openScreen(guildWith(u"g1"_s, kGuildManageGuild, owner), 1200, u"overview"_s);
    }
    // Keys include the guild id, as in "name-g1". Gives null when no visible row has the key.
    gs::FieldRow *field(QWidget *screen, const QString &key) {
        for (gs::FieldRow *row : shown<gs::FieldRow>(screen))
            if (row->key() == key) return row;
        return nullptr;
    }
    // Sets the text and commits without touching the focus, so a refused text is replaced by the
    // stored one. settle lets the save and its answer finish before the checks.
    void commitText(gs::FieldRow *row, const QString &text) {
        row->setText(text);
        row->commit();
        settle();
    }
};

TEST_F(OverviewTest, NameAndTagSaves) {
    QWidget *screen = openOverview();
    gs::FieldRow *name = field(screen, u"name-g1"_s);
    ASSERT_NE(name, nullptr);
    // Only spaces means an empty name. The page refuses it by itself, which the zero updateGuild
    // calls below confirm.
    commitText(name, u"   "_s);
    EXPECT_EQ(name->errorText(), u"Название не может быть пустым"_s);
    EXPECT_EQ(name->text(), u"Guild g1"_s);
    // Trimmed, this is the stored "Guild g1", so the old error goes away and no request is made.
    commitText(name, u" Guild g1  "_s);
    EXPECT_FALSE(name->errorText());
    EXPECT_EQ(facade.callCount(u"updateGuild"_s), 0);

    gs::FieldRow *tag = field(screen, u"tag-g1"_s);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), u"club"_s);  // the stored "@club" after the fixed "@"
    facade.reply(u"setGuildUsername"_s, std::optional<QString>());
    // A typed "@" is dropped before the save, so the service gets "newtag" and the sign is not
    // doubled.
    commitText(tag, u"@newtag"_s);
    ASSERT_EQ(facade.callCount(u"setGuildUsername"_s), 1);
    EXPECT_EQ(facade.calls(u"setGuildUsername"_s)[0][1].toString(), u"newtag"_s);

    const std::pair<const char *, QString> errors[] = {
        {"taken", u"Имя уже занято"_s},
        {"invalid", u"От 3 символов: латиница, цифры и подчёркивания"_s},
        {"error", u"Не удалось обновить"_s},
    };
    // The service answers with a short code, and the page turns it into the text the user reads.
    for (const auto &[answer, text] : errors) {
        SCOPED_TRACE(answer);
        facade.reply(u"setGuildUsername"_s, std::optional<QString>(QString::fromLatin1(answer)));
        // Each round needs a text that differs from the stored tag, or no save would start; the
        // code after an "x" gives "xtaken", "xinvalid" and "xerror".
        commitText(tag, u"x"_s + QString::fromLatin1(answer));
        EXPECT_EQ(tag->errorText(), text);
    }
}

TEST_F(OverviewTest, CopyInvite) {
    QWidget *screen = openOverview();
    KitLinkRow *invite = nullptr;
    for (KitLinkRow *row : shown<KitLinkRow>(screen))
        if (row->args().title == u"Скопировать ссылку-приглашение"_s) invite = row;
    ASSERT_NE(invite, nullptr);
    // An empty optional is the service's way to say that no invite was made. It must end in a
    // toast.
    facade.reply(u"createGuildInvite"_s, std::optional<InviteLink>());
    invite->args().onTap();
    settle();
    EXPECT_TRUE(toasts.contains(u"Не удалось создать приглашение"_s));
    InviteLink link;
    link.token = u"abc123"_s;
    facade.reply(u"createGuildInvite"_s, std::optional<InviteLink>(link));
    invite->args().onTap();
    settle();
    // The clipboard gets the whole link built from the token, not the bare token.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tolvarLink(u"abc123"_s));
    EXPECT_TRUE(toasts.contains(u"Ссылка скопирована"_s));
}

TEST_F(OverviewTest, DeletionReportsARefusal) {
    struct Case {
        const char *name;
        bool answer;
        bool toast, listed;
    } cases[] = {{"refused", false, true, true}, {"deleted", true, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log belongs to the fixture and keeps its entries between rounds, so a toast from the
        // refused case would otherwise count for the second one.
        toasts.clear();
        QWidget *screen = openOverview();
        auto *confirm = firstShown<gs::ConfirmRow>(screen);
        ASSERT_NE(confirm, nullptr);
        facade.reply(u"deleteGuild"_s, c.answer);
        // The first tap only arms the row; the second one confirms and starts the deletion.
        confirm->tap();
        confirm->tap();
        // Checked before settle on purpose: the screen closes without waiting for the service's
        // answer. A refusal can therefore only be told by a toast, and the guild must still be
        // listed then.
        EXPECT_FALSE(g().settingsGuildId);  // closed at once
        settle();
        EXPECT_EQ(toasts.contains(u"Не удалось удалить сервер"_s), c.toast);
        EXPECT_EQ(g().guildById(u"g1"_s).has_value(), c.listed);
        // Removed by hand because host would keep it until the end of the test, and the next round
        // opens a screen of its own on the same state.
        delete screen;
    }
}

TEST_F(OverviewTest, OnlyTheOwnerMayDelete) {
    QWidget *screen = openOverview(false);
    EXPECT_EQ(firstShown<gs::ConfirmRow>(screen), nullptr);
    // Shows that the overview page itself is there, so the missing confirm row is due to ownership
    // and not to an empty screen.
    ASSERT_NE(field(screen, u"name-g1"_s), nullptr);
}

}  // namespace guild_settings_test
