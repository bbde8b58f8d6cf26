// Deleting and archiving whole chats and the live moderation events, against the in-memory
// facade: what each road removes, keeps, asks the server and shows, a hidden direct chat across a
// restart on a real preferences file, and the slow-mode toast.

#include "fakes/fake_tolvar_families.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/toast_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace chat_delete_moderation_test {

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;

namespace {

// Runs several passes because work done in one may queue more for the next. The number is fixed,
// so a longer chain of follow-up work could still be unfinished afterwards.
void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// An empty kind makes a direct chat, with a peer such as "peer_x" for id "x". The group flag is
// set for "group" alone, so a channel has it false. The time of 100 leaves room for newer rows in
// the refresh test.
Chat row(const QString &id, const QString &kind = {}, const QString &owner = {}) {
    Chat c;
    c.id = id;
    c.name = id;
    c.kind = kind;
    c.group = kind == u"group"_s;
    c.ownerId = owner;
    c.timeUnix = 100;
    if (kind.isEmpty()) c.peerId = u"peer_"_s + id;
    return c;
}

Message message(const QString &id) {
    Message m;
    m.id = id;
    m.text = u"hi"_s;
    return m;
}

// Holds one app state on a real preferences file and a replaceable facade. Calling make() again
// plays a restart, while freshFacade() alone resets the script and the call counts and keeps the
// state.
class ChatDeleteTest : public ::testing::Test {
protected:
    ChatDeleteTest() { make(); }
    ~ChatDeleteTest() override {
        // Disposed here, while the store and the facade it points to still exist; members are
        // destroyed after this body.
        if (state) state->dispose();
    }
    void make() {
        // The old state is shut down before the store under it is replaced. The new store opens
        // the same path, so a second call starts from what the first run saved.
        if (state) state->dispose();
        prefs = std::make_unique<platform::PreferencesStore>(dir.filePath(u"preferences.json"_s));
        state = std::make_unique<AppState>(AppStateEnv{.preferences = prefs.get()});
        freshFacade();
        toasts.watch(*state);
    }
    /// A facade with nothing scripted or recorded yet, bound to the user "me".
    void freshFacade() {
        facadeOwned = std::make_unique<FakeTolvarService>();
        // "me" is what the tests compare against: a row owned by "me" is the user's own, and a
        // moderation event aimed at "me" concerns the user.
        facadeOwned->fakeUserId = u"me"_s;
        state->service = facadeOwned.get();
    }
    FakeTolvarService &facade() { return *facadeOwned; }
    /// `rows` as the list, with a loaded timeline and a member list each, and `open` open.
    void seed(const QList<Chat> &rows, const QString &open = {}) {
        state->chats = rows;
        for (const Chat &c : rows) {
            state->msgs[c.id] = {message(c.id + u"_m1"_s)};
            state->sync.historyLoaded.insert(c.id);
            // An empty member list is still an entry, so a test can see whether leaving the chat
            // removed it.
            state->admin.members[c.id] = {};
        }
        // The field is set directly, so nothing that opening a chat sets off takes part in the
        // setup.
        state->openChat.activeChatId = open;
    }
    bool listed(const QString &id) const { return state->_chatListRow(id) != nullptr; }
    void run(QCoro::Task<> task) {
        // The task is awaited first; settle() then lets through follow-up work that the task
        // started but did not wait for.
        QCoro::waitFor(std::move(task));
        settle();
    }

    // The order of these members matters: they are destroyed from last to first, so the state goes
    // before the facade and the store, and the directory with the preferences file goes last.
    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs;
    std::unique_ptr<FakeTolvarService> facadeOwned;  // outlives the state that holds it
    std::unique_ptr<AppState> state;
    testing_support::ToastLog toasts;
};

}  // namespace

TEST_F(ChatDeleteTest, AnArchivedDirectChatIsHiddenHereAndStaysHiddenAfterARestart) {
    seed({row(u"dm_me_oleg"_s), row(u"dm_me_mira"_s)}, u"dm_me_oleg"_s);
    state->chatList.archivedIds = {u"dm_me_oleg"_s};
    state->openChatCtx(u"dm_me_oleg"_s, {});
    state->deleteChat(u"dm_me_oleg"_s);
    EXPECT_FALSE(state->chatList.archivedIds.contains(u"dm_me_oleg"_s));
    EXPECT_TRUE(state->chatList.deletedChatIds.contains(u"dm_me_oleg"_s));
    EXPECT_TRUE(state->active().isEmpty()) << "the open chat is left";
    EXPECT_FALSE(state->composer.ctxMenu);
    // Compares the whole log, so a second toast would fail as well as a wrong one.
    EXPECT_EQ(toasts.texts(), QStringList{l10n::tr("Чат удалён")});
    for (const char *call : {"deleteOwnedGroup", "removeMember", "setChatPrefs", "clearHistory"})
        EXPECT_EQ(facade().callCount(call), 0) << call << ": nothing reaches the server";
    EXPECT_TRUE(listed(u"dm_me_oleg"_s)) << "the row stays, hidden";

    // The restarted state is not seeded with rows, so the hidden id can come from nowhere but the
    // preferences file. The other chat's absence shows that just the deleted one was stored.
    make();
    EXPECT_TRUE(state->chatList.deletedChatIds.contains(u"dm_me_oleg"_s));
    EXPECT_FALSE(state->chatList.deletedChatIds.contains(u"dm_me_mira"_s));

    // A chat the list does not hold only closes the menu, quietly.
    state->openChatCtx(u"gone"_s, {});
    int notified = 0;
    QObject context;
    // Connected after the menu was opened, so that notification is not counted. The context is
    // declared after the counter and so destroyed first, which ends the connection while the
    // counter still exists.
    QObject::connect(state.get(), &AppState::changed, &context, [&notified] { ++notified; });
    state->deleteChat(u"gone"_s);
    EXPECT_FALSE(state->composer.ctxMenu);
    EXPECT_EQ(notified, 0);
}

TEST_F(ChatDeleteTest, GroupsAndChannelsAreDeletedByTheirOwnerAndLeftByOthers) {
    // The two optional answers serve as script and expectation at once. For leave, std::nullopt
    // means the server must not be asked, an optional holding an empty one means asked and
    // successful, and one holding "owner" means asked and refused with that text.
    struct Case {
        const char *name;
        Chat chat;
        std::optional<bool> deleteAnswer;             // scripted DeleteChat outcome; none: not asked
        std::optional<std::optional<QString>> leave;  // scripted RemoveMember outcome; none: not asked
        QStringList toasts;
        bool listed;    // the chat is still in the list afterwards
        bool timeline;  // its timeline is still loaded
        int refetches;  // GetChats
    };
    // The owner decides the road: "me" deletes and never leaves, "ann" leaves without trying to
    // delete, and an unknown owner tries the deletion first and leaves once it is refused.
    const std::vector<Case> cases = {
        {"the owner's open channel",
         row(u"c1"_s, u"channel"_s, u"me"_s),
         true,
         std::nullopt,
         {"Канал удалён"},
         false,
         false,
         0},
        {"the owner's group, refused",
         row(u"g1"_s, u"group"_s, u"me"_s),
         false,
         std::nullopt,
         {"Не удалось удалить"},
         true,
         true,
         1},
        {"someone else's group is left",
         row(u"g1"_s, u"group"_s, u"ann"_s),
         std::nullopt,
         std::optional<QString>(),
         {"Вы вышли из группы"},
         false,
         false,
         0},
        {"no owner known: deletion tried, refused, then left",
         row(u"g1"_s, u"group"_s),
         false,
         std::optional<QString>(),
         {"Вы вышли из группы"},
         false,
         false,
         0},
        {"no owner known and the server says owner: nothing deleted, the list comes back",
         row(u"g1"_s, u"group"_s),
         false,
         std::optional<QString>(u"owner"_s),
         {"Не удалось выйти"},
         false,
         false,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new facade starts its call counts at zero, while the state carries over from round to
        // round and is seeded again below.
        freshFacade();
        toasts.clear();
        seed({c.chat, row(u"dm_me_mira"_s)}, c.chat.id);
        state->overlays.modal = u"chatInfo"_s;
        if (c.deleteAnswer) facade().reply("deleteOwnedGroup", *c.deleteAnswer);
        // The dereference removes the outer optional only; the inner one, empty or with the
        // refusal text, is the scripted answer.
        if (c.leave) facade().reply("removeMember", *c.leave);
        state->deleteChat(c.chat.id);
        // deleteChat hands back no task to await, so its server calls and toasts have to be let
        // through before anything is checked.
        settle();
        EXPECT_EQ(facade().callCount("deleteOwnedGroup"), c.deleteAnswer ? 1 : 0);
        EXPECT_EQ(facade().callCount("removeMember"), c.leave ? 1 : 0);
        QStringList shown;
        for (const QString &t : c.toasts) shown << l10n::tr(t);
        EXPECT_EQ(toasts.texts(), shown);
        EXPECT_EQ(listed(c.chat.id), c.listed);
        EXPECT_EQ(state->msgs.contains(c.chat.id), c.timeline);
        EXPECT_EQ(facade().callCount("fetchChats"), c.refetches);
        EXPECT_FALSE(state->overlays.modal) << "the open modal closes";
        // A refused deletion keeps the row, and the table says nothing of the open chat or the
        // members then, so these are checked just for rows that went.
        if (!c.listed) {
            EXPECT_TRUE(state->active().isEmpty());
            EXPECT_FALSE(state->admin.members.contains(c.chat.id));
        }
    }
}

TEST_F(ChatDeleteTest, ArchivingTellsTheServerAndALaggingRefreshKeepsTheArchive) {
    Chat open = row(u"dm_me_mira"_s);
    // A flag that differs from the default, so the request below shows that archiving passes on
    // the row's own mute.
    open.mute = true;
    seed({open}, open.id);
    state->openChatCtx(open.id, {});
    state->archiveChat(open.id);
    settle();
    EXPECT_TRUE(state->chatList.archivedIds.contains(open.id));
    EXPECT_TRUE(state->active().isEmpty());
    EXPECT_FALSE(state->composer.ctxMenu);
    EXPECT_EQ(toasts.texts(), QStringList{l10n::tr("Чат перемещён в архив")});
    ASSERT_EQ(facade().callCount("setChatPrefs"), 1);
    EXPECT_EQ(facade().calls("setChatPrefs")[0],
              (QVariantList{open.id, true, true, false}));  // chat, archived, mute, pin

    // The server has not stored the flag yet: its newer row still says "not archived".
    Chat lagging = open;
    // The preview and the time, 200 against 100, make this row newer than the held one, while
    // archived is still false as copied from it.
    lagging.prev = u"newer"_s;
    lagging.timeUnix = 200;
    facade().reply("fetchChats", QList<Chat>{lagging});
    run(state->refreshChats());
    // Proves that the answer was really taken; without this, a refresh that did nothing would also
    // leave the archive in place.
    EXPECT_EQ(state->_chatListRow(open.id)->prev, u"newer"_s);
    EXPECT_TRUE(state->chatList.archivedIds.contains(open.id));
    // Once it agrees, the override goes.
    lagging.archived = true;
    lagging.timeUnix = 300;
    facade().reply("fetchChats", QList<Chat>{lagging});
    run(state->refreshChats());
    // With the server now saying archived, the local decision is no longer needed, and the id
    // stays archived on the server's word.
    EXPECT_FALSE(state->chatList._archiveOverrides.contains(open.id));
    EXPECT_TRUE(state->chatList.archivedIds.contains(open.id));
}

TEST_F(ChatDeleteTest, ModerationEvents) {
    // One event and the setting it arrives in, followed by what must be left and what may be
    // asked. The values are positional, so a new field has to go into every row of the table at
    // the same place.
    struct Case {
        const char *name;
        QString target;  // "me" is the signed-in user
        QString action;
        bool open, infoOpen, cached;  // the chat is active / its info was opened last / its rights are cached
        bool listed, timeline, modalOpen, active;
        int history, adminState, chats;  // GetHistory, GetChatAdminState and GetChats asked
        bool stale;
    };
    // A ban and a removal of the user take the row but keep the timeline, whereas a deletion takes
    // both. An event about someone else never removes the row; at most it refreshes rights or
    // history.
    const std::vector<Case> cases = {
        {"another member banned, info open: refreshed, kept", u"ann"_s, u"banned"_s, true, true, false, true, true,
         true, true, 0, 1, 0, false},
        {"the user banned: gone, timeline kept", u"me"_s, u"banned"_s, true, true, false, false, true, false, false, 0,
         0, 0, false},
        {"the user removed, info elsewhere", u"me"_s, u"removed"_s, false, false, false, false, true, true, false, 0, 0,
         0, false},
        {"deleted: gone with its timeline",
         {},
         u"deleted"_s,
         true,
         false,
         false,
         false,
         false,
         true,
         false,
         0,
         0,
         0,
         false},
        {"promoted in the active chat with its info: reloaded and refreshed", u"ann"_s, u"promoted"_s, true, true,
         false, true, true, true, true, 1, 1, 0, true},
        {"member tag elsewhere: only marked stale", u"ann"_s, u"member_tag"_s, false, false, false, true, true, true,
         false, 0, 0, 0, true},
        {"settings of a chat nobody watches: nothing",
         {},
         u"settings"_s,
         false,
         false,
         false,
         true,
         true,
         true,
         false,
         0,
         0,
         0,
         false},
        {"settings of a cached chat: rights re-read",
         {},
         u"settings"_s,
         false,
         false,
         true,
         true,
         true,
         true,
         false,
         0,
         1,
         0,
         false},
        {"perms of the active chat: rights re-read",
         {},
         u"perms"_s,
         true,
         false,
         false,
         true,
         true,
         true,
         true,
         0,
         1,
         0,
         false},
        {"the user added: rights and the list", u"me"_s, u"added"_s, false, false, false, true, true, true, false, 0, 1,
         1, false},
        {"an unknown action about someone else: nothing", u"ann"_s, u"waved"_s, true, false, false, true, true, true,
         true, 0, 0, 0, false},
    };
    const QString id = u"g1"_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshFacade();
        seed({row(id, u"group"_s, u"ann"_s), row(u"dm_me_mira"_s)}, c.open ? id : QString());
        state->sync.staleHistory.clear();
        // Takes back the loaded mark that seed has just set. The stale marks and cached rights
        // around it are cleared because the state is shared by the rounds.
        state->sync.historyLoaded.remove(id);
        state->admin.adminStates.clear();
        // A default value is enough, as the case turns on whether the rights are cached and not on
        // what they say.
        if (c.cached) state->admin.adminStates.insert(id, ChatAdminState());
        // When the info belongs elsewhere it names the other seeded chat. The modal is open in
        // each round, so an event that removes this chat must close it only if the info shown is
        // this chat's.
        state->admin.chatInfoChatId = c.infoOpen ? std::optional(id) : std::optional(u"dm_me_mira"_s);
        state->overlays.modal = u"chatInfo"_s;
        state->onRemoteModeration(id, c.target, c.action);
        settle();
        EXPECT_EQ(listed(id), c.listed);
        EXPECT_EQ(state->msgs.contains(id), c.timeline);
        EXPECT_EQ(state->overlays.modal.has_value(), c.modalOpen);
        EXPECT_EQ(state->active() == id, c.active);
        EXPECT_EQ(facade().callCount("fetchHistory"), c.history);
        EXPECT_EQ(facade().callCount("getChatAdminState"), c.adminState);
        EXPECT_EQ(facade().callCount("fetchChats"), c.chats);
        if (c.listed) {
            // A reload counts as well as a mark: the promoted case asks for history once and
            // passes whether or not the mark is still there, while the member tag case asks for
            // none and needs the mark itself.
            EXPECT_EQ(state->sync.staleHistory.contains(id) || c.history > 0, c.stale);
        } else {
            EXPECT_FALSE(state->admin.members.contains(id));
        }
    }
}

TEST_F(ChatDeleteTest, ASlowModeRefusalNamesTheSecondsBetweenItsTwoPieces) {
    // The number is joined between two separately translated pieces, and its spaces come from the
    // middle part: 30 gives the first piece, " 30 ", then the unit.
    state->onSlowmodeRejected(30);
    EXPECT_EQ(toasts.texts(), QStringList{l10n::tr("Медленный режим: подождите") + u" 30 "_s + l10n::tr("сек.")});
}

}  // namespace chat_delete_moderation_test
