// Profiles against the in-memory facade: what a tapped handle opens and in which order the
// server is asked, the profile's seeded and fetched record, the chat and messages of its media
// browser, forwarded origins and the profile's buttons.

#include "fakes/fake_tolvar_families.h"
#include "services/rpc_error.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "support/scripted_call_signaling.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace profile_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs several passes because finishing one queued step can post the next, as when a resumed
// coroutine sends a further request. It waits for no timer, so work that takes real time needs a
// timed loop such as the one in the call test below.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// A non-empty peer makes the row a direct chat for these tests, and its kind then stays empty. The
// group flag follows from the kind, so a channel row has a kind but no group flag.
Chat row(const QString &id, const QString &name, const QString &peer = {}, const QString &kind = {}) {
    Chat c;
    c.id = id;
    c.name = name;
    c.peerId = peer;
    c.kind = kind;
    c.group = kind == u"group"_s;
    return c;
}

UserResult user(const QString &id, const QString &name, const QString &handle) {
    UserResult u;
    u.id = id;
    u.name = name;
    u.username = handle;
    return u;
}

// An empty id leaves the optional id unset, which is how an unconfirmed message looks here. The
// client key comes from the sequence alone: sequence 3 gives "k_3", and two unsent messages built
// with sequence 0 both carry "k_0". Tests that need them told apart rely on the state doing so,
// not on this key.
Message media(const QString &id, qint64 seq) {
    Message m;
    if (!id.isEmpty()) m.id = id;
    m.seq = seq;
    m.clientKey = u"k_"_s + QString::number(seq);
    MediaFile photo;
    photo.kind = u"photo"_s;
    m.media = {photo};
    return m;
}

// The state holds a plain pointer to the facade. Members are destroyed in reverse order of
// declaration, so the facade has to stay declared before the state to outlive it.
class ProfileTest : public ::testing::Test {
protected:
    // The rows are reached by index later: 0 is the direct chat with Mira, 1 the group, 2 the
    // channel. Mira also has a stored user record, so her handle can be resolved without a search.
    void SetUp() override {
        facade.fakeUserId = u"me"_s;
        state.service = &facade;
        state.overlays.own.name = u"Me"_s;
        state.overlays.own.user = u"@myself"_s;
        state.chats = {row(u"dm_me_mira"_s, u"Mira"_s, u"mira"_s), row(u"g_club"_s, u"Club"_s, {}, u"group"_s),
                       row(u"c_news"_s, u"News"_s, {}, u"channel"_s)};
        // Stored with an at sign and a capital on purpose: a lookup of "club" finds this row only
        // if both are ignored.
        state.chats[1].username = u"@Club"_s;
        state.paging.users.insert(u"mira"_s, user(u"mira"_s, u"Mira"_s, u"mira"_s));
    }
    // Disposal happens here, while the facade and the fixture's other members still exist.
    void TearDown() override { state.dispose(); }

    /// What is open: the modal and the profile or slug it shows, else the active chat.
    QString opened() const {
        // The order of the checks matters: a profile over an active chat reads as the profile, and
        // a toast shows up only when neither a known modal nor a chat is open. A profile modal
        // without a user id is the user's own. An empty result therefore also means that no toast
        // was shown.
        const QString modal = state.overlays.modal.value_or(QString());
        if (modal == u"profile"_s) return u"profile:"_s + state.overlays.profileUserId.value_or(u"own"_s);
        if (modal == u"joinPreview"_s) return u"joinPreview:"_s + state.previews.joinPreviewSlug;
        if (!state.openChat.activeChatId.isEmpty()) return u"chat:"_s + state.openChat.activeChatId;
        return state.composer.toast ? u"toast:"_s + *state.composer.toast : QString();
    }
    // Clears what opened() reads, so a result can't be left over from the previous case. Stored
    // users are kept, which means a user found by an earlier lookup is known on the device in
    // later ones.
    void reset() {
        state.overlays.modal.reset();
        state.openChat.activeChatId.clear();
        state.composer.toast.reset();
        state.standInCalls.clear();
    }
    // Blocks until the lookup has ended, so the returned state is final and callers need no
    // settle(). Tests that must act in the middle of a lookup call the coroutine directly instead.
    QString byHandle(const QString &handle) {
        reset();
        EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(state._openProfileByHandle(handle))));
        return opened();
    }

    // Runs while the state member is being initialised. The factory hands ownership to its caller
    // and keeps a bare pointer for the tests to look through, valid only as long as the owner
    // keeps the signaling object.
    AppStateEnv scriptedCalls() {
        AppStateEnv env;
        env.callSignaling = [this](AppState &) {
            auto scripted = std::make_unique<testing_support::ScriptedCallSignaling>();
            calls = scripted.get();
            return scripted;
        };
        return env;
    }

    // Declared before the state so that its null initialiser runs first; placed after it, the
    // initialiser would wipe a pointer stored by a factory call made during the state's
    // construction.
    testing_support::ScriptedCallSignaling *calls = nullptr;
    fakes::FakeTolvarService facade;
    AppState state{scriptedCalls()};
};

// The reserved words and a bare at sign must give an empty string, so not even the "not found"
// toast may appear. The other spellings check that a full-width at sign, repeated at signs and
// letter case make no difference.
TEST_F(ProfileTest, HandlesOnTheDeviceOpenWithoutAskingTheServer) {
    // Shares its handle with the group row to create a clash. Once this record is removed further
    // down, the same handle falls through to the group.
    state.paging.users.insert(u"club_user"_s, user(u"club_user"_s, u"Clubber"_s, u"club"_s));
    const struct {
        const char *handle, *opens;
    } cases[] = {
        {"everyone", ""},
        {"@here", ""},
        {"@", ""},
        {"＠Mira", "profile:mira"},
        {"@@mira", "profile:mira"},
        {"MIRA", "profile:mira"},
        {"@MySelf", "profile:own"},
        {"club", "profile:club_user"},  // a user beats the group with the same handle
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(byHandle(QString::fromUtf8(c.handle)), QString::fromUtf8(c.opens));
    }
    state.paging.users.remove(u"club_user"_s);
    EXPECT_EQ(byHandle(u"@club"_s), u"chat:g_club"_s) << "a listed group opens its chat";
    EXPECT_TRUE(facade.allCalls().isEmpty() ||
                std::none_of(facade.allCalls().cbegin(), facade.allCalls().cend(),
                             [](const fakes::RecordedCall &call) { return call.name.startsWith(u"search"_s); }));
}

// The stages share one state and go one step further down the chain each time: users, groups,
// joined guilds, then the invite preview. The last handle matches nowhere and so passes through
// the whole chain.
TEST_F(ProfileTest, TheServerIsAskedInTurnUntilSomethingMatches) {
    // A server user: stored and opened.
    facade.reply("searchUsers",
                 QList<UserResult>{user(u"x"_s, u"Other"_s, u"othername"_s), user(u"lev"_s, u"Lev"_s, u"lev"_s)});
    // The first user in the answer has another handle. Opening "x" here would mean the first hit
    // was taken without comparing handles.
    EXPECT_EQ(byHandle(u"@Lev"_s), u"profile:lev"_s);
    EXPECT_EQ(state.paging.users.value(u"lev"_s).name, u"Lev"_s);

    // A server group, compared without its first at sign.
    GroupResult g{.id = u"g_pub"_s, .name = u"Pub"_s, .username = u"@pub"_s};
    facade.reply("searchGroups", QList<GroupResult>{g});
    EXPECT_EQ(byHandle(u"pub"_s), u"chat:g_pub"_s);

    // A joined guild opens with the servers tab.
    Guild guild;
    guild.id = u"guild1"_s;
    guild.username = u"Forge"_s;
    state.guilds().guildList = {guild};
    // A baseline for the counter: the two guild openings below must add one apiece, hence tabs + 1
    // and later tabs + 2.
    const qint64 tabs = state.paging.mobileServersTabRequests;
    byHandle(u"forge"_s);
    EXPECT_EQ(state.guilds().activeGuildId, u"guild1"_s);
    // byHandle() empties this list before it starts, so the check covers this one lookup.
    EXPECT_TRUE(state.standInCalls.isEmpty());
    EXPECT_EQ(state.paging.mobileServersTabRequests, tabs + 1);

    // An invite preview: of a joined guild opens it, of another the join preview; none toasts.
    GuildInvitePreview preview;
    preview.guild.id = u"guild2"_s;
    preview.alreadyMember = true;
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(preview));
    byHandle(u"hall"_s);
    EXPECT_EQ(facade.calls(u"previewGuildInvite"_s).constLast(), QVariantList{u"hall"_s});
    EXPECT_EQ(state.guilds().activeGuildId, u"guild2"_s);
    EXPECT_TRUE(state.standInCalls.isEmpty());
    EXPECT_EQ(state.paging.mobileServersTabRequests, tabs + 2);
    preview.alreadyMember = false;
    facade.reply(u"previewGuildInvite"_s, std::optional<GuildInvitePreview>(preview));
    EXPECT_EQ(byHandle(u"hall"_s), u"joinPreview:hall"_s);
    EXPECT_EQ(byHandle(u"nobody"_s), u"toast:Не найдено"_s);

    // Keeps the requests whose first argument is the unmatched handle, which leaves out those of
    // the earlier stages. The comparison then proves both the order and that no step is asked
    // twice.
    QStringList order;
    for (const fakes::RecordedCall &call : facade.allCalls())
        if (call.args.value(0).toString() == u"nobody"_s) order << call.name;
    EXPECT_EQ(order, (QStringList{u"searchUsers"_s, u"searchGroups"_s, u"previewGuildInvite"_s}));
}

// Two ways for a lookup to end early. A failed user search must stop the chain before the groups
// are asked, and without a toast; an answer that arrives after an account switch must be dropped,
// neither opened nor stored.
TEST_F(ProfileTest, AFailedUserSearchOrAnAccountSwitchOpensNothing) {
    facade.fail("searchUsers", std::make_exception_ptr(RpcError(RpcCode::Unavailable, u"down"_s)));
    EXPECT_EQ(byHandle(u"ghost"_s), QString());
    EXPECT_EQ(facade.callCount(u"searchGroups"_s), 0);

    reset();
    facade.hold("searchUsers");
    // Not awaited, since the lookup has to stay suspended at the held search while the generation
    // changes. The settle() after it lets the request get that far.
    auto task = state._openProfileByHandle(u"ghost"_s);
    settle();
    facade.fakeGeneration += 1;  // another account is bound meanwhile
    facade.reply("searchUsers", QList<UserResult>{user(u"ghost"_s, u"Ghost"_s, u"ghost"_s)});
    // The waiting answer matches the handle exactly, so the changed generation is what has to keep
    // the profile from opening.
    facade.release("searchUsers");
    settle();
    EXPECT_EQ(opened(), QString());
    EXPECT_FALSE(state.paging.users.contains(u"ghost"_s));
}

// Holding the request makes the seed visible before the answer replaces it. The two surnames
// differ so that the checks can tell which record is stored: "Ann Kay" gives the initials "AK",
// and "Ann Lee" comes with the fetched record.
TEST_F(ProfileTest, OpeningAProfileSeedsTheNameThenTakesTheFetchedRecord) {
    facade.hold("getUser");
    UserResult fetched = user(u"ann"_s, u"Ann Lee"_s, u"ann"_s);
    fetched.bio = u"hi"_s;
    facade.reply("getUser", std::optional<UserResult>(fetched));
    state.openProfile(u"ann"_s, u"Ann Kay"_s);
    EXPECT_EQ(opened(), u"profile:ann"_s);
    const UserResult seed = state.paging.users.value(u"ann"_s);
    EXPECT_EQ(seed.name, u"Ann Kay"_s);
    EXPECT_EQ(seed.initials, u"AK"_s);
    EXPECT_FALSE(seed.avatar.isEmpty());
    facade.release("getUser");
    settle();
    EXPECT_EQ(state.paging.users.value(u"ann"_s), fetched);
    EXPECT_FALSE(state.viewingOwnProfile());
    // An empty user id stands for the user's own profile.
    state.openProfile(QString(), QString());
    EXPECT_TRUE(state.viewingOwnProfile());
}

TEST_F(ProfileTest, TheBrowserReadsItsChatAndListsPagesOldestFirstThenUnsent) {
    // The three rules: chat info on "materials", the own saved messages, the direct chat.
    Chat saved = row(u"saved_me"_s, u"Saved"_s);
    saved.saved = true;
    state.chats.append(saved);
    state.openProfile(u"mira"_s, u"Mira"_s);
    EXPECT_EQ(state.profileChat().value_or(Chat{}).id, u"dm_me_mira"_s);
    state.openProfile(QString(), QString());
    EXPECT_EQ(state.profileChat().value_or(Chat{}).id, u"saved_me"_s);
    // Set by hand in place of the own profile: with chat info on its materials view, the browser
    // follows the chat shown there, not a profile's direct chat.
    state.overlays.modal = u"chatInfo"_s;
    state.admin.chatInfoChatId = u"c_news"_s;
    state.admin.chatInfoView = u"materials"_s;
    EXPECT_EQ(state.profileChat().value_or(Chat{}).id, u"c_news"_s);
    // No row has this user as its peer, so there is no chat to browse and the list is empty
    // instead of failing.
    state.openProfile(u"stranger"_s, QString());
    EXPECT_FALSE(state.profileChat());
    EXPECT_TRUE(state.profileMsgs().isEmpty());
    // Lets the lookups started by the profiles above send their requests before the count is
    // taken, so that the part after `before` holds just the two page requests.
    settle();
    const qsizetype before = facade.calls(u"lookupHistory"_s).size();

    // Two pages come newest first; the unsent message follows them.
    Message unsent = media(QString(), 0);
    // m9 is in the timeline but in neither page. It must not be listed while a lookup exists:
    // confirmed messages then come from the pages, and the timeline adds only the unsent ones.
    state.msgs[u"dm_me_mira"_s] = {media(u"m9"_s, 9), unsent};
    // Both answers are set before the profile opens, because opening already asks for the first
    // page. That page says more is left, so loadMoreMaterials() fetches the second, whose m1 and
    // m2 go before m3 and m4.
    facade.reply("lookupHistory", HistoryPage{{media(u"m3"_s, 3), media(u"m4"_s, 4)}, true});
    facade.reply("lookupHistory", HistoryPage{{media(u"m1"_s, 1), media(u"m2"_s, 2)}, false});
    state.openProfile(u"mira"_s, u"Mira"_s);
    settle();
    QCoro::waitFor(state.loadMoreMaterials());
    QStringList keys;
    for (const Message &m : state.profileMsgs()) keys << m.id.value_or(u"unsent"_s);
    EXPECT_EQ(keys, (QStringList{u"m1"_s, u"m2"_s, u"m3"_s, u"m4"_s, u"unsent"_s}));
    EXPECT_FALSE(state.materialsMore());
    state.msgs[u"dm_me_mira"_s].append(media(QString(), 0));  // a second unsent one: its own key
    state._bumpMsgs();
    const QList<Message> listed = state.profileMsgs();
    ASSERT_EQ(listed.size(), 6);
    // Positions 4 and 5 follow m1 to m4. Both messages lack an id and share the sequence 0 and the
    // client key "k_0", so their keys must differ by something beyond those fields.
    EXPECT_NE(AppState::profKey(listed[4]), AppState::profKey(listed[5]));
    EXPECT_EQ(AppState::profKey(state.profileMsgs()[5]), AppState::profKey(listed[5])) << "the same each time";
    const QList<QVariantList> asked = facade.calls(u"lookupHistory"_s).mid(before);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].value(4).toString(), u"media"_s);
    // The position is the lowest sequence already loaded: the first page held 3 and 4, so the
    // second request carries 3.
    EXPECT_EQ(asked[1].value(1).toLongLong(), 3) << "the second page goes on before the first";

    // Closing the modal drops the lookup, and a page still on its way with it.
    facade.hold("lookupHistory");
    state.openProfile(u"mira"_s, u"Mira"_s);
    settle();
    // A second owner keeps the lookup alive after the state lets go of it, so the test can still
    // check that the late page was not added to it.
    std::shared_ptr<HistoryLookup> running = state.search.materialsLookup;
    ASSERT_TRUE(running && running->loading);
    state.closeModal();
    EXPECT_FALSE(state.search.materialsLookup);
    facade.reply("lookupHistory", HistoryPage{{media(u"m8"_s, 8)}, false});
    facade.release("lookupHistory");
    settle();
    EXPECT_TRUE(running->results.isEmpty());

    // Without a facade there is no lookup and no page left, and the timeline is listed.
    state.service = nullptr;
    state.openProfile(u"mira"_s, u"Mira"_s);
    EXPECT_FALSE(state.materialsMore());
    // The timeline's own content: m9 and the two unsent messages, with none of the messages from
    // the pages.
    EXPECT_EQ(state.profileMsgs().size(), 3);
}

TEST_F(ProfileTest, ForwardedOriginsOpenTheAuthorOrTheChat) {
    // Gives the user's own name a row whose peer is the user, so the own id under the own name
    // leads to "profile:me". That differs from "profile:own", since a user id is set.
    state.chats.append(row(u"dm_me_me"_s, u"Me"_s, u"me"_s));
    const struct {
        const char *id, *name, *opens;
    } cases[] = {
        {"dm_me_mira", "", "profile:mira"},    // a direct chat: its peer, not the chat
        {"c_news", "News", "chat:c_news"},     // a channel: the chat, modal closed
        {"u_gone", "Gone", "profile:u_gone"},  // no row: a profile of that id
        {"me", "Mira", "profile:mira"},        // own id under another name: that name's peer
        {"me", "Me", "profile:me"},           {"", "Mira", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        reset();
        state.openForwardedOrigin(QString::fromUtf8(c.id), QString::fromUtf8(c.name));
        EXPECT_EQ(opened(), QString::fromUtf8(c.opens));
    }
    reset();
    // No name comes with this origin, and the empty one must not overwrite the name in Mira's
    // stored record.
    state.openForwardedOrigin(u"dm_me_mira"_s, QString());
    EXPECT_EQ(state.paging.users.value(u"mira"_s).name, u"Mira"_s);
}

TEST_F(ProfileTest, ProfileButtonsOpenTheDirectChatAndCall) {
    state.openProfile(QString(), QString());
    state.messageProfileUser();
    EXPECT_EQ(opened(), u"profile:own"_s) << "nothing on the own profile";

    state.openProfile(u"mira"_s, u"Mira"_s);
    state.messageProfileUser();
    EXPECT_EQ(opened(), u"chat:dm_me_mira"_s);

    // Without a record: the chat id of the rule, and a call opens no chat.
    reset();
    // The record is removed after opening, so the buttons have nothing but the user id to work
    // with. The chat id is then built from the own id and the peer's, "me" and "zed" giving
    // "dm_me_zed", the same pattern as Mira's row.
    state.openProfile(u"zed"_s, QString());
    state.paging.users.remove(u"zed"_s);
    state.callProfileUser(true);
    EXPECT_EQ(opened(), QString());
    // The call goes out some time after the button returns, so events are processed in slices of
    // up to 10 ms for at most 3 seconds. A timeout isn't reported by the loop itself but by the
    // comparison after it, which then finds an empty list.
    QElapsedTimer waited;
    waited.start();
    while (calls->sent.isEmpty() && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(calls->sent, QStringList{u"StartCall dm_me_zed video"_s});
    // Calling has closed the profile, as the empty opened() above shows, so it is opened again for
    // the message button.
    state.openProfile(u"zed"_s, QString());
    state.paging.users.remove(u"zed"_s);
    state.messageProfileUser();
    EXPECT_EQ(opened(), u"chat:dm_me_zed"_s);
}

}  // namespace

namespace {

// closeTopOverlay() takes away one layer per call and returns whether there was one. The search
// goes first, then the profile together with its materials lookup, and the third call finds
// nothing left.
TEST_F(ProfileTest, EscapeClosesTheSearchUnderAProfileFirstThenTheProfile) {
    state.openProfile(u"mira"_s, u"Mira"_s);
    state.search.inChatSearchOpen = true;
    ASSERT_TRUE(state.closeTopOverlay());
    EXPECT_FALSE(state.search.inChatSearchOpen);
    EXPECT_EQ(opened(), u"profile:mira"_s);
    ASSERT_TRUE(state.closeTopOverlay());
    EXPECT_EQ(opened(), QString());
    EXPECT_FALSE(state.search.materialsLookup);
    EXPECT_FALSE(state.closeTopOverlay());
}

}  // namespace

namespace {

/// The browser of Mira's profile over a loaded timeline, without a server lookup.
class ProfileItemsTest : public ProfileTest {
protected:
    // The service is cleared before the profile opens, so no lookup is started and profileMsgs()
    // returns the timeline in its own order.
    void SetUp() override {
        ProfileTest::SetUp();
        state.service = nullptr;  // the browser lists the timeline itself
        Message mine = media(u"m1"_s, 1);
        mine.out = true;
        Message hers = media(u"m2"_s, 2);
        hers.senderId = u"mira"_s;
        // Unconfirmed messages are the user's own sends.
        Message pendingA = media(QString(), 0), pendingB = media(QString(), 0);
        pendingA.out = pendingB.out = true;
        // Tests address these by index: 0 is the user's own, 1 is Mira's, 2 is incoming without a
        // sender, and 3 and 4 are unconfirmed messages with identical fields.
        state.msgs[u"dm_me_mira"_s] = {mine, hers, media(u"m3"_s, 3), pendingA, pendingB};
        state.openProfile(u"mira"_s, u"Mira"_s);
        listed = state.profileMsgs();
        // A fatal failure in SetUp() keeps the test body from running, so key() is not called with
        // an index beyond the list.
        ASSERT_EQ(listed.size(), 5);
        toasts.clear();
        // The signal also fires for changes that have nothing to do with toasts, so a repeat of
        // the last text is skipped. Two equal toasts in a row therefore count as one, and after
        // toasts.clear() a toast still showing is recorded again at the next change.
        QObject::connect(&state, &AppState::changed, &state, [this] {
            if (state.composer.toast && (toasts.isEmpty() || toasts.last() != *state.composer.toast))
                toasts << *state.composer.toast;
        });
    }
    QStringList timelineKeys() {
        QStringList keys;
        for (const Message &m : state.msgs.value(u"dm_me_mira"_s)) keys << AppState::profKey(m);
        return keys;
    }
    // Reads the list captured in SetUp(), not the current one, so a key remains available after
    // its message has been deleted.
    QString key(int i) const { return AppState::profKey(listed[i]); }

    QList<Message> listed;
    QStringList toasts;
};

// Begins with the two unconfirmed twins: if they shared a key, selecting the first would select
// both.
TEST_F(ProfileItemsTest, SelectionKeysEveryItemApartAndLabelsTheCount) {
    state.composer.ctxMenu = CtxMenu{};
    state.enterProfileSelection(key(3));
    EXPECT_FALSE(state.composer.ctxMenu) << "the context menu closes";
    EXPECT_TRUE(state.overlays.profileSelecting);
    ASSERT_EQ(state._profSelectedMsgs().size(), 1) << "one unconfirmed message, not every one";
    state.toggleProfileSel(key(4));
    EXPECT_EQ(state._profSelectedMsgs().size(), 2);
    state.toggleProfileSel(key(0));
    EXPECT_EQ(state.profSelLabel(), u"3 элемента"_s);
    // Toggles the same three items off again, taking the count from 3 to 0. Emptying the selection
    // doesn't end the mode; exitProfileSelection() does that below.
    for (int i : {0, 3, 4}) state.toggleProfileSel(key(i));
    EXPECT_TRUE(state.overlays.profileSelecting) << "an empty selection keeps the mode";
    EXPECT_EQ(state.profSelCount(), 0);
    EXPECT_EQ(state.profSelLabel(), u"Выберите элементы"_s);
    state.exitProfileSelection();
    EXPECT_FALSE(state.overlays.profileSelecting);
}

TEST_F(ProfileItemsTest, DeletingDeletesOnTheServerOnlyWhatTheUserMay) {
    fakes::FakeTolvarService server;
    server.fakeUserId = u"me"_s;
    state.service = &server;
    state._startMaterials();  // the browser now pages through a lookup of its own
    // Filled by hand with the three confirmed messages, so the later checks can watch deletions
    // reach the lookup as well as the timeline.
    state.search.materialsLookup->results = {listed[0], listed[1], listed[2]};

    // Two unconfirmed messages and an incoming one, with an item no longer listed: on another's
    // profile only the user's own messages go, as the item menu offers.
    state.enterProfileSelection(key(3));
    state.toggleProfileSel(key(4));
    state.toggleProfileSel(key(2));
    state.toggleProfileSel(u"gone"_s);
    state.deleteProfileSel();
    EXPECT_EQ(timelineKeys(), (QStringList{u"m1"_s, u"m2"_s, u"m3"_s}));
    EXPECT_EQ(toasts, QStringList{u"2 сообщения удалено"_s}) << "one toast for what was deleted";
    EXPECT_FALSE(state.overlays.profileSelecting);
    // The two deleted messages were never confirmed, so there is nothing to ask the server to
    // delete.
    EXPECT_EQ(server.callCount(u"deleteMessage"_s), 0);
    EXPECT_FALSE(state.chatList.hiddenMsgKeys.contains(state._hiddenMsgKey(u"dm_me_mira"_s, u"m3"_s)));
    EXPECT_EQ(state.search.materialsLookup->results.size(), 3);

    // The peer's photo in a direct chat is hidden for the user, not refused by the server.
    toasts.clear();
    // Deleting a single item behaves differently from deleting a selection: the peer's message is
    // hidden locally here, whereas a selection leaves such messages alone.
    state.deleteProfileMessage(listed[1]);
    EXPECT_EQ(server.callCount(u"deleteMessage"_s), 0);
    EXPECT_TRUE(state.chatList.hiddenMsgKeys.contains(state._hiddenMsgKey(u"dm_me_mira"_s, u"m2"_s)));
    EXPECT_EQ(toasts, QStringList{u"Сообщение удалено"_s});

    // The user's own goes on the server; a refusal is told.
    toasts.clear();
    server.fail("deleteMessage", std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, u"no"_s)));
    state.deleteProfileMessage(listed[0], true);
    settle();
    EXPECT_EQ(server.callCount(u"deleteMessage"_s), 1);
    EXPECT_EQ(toasts, QStringList{u"Не удалось удалить"_s});
    // The refused message isn't put back. m2 went when it was hidden and m1 with this deletion,
    // which leaves m3 in the timeline and one of the three results in the lookup.
    EXPECT_EQ(timelineKeys(), QStringList{u"m3"_s});
    EXPECT_EQ(state.search.materialsLookup->results.size(), 1);
    // The server is local to this test and is destroyed before TearDown() disposes the state, so
    // the pointer to it has to be cleared first.
    state.service = nullptr;
}

// Mixes the user's own photo with Mira's: of the two selected, m1 goes and m2 is skipped without a
// trace. The server's refusal arrives later and must replace any earlier toast.
TEST_F(ProfileItemsTest, ASelectionOnAnothersProfileKeepsTheirMessagesAndTellsARefusal) {
    fakes::FakeTolvarService server;
    server.fakeUserId = u"me"_s;
    state.service = &server;
    server.fail("deleteMessage", std::make_exception_ptr(RpcError(RpcCode::PermissionDenied, u"no"_s)));
    const QSet<QString> hiddenBefore = state.chatList.hiddenMsgKeys;
    state.enterProfileSelection(key(0));
    state.toggleProfileSel(key(1));
    state.deleteProfileSel();
    settle();
    EXPECT_EQ(timelineKeys(), (QStringList{u"m2"_s, u"m3"_s, key(3), key(4)})) << "Mira's photo stays on her profile";
    EXPECT_EQ(state.chatList.hiddenMsgKeys, hiddenBefore) << "and is not hidden either";
    EXPECT_EQ(server.callCount(u"deleteMessage"_s), 1) << "only the user's own";
    // On an empty list value() returns an empty string, so a missing toast fails the comparison,
    // where last() would be invalid.
    EXPECT_EQ(toasts.value(toasts.size() - 1), u"Не удалось удалить"_s) << "the refusal is the last word";
    state.service = nullptr;
}

TEST_F(ProfileItemsTest, ForwardingAndJumpingLeaveTheModal) {
    settle();
    state.standInCalls.clear();
    // This key belongs to no listed message, so the selection resolves to nothing and there is
    // nothing to forward.
    state.enterProfileSelection(u"gone"_s);
    state.forwardProfileSel();
    EXPECT_EQ(opened(), u"profile:mira"_s) << "an empty selection only leaves the mode";
    EXPECT_FALSE(state.overlays.profileSelecting);
    EXPECT_TRUE(state.standInCalls.isEmpty());

    state.enterProfileSelection(key(0));
    state.toggleProfileSel(key(2));
    state.forwardProfileSel();
    EXPECT_EQ(opened(), QString());
    ASSERT_TRUE(state.viewer.forwardMsgs);
    EXPECT_EQ(state.viewer.forwardMsgs->size(), 2);
    EXPECT_EQ(state.viewer.forwardFromChatId.value_or(QString()), u"dm_me_mira"_s);
    EXPECT_TRUE(state.viewer.forwardPickerOpen);

    state.openProfile(u"mira"_s, u"Mira"_s);
    // Drops the batch of two from before, so the size of 1 checked next can only come from the
    // single message forwarded now.
    state.cancelForward();
    state.forwardProfileMessage(listed[1]);
    ASSERT_TRUE(state.viewer.forwardMsgs);
    EXPECT_EQ(state.viewer.forwardMsgs->size(), 1);
    EXPECT_EQ(state.viewer.forwardFromChatId.value_or(QString()), u"dm_me_mira"_s);

    state.openProfile(u"mira"_s, u"Mira"_s);
    // Leaves the profile for its chat and records the message id as the jump target.
    state.jumpToProfileMessage(listed[2]);
    EXPECT_EQ(opened(), u"chat:dm_me_mira"_s);
    EXPECT_EQ(state.search.jumpTarget.value_or(QString()), u"m3"_s);
}

// Edits live in a separate copy that exists only while the editor is open. A patch before opening
// is ignored, and closing discards the copy without touching the own profile.
TEST_F(ProfileItemsTest, TheEditorPatchesOnlyItsCopyAndTheSubPageClosesTheDrawer) {
    state.patchEditProfile({.name = u"Early"_s});
    EXPECT_FALSE(state.overlays.editProfileCopy) << "no editor, no copy";
    state.openEditProfile();
    // Names just two fields of the patch; the rest keep their defaults.
    state.patchEditProfile({.name = u"Late"_s, .bio = u"hi"_s});
    EXPECT_EQ(state.overlays.editProfileCopy->name, u"Late"_s);
    EXPECT_EQ(state.overlays.own.name, u"Me"_s) << "nothing reaches the profile before saving";
    state.closeEditProfile();
    EXPECT_FALSE(state.overlays.editProfileCopy);
    EXPECT_FALSE(state.overlays.editProfileOpen);

    state.overlays.drawerOpen = true;
    state.openFolderSettings();
    EXPECT_EQ(state.overlays.settingsSubPage, u"folders"_s);
    EXPECT_FALSE(state.overlays.drawerOpen);
    state.closeSettingsSub();
    EXPECT_FALSE(state.overlays.settingsSubPage);
}

}  // namespace

}  // namespace profile_test
