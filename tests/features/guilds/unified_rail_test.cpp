// The unified rail and the guild menu offscreen: the rail's two modes, its badges and
// indicators, buttons kept by guild id through archive and unarchive, the icon's fallback, and
// the menu's rows for each kind of user with their actions.

#include "features/chat/folder_rail/folder_rail.h"
#include "features/guilds/guild_kit.h"
#include "features/guilds/guilds_metrics.h"
#include "features/guilds/rail/unified_rail.h"
#include "guild_views_fixture.h"
#include "state/guild_perms.h"
#include "theme/theme_tokens.h"
#include "widgets/grad_avatar.h"

#include <QTest>

using namespace Qt::StringLiterals;
using guild_views_fixture::channel;
using guild_views_fixture::snapshot;
using testing_support::pump;

namespace unified_rail_test {

// Photos that answer at once with a fixed picture (null: the icon cannot be had).
class FixedPhotos : public AvatarPhotoSource {
public:
    // Takes the place of the network for icons. A null image plays the failed load, any other the
    // picture that arrived.
    explicit FixedPhotos(QImage image)
        : _image(std::move(image)) {}
    QString absoluteUrl(const QString &path) const override { return u"https://media.test/"_s + path; }
    // Calls done before it returns, so a button has its final look as soon as the rail is made.
    // The owner argument goes unused since no answer is ever left pending.
    void load(const AvatarPhotoRequest &request, QObject *, std::function<void(const QImage &)> done) override {
        asked.append(request);
        done(_image);
    }
    // Lets a test check how many icons were requested, and with which address and size.
    QList<AvatarPhotoRequest> asked;

private:
    QImage _image;
};

// Takes the chat by value and returns the changed copy, so it can wrap channel() directly inside a
// table of cases.
Chat counted(Chat c, qint64 unread, qint64 mentions, bool mute = false) {
    c.unread = unread;
    c.mentionCount = mentions;
    c.mute = mute;
    return c;
}

// The id doubles as the name, so tests need only one string to recognise a folder.
Folder folder(const QString &id, QStringList included) {
    Folder f;
    f.id = id;
    f.name = id;
    f.emoji = u"💼"_s;
    f.included = std::move(included);
    return f;
}

// Starts with two direct chats, one folder and three guilds, enough to show both modes of the rail
// and the order of its buttons.
class UnifiedRailTest : public guild_views_fixture::GuildViewsTest {
protected:
    UnifiedRailTest() {
        Chat a;
        a.id = u"a"_s;
        a.name = u"a"_s;
        a.unread = 7;
        // Copied from the first chat, so only the id and the unread count differ. Only "a" goes
        // into the "work" folder.
        Chat b = a;
        b.id = u"b"_s;
        b.unread = 5;
        state->sync.chatsLoaded = true;
        state->chats = {a, b};
        state->_bumpChats();
        state->_installFolders({folder(u"work"_s, {u"a"_s})});
        // Each guild gets a single channel with an id of its own, so the active chat id tells
        // which guild was opened.
        hold(snapshot(u"g1"_s, {channel(u"gch_t1"_s, u"g1"_s)}));
        hold(snapshot(u"g2"_s, {channel(u"gch_t2"_s, u"g2"_s)}));
        hold(snapshot(u"g3"_s, {channel(u"gch_t3"_s, u"g3"_s)}));
    }
    UnifiedRail *makeRail(AvatarPhotoSource *photos = nullptr) {
        // The rail becomes a child of home and stays there until a test deletes it.
        return place(new UnifiedRail(*state, photos), QSize(72, 700));
    }
    QStringList railIds(const UnifiedRail &rail) const {
        QStringList ids;
        // Follows the order of the rail's own list, which lets the archive test check positions
        // and not just presence.
        for (guildrail::GuildBtn *b : rail.guildButtons()) ids.append(b->guild().id);
        return ids;
    }
};

TEST_F(UnifiedRailTest, GuildModeDropsFoldersAndTheChatsCellLeadsBack) {
    // A chat is opened first so there is something to come back to: after the visit to g2, the
    // chats cell must make "a" active again.
    state->openChatWith(u"a"_s);
    UnifiedRail *rail = makeRail();
    EXPECT_EQ(rail->folderButtons().size(), 2);  // "all" and "work"
    EXPECT_TRUE(rail->folderSettingsButton()->isVisible());
    EXPECT_TRUE(rail->chatsCell()->face().selected);

    run(g().openGuild(u"g2"_s));
    EXPECT_EQ(g().activeGuildId, u"g2"_s);
    EXPECT_TRUE(rail->folderButtons().isEmpty());
    EXPECT_FALSE(rail->folderSettingsButton()->isVisible());
    EXPECT_FALSE(rail->chatsCell()->face().selected);
    // Compared with the state's own total instead of a fixed number, so the cell and the "all"
    // folder cannot drift apart.
    EXPECT_EQ(rail->chatsCell()->face().count, state->folderUnread(u"all"_s));
    EXPECT_EQ(rail->chatsCell()->badge(), QString::number(state->folderUnread(u"all"_s)));
    EXPECT_FALSE(rail->chatsCell()->face().attention);  // only selection and hover move it
    EXPECT_TRUE(rail->guildButton(u"g2"_s)->face().selected);

    QTest::mouseClick(rail->chatsCell(), Qt::LeftButton);
    EXPECT_FALSE(g().activeGuildId.has_value());
    EXPECT_EQ(state->openChat.activeChatId, u"a"_s);
    EXPECT_EQ(rail->folderButtons().size(), 2);

    // A guild button opens its guild.
    QTest::mouseClick(rail->guildButton(u"g3"_s), Qt::LeftButton);
    // The click only starts the opening. Without settle the guild's channel would not be counted
    // on as active yet, whereas run above waits by itself.
    settle();
    EXPECT_EQ(g().activeGuildId, u"g3"_s);
    EXPECT_EQ(state->openChat.activeChatId, u"gch_t3"_s);
}

// One rail serves all the cases, so each round also shows that a button updates in place when the
// counters change.
TEST_F(UnifiedRailTest, BadgesAndIndicatorsFollowTheGuildsCounters) {
    struct Case {
        const char *name;
        QList<Chat> channels;
        bool inVoice;
        // nullopt means that no badge is drawn, which is not the same as an empty text.
        std::optional<QString> badge;
        double indicator;
    } cases[] = {
        {"mentions win over unread",
         {counted(channel(u"gch_x"_s, u"g1"_s), 40, 2)},
         false,
         u"@2"_s,
         guildsm::kIndicatorAttention},
        {"one mention", {counted(channel(u"gch_x"_s, u"g1"_s), 3, 1)}, false, u"@"_s, guildsm::kIndicatorAttention},
        {"unread past 99",
         {counted(channel(u"gch_x"_s, u"g1"_s), 120, 0)},
         false,
         u"99+"_s,
         guildsm::kIndicatorAttention},
        {"muted unread only", {counted(channel(u"gch_x"_s, u"g1"_s), 30, 0, true)}, false, std::nullopt, 0},
        {"in voice hides the count",
         {counted(channel(u"gch_x"_s, u"g1"_s), 40, 2), channel(u"gch_v"_s, u"g1"_s, {}, 1, u"guild_voice"_s)},
         true,
         std::nullopt,
         guildsm::kIndicatorAttention},
        {"nothing", {channel(u"gch_x"_s, u"g1"_s)}, false, std::nullopt, 0},
    };
    UnifiedRail *rail = makeRail();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuildSnapshot s = snapshot(u"g1"_s, c.channels);
        // Written straight into the map instead of being adopted, so the rail hears of it only
        // through the notify call below.
        g().snapshots.insert(u"g1"_s, s);
        if (c.inVoice) {
            g().voiceGuildId = u"g1"_s;
            g().voiceChannelId = u"gch_v"_s;
        } else {
            // Voice state lives outside the snapshot and would otherwise leak from the voice case
            // into the one after it.
            g().voiceGuildId.reset();
            g().voiceChannelId.reset();
        }
        state->notify();
        guildrail::GuildBtn *button = rail->guildButton(u"g1"_s);
        ASSERT_NE(button, nullptr);
        // Mentions come before unread: 40 unread with 2 mentions gives "@2", and a single mention
        // is just "@". Without mentions, 120 unread is capped to "99+", and 30 unread in a muted
        // channel shows nothing.
        EXPECT_EQ(button->badge(), c.badge);
        EXPECT_EQ(button->face().inVoice, c.inVoice);
        // Being in voice hides the badge but not the indicator, which still reports the mentions.
        // The exact comparison works because the height is one of the fixed constants or 0.
        EXPECT_EQ(button->indicatorHeight(), c.indicator);
    }
    // Selection takes the tall indicator; the pointer over a quiet cell the short one.
    run(g().openGuild(u"g1"_s));
    // The last case left g1 with nothing unread, so the tall indicator comes from the selection
    // alone.
    EXPECT_EQ(rail->guildButton(u"g1"_s)->indicatorHeight(), guildsm::kIndicatorSelected);
    guildrail::GuildBtn *quiet = rail->guildButton(u"g2"_s);
    EXPECT_EQ(quiet->indicatorHeight(), 0);
    // The enter event is sent directly, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(quiet, &enter);
    EXPECT_TRUE(quiet->isHovered());
    // Hovering borrows the height used for attention, although g2 has nothing unread.
    EXPECT_EQ(quiet->indicatorHeight(), guildsm::kIndicatorAttention);
    testing_support::savePicture(*rail, u"unified_rail_guild_mode"_s);
}

TEST_F(UnifiedRailTest, ArchiveDropsTheButtonAndUnarchiveBringsItBackInPlace) {
    UnifiedRail *rail = makeRail();
    ASSERT_EQ(railIds(*rail), (QStringList{u"g1"_s, u"g2"_s, u"g3"_s}));
    guildrail::GuildBtn *first = rail->guildButton(u"g1"_s);
    // Taken before the archive, to compare afterwards: an unchanged count means that this button's
    // face was not applied again when its neighbour left and returned.
    const int faces = first->faceCount();
    g().archiveGuild(u"g2"_s);
    EXPECT_EQ(railIds(*rail), (QStringList{u"g1"_s, u"g3"_s}));
    // The guild returns to its old place between g1 and g3 instead of going to the end.
    g().unarchiveGuild(u"g2"_s);
    EXPECT_EQ(railIds(*rail), (QStringList{u"g1"_s, u"g2"_s, u"g3"_s}));
    // Kept by guild id: the other buttons were neither made again nor re-applied.
    EXPECT_EQ(rail->guildButton(u"g1"_s), first);
    EXPECT_EQ(first->faceCount(), faces);
    // Each button sits below the one before it, "+" last.
    EXPECT_LT(rail->guildButton(u"g1"_s)->y(), rail->guildButton(u"g2"_s)->y());
    EXPECT_LT(rail->guildButton(u"g2"_s)->y(), rail->guildButton(u"g3"_s)->y());
    EXPECT_LT(rail->guildButton(u"g3"_s)->y(), rail->addButton()->y());
    QTest::mouseClick(rail->addButton(), Qt::LeftButton);
    // The button only sets a flag in the guild state; no guild is made by the click.
    EXPECT_TRUE(g().createOpen);
}

TEST_F(UnifiedRailTest, IconThatFailsShowsTheInitials) {
    // Set directly on the list entry before a rail exists, so the rails built below read the
    // address from the start. Only g1 gets an icon.
    g().guildList[0].iconUrl = u"icons/g1.png"_s;
    state->notify();
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "fails" : "loads");
        // Lives for one round and is used by the rail through a plain pointer, which is why the
        // rail is deleted before the round ends.
        FixedPhotos photos(fails ? QImage() : red);
        UnifiedRail *rail = makeRail(&photos);
        guildrail::GuildBtn *button = rail->guildButton(u"g1"_s);
        // One request for three guilds: those without an icon address must not ask at all.
        ASSERT_EQ(photos.asked.size(), 1);
        // The stored path is relative, and the photo source turns it into the full address.
        EXPECT_EQ(photos.asked[0].url, u"https://media.test/icons/g1.png"_s);
        EXPECT_EQ(photos.asked[0].decodeWidth, guildsm::kGuildIconDecodePx);
        // A failed load must leave the initials in place, not an empty picture.
        EXPECT_EQ(button->showsIcon(), !fails);
        EXPECT_FALSE(rail->guildButton(u"g2"_s)->showsIcon());  // no icon: initials, nothing asked
        delete rail;
    }
}

// The same two guilds are checked against both themes, since the shade of the text and the
// strength of the tint depend on the theme while the base colour does not.
TEST(GuildAccentTest, OwnColourElseThemeAndTheTints) {
    const ThemeTokens dark(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 0, {}, 1.0);
    const ThemeTokens light(QColor(0x7C, 0x5C, 0xFF), AppTheme::light, 0, {}, 1.0);
    Guild own{.accent = u"#204080"_s};
    // Five digits do not form a colour, so this guild falls back to the theme's accent.
    Guild bad{.accent = u"#20408"_s};
    EXPECT_EQ(guildAccent(own, dark), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(guildAccent(bad, dark), dark.accent);
    // Towards white by 0.3 in the dark theme, towards black by 0.12 in the light one.
    EXPECT_EQ(guildAccentText(own, dark), QColor(0x63, 0x79, 0xA6));
    // Red in the light theme is 32 * 0.88 = 28.16, so 0x1C, and blue is 128 * 0.88 = 112.64, so
    // 0x71. The dark line above goes the other way: red is 32 + 223 * 0.3 = 98.9, so 0x63.
    EXPECT_EQ(guildAccentText(own, light), QColor(0x1C, 0x38, 0x71));
    // The tolerance leaves room for alpha rounded to a byte: 0.16 becomes 41 of 255, which is
    // about 0.1608.
    EXPECT_NEAR(guildAccentSoft(own, dark).alphaF(), 0.16, 0.005);
    EXPECT_NEAR(guildAccentSoft(own, light).alphaF(), 0.12, 0.005);
    // rgb() leaves the alpha out, so this shows that the tint keeps the guild's colour and changes
    // only its opacity.
    EXPECT_EQ(guildAccentSoft(own, light).rgb(), QColor(0x20, 0x40, 0x80).rgb());
}

// ---- The guild menu ------------------------------------------------------------------------------

class GuildMenuTest : public guild_views_fixture::GuildViewsTest {
protected:
    /// The guild "g1" with one channel (or none), the user holding `perms` through a role.
    void seed(qint64 perms, bool owner, bool channels) {
        GuildSnapshot s = snapshot(u"g1"_s, channels ? QList<Chat>{channel(u"gch_a"_s, u"g1"_s)} : QList<Chat>{}, {},
                                   {GuildRole{.id = u"r1"_s, .name = u"Role"_s, .perms = perms}});
        s.guild.iAmOwner = owner;
        // Unlike an @everyone role, this one has an id different from the guild's, so it must be
        // listed here for its rights to count.
        s.guild.myRoleIds = {u"r1"_s};
        hold(s);
    }
    QStringList titles(bool reorder, bool members) {
        QStringList out;
        // Reads the guild afresh from the state on each call, so a new seed or a mute shows at
        // once. The guild must be held, or there is no value to dereference.
        for (const GuildMenuEntry &e : guildMenuEntries(*state, *g().guildById(u"g1"_s), reorder, members))
            out.append(e.title);
        return out;
    }
};

// Compares whole lists, so a row that is extra, missing or out of order fails the case.
TEST_F(GuildMenuTest, RowsFollowRightsOwnershipChannelsAndCallbacks) {
    const QString mute = u"Отключить уведомления"_s, archive = u"Архивировать сервер"_s, leave = u"Покинуть сервер"_s;
    const QString all[] = {u"Пригласить"_s,
                           u"Участники"_s,
                           u"Настройки сервера"_s,
                           u"Создать канал"_s,
                           u"Создать категорию"_s,
                           u"Порядок каналов"_s,
                           u"Переименовать"_s,
                           u"Сменить иконку"_s,
                           mute,
                           archive,
                           u"Удалить сервер"_s};
    struct Case {
        const char *name;
        qint64 perms;
        // The last two say whether the menu's host offers a channel reorder and a members view.
        // Without them those rows are missing even for someone with every right, as the
        // administrator case shows.
        bool owner, channels, reorder, members;
        QStringList expected;
    } cases[] = {
        {"plain member", 0, false, true, false, false, {mute, archive, leave}},
        {"plain member, no channels", 0, false, false, false, false, {archive, leave}},
        {"owner with every callback", 0, true, true, true, true, QStringList(std::begin(all), std::end(all))},
        {"administrator on the desktop",
         kGuildAdministrator,
         false,
         true,
         false,
         false,
         {u"Пригласить"_s, u"Настройки сервера"_s, u"Создать канал"_s, u"Создать категорию"_s, u"Переименовать"_s,
          u"Сменить иконку"_s, mute, archive, leave}},
        {"channel manager",
         kGuildManageChannels,
         false,
         true,
         true,
         false,
         {u"Создать канал"_s, u"Создать категорию"_s, u"Порядок каналов"_s, mute, archive, leave}},
        {"role manager", kGuildManageRoles, false, true, false, false, {u"Настройки сервера"_s, mute, archive, leave}},
    };
    // An owner gets the delete row where everyone else gets the leave row, and a guild without
    // channels has no mute row because there is nothing to silence.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seed(c.perms, c.owner, c.channels);
        EXPECT_EQ(titles(c.reorder, c.members), c.expected);
    }
    // A muted guild offers to turn its notifications back on.
    seed(0, false, true);
    // Done last, since the mute is kept in the guild state and would change the row's title in the
    // cases above.
    g().toggleGuildMute(u"g1"_s);
    EXPECT_TRUE(titles(false, false).contains(u"Включить уведомления"_s));
}

// The callbacks write to one log, which makes the order visible: the menu must be closed before
// its action begins.
TEST_F(GuildMenuTest, EveryRowClosesFirstThenActs) {
    seed(0, true, true);
    const Guild guild = *g().guildById(u"g1"_s);
    QStringList log;
    // Makes a new menu for each action, as a real one is gone after one use. Most are temporaries
    // that die at the end of their statement, so these actions may not depend on the menu staying
    // alive.
    const auto form = [&] {
        return std::make_unique<GuildMenuForm>(
            *state, guild, [&] { log.append(u"close"_s); }, [&] { log.append(u"reorder"_s); },
            [&] { log.append(u"members"_s); });
    };
    // trigger returns true because the owner has this row. Nothing is deleted yet; the action only
    // leads to the overview page, where the confirm row takes over.
    EXPECT_TRUE(form()->trigger(GuildMenuAction::remove));
    EXPECT_EQ(g().settingsGuildId, u"g1"_s);
    EXPECT_EQ(g().settingsSection, u"overview"_s);  // the deletion is confirmed there
    EXPECT_TRUE(g().guildById(u"g1"_s).has_value());
    form()->trigger(GuildMenuAction::settings);
    // The settings row opens without a section, which also replaces the "overview" left by the
    // action before it.
    EXPECT_EQ(g().settingsSection, QString());
    form()->trigger(GuildMenuAction::reorder);
    form()->trigger(GuildMenuAction::members);
    // Removing and opening settings add one "close" each; reorder and members add "close" and then
    // their own entry, which makes six in all.
    EXPECT_EQ(log, (QStringList{u"close"_s, u"close"_s, u"close"_s, u"reorder"_s, u"close"_s, u"members"_s}));
    // The guild-wide dialogs open over the window, each under its barrier label.
    const QList<QPair<GuildMenuAction, QString>> dialogs = {{GuildMenuAction::invite, u"Пригласить"_s},
                                                            {GuildMenuAction::createChannel, u"Создать канал"_s},
                                                            {GuildMenuAction::createCategory, u"Создать категорию"_s},
                                                            {GuildMenuAction::rename, u"Название сервера"_s}};
    for (const auto &[action, label] : dialogs) {
        auto menu = form();
        menu->setParent(home);
        menu->trigger(action);
        // The newest view is the last one, at depth - 1. The cast gives null if something other
        // than a guild dialog is on top, and the label then names the failing case.
        auto *top = dynamic_cast<GuildDialog *>(navigator->viewAt(navigator->depth() - 1));
        ASSERT_TRUE(top) << label.toStdString();
        EXPECT_EQ(top->barrierLabel(), label);
        // Closed before the next round, so that the top view there is the dialog just opened and
        // not this one.
        top->close();
        pump();
    }
    EXPECT_TRUE(state->standInCalls.isEmpty());
    form()->trigger(GuildMenuAction::toggleMute);
    EXPECT_TRUE(g().guildMuted(u"g1"_s));
    form()->trigger(GuildMenuAction::archive);
    EXPECT_TRUE(g().archivedIds.contains(u"g1"_s));

    // A plain member leaves at once, without a question; the owner's row is not there.
    seed(0, false, true);
    // Read again after the new seed, because the copy taken at the start still says that the user
    // owns the guild.
    const Guild plain = *g().guildById(u"g1"_s);
    // Only the close callback is given; the other two are optional and their rows then do not
    // appear.
    GuildMenuForm member(*state, plain, [] {});
    // An action whose row the user does not have is refused with false, so the rights hold even
    // when trigger is called directly.
    EXPECT_FALSE(member.trigger(GuildMenuAction::remove));
    facade.reply(u"leaveGuild"_s, true);
    EXPECT_TRUE(member.trigger(GuildMenuAction::leave));
    settle();
    EXPECT_EQ(facade.callCount(u"leaveGuild"_s), 1);
    // The guild leaves the list once the service has agreed, which is why settle has to come
    // first.
    EXPECT_FALSE(g().guildById(u"g1"_s).has_value());
}

}  // namespace unified_rail_test
