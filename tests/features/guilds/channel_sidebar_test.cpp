// The channel column offscreen: its loading state, the channel list's rows (order, collapsed
// categories, badges), repaints of changed rows only, the manage-only actions, opening a channel,
// collapses kept across a restart, and the guild menu over the column.

#include "features/guilds/guild_kit.h"
#include "features/guilds/rail/unified_rail.h"
#include "features/guilds/sidebar/channel_sidebar.h"
#include "guild_views_fixture.h"
#include "state/guild_perms.h"
#include "state/guild_prefs.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using channelsidebar::RowModel;
using guild_views_fixture::channel;
using guild_views_fixture::snapshot;
using testing_support::pump;

namespace channel_sidebar_test {

// The channel comes in by value, so the counters land on a copy and a `channel(...)` call can be
// given its numbers inline in a case table.
Chat counted(Chat c, qint64 unread, qint64 mentions = 0, bool mute = false) {
    c.unread = unread;
    c.mentionCount = mentions;
    c.mute = mute;
    return c;
}

// Reduces rows to their keys, so one comparison covers both order and presence. A channel row's
// key is its chat id; a category row's key is "c:" plus the category id.
QStringList keys(const QList<RowModel> &rows) {
    QStringList out;
    for (const RowModel &r : rows) out.append(r.key);
    return out;
}

TEST(ChannelRowsTest, OrderGroupsAndWhatACollapsedCategoryKeeps) {
    // Neither list is in display order: "cb" at position 2 comes before "ca" at 1, and "gch_b2"
    // before "gch_b1". Keeping the input order would therefore fail. "gch_lost" names a category
    // that the snapshot does not hold.
    GuildSnapshot s =
        snapshot(u"g1"_s,
                 {channel(u"gch_b2"_s, u"g1"_s, u"cb"_s, 2), channel(u"gch_free2"_s, u"g1"_s, {}, 5),
                  channel(u"gch_b1"_s, u"g1"_s, u"cb"_s, 1), channel(u"gch_free1"_s, u"g1"_s, {}, 1),
                  channel(u"gch_a1"_s, u"g1"_s, u"ca"_s, 0), channel(u"gch_lost"_s, u"g1"_s, u"gone"_s, 0)},
                 {GuildCategory{u"cb"_s, u"Beta"_s, 2}, GuildCategory{u"ca"_s, u"Alpha"_s, 1}});
    // Channels without a category lead, at positions 1 and 5. Then comes each category row
    // followed by its own channels: "ca" (1), then "cb" (2) with "gch_b1" ahead of "gch_b2".
    // "gch_lost" gets no row at all.
    EXPECT_EQ(
        keys(channelsidebar::channelRows(s, {}, false, {}, {})),
        (QStringList{u"gch_free1"_s, u"gch_free2"_s, u"c:ca"_s, u"gch_a1"_s, u"c:cb"_s, u"gch_b1"_s, u"gch_b2"_s}));

    // A collapsed category keeps what still needs attention.
    struct Case {
        const char *name;
        Chat channel;
        // The answer of the occupancy callback. It is all that separates the two voice cases,
        // whose channels are otherwise equal.
        bool occupied;
        // Whether the channel's row survives the collapse. Mute outweighs the counters: 9 unread
        // with 2 mentions still leaves the muted channel out.
        bool listed;
    } cases[] = {
        {"3 unread, not muted", counted(channel(u"gch_x"_s, u"g1"_s, u"ca"_s), 3), false, true},
        {"a mention", counted(channel(u"gch_x"_s, u"g1"_s, u"ca"_s), 0, 1), false, true},
        {"muted with unread", counted(channel(u"gch_x"_s, u"g1"_s, u"ca"_s), 9, 2, true), false, false},
        {"occupied voice", channel(u"gch_x"_s, u"g1"_s, u"ca"_s, 0, u"guild_voice"_s), true, true},
        {"emptied voice", channel(u"gch_x"_s, u"g1"_s, u"ca"_s, 0, u"guild_voice"_s), false, false},
        {"quiet text", channel(u"gch_x"_s, u"g1"_s, u"ca"_s), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuildSnapshot one = snapshot(u"g1"_s, {c.channel}, {GuildCategory{u"ca"_s, u"Alpha"_s, 1}});
        const bool occupied = c.occupied;
        // The callback gives the same answer for whatever id it is asked about, which is enough
        // with a single channel in the snapshot.
        const QList<RowModel> rows =
            channelsidebar::channelRows(one, {u"ca"_s}, false, {}, [occupied](const QString &) { return occupied; });
        EXPECT_EQ(keys(rows).contains(u"gch_x"_s), c.listed);
        // The category row stays in every case, even when its only channel is hidden; without it
        // there would be nothing to click to expand the category again.
        EXPECT_TRUE(rows.first().collapsed);
    }
}

TEST(ChannelRowsTest, BadgeTextAndColour) {
    struct Case {
        qint64 unread, mentions;
        bool muted;
        // No value means that no badge is drawn, which is different from a badge with an empty
        // text.
        std::optional<std::pair<QString, bool>> badge;  // text, red
    } cases[] = {
        {0, 1, false, std::make_pair(u"@"_s, true)},
        {40, 5, false, std::make_pair(u"@5"_s, true)},
        {150, 0, false, std::make_pair(u"99+"_s, false)},
        {99, 0, false, std::make_pair(u"99"_s, false)},
        {150, 3, true, std::nullopt},
        {0, 0, false, std::nullopt},
    };
    // Mentions win over unread: 40 unread with 5 mentions reads "@5" in red, and a single mention
    // drops its number. Plain unread is capped, so 99 is shown as it is and 150 becomes "99+".
    // Mute removes the badge even with 3 mentions.
    for (const Case &c : cases) {
        RowModel m;
        m.unread = c.unread;
        m.mentions = c.mentions;
        m.muted = c.muted;
        EXPECT_EQ(m.badge(), c.badge) << c.unread << " " << c.mentions;
    }
    // The shared formatter must agree with the row model. The flag selects the mention form, and
    // 100 is the first unread count that turns into "99+".
    EXPECT_EQ(guildBadgeText(1, true), u"@"_s);
    EXPECT_EQ(guildBadgeText(100, false), u"99+"_s);
}

class ChannelSidebarTest : public guild_views_fixture::GuildViewsTest {
protected:
    /// "g1": a free text channel, "Инфо" with two channels, "Голос" with a voice channel; the user
    /// holds `perms` through a role.
    void seed(qint64 perms) {
        GuildSnapshot s =
            snapshot(u"g1"_s,
                     {channel(u"gch_welcome"_s, u"g1"_s, {}, 0), channel(u"gch_rules"_s, u"g1"_s, u"c_info"_s, 0),
                      counted(channel(u"gch_flood"_s, u"g1"_s, u"c_info"_s, 1), 4),
                      channel(u"gch_room"_s, u"g1"_s, u"c_voice"_s, 0, u"guild_voice"_s)},
                     {GuildCategory{u"c_info"_s, u"Инфо"_s, 0}, GuildCategory{u"c_voice"_s, u"Голос"_s, 1}},
                     {GuildRole{.id = u"r1"_s, .name = u"Role"_s, .perms = perms}});
        // Perms count through a held role, so the guild's role list alone is not enough: the user
        // must also carry the id "r1".
        s.guild.myRoleIds = {u"r1"_s};
        hold(s);
    }
    // The height matters to the menu test, which clicks at y = 590 to land below the menu panel.
    ChannelSidebar *makeSidebar() { return place(new ChannelSidebar(*state), QSize(300, 600)); }
    // rowBox answers in the column's coordinates while the mouse event goes to the list's
    // viewport, hence the mapping. The default x falls on the row's body; callers pass another one
    // to hit something at the row's end.
    void clickRow(ChannelSidebar *bar, const QString &key, Qt::MouseButton button = Qt::LeftButton, int x = 60) {
        const QRect box = bar->rowBox(key);
        // A row that is not listed has an empty box. The assertion leaves only this helper, so the
        // calling test goes on with its own checks.
        ASSERT_FALSE(box.isEmpty()) << key.toStdString();
        const QPoint at = bar->list()->viewport()->mapFrom(bar, QPoint(x, box.center().y()));
        QTest::mouseClick(bar->list()->viewport(), button, {}, at);
        settle();
    }
    // The button stays down for 650 ms while events run, so the hold can be recognised before the
    // release. Released at once, the same gesture would be an ordinary click that opens the
    // channel.
    void longPressRow(ChannelSidebar *bar, const QString &key) {
        const QRect box = bar->rowBox(key);
        const QPoint at = bar->list()->viewport()->mapFrom(bar, QPoint(60, box.center().y()));
        QTest::mousePress(bar->list()->viewport(), Qt::LeftButton, {}, at);
        pump(std::chrono::milliseconds(650));
        QTest::mouseRelease(bar->list()->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
};

TEST_F(ChannelSidebarTest, LoadingUntilTheSnapshotArrivesThenTheColumn) {
    // The guild is listed and active, but its snapshot is not held yet. That gap is the loading
    // state.
    g().guildList = {Guild{.id = u"g1"_s, .name = u"Клуб"_s}};
    g().activeGuildId = u"g1"_s;
    ChannelSidebar *bar = makeSidebar();
    EXPECT_TRUE(bar->isLoading());
    EXPECT_TRUE(bar->findChild<QLabel *>(u"ChannelSidebarLoading"_s)->isVisible());
    EXPECT_FALSE(bar->list()->isVisible());
    testing_support::savePicture(*bar, u"channel_sidebar_loading"_s);

    // Holding the snapshot is not enough for a column that already exists; the notification is
    // what makes it read the state again.
    seed(0);
    state->notify();
    EXPECT_FALSE(bar->isLoading());
    EXPECT_TRUE(bar->list()->isVisible());
    EXPECT_TRUE(bar->header()->isVisible());
    // The listed guild is called "Клуб" while the snapshot's guild is "Guild g1", so the header
    // must have taken its name from the snapshot.
    EXPECT_EQ(bar->header()->accessibleName(), u"Guild g1"_s);
    // Six rows: the free channel, "Инфо" with its two channels, and "Голос" with its one.
    EXPECT_EQ(bar->source().rowCount(), 6);
}

TEST_F(ChannelSidebarTest, OnlyRowsWhoseValuesChangedAreLaidOutAgain) {
    seed(0);
    run(g().openGuild(u"g1"_s, false));
    ChannelSidebar *bar = makeSidebar();
    // Baselines are taken after the column's first layout, so the checks below count only what the
    // notifications cause.
    const int before = bar->source().layoutCount();
    const quint64 flood = bar->source().rowVersion(bar->source().indexOf(u"gch_flood"_s));
    const quint64 rules = bar->source().rowVersion(bar->source().indexOf(u"gch_rules"_s));
    // Changes the held channel in place, from 4 unread to 5. Its badge text differs, while no
    // other row's values do.
    g().mutableChannelById(u"gch_flood"_s)->unread = 5;
    state->notify();
    pump();
    EXPECT_NE(bar->source().rowVersion(bar->source().indexOf(u"gch_flood"_s)), flood);
    EXPECT_EQ(bar->source().rowVersion(bar->source().indexOf(u"gch_rules"_s)), rules);
    EXPECT_EQ(bar->source().layoutCount(), before + 1);
    // A notification that changes nothing shown lays out nothing.
    state->notify();
    // Events run before the count is read, so a layout that was merely postponed would show up
    // too.
    pump();
    EXPECT_EQ(bar->source().layoutCount(), before + 1);
}

TEST_F(ChannelSidebarTest, ClickOpensAndSelectsCollapseStaysAfterARestart) {
    seed(0);
    run(g().openGuild(u"g1"_s, false));
    ChannelSidebar *bar = makeSidebar();
    clickRow(bar, u"gch_rules"_s);
    EXPECT_EQ(state->openChat.activeChatId, u"gch_rules"_s);
    // Selection follows the open chat, and the column must have refreshed its row models by the
    // time the click has settled.
    EXPECT_TRUE(bar->source().rows().at(bar->source().indexOf(u"gch_rules"_s)).selected);

    // Collapsing "Инфо" keeps the channel with unread messages.
    clickRow(bar, u"c:c_info"_s);
    EXPECT_TRUE(g().collapsed.value(u"g1"_s).contains(u"c_info"_s));
    // "gch_rules" is the open, selected channel, yet it goes: being selected does not keep a
    // channel without unread messages in a collapsed category.
    EXPECT_EQ(bar->source().indexOf(u"gch_rules"_s), -1);
    EXPECT_GE(bar->source().indexOf(u"gch_flood"_s), 0);
    EXPECT_TRUE(bar->source().rows().at(bar->source().indexOf(u"c:c_info"_s)).collapsed);
    testing_support::savePicture(*bar, u"channel_sidebar_collapsed"_s);

    // A new window state over the same preferences reads the collapse back.
    delete bar;
    // The column was built over *state, so it is deleted before the state is. makeState then has
    // to fill `state` again before seed uses it.
    state->dispose();
    delete state;
    makeState();
    seed(0);
    // The seeded snapshot says nothing of collapses, so the collapsed row checked below can only
    // come from the stored preferences.
    run(g()._restoreNav());
    run(g().openGuild(u"g1"_s, false));
    bar = makeSidebar();
    EXPECT_TRUE(bar->source().rows().at(bar->source().indexOf(u"c:c_info"_s)).collapsed);
    EXPECT_EQ(bar->source().indexOf(u"gch_rules"_s), -1);
}

TEST_F(ChannelSidebarTest, ManageActionsOnlyWithTheRight) {
    // The barrier labels of the dialogs open above the home route.
    const auto dialogs = [this] {
        // Index 0 is the home route, so the walk starts at 1. The labels come out from the lowest
        // dialog to the topmost, which is the order in which they were opened.
        QStringList labels;
        for (int i = 1; i < navigator->depth(); ++i)
            if (auto *d = dynamic_cast<GuildDialog *>(navigator->viewAt(i))) labels.append(d->barrierLabel());
        return labels;
    };
    for (const bool manage : {false, true}) {
        SCOPED_TRACE(manage ? "manager" : "member");
        // Both passes share one state. Clearing the collapses keeps a category folded in the first
        // pass from hiding rows that the second one clicks.
        g().collapsed.clear();
        seed(manage ? kGuildManageChannels : 0);
        run(g().openGuild(u"g1"_s, false));
        ChannelSidebar *bar = makeSidebar();
        EXPECT_EQ(bar->source().rows().at(bar->source().indexOf(u"c:c_info"_s)).canManage, manage);
        // Each gesture is sent straight to the list's viewport, so dialogs that are already open
        // do not catch it and all four can stack up before they are checked.
        clickRow(bar, u"gch_rules"_s, Qt::RightButton);
        longPressRow(bar, u"gch_flood"_s);
        clickRow(bar, u"c:c_voice"_s, Qt::RightButton);
        // The "+" at the category row's right end.
        clickRow(bar, u"c:c_info"_s, Qt::LeftButton, bar->rowBox(u"c:c_info"_s).right() - 16);
        if (!manage) {
            // The same four gestures must open nothing for a member; the message names whatever
            // did open.
            EXPECT_TRUE(dialogs().isEmpty()) << dialogs().join(u", "_s).toStdString();
        } else {
            // The delete confirmation, the channel menu, the category menu and the create prompt.
            EXPECT_EQ(dialogs(), (QStringList{u"Удалить канал"_s, u"flood"_s, u"Голос"_s, u"Создать канал"_s}));
            EXPECT_FALSE(g().collapsed.value(u"g1"_s).contains(u"c_info"_s));  // the "+" did not toggle
        }
        EXPECT_TRUE(state->standInCalls.isEmpty());
        while (navigator->canPop()) navigator->maybePop();
        // Lets the popped dialogs finish closing while the column still exists, before it is
        // deleted and the next pass builds its own.
        testing_support::pump();
        delete bar;
    }
}

TEST_F(ChannelSidebarTest, HeaderTogglesTheMenuAndAClickOutsideClosesIt) {
    seed(0);
    run(g().openGuild(u"g1"_s, false));
    ChannelSidebar *bar = makeSidebar();
    QTest::mouseClick(bar->header(), Qt::LeftButton);
    ASSERT_TRUE(bar->menuOpen());
    ASSERT_NE(bar->menuForm(), nullptr);
    QStringList titles;
    for (const GuildMenuEntry &e : bar->menuForm()->entries()) titles.append(e.title);
    // seed(0) grants nothing, so this is the whole menu of a plain member, in its display order.
    EXPECT_EQ(titles, (QStringList{u"Отключить уведомления"_s, u"Архивировать сервер"_s, u"Покинуть сервер"_s}));
    testing_support::savePicture(*bar, u"channel_sidebar_menu_member"_s);

    // The header closes it again; reopened, a click below the panel closes it too.
    QTest::mouseClick(bar->header(), Qt::LeftButton);
    // The menu counts as closed at once, but its overlay goes only after events have run. That is
    // why menuOverlay() is checked after the pump.
    EXPECT_FALSE(bar->menuOpen());
    pump();
    EXPECT_EQ(bar->menuOverlay(), nullptr);
    QTest::mouseClick(bar->header(), Qt::LeftButton);
    ASSERT_NE(bar->menuOverlay(), nullptr);
    // The overlay takes the click itself. In a column 600 high, y = 590 lies below the panel, so
    // it counts as outside.
    QTest::mouseClick(bar->menuOverlay(), Qt::LeftButton, {}, QPoint(150, 590));
    EXPECT_FALSE(bar->menuOpen());

    // An entry closes the menu before it acts.
    QTest::mouseClick(bar->header(), Qt::LeftButton);
    ASSERT_NE(bar->menuForm(), nullptr);
    // Triggers the entry directly, without a mouse click. The form belongs to the menu that this
    // call closes, so it is not touched afterwards.
    bar->menuForm()->trigger(GuildMenuAction::archive);
    EXPECT_FALSE(bar->menuOpen());
    EXPECT_TRUE(g().archivedIds.contains(u"g1"_s));
    pump();
}

}  // namespace channel_sidebar_test
