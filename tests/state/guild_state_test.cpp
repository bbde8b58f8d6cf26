// The guild state against the in-memory facade: the full load and one guild's merge, the
// navigation memory and its restore, live guild and voice events, rights and name colours, the
// panel flags and reset, and the guild writes with their rollbacks and toasts.

#include "fakes/fake_tolvar_families.h"
#include "platform/preferences/preferences_store.h"
#include "services/service_refused.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_prefs.h"
#include "state/guild_state.h"
#include "support/state_log.h"
#include "support/toast_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;

namespace guild_state_test {

// The account of nearly every test. It is also part of each navigation key, which is what keeps
// the saved navigation apart per account.
const QString kMe = u"u_me"_s;

// Gives queued notifications, and writes that were started without waiting for them, a few rounds
// of the event loop, so the checks see their effect.
void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

Chat channel(const QString &id, const QString &guildId, const QString &kind = u"guild_text"_s,
             const QString &parent = {}, qint64 position = 0) {
    Chat c;
    c.id = id;
    // Drops the four characters of the "gch_" prefix, so "gch_a" is named "a".
    c.name = id.mid(4);
    c.kind = kind;
    c.guildId = guildId;
    c.parentId = parent;
    c.position = position;
    return c;
}

// The guild name is derived from the id, for example "Guild g1". The profile test relies on that
// form when it sends the unchanged name.
GuildSnapshot snap(const QString &guildId, QList<Chat> channels = {}, QList<GuildRole> roles = {}) {
    GuildSnapshot s;
    s.guild = Guild{.id = guildId, .name = u"Guild "_s + guildId};
    s.channels = std::move(channels);
    s.roles = std::move(roles);
    return s;
}

using testing_support::StateLog;

// Builds an AppState over a temporary preferences file and the in-memory facade, signed in as kMe.
// Tests prepare state either directly through its public fields or by queuing facade replies, then
// run a task and check fields, recorded calls, toasts and the notification count.
class GuildStateTest : public ::testing::Test {
protected:
    GuildStateTest() {
        prefs = std::make_unique<platform::PreferencesStore>(dir.filePath(u"prefs.json"_s));
        AppStateEnv env;
        env.preferences = prefs.get();
        state = std::make_unique<AppState>(env);
        facade = std::make_unique<FakeTolvarService>();
        // The facade and the auth state must name the same user; the test of writes without an
        // account has to clear both.
        facade->fakeUserId = kMe;
        state->service = facade.get();
        signIn(kMe);
        toasts.watch(*state);
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++notified; });
    }
    // dispose runs while the facade and the preferences are still alive. Members go in reverse
    // order of declaration, so the facade is destroyed before the state that points to it.
    ~GuildStateTest() override { state->dispose(); }

    // Sets the auth fields directly, without the sign-in flow, so each test starts its own sync
    // and counts only its own calls.
    void signIn(const QString &userId) {
        AuthUser me;
        me.id = userId;
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
    }
    GuildState &g() { return state->guilds(); }
    // Takes the result first and then lets queued events run, so notifications caused by the task
    // are counted before the caller goes on. Tasks without a value need the overload below, as
    // there is nothing to store.
    template <class T>
    T run(QCoro::Task<T> task) {
        T value = QCoro::waitFor(std::move(task));
        settle();
        return value;
    }
    void run(QCoro::Task<> task) {
        QCoro::waitFor(std::move(task));
        settle();
    }
    /// Stores `s` and lists its guild, as a finished load does.
    void hold(const GuildSnapshot &s) { g()._adoptSnapshot(s); }
    // Uses the same key function as the state, always for kMe, so a value written here is found by
    // the restore.
    void setPref(const char *name, const QString &value) {
        prefs->setString(guild_keys::guildNavKey(kMe, name), value);
    }
    std::optional<QString> pref(const char *name) const { return prefs->getString(guild_keys::guildNavKey(kMe, name)); }
    // Replaces the chat list instead of adding to it, so afterwards it holds exactly this one row.
    void addChatRow(const QString &id) {
        Chat c;
        c.id = id;
        c.name = id;
        state->chats = {c};
    }

    QTemporaryDir dir;
    // Declared before the state, which keeps a plain pointer to the store, so the store is
    // destroyed after it.
    std::unique_ptr<platform::PreferencesStore> prefs;
    std::unique_ptr<AppState> state;
    std::unique_ptr<FakeTolvarService> facade;
    testing_support::ToastLog toasts;
    // Counts emissions of AppState::changed. Tests set it to 0 just before the step they measure.
    int notified = 0;
};

// ---- Refresh and its merge ------------------------------------------------------------------

TEST_F(GuildStateTest, RefreshMergesCountersThisClientKnowsBetter) {
    // The server's counter is taken except in two cases: the channel was already read here and has
    // no newer activity, or it is being looked at now. With an old counter of 0 at time 100, a new
    // 4 at time 100 stays 0, but a new 4 at time 120 is taken as 4.
    struct Case {
        const char *name;
        qint64 oldUnread, oldTime, newUnread, newTime;
        // All three must hold for the channel to count as being read. Dropping any one of them in
        // the table lets the server's 5 through.
        bool open, appFront, chatFront;
        qint64 expected;
    };
    const Case cases[] = {
        {"read here, nothing new", 0, 100, 4, 100, false, true, true, 0},
        {"read here, newer activity", 0, 100, 4, 120, false, true, true, 4},
        {"unread before", 2, 100, 4, 100, false, true, true, 4},
        {"open in front", 3, 100, 5, 120, true, true, true, 0},
        {"open, app behind", 3, 100, 5, 120, true, false, true, 5},
        {"open, chat screen behind", 3, 100, 5, 120, true, true, false, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Chat before = channel(u"gch_a"_s, u"g1"_s);
        before.unread = c.oldUnread;
        before.timeUnix = c.oldTime;
        before.peerReadSeq = 9;
        // Goes into the snapshots only, not through hold(), so the guild list is still empty on
        // the first pass. The first refresh therefore has to append the guild and the later ones
        // have to replace it.
        g().snapshots.insert(u"g1"_s, snap(u"g1"_s, {before}));
        Chat after = before;
        after.unread = c.newUnread;
        after.timeUnix = c.newTime;
        after.peerReadSeq = 5;
        Chat fresh = channel(u"gch_new"_s, u"g1"_s);
        fresh.unread = 7;
        state->openChat.activeChatId = c.open ? u"gch_a"_s : u"c_other"_s;
        state->sync.appForeground = c.appFront;
        state->sync.chatForeground = c.chatFront;
        facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(u"g1"_s, {after, fresh})));
        run(g().refreshGuild(u"g1"_s));
        ASSERT_TRUE(g().channelById(u"gch_a"_s));
        EXPECT_EQ(g().channelById(u"gch_a"_s)->unread, c.expected);
        EXPECT_EQ(g().channelById(u"gch_a"_s)->peerReadSeq, 9);  // the read mark never goes back
        EXPECT_EQ(g().channelById(u"gch_new"_s)->unread, 7);     // no old counterpart: as it came
    }
    EXPECT_EQ(g().guildList.size(), 1);  // appended once, replaced after
}

TEST_F(GuildStateTest, ChannelLookupsFollowSnapshotOrderAndSeeEveryChange) {
    // gch_dup is in both guilds, so the lookup has to choose: g1 comes first and wins while it is
    // there.
    g().snapshots.insert(u"g1"_s, snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s), channel(u"gch_dup"_s, u"g1"_s)}));
    g().snapshots.insert(u"g2"_s, snap(u"g2"_s, {channel(u"gch_dup"_s, u"g2"_s), channel(u"gch_b"_s, u"g2"_s)}));
    g().guildList = {Guild{.id = u"g1"_s}, Guild{.id = u"g2"_s}};
    EXPECT_EQ(g().channelById(u"gch_dup"_s)->guildId, u"g1"_s);
    EXPECT_EQ(g().guildOfChannel(u"gch_b"_s)->id, u"g2"_s);
    EXPECT_FALSE(g().channelById(u"c_b"_s));  // not a guild channel id
    // The pointer leads into the stored snapshot, not to a copy, so the next lookup sees the
    // write. Replacing or removing the snapshot ends its validity.
    g().mutableChannelById(u"gch_b"_s)->unread = 3;
    EXPECT_EQ(g().channelById(u"gch_b"_s)->unread, 3);
    // A replaced or removed snapshot is seen at once.
    g().snapshots.remove(u"g1"_s);
    // An index built for the earlier lookups would still point into g1 here. It has to be renewed
    // after every change to the snapshots, even one made directly on the container.
    EXPECT_EQ(g().channelById(u"gch_dup"_s)->guildId, u"g2"_s);
    EXPECT_FALSE(g().channelById(u"gch_a"_s));
    g().snapshots.insert(u"g2"_s, snap(u"g2"_s, {channel(u"gch_c"_s, u"g2"_s)}));
    EXPECT_FALSE(g().channelById(u"gch_b"_s));
    EXPECT_TRUE(g().channelById(u"gch_c"_s));
}

TEST_F(GuildStateTest, AnswerAfterSignOutIsDropped) {
    facade->hold(u"getGuild"_s);
    facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)})));
    // The request goes out for the old account and its answer comes after the change. If it were
    // stored, the next account would be shown a guild of the former one.
    QCoro::Task<> refresh = g().refreshGuild(u"g1"_s);
    ++facade->fakeGeneration;  // the account changed while the load was on its way
    facade->release(u"getGuild"_s);
    run(std::move(refresh));
    EXPECT_TRUE(g().snapshots.isEmpty());
    EXPECT_TRUE(g().guildList.isEmpty());
}

// ---- sync -----------------------------------------------------------------------------------

TEST_F(GuildStateTest, SyncWithoutFacadeOrSignedOutEmptiesAndMarksLoaded) {
    // Two ways of having nobody to load for: no facade at all, or a facade without a signed-in
    // user. Both have the same result, and neither sends a request.
    for (const bool signedOut : {false, true}) {
        SCOPED_TRACE(signedOut ? "signed out" : "no facade");
        hold(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)}));
        g().activeGuildId = u"g1"_s;
        // Set back so that the true checked below can only come from this sync.
        g().loaded = false;
        if (signedOut) state->auth().status = AuthStatus::signedOut;
        else state->service = nullptr;
        notified = 0;
        run(g().sync());
        EXPECT_TRUE(g().guildList.isEmpty());
        EXPECT_TRUE(g().snapshots.isEmpty());
        EXPECT_FALSE(g().activeGuildId);
        EXPECT_TRUE(g().loaded);
        EXPECT_GE(notified, 1);
        // Puts back what this pass took away, so the second pass is missing only its own
        // condition.
        state->service = facade.get();
        signIn(kMe);
    }
    EXPECT_EQ(facade->callCount(u"fetchGuilds"_s), 0);
}

TEST_F(GuildStateTest, FailedListFetchKeepsTheOldListAndMarksLoaded) {
    hold(snap(u"g1"_s));
    // loaded means that a sync has ended, not that it succeeded. The old list stays, no guild is
    // loaded, and navRestored stays false because the saved navigation has not been applied yet.
    facade->fail(u"fetchGuilds"_s, std::make_exception_ptr(std::runtime_error("down")));
    run(g().sync());
    ASSERT_EQ(g().guildList.size(), 1);
    EXPECT_TRUE(g().loaded);
    EXPECT_FALSE(g().navRestored);
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 0);
}

TEST_F(GuildStateTest, SyncLoadsEveryGuildAndNotifiesOnce) {
    facade->reply(u"fetchGuilds"_s, QList<Guild>{Guild{.id = u"g1"_s}, Guild{.id = u"g2"_s}, Guild{.id = u"g3"_s}});
    // With the answers held, three recorded calls prove that the loads run side by side. Loading
    // one after another would stop at the first.
    facade->hold(u"getGuild"_s);
    for (const char *id : {"g1", "g2", "g3"})
        facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(QString::fromLatin1(id))));
    QCoro::Task<> sync = g().sync();
    settle();
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 3);  // all asked before any answer
    // Counting starts once all requests are out, so the single notification covers three stored
    // snapshots and the restored navigation together.
    notified = 0;
    facade->release(u"getGuild"_s);
    run(std::move(sync));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(g().snapshots.size(), 3);
    EXPECT_TRUE(g().loaded);
    EXPECT_TRUE(g().navRestored);
}

TEST_F(GuildStateTest, OverlappingSyncsRestoreNavigationOnce) {
    setPref(guild_keys::kActive, u"g1"_s);
    // Both syncs wait at the list, so both have begun before either could restore the navigation.
    // The restore therefore has to check again after the wait whether it was already done.
    facade->hold(u"fetchGuilds"_s);
    for (int i = 0; i < 2; ++i) facade->reply(u"fetchGuilds"_s, QList<Guild>{Guild{.id = u"g1"_s}});
    for (int i = 0; i < 3; ++i)
        facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)})));
    QCoro::Task<> first = g().sync();
    QCoro::Task<> second = g().sync();
    facade->release(u"fetchGuilds"_s);
    run(std::move(first));
    run(std::move(second));
    EXPECT_TRUE(g().navRestored);
    EXPECT_EQ(g().activeGuildId, u"g1"_s);
    // One load per sync, then one refresh of the restored guild by the sync that came second.
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 3);
}

// The account is bound while the first list is on its way (a start-up with a saved sign-in):
// the list is asked again and navigation restored; after a sign-out nothing comes in.
TEST_F(GuildStateTest, AListThatCrossedABindingIsAskedAgainAndOneThatCrossedASignOutIsDropped) {
    for (const bool signedOut : {false, true}) {
        SCOPED_TRACE(signedOut ? "signed out" : "bound");
        setPref(guild_keys::kActive, u"g1"_s);
        facade->hold(u"fetchGuilds"_s);
        // The bound pass needs both lists: the first crossed the change and is thrown away, the
        // second answers the repeated request. The signed-out pass asks only once.
        for (int i = 0; i < 2; ++i) facade->reply(u"fetchGuilds"_s, QList<Guild>{Guild{.id = u"g1"_s}});
        for (int i = 0; i < 2; ++i)
            facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)})));
        // The facade's counts run on through both passes, so each pass compares with its own
        // start.
        const int asked = facade->callCount(u"fetchGuilds"_s);
        QCoro::Task<> sync = g().sync();
        if (signedOut) run(state->clearSession());
        else ++facade->fakeGeneration;
        // Must come before the release. Otherwise the repeated request would be held as well, and
        // the wait for the sync would never end.
        facade->stopHolding(u"fetchGuilds"_s);
        facade->release(u"fetchGuilds"_s);
        run(std::move(sync));
        EXPECT_EQ(facade->callCount(u"fetchGuilds"_s) - asked, signedOut ? 1 : 2);
        EXPECT_EQ(g().guildList.size(), signedOut ? 0 : 1);
        EXPECT_EQ(g().navRestored, !signedOut);
        EXPECT_EQ(g().activeGuildId, signedOut ? std::nullopt : std::optional<QString>(u"g1"_s));
        g().clear();
        // clear() leaves loaded as it was, so it is reset separately for the next pass.
        g().loaded = false;
    }
}

TEST_F(GuildStateTest, SyncDropsAnActiveGuildThatLeftTheList) {
    hold(snap(u"g1"_s));
    g().activeGuildId = u"g1"_s;
    // g1 is missing from the new list, and that alone resets the active guild. Otherwise the
    // screen would stay in a guild the user is no longer in.
    facade->reply(u"fetchGuilds"_s, QList<Guild>{Guild{.id = u"g2"_s}});
    run(g().sync());
    EXPECT_FALSE(g().activeGuildId);
}

// ---- Navigation memory ------------------------------------------------------------------------

TEST_F(GuildStateTest, RestoreBringsBackTheLastGuildWithoutOpeningItsChannel) {
    addChatRow(u"c1"_s);
    state->openChat.activeChatId = u"c1"_s;
    setPref(guild_keys::kActive, u"g1"_s);
    // The saved form is a JSON object from guild id to channel id. gch_b is the second channel, so
    // a fallback to the first one would show.
    setPref(guild_keys::kChannels, uR"({"g1":"gch_b"})"_s);
    facade->reply(u"fetchGuilds"_s, QList<Guild>{Guild{.id = u"g1"_s}});
    facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(
                                     snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s), channel(u"gch_b"_s, u"g1"_s)})));
    run(g().sync());
    EXPECT_EQ(g().activeGuildId, u"g1"_s);
    EXPECT_EQ(state->openChat.activeChatId, u"c1"_s);
    EXPECT_EQ(g().lastChannel.value(u"g1"_s), u"gch_b"_s);
    // The chat on screen is noted as the one to return to, since entering the guild through the
    // restore skips the step where openGuild would note it.
    EXPECT_EQ(g().chatBeforeGuild, u"c1"_s);
}

TEST_F(GuildStateTest, RestoreSkipsAnArchivedGuild) {
    setPref(guild_keys::kActive, u"g1"_s);
    // Archived ids are saved as a JSON array. They have to be read before the active guild is
    // chosen, or g1 would become active although it is hidden from the visible list.
    setPref(guild_keys::kArchived, uR"(["g1"])"_s);
    facade->reply(u"fetchGuilds"_s, QList<Guild>{Guild{.id = u"g1"_s}});
    facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)})));
    run(g().sync());
    EXPECT_FALSE(g().activeGuildId);
    EXPECT_TRUE(g().archivedIds.contains(u"g1"_s));
    EXPECT_EQ(g().archivedGuilds().size(), 1);
    EXPECT_TRUE(g().visibleGuilds().isEmpty());
}

// A bad item costs only itself, and read values are added to what is already in memory, which is
// why g0 survives.
TEST_F(GuildStateTest, RestoreSkipsMalformedItemsOneByOne) {
    g().lastChannel.insert(u"g0"_s, u"gch_kept"_s);
    g().archivedIds = {u"g_kept"_s};
    // 5 is not a string and "" is not a channel id, so g1 and g3 are dropped and only g2 comes in.
    setPref(guild_keys::kChannels, uR"({"g1": 5, "g2": "gch_x", "g3": ""})"_s);
    // g1 has a string where an array belongs, and the entry with the empty guild id is dropped.
    // From g2 only "a" is usable, so 3 and "" are left out. g4 is well formed and stays, with an
    // empty set.
    setPref(guild_keys::kCollapsed, uR"({"g1": "cat", "g2": ["a", 3, ""], "": ["b"], "g4": []})"_s);
    // Text that does not parse leaves the set in memory untouched instead of emptying it.
    setPref(guild_keys::kArchived, u"[not json"_s);
    facade->reply(u"fetchGuilds"_s, QList<Guild>{});
    run(g().sync());
    EXPECT_EQ(g().lastChannel, (QHash<QString, QString>{{u"g0"_s, u"gch_kept"_s}, {u"g2"_s, u"gch_x"_s}}));
    EXPECT_EQ(g().collapsed, (QHash<QString, QSet<QString>>{{u"g2"_s, {u"a"_s}}, {u"g4"_s, {}}}));
    EXPECT_EQ(g().archivedIds, QSet<QString>{u"g_kept"_s});
}

// The choice goes in three steps: the remembered channel of any kind if it still exists, then the
// first text channel, then simply the first channel.
TEST_F(GuildStateTest, OpenGuildFallsBackToTheFirstTextChannel) {
    struct Case {
        const char *name;
        QList<Chat> channels;
        QString remembered;
        QString expected;
    };
    const QList<Case> cases = {
        {"remembered",
         {channel(u"gch_v"_s, u"g1"_s, u"guild_voice"_s), channel(u"gch_t"_s, u"g1"_s)},
         u"gch_v"_s,
         u"gch_v"_s},
        {"remembered one deleted",
         {channel(u"gch_v"_s, u"g1"_s, u"guild_voice"_s), channel(u"gch_t"_s, u"g1"_s)},
         u"gch_gone"_s,
         u"gch_t"_s},
        {"no text channel",
         {channel(u"gch_v"_s, u"g1"_s, u"guild_voice"_s), channel(u"gch_n"_s, u"g1"_s, u"guild_news"_s)},
         {},
         u"gch_v"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the pass before left, as every pass opens the same guild id.
        g().activeGuildId.reset();
        hold(snap(u"g1"_s, c.channels));
        // The earlier passes stored a channel for g1. It has to go for the case without a memory.
        if (c.remembered.isEmpty()) g().lastChannel.remove(u"g1"_s);
        else g().lastChannel.insert(u"g1"_s, c.remembered);
        run(g().openGuild(u"g1"_s));
        EXPECT_EQ(state->openChat.activeChatId, c.expected);
        EXPECT_EQ(g().lastChannel.value(u"g1"_s), c.expected);
    }
    // Opening a guild also saves it. The stored channel is gch_v because the last row has only a
    // voice and a news channel and takes the first.
    EXPECT_EQ(pref(guild_keys::kActive), u"g1"_s);
    EXPECT_EQ(pref(guild_keys::kChannels), uR"({"g1":"gch_v"})"_s);
}

TEST_F(GuildStateTest, OpenGuildWithoutSnapshotLoadsItAndAGuildWithoutChannelsOnlyBecomesActive) {
    facade->reply(u"getGuild"_s, std::optional<GuildSnapshot>(snap(u"g1"_s)));
    state->openChat.activeChatId = u"c1"_s;
    // There is no snapshot to choose a channel from, so the guild is loaded first, with one
    // request. It turns out to have no channels, so the chat on screen stays.
    run(g().openGuild(u"g1"_s));
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 1);
    EXPECT_EQ(g().activeGuildId, u"g1"_s);
    EXPECT_EQ(state->openChat.activeChatId, u"c1"_s);
}

TEST_F(GuildStateTest, ExitGuildReturnsToTheChatOpenBefore) {
    addChatRow(u"c1"_s);
    state->openChat.activeChatId = u"c1"_s;
    hold(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)}));
    // Entering notes c1 as the chat to go back to; exitGuild reads it from there.
    run(g().openGuild(u"g1"_s));
    EXPECT_EQ(state->openChat.activeChatId, u"gch_a"_s);
    g().exitGuild();
    EXPECT_FALSE(g().activeGuildId);
    EXPECT_EQ(state->openChat.activeChatId, u"c1"_s);
    // The key stays with an empty value and is not removed: an absent key would give an empty
    // optional, which does not equal an empty string.
    EXPECT_EQ(pref(guild_keys::kActive), QString());
    // Nothing when no guild is active.
    notified = 0;
    g().exitGuild();
    EXPECT_EQ(notified, 0);
}

TEST_F(GuildStateTest, CollapsedCategoriesArePersistedPerAccountOnly) {
    g().toggleCatCollapsed(u"g1"_s, u"cat1"_s);
    EXPECT_EQ(pref(guild_keys::kCollapsed), uR"({"g1":["cat1"]})"_s);
    // The second toggle takes the last category out, and the guild's entry goes with it, so the
    // saved object is "{}" and not a guild with an empty array.
    g().toggleCatCollapsed(u"g1"_s, u"cat1"_s);
    EXPECT_FALSE(g().collapsed.contains(u"g1"_s));
    EXPECT_EQ(pref(guild_keys::kCollapsed), u"{}"_s);

    // Without a signed-in user the toggle shows, and nothing is written.
    state->auth().user.reset();
    // With both ids gone there is no account to build a key for. Writing anyway would mix one
    // account's navigation into another's.
    facade->fakeUserId.reset();
    // Removes what the toggles above saved, so any guild key found at the end was written after
    // the sign-in was gone.
    prefs->removeWithPrefix(u"guild."_s);
    g().toggleCatCollapsed(u"g1"_s, u"cat2"_s);
    g().archiveGuild(u"g1"_s);
    EXPECT_TRUE(g().collapsed.value(u"g1"_s).contains(u"cat2"_s));
    for (const QString &key : prefs->keys()) EXPECT_FALSE(key.startsWith(u"guild."_s)) << key.toStdString();
}

// ---- Live events ------------------------------------------------------------------------------

TEST_F(GuildStateTest, GuildEventsDropSyncOrRefresh) {
    addChatRow(u"c1"_s);
    hold(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)}));
    g().activeGuildId = u"g1"_s;
    g().membersSheetOpen = true;
    state->openChat.activeChatId = u"gch_a"_s;
    run(g().onGuildEvent(u"g1"_s, u"left"_s));
    EXPECT_FALSE(g().activeGuildId);
    EXPECT_FALSE(g().membersSheetOpen);
    EXPECT_TRUE(g().guildList.isEmpty());
    EXPECT_FALSE(g().snapshots.contains(u"g1"_s));
    EXPECT_EQ(state->openChat.activeChatId, u"gch_a"_s);  // the chat on screen stays

    // An empty list keeps this sync from loading any guild, so the single getGuild call below can
    // only come from the role event.
    facade->reply(u"fetchGuilds"_s, QList<Guild>{});
    run(g().onGuildEvent(u"g9"_s, u"created"_s));
    EXPECT_EQ(facade->callCount(u"fetchGuilds"_s), 1);

    run(g().onGuildEvent(u"g2"_s, u"role_updated"_s));
    ASSERT_EQ(facade->callCount(u"getGuild"_s), 1);
    EXPECT_EQ(facade->calls(u"getGuild"_s).constLast().value(0).toString(), u"g2"_s);
}

TEST_F(GuildStateTest, VoiceMovesInOneNotificationAndOwnAbsenceSendsNothing) {
    const VoiceState inA{.channelId = u"gch_a"_s, .userId = u"u2"_s, .present = true};
    g().onVoiceState(inA);
    g().onVoiceState(VoiceState{.channelId = u"gch_a"_s, .userId = u"u3"_s, .present = true});
    notified = 0;
    // A user is in one voice channel at a time, so joining gch_b also takes u2 out of gch_a. Both
    // changes go out in one notification, so no listener sees u2 in two places or in none.
    g().onVoiceState(VoiceState{.channelId = u"gch_b"_s, .userId = u"u2"_s, .present = true});
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(g().voiceIn(u"gch_a"_s).size(), 1);
    EXPECT_EQ(g().voiceIn(u"gch_a"_s).constFirst().userId, u"u3"_s);
    EXPECT_EQ(g().voiceIn(u"gch_b"_s).size(), 1);

    g().voiceChannelId = u"gch_b"_s;
    g().voiceGuildId = u"g1"_s;
    g().stageOpen = true;
    // The server itself reports the user as gone, so only the local voice fields are cleared. A
    // leave request would be about a channel already left.
    g().onVoiceState(VoiceState{.channelId = u"gch_b"_s, .userId = kMe, .present = false});
    EXPECT_FALSE(g().voiceChannelId);
    EXPECT_FALSE(g().voiceGuildId);
    EXPECT_EQ(facade->callCount(u"leaveVoice"_s), 0);
    EXPECT_TRUE(g().voiceStates.contains(u"gch_a"_s));  // emptied maps stay
}

// ---- Rights and colours ---------------------------------------------------------------------------

TEST_F(GuildStateTest, RightsTable) {
    // The role whose id equals the guild id applies to every member. r_mod counts because it is in
    // myRoleIds, and r_other does not, so its bit 4 is missing from the result.
    GuildSnapshot member = snap(u"gm"_s, {channel(u"gch_1"_s, u"gm"_s), channel(u"gch_2"_s, u"gm"_s)},
                                {GuildRole{.id = u"gm"_s, .perms = 1}, GuildRole{.id = u"r_mod"_s, .perms = 32},
                                 GuildRole{.id = u"r_other"_s, .perms = 4}});
    member.guild.myRoleIds = {u"r_mod"_s};
    member.channels[1].myPerms = 2;  // managing channels only in this one
    hold(member);
    // This role holds only 8388608, yet the table expects bit 4 to be granted too, so having this
    // bit passes the check without a comparison of the others.
    GuildSnapshot admin = snap(u"ga"_s, {}, {GuildRole{.id = u"ga"_s, .perms = 8388608}});
    hold(admin);
    g().guildList.append(Guild{.id = u"go"_s, .iAmOwner = true});  // listed, not loaded

    // An owner gets -1, which has every bit set, so any mask matches, even for a guild that is
    // listed but not loaded.
    EXPECT_EQ(g().myGuildPerms(u"go"_s), -1);
    // The bits are joined with OR: 1 from the common role, 32 from the own role and 2 from the
    // second channel, 35 in all. A right held in a single channel thus shows up for the whole
    // guild.
    EXPECT_EQ(g().myGuildPerms(u"gm"_s), 1 | 32 | 2);
    EXPECT_EQ(g().myGuildPerms(u"unknown"_s), 0);
    struct Case {
        QString guild;
        qint64 bits;
        bool expected;
    };
    // A request for 0 bits shows the shortcut. An ordinary member has no bit to match and gets
    // false, while the owner and the holder of the special bit never reach the comparison and get
    // true.
    const Case cases[] = {
        {u"gm"_s, 2, true}, {u"gm"_s, 4, false}, {u"gm"_s, 32, true}, {u"gm"_s, 0, false},
        {u"ga"_s, 4, true}, {u"ga"_s, 0, true},  {u"go"_s, 0, true},  {u"unknown"_s, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.guild + u" "_s + QString::number(c.bits)).toStdString());
        EXPECT_EQ(g().canGuild(c.guild, c.bits), c.expected);
    }
    EXPECT_TRUE(g().canManage(u"gm"_s));
    EXPECT_FALSE(g().canManageRoles(u"gm"_s));
}

TEST_F(GuildStateTest, HexReadsOnlyHashAndSixDigits) {
    // QColor itself would read "#FFF" and the eight-digit form, and Qt's number parsing accepts a
    // leading plus sign or space. The length and each digit therefore have to be checked before
    // any conversion.
    const std::pair<QString, std::optional<QColor>> cases[] = {
        {u"#5B8DEF"_s, QColor(0x5B, 0x8D, 0xEF)},
        {u"#c9a227"_s, QColor(0xC9, 0xA2, 0x27)},
        {u"5B8DEF"_s, std::nullopt},
        {u"#5B8DEF80"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"#FFF"_s, std::nullopt},
        {u"#5B8DEG"_s, std::nullopt},
        {u"#+5B8DE"_s, std::nullopt},
        {u"# 5B8DE"_s, std::nullopt},
        {u"rgb(1,2,3)"_s, std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(GuildState::_hex(text), expected);
    }
}

TEST_F(GuildStateTest, MemberColourTakesTheHighestColouredRole) {
    // The common role is skipped although it has a colour and the highest position, 9, and r_plain
    // at 8 is skipped for having none. That leaves the two roles at 5 ahead of the one at 1.
    hold(snap(u"g1"_s, {},
              {GuildRole{.id = u"g1"_s, .color = u"#111111"_s, .position = 9},
               GuildRole{.id = u"r_low"_s, .color = u"#222222"_s, .position = 1},
               GuildRole{.id = u"r_tie1"_s, .color = u"#333333"_s, .position = 5},
               GuildRole{.id = u"r_tie2"_s, .color = u"#444444"_s, .position = 5},
               GuildRole{.id = u"r_plain"_s, .position = 8}}));
    // r_tie2 is named before r_tie1 on purpose of the check: the order in the guild's role list
    // settles the tie, not the order of the ids passed in.
    const QStringList all{u"g1"_s, u"r_low"_s, u"r_tie2"_s, u"r_tie1"_s, u"r_plain"_s};
    EXPECT_EQ(g().memberColor(u"g1"_s, all), QColor(0x33, 0x33, 0x33));  // equal places: first listed
    EXPECT_EQ(g().memberColor(u"g1"_s, {u"g1"_s, u"r_plain"_s}), std::nullopt);
    EXPECT_EQ(g().memberColor(u"g_none"_s, all), std::nullopt);
    // Fills the cache by hand. A member with no roles and a member who is not in the cache both
    // end up without a colour.
    g().memberRoles[u"g1"_s][u"u2"_s] = {u"r_low"_s};
    g().memberRoles[u"g1"_s][u"u3"_s] = {};
    EXPECT_EQ(g().memberColorCached(u"g1"_s, u"u2"_s), QColor(0x22, 0x22, 0x22));
    EXPECT_EQ(g().memberColorCached(u"g1"_s, u"u3"_s), std::nullopt);
    EXPECT_EQ(g().memberColorCached(u"g1"_s, u"u4"_s), std::nullopt);
}

TEST_F(GuildStateTest, GuildCountersSkipMutedUnreadsButNotMentions) {
    QList<Chat> channels = {channel(u"gch_a"_s, u"g1"_s), channel(u"gch_b"_s, u"g1"_s)};
    // Unread is 3, as the 12 of the muted channel are left out. Mentions are 1 + 2 = 3, since
    // muting does not hide them.
    channels[0].unread = 3;
    channels[0].mentionCount = 1;
    channels[1].unread = 12;
    channels[1].mentionCount = 2;
    channels[1].mute = true;
    hold(snap(u"g1"_s, channels));
    hold(snap(u"g_empty"_s));
    EXPECT_EQ(g().guildUnread(u"g1"_s), 3);
    EXPECT_EQ(g().guildMentions(u"g1"_s), 3);
    EXPECT_FALSE(g().guildMuted(u"g1"_s));
    // A guild counts as muted when all its channels are. One without channels is the exception and
    // is not muted, though "all of none" would hold.
    EXPECT_FALSE(g().guildMuted(u"g_empty"_s));
    EXPECT_EQ(g().guildUnread(u"g_none"_s), 0);
}

// ---- Panels and reset -------------------------------------------------------------------------

TEST_F(GuildStateTest, ClearKeepsOnlyWhatOutlivesTheAccount) {
    hold(snap(u"g1"_s, {channel(u"gch_a"_s, u"g1"_s)}));
    GuildState &s = g();
    // Everything is moved away from its starting value first, so a field that clear() forgets
    // shows up in the checks.
    s.loaded = s.navRestored = s.createOpen = s.createJoin = s.membersSheetOpen = s.stageOpen = s.streaming = true;
    s.memberListVisible = false;
    s.archivedIds = {u"g1"_s};
    s.activeGuildId = s.settingsGuildId = s.selectedRoleId = s.voiceChannelId = s.voiceGuildId = u"x"_s;
    s.settingsSection = u"roles"_s;
    s.chatBeforeGuild = u"c1"_s;
    s.lastChannel.insert(u"g1"_s, u"gch_a"_s);
    s.collapsed[u"g1"_s] = {u"cat"_s};
    s.voiceStates[u"gch_a"_s] = {VoiceState{.userId = u"u2"_s}};
    s.memberRoles[u"g1"_s][u"u2"_s] = {u"r"_s};
    s.memberRolesVersion = 4;
    s.clear();
    EXPECT_TRUE(s.guildList.isEmpty() && s.snapshots.isEmpty() && s.archivedIds.isEmpty());
    EXPECT_TRUE(s.lastChannel.isEmpty() && s.collapsed.isEmpty() && s.voiceStates.isEmpty() && s.memberRoles.isEmpty());
    EXPECT_FALSE(s.navRestored || s.createOpen || s.createJoin || s.membersSheetOpen || s.stageOpen || s.streaming);
    EXPECT_FALSE(s.activeGuildId || s.settingsGuildId || s.selectedRoleId || s.voiceChannelId || s.voiceGuildId);
    // The one flag that goes back to true: the member list is visible by default.
    EXPECT_TRUE(s.memberListVisible);
    // Lookups must follow the emptied snapshots too, or an index would still hand out a channel
    // that no longer exists.
    EXPECT_FALSE(s.channelById(u"gch_a"_s));
    // Kept.
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.settingsSection, u"roles"_s);
    EXPECT_EQ(s.chatBeforeGuild, u"c1"_s);
    EXPECT_EQ(s.memberRolesVersion, 4);
}

TEST_F(GuildStateTest, CreateAfterMenuWaitsUnlessMotionIsReduced) {
    g().openCreateAfterMenu();
    EXPECT_FALSE(g().createOpen);
    // Polls instead of sleeping once: up to 50 rounds of 10 ms, about half a second, and it stops
    // as soon as the dialog is open.
    for (int i = 0; i < 50 && !g().createOpen; ++i) {
        settle();
        QThread::msleep(10);
    }
    EXPECT_TRUE(g().createOpen);
    g().closeCreate();
    // With reduced motion there is no menu animation to wait for, so the flag is set within the
    // call itself, without the event loop.
    state->settings.reduceMotion = true;
    g().openCreateAfterMenu();
    EXPECT_TRUE(g().createOpen);
}

// ---- Writes ---------------------------------------------------------------------------------------

class GuildOpsTest : public GuildStateTest {
protected:
    // The starting layout for the write tests: gch_a and gch_b in cat1 at 0 and 1, gch_c outside
    // any category at 0, and the roles in the order common, r1, r2. Expected positions and
    // rollbacks below refer to it.
    GuildOpsTest() {
        hold(snap(u"g1"_s,
                  {channel(u"gch_a"_s, u"g1"_s, u"guild_text"_s, u"cat1"_s, 0),
                   channel(u"gch_b"_s, u"g1"_s, u"guild_text"_s, u"cat1"_s, 1),
                   channel(u"gch_c"_s, u"g1"_s, u"guild_text"_s, {}, 0)},
                  {GuildRole{.id = u"g1"_s, .name = u"@everyone"_s},
                   GuildRole{.id = u"r1"_s, .name = u"Mod"_s, .color = u"#5B8DEF"_s, .position = 1},
                   GuildRole{.id = u"r2"_s, .name = u"Art"_s, .position = 2}}));
        // Set on the listed guild, not in the snapshot, because the profile edits compare with the
        // listed one and take the unchanged fields from it.
        g().guildList[0].description = u"About"_s;
    }
    // Returns a copy, so a value read earlier does not change with the state. The id must be in a
    // snapshot, as the pointer is not checked.
    Chat at(const QString &id) { return *g().channelById(id); }
    // value() gives an empty result for a call that was not made, so a missing request fails the
    // size check instead of reading past the end.
    QList<TolvarGuildCalls::ChannelPlacement> sentPlacements(qsizetype call) const {
        const QList<QVariantList> calls = facade->calls(u"reorderChannels"_s);
        const QVariant sent = calls.value(call).value(1);
        return sent.value<QList<TolvarGuildCalls::ChannelPlacement>>();
    }
};

TEST_F(GuildOpsTest, MoveIntoAnEmptyCategorySendsOnePlacementWithItsCategory) {
    run(g().moveChannel(u"g1"_s, u"gch_a"_s, u"cat_empty"_s));
    ASSERT_EQ(facade->callCount(u"reorderChannels"_s), 1);
    const auto placements = sentPlacements(0);
    // Only the target category is sent. gch_b keeps position 1 in cat1, as the gap left by gch_a
    // does not change the order there.
    ASSERT_EQ(placements.size(), 1);
    EXPECT_EQ(placements[0].channelId, u"gch_a"_s);
    EXPECT_EQ(placements[0].parentId, u"cat_empty"_s);
    EXPECT_EQ(placements[0].position, 0);
    EXPECT_EQ(at(u"gch_a"_s).parentId, u"cat_empty"_s);

    // Out of every category: the empty category is sent, not left out.
    run(g().moveChannel(u"g1"_s, u"gch_b"_s, QString()));
    const auto out = sentPlacements(1);
    // The group without a category already has gch_c at 0, so gch_b goes to the end at 1 and both
    // are sent.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].channelId, u"gch_c"_s);
    EXPECT_EQ(out[1].channelId, u"gch_b"_s);
    EXPECT_EQ(out[1].parentId, std::optional<QString>(QString()));
    EXPECT_EQ(out[1].position, 1);
    // Already there: nothing.
    run(g().moveChannel(u"g1"_s, u"gch_b"_s, QString()));
    EXPECT_EQ(facade->callCount(u"reorderChannels"_s), 2);
}

TEST_F(GuildOpsTest, FailedOrUnsentReorderPutsEveryChannelBackAndToastsOnce) {
    // Having no facade is treated like a refusal, so a change that was never sent is not left on
    // screen as if it had been saved.
    for (const bool withFacade : {true, false}) {
        SCOPED_TRACE(withFacade ? "refused" : "no facade");
        // Made anew in each pass, so the check for exactly one line counts only this pass.
        StateLog log;
        toasts.clear();
        if (withFacade) facade->fail(u"reorderChannels"_s, std::make_exception_ptr(std::runtime_error("denied")));
        else state->service = nullptr;
        // The call swaps the two channels, changes their category and names one that does not
        // exist. The rollback has to bring back category and position for both, and the unknown id
        // must not disturb it.
        run(g().reorderChannels(u"g1"_s, u"cat2"_s, {u"gch_b"_s, u"gch_x"_s, u"gch_a"_s}));
        EXPECT_EQ(at(u"gch_a"_s).parentId, u"cat1"_s);
        EXPECT_EQ(at(u"gch_a"_s).position, 0);
        EXPECT_EQ(at(u"gch_b"_s).parentId, u"cat1"_s);
        EXPECT_EQ(at(u"gch_b"_s).position, 1);
        EXPECT_EQ(toasts.count(u"Не удалось сохранить"_s), 1);
        ASSERT_EQ(StateLog::lines().size(), 1);
        EXPECT_TRUE(StateLog::lines()[0].startsWith(u"[GuildState] reorderChannels failed: "_s));
        state->service = facade.get();
    }
}

TEST_F(GuildOpsTest, MuteMutesAllUnlessAllAreMuted) {
    // One of three channels is muted, so the guild as a whole is not, and the toggle mutes. gch_b
    // is already as wanted and is not sent.
    g().mutableChannelById(u"gch_b"_s)->mute = true;
    // The request carries all preferences of a channel at once, so the pin has to be sent along or
    // muting would take it off.
    g().mutableChannelById(u"gch_c"_s)->pin = true;
    state->composer.ctxMenu = CtxMenu{};
    g().toggleGuildMute(u"g1"_s);
    settle();
    EXPECT_TRUE(g().guildMuted(u"g1"_s));
    EXPECT_FALSE(state->composer.ctxMenu);
    EXPECT_TRUE(toasts.contains(u"Уведомления сервера выключены"_s));
    // Only the channels that changed are sent: chat id, archived, mute, pin.
    const auto sent = facade->calls(u"setChatPrefs"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], (QVariantList{u"gch_a"_s, false, true, false}));
    EXPECT_EQ(sent[1], (QVariantList{u"gch_c"_s, false, true, true}));

    g().toggleGuildMute(u"g1"_s);
    settle();
    EXPECT_FALSE(at(u"gch_a"_s).mute || at(u"gch_b"_s).mute || at(u"gch_c"_s).mute);
    // Two calls from muting and three from unmuting. gch_b is now among them, because the earlier
    // state of single channels is not remembered.
    EXPECT_EQ(facade->callCount(u"setChatPrefs"_s), 5);
    EXPECT_TRUE(toasts.contains(u"Уведомления сервера включены"_s));
}

TEST_F(GuildOpsTest, ProfileEditsSendOnlyRealChanges) {
    // The text is trimmed before it is compared, so this equals the current "Guild g1". A blank
    // name, an unchanged description and an unknown guild likewise return false before any
    // request.
    EXPECT_FALSE(run(g().renameGuild(u"g1"_s, u"  Guild g1 "_s)));
    EXPECT_FALSE(run(g().renameGuild(u"g1"_s, u"   "_s)));
    EXPECT_FALSE(run(g().setDescription(u"g1"_s, u" About "_s)));
    EXPECT_FALSE(run(g().renameGuild(u"g_none"_s, u"New"_s)));
    EXPECT_EQ(facade->callCount(u"updateGuild"_s), 0);

    facade->reply(u"updateGuild"_s, std::optional<Guild>(Guild{.id = u"g1"_s}));
    EXPECT_TRUE(run(g().renameGuild(u"g1"_s, u" New "_s)));
    const auto fields = facade->calls(u"updateGuild"_s)[0][1].value<TolvarGuildCalls::GuildFields>();
    EXPECT_EQ(fields.name, u"New"_s);
    EXPECT_EQ(fields.description, u"About"_s);  // the rest sent as it is
    // A successful write is followed by one load of the guild, which brings in the server's
    // version.
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 1);

    toasts.clear();
    EXPECT_FALSE(run(g().renameGuild(u"g1"_s, u"Other"_s)));  // refused: no answer
    EXPECT_TRUE(toasts.contains(u"Не удалось сохранить"_s));
}

TEST_F(GuildOpsTest, TakenSlugIsReturnedWithoutRefresh) {
    // The returned text is the reason for a refusal, and an empty optional means success. Only
    // success reloads the guild.
    facade->reply(u"setGuildUsername"_s, std::optional<QString>(u"taken"_s));
    EXPECT_EQ(run(g().setUsername(u"g1"_s, u"club"_s)), u"taken"_s);
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 0);
    facade->reply(u"setGuildUsername"_s, std::optional<QString>());
    EXPECT_EQ(run(g().setUsername(u"g1"_s, u"club"_s)), std::nullopt);
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 1);
}

TEST_F(GuildOpsTest, ArchivingTheActiveGuildReopensTheEarlierChat) {
    addChatRow(u"c1"_s);
    state->openChat.activeChatId = u"c1"_s;
    // Opened from c1, so archiving the guild can leave it the way exitGuild does and bring c1
    // back.
    run(g().openGuild(u"g1"_s));
    state->composer.ctxMenu = CtxMenu{};
    g().archiveGuild(u"g1"_s);
    EXPECT_FALSE(g().activeGuildId);
    EXPECT_EQ(state->openChat.activeChatId, u"c1"_s);
    EXPECT_FALSE(state->composer.ctxMenu);
    EXPECT_TRUE(toasts.contains(u"Сервер перемещён в архив"_s));
    EXPECT_EQ(pref(guild_keys::kArchived), uR"(["g1"])"_s);
    g().unarchiveGuild(u"g1"_s);
    EXPECT_TRUE(toasts.contains(u"Сервер возвращён из архива"_s));
    // The last archived guild leaves an empty array in the preferences, which a later restore
    // reads as no archived guilds.
    EXPECT_EQ(pref(guild_keys::kArchived), u"[]"_s);
    toasts.clear();
    g().unarchiveGuild(u"g1"_s);  // not archived: nothing
    EXPECT_TRUE(toasts.texts().isEmpty());
}

TEST_F(GuildOpsTest, DeleteAndLeaveTakeEffectAtOnce) {
    hold(snap(u"g2"_s));
    g().activeGuildId = u"g1"_s;
    // The guild is taken out on the server's true, without waiting for a new list. A false answer,
    // as with leaveGuild below, leaves it where it is.
    facade->reply(u"deleteGuild"_s, true);
    EXPECT_TRUE(run(g().deleteGuild(u"g1"_s)));
    EXPECT_FALSE(g().activeGuildId);
    EXPECT_FALSE(g().guildById(u"g1"_s));
    facade->reply(u"leaveGuild"_s, false);
    EXPECT_FALSE(run(g().leaveGuild(u"g2"_s)));
    EXPECT_TRUE(g().guildById(u"g2"_s));
    facade->reply(u"leaveGuild"_s, true);
    EXPECT_TRUE(run(g().leaveGuild(u"g2"_s)));
    EXPECT_TRUE(g().guildList.isEmpty());
}

TEST_F(GuildOpsTest, CreateGuildToastsTheRefusalOrOpensTheNewGuild) {
    g().createOpen = g().createJoin = true;
    // The text of a ServiceRefused is meant for the user and is shown as it is. The dialog stays
    // open, so the name can be corrected.
    facade->fail(u"createGuild"_s, std::make_exception_ptr(ServiceRefused(u"Название зарезервировано"_s)));
    EXPECT_FALSE(run(g().createGuild(u"hadrel"_s, u"scratch"_s)));
    EXPECT_TRUE(toasts.contains(u"Название зарезервировано"_s));
    EXPECT_TRUE(g().createOpen);

    // The voice channel comes first, so opening the text channel shows that a new guild follows
    // the same choice as openGuild.
    facade->reply(u"createGuild"_s,
                  std::optional<GuildSnapshot>(snap(u"g_new"_s, {channel(u"gch_voice"_s, u"g_new"_s, u"guild_voice"_s),
                                                                 channel(u"gch_text"_s, u"g_new"_s)})));
    // Read beforehand and compared as a difference, since the counter only signals a request by
    // going up.
    const qint64 tabs = state->paging.mobileServersTabRequests;
    EXPECT_TRUE(run(g().createGuild(u"Мой"_s, u"scratch"_s)));
    EXPECT_FALSE(g().createOpen || g().createJoin);
    EXPECT_EQ(g().activeGuildId, u"g_new"_s);
    EXPECT_EQ(state->openChat.activeChatId, u"gch_text"_s);
    EXPECT_EQ(g().guildList.constLast().id, u"g_new"_s);
    EXPECT_EQ(state->paging.mobileServersTabRequests, tabs + 1);
}

TEST_F(GuildOpsTest, RefusedRoleUpdateIsPutBackAtItsPlace) {
    // Holds the answer so the state between sending and refusal can be seen: the new name is shown
    // before the server has spoken.
    facade->hold(u"updateRole"_s);
    GuildRole edited{.id = u"r1"_s, .guildId = u"g1"_s, .name = u"Moderator"_s, .color = u"#000000"_s};
    QCoro::Task<bool> update = g().updateRole(u"g1"_s, edited);
    EXPECT_EQ(g().snapshots.find(u"g1"_s)->roles[1].name, u"Moderator"_s);  // shown at once
    // No answer was queued, so the call ends as a refusal and the old role returns to index 1,
    // between its neighbours.
    facade->release(u"updateRole"_s);
    EXPECT_FALSE(run(std::move(update)));
    // Looked up again after the rollback, since a reference taken earlier might not survive the
    // change of the snapshot.
    const QList<GuildRole> &roles = g().snapshots.find(u"g1"_s)->roles;
    ASSERT_EQ(roles.size(), 3);
    EXPECT_EQ(roles[1].name, u"Mod"_s);
    EXPECT_EQ(roles[1].color, u"#5B8DEF"_s);
    EXPECT_EQ(roles[2].name, u"Art"_s);
}

TEST_F(GuildOpsTest, MemberRolesRecolourAtOnceOnlyWhenSent) {
    g().memberRoles[u"g1"_s][u"u2"_s] = {u"r2"_s};
    EXPECT_TRUE(run(g().setMemberRoles(u"g1"_s, u"u2"_s, {u"r1"_s})));
    EXPECT_EQ(g().memberRoles[u"g1"_s][u"u2"_s], QStringList{u"r1"_s});
    // The version goes up once per real change, which is how views can tell that cached colours
    // are out of date.
    EXPECT_EQ(g().memberRolesVersion, 1);
    EXPECT_EQ(g().memberColorCached(u"g1"_s, u"u2"_s), QColor(0x5B, 0x8D, 0xEF));

    // Neither a refusal nor a missing facade may touch the cached roles or the version, so names
    // keep the colour of r1 and one toast is shown.
    for (const bool withFacade : {true, false}) {
        SCOPED_TRACE(withFacade ? "refused" : "no facade");
        toasts.clear();
        if (withFacade) facade->fail(u"setMemberRoles"_s, std::make_exception_ptr(std::runtime_error("denied")));
        else state->service = nullptr;
        EXPECT_FALSE(run(g().setMemberRoles(u"g1"_s, u"u2"_s, {u"r2"_s})));
        EXPECT_EQ(g().memberRoles[u"g1"_s][u"u2"_s], QStringList{u"r1"_s});
        EXPECT_EQ(g().memberRolesVersion, 1);
        EXPECT_EQ(toasts.count(u"Не удалось сохранить"_s), 1);
        state->service = facade.get();
    }
}

TEST_F(GuildOpsTest, ChannelEditsCarryTheCurrentCategoryAndTopic) {
    // The request carries name, category and topic together, so a rename has to send the current
    // values of the other two or it would wipe them.
    g().mutableChannelById(u"gch_a"_s)->description = u"Topic"_s;
    facade->reply(u"updateGuildChannel"_s, std::optional<Chat>(at(u"gch_a"_s)));
    EXPECT_TRUE(run(g().renameChannel(u"g1"_s, u"gch_a"_s, u"renamed"_s)));
    const QVariantList sent = facade->calls(u"updateGuildChannel"_s)[0];
    EXPECT_EQ(sent[2].toString(), u"renamed"_s);
    EXPECT_EQ(sent[3].toString(), u"cat1"_s);
    EXPECT_EQ(sent[4].toString(), u"Topic"_s);
    EXPECT_EQ(sent[5].value<std::optional<QString>>(), std::nullopt);  // the avatar is left alone

    // A channel no snapshot holds sends nothing.
    EXPECT_FALSE(run(g().renameChannel(u"g1"_s, u"gch_gone"_s, u"renamed"_s)));
    EXPECT_FALSE(run(g().setChannelAvatar(u"g1"_s, u"gch_gone"_s, std::nullopt)));
    EXPECT_EQ(facade->callCount(u"updateGuildChannel"_s), 1);
}

TEST_F(GuildOpsTest, OverwritesAndInvitesMapOntoTheFacade) {
    // The mask goes into the fourth argument and the third is sent as 0. The target g1 is the role
    // with the guild's own id, so the overwrite concerns everyone, and the last argument marks it
    // as a role.
    run(g().setChannelOverwrite(u"g1"_s, u"gch_a"_s, 256, u"g1"_s));
    EXPECT_EQ(facade->calls(u"setChannelOverwrite"_s)[0],
              (QVariantList{u"g1"_s, u"gch_a"_s, qint64(0), qint64(256), u"g1"_s, u"role"_s}));
    EXPECT_EQ(facade->callCount(u"getGuild"_s), 1);
    run(g().createInvite(u"g1"_s));
    // An invite made without options sends 0 for both of its numbers.
    EXPECT_EQ(facade->calls(u"createGuildInvite"_s)[0], (QVariantList{u"g1"_s, qint64(0), 0}));
}

}  // namespace guild_state_test
