// The folder operations of the window state and the ordered chat list derived from its chats.

#include "fakes/fake_tolvar_families.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "state/auth_controller.h"
#include "state/folder_store.h"
#include "support/toast_log.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace app_state_folders_test {

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;

namespace {

// A chat whose name equals its id, so expectations can use ids alone. The preview text is filled
// in because an empty saved-messages chat is treated differently; TheVisibleOrder clears it for
// that case. Rows left at the default time of 100 tie with each other, and the tests then expect
// them in the order of the chat list.
Chat row(const QString &id, qint64 timeUnix = 100, bool pin = false) {
    Chat c;
    c.id = id;
    c.name = id;
    c.timeUnix = timeUnix;
    c.pin = pin;
    c.prev = u"hi"_s;
    return c;
}

// The three lists are, in order, the chat types a folder takes in, the chats added by hand and the
// chats kept out. Passing {} for an earlier list reaches a later one, as in folder(id, {}, {},
// {"d"}).
Folder folder(const QString &id, QStringList types = {}, QStringList included = {}, QStringList excluded = {}) {
    Folder f;
    f.id = id;
    f.name = id;
    f.types = std::move(types);
    f.included = std::move(included);
    f.excluded = std::move(excluded);
    return f;
}

// Reduces a list to its ids, so one comparison checks both which entries are present and their
// order.
QStringList ids(const QList<Chat> &list) {
    QStringList out;
    for (const Chat &c : list) out << c.id;
    return out;
}

QStringList ids(const QList<Folder> &list) {
    QStringList out;
    for (const Folder &f : list) out << f.id;
    return out;
}

class FolderStateTest : public ::testing::Test {
protected:
    FolderStateTest() { make(); }
    // Builds a state over the fixture's preferences and service. The constructor calls it once,
    // when state is still null; a test that calls it again simulates a restart, because prefs
    // outlives the replaced state and keeps what was stored.
    void make() {
        // The old state is disposed before its successor is built on the same preferences store.
        if (state) state->dispose();
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs});
        toastLog.watch(*state);
        state->service = &facade;
    }
    // Writes the user and status straight into the auth fields. Tests that need the folders bound
    // to the account still have to wait for restoreFolderAccount afterwards.
    void signInAs(const QString &userId) {
        AuthUser user;
        user.id = userId;
        state->auth().user = user;
        state->auth().status = AuthStatus::signedIn;
    }

    // Declared before state, so it is destroyed after it; the state holds a pointer to this store.
    platform::PreferencesStore prefs{QString()};
    FakeTolvarService facade;
    std::unique_ptr<AppState> state;
    testing_support::ToastLog toastLog;
};

}  // namespace

TEST_F(FolderStateTest, InstallingPutsAllFirstAndGivesOldUnreadFoldersTheirFilter) {
    const QStringList five{u"contacts"_s, u"nonContacts"_s, u"groups"_s, u"channels"_s, u"bots"_s};
    Folder unread = folder(u"u"_s, five);
    unread.name = u"Непрочитанные"_s;
    // The copy differs only in its id and one included chat, so the include list alone decides
    // which of the two gains the unread filter.
    Folder unreadWithChat = unread;
    unreadWithChat.id = u"u2"_s;
    unreadWithChat.included = {u"c1"_s};

    state->_installFolders({unread, unreadWithChat});
    EXPECT_EQ(ids(state->folders), QStringList({"all", "u", "u2"}));
    EXPECT_TRUE(state->folders[1].types.contains(u"unreadOnly"_s));
    EXPECT_FALSE(state->folders[2].types.contains(u"unreadOnly"_s)) << "an explicit chat keeps it a plain folder";

    state->openChat.folderId = u"u2"_s;
    Folder all = AppState::seedFolders().first();
    // Here "all" arrives third and must move to the front without being doubled, while the others
    // keep their order. The selected u2 is still in the new list, so the selection stays.
    state->_installFolders({folder(u"a"_s), folder(u"b"_s), all, folder(u"u2"_s)});
    EXPECT_EQ(ids(state->folders), QStringList({"all", "a", "b", "u2"}));
    EXPECT_EQ(state->openChat.folderId, u"u2"_s);
    state->_installFolders({folder(u"a"_s)});
    EXPECT_EQ(state->openChat.folderId, u"all"_s) << "the selected folder is gone";
}

TEST_F(FolderStateTest, EditsOfTheFolderList) {
    const Folder made = state->createFolder(u"   "_s);
    EXPECT_EQ(made.name, u"Новая папка"_s);
    EXPECT_TRUE(made.id.startsWith(u"f_"_s));
    EXPECT_NE(state->createFolder(u"B"_s).id, made.id) << "two folders made at once get ids of their own";
    // The list is now all, the blank-named folder, B and C, which is why B is read at index 2 and
    // C at index 3 below.
    state->createFolder(u"C"_s, {.emoji = u"⭐"_s, .types = QStringList{u"bots"_s}});
    ASSERT_EQ(state->folders.size(), 4);
    EXPECT_EQ(state->folders[3].emoji, u"⭐"_s);
    EXPECT_EQ(state->folders[3].types, QStringList{u"bots"_s});
    EXPECT_TRUE(state->hasCustomFolders());

    // Ids are generated, so B's is taken from the list instead of being written out.
    const QString b = state->folders[2].id;
    const qint64 version = state->chatsVersion;
    state->renameFolder(b, u"  "_s);
    // The name is trimmed before it is compared: " B " becomes "B", which is already the name, so
    // the version stays put.
    state->renameFolder(b, u" B "_s);
    EXPECT_EQ(state->chatsVersion, version) << "blank and unchanged names change nothing";

    // A target of 0 is clamped to 1, because the first place belongs to "all".
    state->reorderFolders(2, 0);
    EXPECT_EQ(state->folders[1].id, b) << "never in front of all";
    const QStringList before = ids(state->folders);
    // Moving "all" itself and moving from index 9 in a list of four are both refused, leaving the
    // order as it was.
    state->reorderFolders(0, 3);
    state->reorderFolders(9, 0);
    EXPECT_EQ(ids(state->folders), before);

    state->setFolder(b);
    // Deleting the selected folder has to move the selection too, or it would point at an id that
    // is no longer listed.
    state->deleteFolder(b);
    EXPECT_EQ(state->openChat.folderId, u"all"_s);
    state->deleteFolder(u"all"_s);
    EXPECT_EQ(state->folders.first().id, u"all"_s);
}

TEST_F(FolderStateTest, EditsWhileSignedOutAreNotStoredAndYieldToTheAccountsListAtSignIn) {
    // Base and local hold the same list. It is stored under u1's key before anyone signs in, so
    // the later restore has something to find.
    const FolderReplica stored({.revision = 4, .base = {folder(u"s"_s)}, .local = {folder(u"s"_s)}});
    prefs.setString(FolderStore::_key(u"u1"_s), stored.encode());

    state->createFolder(u"offline"_s);
    EXPECT_EQ(state->folders.size(), 2);
    // The key list still has only the entry planted above: the offline folder lives in memory
    // alone.
    EXPECT_EQ(prefs.keys(), QStringList{FolderStore::_key(u"u1"_s)});

    signInAs(u"u1"_s);
    // Blocks until the restore coroutine finishes. The account's list then replaces the current
    // one, so "offline" disappears instead of being merged in.
    QCoro::waitFor(state->restoreFolderAccount(false));
    EXPECT_EQ(ids(state->folders), QStringList({"all", "s"}));
    EXPECT_EQ(state->folderReplica.revision, 4);

    // Bound now: an edit is saved at once and synced 300 ms later.
    state->renameFolder(u"s"_s, u"S2"_s);
    const auto saved = prefs.getString(FolderStore::_key(u"u1"_s));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains(u"S2"_s));
    ASSERT_TRUE(state->folderState._folderSyncTimer);
    EXPECT_TRUE(state->folderState._folderSyncTimer->isActive());
    EXPECT_EQ(state->folderState._folderSyncTimer->interval(), 300);
    // Stopped so that the pending sync does not run once the assertions are done.
    state->folderState._folderSyncTimer->stop();
}

TEST_F(FolderStateTest, ReadersOfAFolderAndPartialMute) {
    Chat group = row(u"g"_s);
    group.group = true;
    group.username = u"club"_s;
    group.mute = true;
    group.unread = 3;
    Chat channel = row(u"ch"_s);
    channel.group = true;
    channel.kind = u"channel"_s;
    channel.unread = 2;
    Chat person = row(u"p"_s);
    state->chats = {group, channel, person};
    // The folder reaches its chats by three routes: g matches the type, ch is added by hand and p
    // is kept out by hand.
    state->_installFolders({folder(u"f"_s, {u"groups"_s}, {u"ch"_s}, {u"p"_s})});

    EXPECT_EQ(ids(state->chatsForFolder(u"f"_s)), QStringList({"g", "ch"}));
    // 3 from g plus 2 from ch: a muted chat's unread messages count as well.
    EXPECT_EQ(state->folderUnread(u"f"_s), 5);
    // One unmuted chat is enough for the folder not to count as muted; g is muted here but ch is
    // not.
    EXPECT_FALSE(state->folderMuted(u"f"_s));
    EXPECT_TRUE(state->folderContainsChat(u"f"_s, u"g"_s));
    EXPECT_FALSE(state->folderContainsChat(u"f"_s, u"p"_s));
    EXPECT_FALSE(state->folderContainsChat(u"all"_s, u"g"_s));
    EXPECT_TRUE(state->folderShareText(u"f"_s).startsWith(u"g — https://"_s));
    EXPECT_FALSE(state->folderShareText(u"f"_s).contains(u'\n'));

    // A partly muted folder is muted completely first. g is muted already, so only ch is sent to
    // the service.
    state->toggleFolderMute(u"f"_s);
    ASSERT_EQ(facade.callCount(u"setChatPrefs"_s), 1) << "only the chat that changed";
    EXPECT_EQ(facade.calls(u"setChatPrefs"_s)[0], (QVariantList{u"ch"_s, false, true, false}));
    EXPECT_TRUE(state->folderMuted(u"f"_s));
    EXPECT_TRUE(toastLog.contains(u"Уведомления папки выключены"_s));
    state->toggleFolderMute(u"f"_s);
    // Now both chats are muted, so the second toggle unmutes both: one earlier call plus two makes
    // 3.
    EXPECT_EQ(facade.callCount(u"setChatPrefs"_s), 3);
    EXPECT_TRUE(toastLog.contains(u"Уведомления папки включены"_s));
}

TEST_F(FolderStateTest, TheVisibleOrder) {
    Chat none = row(u"none"_s, 0);
    Chat zero = row(u"zero"_s, 0);
    Message m;
    m.timeUnix = 150;
    Message untimed;
    // zero has no time of its own and its last message has none either, so its place comes from
    // the message at 150.
    state->msgs.insert(u"zero"_s, {m, untimed});
    state->folderState.pinOrder = {u"B"_s};
    state->chats = {row(u"A"_s, 500, true), row(u"B"_s, 10, true), row(u"C"_s, 100), row(u"D"_s, 200), zero, none};
    // Pins lead: B is in the pin order and so precedes A, although A is newer, 500 against 10.
    // Among the rest, none has neither a time nor messages and goes first, followed by 200, 150
    // and 100.
    EXPECT_EQ(ids(state->visibleChats()), QStringList({"B", "A", "none", "D", "zero", "C"}));

    // The saved-messages chat only while open or non-empty; archived and deleted chats never.
    Chat saved = row(u"me"_s, 900);
    saved.prev.clear();
    state->openChat.savedChatId = u"me"_s;
    state->chats = {saved, row(u"arch"_s), row(u"gone"_s), row(u"x"_s)};
    state->chatList.archivedIds = {u"arch"_s};
    state->chatList.deletedChatIds = {u"gone"_s};
    // The list was already read and memoised above, and the fields behind it were assigned
    // directly, so the chat version is bumped before the next read.
    state->_bumpChats();
    EXPECT_EQ(ids(state->visibleChats()), QStringList({"x"}));
    // No bump follows this change: opening or leaving a chat must refresh the list by itself.
    state->openChat.activeChatId = u"me"_s;
    EXPECT_EQ(ids(state->visibleChats()), QStringList({"me", "x"}));
    // Left for another chat, the empty saved chat goes again.
    state->openChat.activeChatId = u"x"_s;
    EXPECT_EQ(ids(state->visibleChats()), QStringList({"x"}));
    // Adding an archived chat to a folder by hand does not bring it back into view.
    state->_installFolders({folder(u"inc"_s, {}, {u"arch"_s, u"x"_s})});
    EXPECT_EQ(ids(state->chatsForFolder(u"inc"_s)), QStringList({"x"}));
}

TEST_F(FolderStateTest, FolderFiltersAndTheSearchText) {
    Chat anna = row(u"1"_s, 300);
    anna.name = u"Anna"_s;
    anna.unread = 1;
    Chat banana = row(u"2"_s, 200);
    banana.name = u"Banana"_s;
    Chat bob = row(u"3"_s, 100);
    bob.name = u"Bob"_s;
    state->chats = {anna, banana, bob};
    state->_installFolders(
        {folder(u"unread"_s, {u"contacts"_s, u"unreadOnly"_s}), folder(u"nc"_s, {u"nonContacts"_s})});

    state->setFolder(u"unread"_s);
    EXPECT_EQ(ids(state->folderChats()), QStringList({"1"}));
    // Chat 2 has no unread messages, so being open is all that keeps it in the list.
    state->openChat.activeChatId = u"2"_s;
    EXPECT_EQ(ids(state->folderChats()), QStringList({"1", "2"})) << "the open chat stays while it is read";
    state->setFolder(u"nc"_s);
    // Chat 2 is still open, yet it is not listed: the exception lifts the unread filter, not the
    // type filter. These rows count as contacts.
    EXPECT_TRUE(state->folderChats().isEmpty());

    // An unknown folder id filters nothing out, so the search below runs over all three chats.
    state->setFolder(u"nowhere"_s);
    state->openChat.chatSearch = u"an"_s;
    // Matching ignores case and looks inside the name: "an" is found in Anna and in Banana, but
    // not in Bob.
    EXPECT_EQ(ids(state->folderChats()), QStringList({"1", "2"}));
    // The search text is not trimmed; with its leading space it matches no name.
    state->openChat.chatSearch = u" an"_s;
    EXPECT_TRUE(state->folderChats().isEmpty());
}

TEST_F(FolderStateTest, MemoisedListsAreTheSameListUntilAKeyMoves) {
    state->chats = {row(u"a"_s, 1), row(u"b"_s, 2)};
    // Copies of a QList share one buffer, so equal data pointers mean the list was not rebuilt.
    // Holding this copy also keeps the old buffer alive, so a rebuilt list cannot land on the same
    // address and spoil the inequality checks below.
    const QList<Chat> first = state->visibleChats();
    EXPECT_EQ(state->visibleChats().constData(), first.constData());
    const QList<Chat> folderList = state->folderChats();
    EXPECT_EQ(state->folderChats().constData(), folderList.constData());
    // Message changes must invalidate both lists, since a chat's place can depend on the times of
    // its messages.
    state->_bumpMsgs();
    EXPECT_NE(state->visibleChats().constData(), first.constData());
    EXPECT_NE(state->folderChats().constData(), folderList.constData());
}

TEST_F(FolderStateTest, PinsAreReorderedWithClampingAndTheOrderSurvivesARestart) {
    state->chats = {row(u"a"_s, 3, true), row(u"b"_s, 2, true), row(u"c"_s, 1, true), row(u"d"_s)};
    // 99 is clamped to the last place, where c already stands, and the call still writes out the
    // full order of the pins. Below, -5 is clamped to the first place.
    state->reorderPins(u"c"_s, 99);
    EXPECT_EQ(state->folderState.pinOrder, QStringList({"a", "b", "c"}));
    state->reorderPins(u"c"_s, -5);
    EXPECT_EQ(ids(state->visibleChats()), QStringList({"c", "a", "b", "d"}));
    // An unpinned chat gets a rank of 1048576, far behind the positions in the pin order.
    EXPECT_EQ(state->_pinRank(u"d"_s), 1 << 20);

    // A second state on the same preferences stands in for a restart; the pin order has to come
    // from the store.
    make();
    EXPECT_EQ(state->folderState.pinOrder, QStringList({"c", "a", "b"}));
    EXPECT_EQ(state->chatsVersion, 1) << "reading a stored order bumps the chat version";
}

TEST_F(FolderStateTest, TheStoryRailPutsTheOwnEntryThenUnseenThenSeenAuthors) {
    // The rail recognises the own entry by the signed-in user's id.
    signInAs(u"me"_s);
    auto author = [](const QString &id, const QString &name, bool seen) {
        StoryAuthor a;
        a.id = id;
        a.name = name;
        StorySlide s;
        s.id = id + u"-s"_s;
        s.seen = seen;
        a.slides = {s};
        return a;
    };
    state->stories().storyAuthors = {author(u"x"_s, u"Xena Warrior"_s, true), author(u"y"_s, u""_s, false),
                                     author(u"z"_s, u"Zed"_s, false)};
    // z's slide is not flagged as seen, but its id is listed here, which is enough to move z among
    // the seen authors. There it follows x, as in the author list.
    state->stories().seenSlides = {u"z-s"_s};
    QList<StoryRailItem> rail = state->storyRail();
    // Three authors plus the "add" entry, which stands in while the user has no story.
    ASSERT_EQ(rail.size(), 4);
    EXPECT_EQ(rail[0].id, u"add"_s);
    EXPECT_EQ(rail[0].ring, u"transparent"_s);
    EXPECT_TRUE(rail[0].isMine);
    EXPECT_FALSE(rail[0].hasStory);
    EXPECT_EQ(rail[1].id, u"y"_s);
    EXPECT_EQ(rail[1].label, u"y"_s) << "no name: the id";
    // Only the first word of a name is shown.
    EXPECT_EQ(rail[2].label, u"Xena"_s);
    EXPECT_EQ(rail[3].id, u"z"_s) << "seen in this window";
    EXPECT_EQ(rail[3].ring, u"linear-gradient(160deg, #6A6A7E, #4A4A5C)"_s);

    // Appended last, the user's own author still comes first, and it replaces the "add" entry, so
    // the size stays at 4.
    state->stories().storyAuthors.append(author(u"me"_s, u"Me"_s, false));
    rail = state->storyRail();
    EXPECT_EQ(rail[0].id, u"me"_s);
    EXPECT_TRUE(rail[0].hasStory);
    EXPECT_EQ(rail.size(), 4);
}

TEST_F(FolderStateTest, MembershipEditsKeepTheListsApartAndStoreOnlyAChange) {
    Chat group = row(u"g"_s);
    group.group = true;
    state->chats = {group, row(u"d"_s)};
    // One edit of a folder, with the three lists expected afterwards. The name appears in the
    // trace of a failed check.
    struct Case {
        const char *name;
        Folder before;
        std::function<void(AppState &)> edit;
        QStringList included, excluded, types;
        bool stored;  // the folders were stored (the chat version moves) and the state notified
    };
    // Both chats are listed by hand, but g also matches the type. Taking g out therefore needs an
    // exclusion, or the type would bring it straight back; for d, leaving the include list is
    // enough.
    const Folder groups = folder(u"f"_s, {u"groups"_s}, {u"g"_s, u"d"_s});
    // The stored flag does not simply mean that the lists differ: adding d a second time leaves
    // them as they were and still counts as stored, while removing an absent chat does not.
    const std::vector<Case> cases = {
        {"a group out of a folder of groups is excluded",
         groups,
         [](AppState &s) { s.setChatInFolder(u"f"_s, u"g"_s, false); },
         {u"d"_s},
         {u"g"_s},
         {u"groups"_s},
         true},
        {"a direct chat only leaves the include list",
         groups,
         [](AppState &s) { s.setChatInFolder(u"f"_s, u"d"_s, false); },
         {u"g"_s},
         {},
         {u"groups"_s},
         true},
        {"an unknown chat is not excluded",
         groups,
         [](AppState &s) { s.setChatInFolder(u"f"_s, u"x"_s, false); },
         {u"g"_s, u"d"_s},
         {},
         {u"groups"_s},
         true},
        {"adding an excluded chat moves it",
         folder(u"f"_s, {}, {}, {u"d"_s}),
         [](AppState &s) { s.setChatInFolder(u"f"_s, u"d"_s, true); },
         {u"d"_s},
         {},
         {},
         true},
        {"adding to the exclude list takes it off the include list",
         folder(u"f"_s, {}, {u"d"_s}),
         [](AppState &s) { s.addChatToFolder(u"f"_s, u"d"_s, true); },
         {},
         {u"d"_s},
         {},
         true},
        {"a chat added twice is listed once",
         folder(u"f"_s, {}, {u"d"_s}),
         [](AppState &s) { s.addChatToFolder(u"f"_s, u"d"_s); },
         {u"d"_s},
         {},
         {},
         true},
        {"removing what is not there stores nothing",
         folder(u"f"_s, {}, {u"d"_s}),
         [](AppState &s) { s.removeChatFromFolder(u"f"_s, u"g"_s, false); },
         {u"d"_s},
         {},
         {},
         false},
        {"a toggle takes a listed chat out",
         folder(u"f"_s, {}, {u"d"_s}),
         [](AppState &s) { s.toggleFolderChat(u"f"_s, u"d"_s, false); },
         {},
         {},
         {},
         true},
        {"a toggle onto the exclude list leaves the include list",
         folder(u"f"_s, {}, {u"d"_s}),
         [](AppState &s) { s.toggleFolderChat(u"f"_s, u"d"_s, true); },
         {},
         {u"d"_s},
         {},
         true},
        {"a type is appended, then taken away",
         folder(u"f"_s, {u"bots"_s}),
         [](AppState &s) {
             // From bots, the first toggle gives bots and groups, and the second leaves groups
             // alone.
             s.toggleFolderType(u"f"_s, u"groups"_s);
             s.toggleFolderType(u"f"_s, u"bots"_s);
         },
         {},
         {},
         {u"groups"_s},
         true},
        {"all is never edited",
         folder(u"f"_s),
         [](AppState &s) {
             // The row's expected lists describe f; that "all" stays without included chats is
             // checked in the loop.
             s.setChatInFolder(u"all"_s, u"d"_s, true);
             s.setChatInFolder(u"all"_s, u"g"_s, false);
             s.toggleFolderType(u"all"_s, u"groups"_s);
             s.toggleFolderChat(u"all"_s, u"d"_s, false);
         },
         {},
         {},
         {},
         false},
        {"an unknown folder is ignored",
         folder(u"f"_s),
         [](AppState &s) { s.setChatInFolder(u"nope"_s, u"d"_s, true); },
         {},
         {},
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the folder left by the previous case. The listener and the version are set up
        // only after this, so the installation itself is not counted as an edit.
        state->_installFolders({c.before});
        int notified = 0;
        // Declared after the counter and inside the loop, so it is destroyed first and ends the
        // connection before the captured counter goes away.
        QObject context;
        QObject::connect(state.get(), &AppState::changed, &context, [&notified] { ++notified; });
        const qint64 version = state->chatsVersion;
        c.edit(*state);
        const Folder after = *state->folderById(u"f"_s);
        EXPECT_EQ(after.included, c.included);
        EXPECT_EQ(after.excluded, c.excluded);
        EXPECT_EQ(after.types, c.types);
        EXPECT_EQ(state->chatsVersion != version, c.stored);
        EXPECT_EQ(notified > 0, c.stored);
        EXPECT_TRUE(state->folderById(u"all"_s)->included.isEmpty());
    }
    // The last case left f with empty lists, so d is not in it.
    EXPECT_TRUE(state->folderHasChat(u"f"_s, u"d"_s, false) == false);
    EXPECT_FALSE(state->folderHasChat(u"nope"_s, u"d"_s, true));

    // With an account bound, a change reaches the stored replica and "all" never does.
    signInAs(u"u1"_s);
    QCoro::waitFor(state->restoreFolderAccount(false));
    state->_installFolders({folder(u"f"_s)});
    state->setChatInFolder(u"all"_s, u"d"_s, true);
    // u1 had nothing stored beforehand, so a missing key shows that neither the installation nor
    // the edit of "all" wrote anything.
    EXPECT_FALSE(prefs.contains(FolderStore::_key(u"u1"_s))) << "nothing stored for all";
    state->setChatInFolder(u"f"_s, u"d"_s, true);
    const auto saved = prefs.getString(FolderStore::_key(u"u1"_s));
    ASSERT_TRUE(saved);
    // The quotes are part of the search, so it finds the whole id d and not just the letter inside
    // a longer word.
    EXPECT_TRUE(saved->contains(u"\"d\""_s));
    // The edit of f started the delayed sync, which must not fire after the test.
    state->folderState._folderSyncTimer->stop();
}

}  // namespace app_state_folders_test
