// The surfaces over the shell and the pane: the order in which Escape closes them, which of them
// lock gestures, the keyboard and inline video, and the two chrome records the shell and the
// pane rebuild from.

#include "state/app_state.h"
#include "state/app_state_records.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "state/topics_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace surfaces_test {

using namespace Qt::Literals::StringLiterals;

namespace {

// One row ties a name to a way to open a surface and a way to ask whether it is open. The name
// does more than label failures: the lock test uses it as the key into its table, so renaming a
// row here means renaming it there too.
struct Surface {
    const char *name;
    std::function<void(AppState &)> open;
    // Takes a const state, so the guild rows cast the const away to call guilds() and then just
    // read a flag or an optional.
    std::function<bool(const AppState &)> isOpen;
};

/// Every row of the back chain, topmost first.
const QList<Surface> &chain() {
    // Built once and handed out by reference. The order of the rows is itself the expectation: the
    // chain test pairs neighbours by index. A new row needs its place in this order, a higher
    // count in the chain test and an entry in the lock table.
    static const QList<Surface> rows{
        {"capture overlay",
         [](AppState &s) {
             // The callback doubles as the open flag, because isOpen asks just whether overlayBack
             // is set. The lambda captures a pointer to the state, which therefore has to outlive
             // it.
             AppState *state = &s;
             s.screens.overlayBack = [state] {
                 state->screens.overlayBack = nullptr;
                 state->notify();
             };
         },
         [](const AppState &s) { return bool(s.screens.overlayBack); }},
        {"share picker", [](AppState &s) { s.viewer.sharePickerOpen = true; },
         [](const AppState &s) { return s.viewer.sharePickerOpen; }},
        {"media viewer", [](AppState &s) { s.viewer.viewerItems = QList<ViewerItem>{ViewerItem{}}; },
         [](const AppState &s) { return s.viewer.viewerItems.has_value(); }},
        {"emoji create", [](AppState &s) { s.stickerState.emojiCreateOpen = true; },
         [](const AppState &s) { return s.stickerState.emojiCreateOpen; }},
        {"emoji status picker", [](AppState &s) { s.stickerState.emojiStatusPickerOpen = true; },
         [](const AppState &s) { return s.stickerState.emojiStatusPickerOpen; }},
        {"sticker create", [](AppState &s) { s.stickerState.stickerCreateOpen = true; },
         [](const AppState &s) { return s.stickerState.stickerCreateOpen; }},
        {"sticker manager", [](AppState &s) { s.stickerState.stickerManagerOpen = true; },
         [](const AppState &s) { return s.stickerState.stickerManagerOpen; }},
        {"media send preview", [](AppState &s) { s.mediaSend.previewFiles = {MediaFile{}}; },
         [](const AppState &s) { return s.previewOpen(); }},
        {"authenticator setup", [](AppState &s) { s.overlays.totpSetupOpen = true; },
         [](const AppState &s) { return s.overlays.totpSetupOpen; }},
        {"settings sub-page", [](AppState &s) { s.overlays.settingsSubPage = u"folders"_s; },
         [](const AppState &s) { return s.overlays.settingsSubPage.has_value(); }},
        {"settings", [](AppState &s) { s.openSettings(); }, [](const AppState &s) { return s.screens.settingsOpen; }},
        {"profile editor", [](AppState &s) { s.openEditProfile(); },
         [](const AppState &s) { return s.overlays.editProfileOpen; }},
        {"forward options", [](AppState &s) { s.viewer.forwardOptionsOpen = true; },
         [](const AppState &s) { return s.viewer.forwardOptionsOpen; }},
        {"forward picker", [](AppState &s) { s.viewer.forwardPickerOpen = true; },
         [](const AppState &s) { return s.viewer.forwardPickerOpen; }},
        {"new poll", [](AppState &s) { s.mediaSend.newPollOpen = true; },
         [](const AppState &s) { return s.mediaSend.newPollOpen; }},
        {"in-chat search", [](AppState &s) { s.search.inChatSearchOpen = true; },
         [](const AppState &s) { return s.search.inChatSearchOpen; }},
        {"call invite", [](AppState &s) { s.mediaSend.callInviteOpen = true; },
         [](const AppState &s) { return s.mediaSend.callInviteOpen; }},
        {"guild create", [](AppState &s) { s.guilds().createOpen = true; },
         [](const AppState &s) { return const_cast<AppState &>(s).guilds().createOpen; }},
        {"guild member sheet", [](AppState &s) { s.guilds().membersSheetOpen = true; },
         [](const AppState &s) { return const_cast<AppState &>(s).guilds().membersSheetOpen; }},
        {"guild voice stage", [](AppState &s) { s.guilds().stageOpen = true; },
         [](const AppState &s) { return const_cast<AppState &>(s).guilds().stageOpen; }},
        {"guild settings", [](AppState &s) { s.guilds().settingsGuildId = u"g1"_s; },
         [](const AppState &s) { return const_cast<AppState &>(s).guilds().settingsGuildId.has_value(); }},
        {"chat info step",
         [](AppState &s) {
             // This row needs both fields: the modal must be "chatInfo" and its view something
             // other than "info". Opened over the modal row it replaces "profile" with "chatInfo",
             // so the modal row still counts as open once the view has stepped back to "info".
             s.overlays.modal = u"chatInfo"_s;
             s.admin.chatInfoView = u"members"_s;
         },
         [](const AppState &s) { return s.overlays.modal == u"chatInfo"_s && s.admin.chatInfoView != u"info"_s; }},
        {"modal", [](AppState &s) { s.overlays.modal = u"profile"_s; },
         [](const AppState &s) { return s.overlays.modal.has_value(); }},
        {"story creator", [](AppState &s) { s.storyView.storyCreateOpen = true; },
         [](const AppState &s) { return s.storyView.storyCreateOpen; }},
        {"story viewer", [](AppState &s) { s.storyView.storyAuthorId = u"u2"_s; },
         [](const AppState &s) { return s.storyView.storyAuthorId.has_value(); }},
    };
    return rows;
}

// Gives a test its own state and a count of the change signals it sends. TearDown also runs when
// an ASSERT leaves the test body early, so fixture tests need no dispose call; the plain TESTs
// here make their own states and dispose of them by hand.
class SurfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&state, &AppState::changed, &state, [this] { ++notifications; });
    }
    void TearDown() override { state.dispose(); }

    AppState state;
    // Counts from construction, so a test sets it back to 0 after its setup when it wants to
    // measure just the next calls.
    int notifications = 0;
};

// Opens two neighbouring rows together and closes twice. If the chain handled the pair in the
// wrong order, the first close would take the lower row and leave the upper one open, failing both
// checks after it. The 25 rows make 24 such pairs.
TEST(SurfacesChainTest, EachRowClosesBeforeTheRowBelowIt) {
    const QList<Surface> &rows = chain();
    // Pins the number of rows, so a row dropped from or added to the list is noticed here instead
    // of silently changing what the loop covers.
    ASSERT_EQ(rows.size(), 25);
    // Comparing i + 1 keeps rows[i + 1] in range: the last round has i = 23 and pairs "story
    // creator" with "story viewer".
    for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
        const Surface &top = rows[i], &below = rows[i + 1];
        SCOPED_TRACE(std::string(top.name) + " over " + below.name);
        AppState state;
        int notifications = 0;
        QObject::connect(&state, &AppState::changed, &state, [&notifications] { ++notifications; });
        // The lower row has to open first. With "chat info step" over "modal", the reverse order
        // would leave the modal at "profile", and the upper row would not count as open.
        below.open(state);
        top.open(state);
        // Leaves out a pair in which one row did not open, but accepts just one reason for it.
        // With "sticker manager" over the preview, the top is open, so the lower name is compared;
        // with the preview over "authenticator setup", the top name is. If previewOpen() is true
        // the expected name is "", which no row has, so the check fails.
        if (!top.isOpen(state) || !below.isOpen(state)) {
            // The media send preview counts only once its screen shows.
            EXPECT_STREQ(state.previewOpen() ? "" : "media send preview", top.isOpen(state) ? below.name : top.name);
            state.dispose();
            continue;
        }
        // Drops whatever the opening calls sent, so the count below belongs to the first close
        // alone.
        notifications = 0;
        EXPECT_TRUE(state.closeTopOverlay());
        EXPECT_FALSE(top.isOpen(state));
        EXPECT_TRUE(below.isOpen(state));
        EXPECT_GT(notifications, 0);
        EXPECT_TRUE(state.closeTopOverlay());
        // Closed here means what the row's isOpen says, not that the screen is empty. For "guild
        // settings" over "chat info step", the second close takes the view from "members" to
        // "info" while the modal itself stays up.
        EXPECT_FALSE(below.isOpen(state));
        state.dispose();
    }
}

// The blocks share one state and run in order. Each leaves its surfaces closed, which the last
// block relies on when it expects closeTopOverlay to find nothing.
TEST_F(SurfacesTest, TheChainsEdgeCases) {
    // The viewer over a settings section: the viewer, up to the top level, closed.
    state.openSettings();
    // A section makes settings two levels deep, so with the viewer on top three closes are needed:
    // the viewer goes, then the section becomes empty, then settingsOpen turns false.
    state.setSettingsSection(u"account"_s);
    state.viewer.viewerItems = QList<ViewerItem>{ViewerItem{}};
    ASSERT_TRUE(state.closeTopOverlay());
    EXPECT_FALSE(state.viewer.viewerItems);
    // The first close must not reach past the viewer: the section underneath has to survive it.
    EXPECT_EQ(state.screens.settingsSection, u"account"_s);
    ASSERT_TRUE(state.closeTopOverlay());
    EXPECT_TRUE(state.screens.settingsOpen);
    EXPECT_EQ(state.screens.settingsSection, QString());
    ASSERT_TRUE(state.closeTopOverlay());
    EXPECT_FALSE(state.screens.settingsOpen);

    // Chat info walks back through its views, then the modal closes.
    state.overlays.modal = u"chatInfo"_s;
    // Starts at the deepest view used here, so that the walk passes through "members" on its way
    // to "info" instead of jumping straight there.
    state.admin.chatInfoView = u"adminEdit"_s;
    // Holds one entry per successful close, read after that close: the view while the modal is
    // still set, or "closed" once it is gone. The fourth call returns false and ends the loop.
    QStringList views;
    while (state.closeTopOverlay()) views << (state.overlays.modal ? state.admin.chatInfoView : u"closed"_s);
    // Comparing the whole list checks the number of steps as well as their order; a skipped or
    // repeated view would fail.
    EXPECT_EQ(views, (QStringList{u"members"_s, u"info"_s, u"closed"_s}));

    // The share picker closes, but never blocks gestures.
    state.viewer.sharePickerOpen = true;
    EXPECT_FALSE(state.overlayBlocksGestures());
    EXPECT_TRUE(state.closeTopOverlay());
    EXPECT_FALSE(state.viewer.sharePickerOpen);

    // Nothing open: false, and nobody hears of it.
    notifications = 0;
    // A false result must come without a signal, so the counter is reset first and read straight
    // after.
    EXPECT_FALSE(state.closeTopOverlay());
    EXPECT_EQ(notifications, 0);
    // The four closers are called with their surfaces already closed and share one check at the
    // end, so each of them has to leave the counter at 0 for it to pass.
    state.closeModal();
    state.closeDrawer();
    state.closeSettingsSub();
    state.closeEditProfile();
    EXPECT_EQ(notifications, 0) << "closing what is closed notifies nobody";
}

// Opens each surface alone and compares three answers of the state with a table. In the table, a
// surface that locks the keyboard also blocks gestures and hides inline video, but not the other
// way round: "emoji create" is true, false, true.
TEST(SurfacesLockTest, GesturesKeyboardAndInlineVideo) {
    // The keys must match the names in chain() letter for letter, and the position in each list
    // decides which question the value answers.
    const QHash<QString, QList<bool>> locks{
        // surface: gestures blocked, keyboard locked, inline video hidden
        {u"capture overlay"_s, {false, false, false}},
        {u"share picker"_s, {false, false, false}},
        {u"media viewer"_s, {true, false, false}},
        {u"emoji create"_s, {true, false, true}},
        {u"emoji status picker"_s, {true, false, true}},
        {u"sticker create"_s, {true, true, true}},
        {u"sticker manager"_s, {true, true, true}},
        {u"media send preview"_s, {true, true, true}},
        {u"authenticator setup"_s, {true, false, true}},
        {u"settings sub-page"_s, {true, false, true}},
        {u"settings"_s, {true, true, true}},
        {u"profile editor"_s, {true, true, true}},
        {u"forward options"_s, {true, false, true}},
        {u"forward picker"_s, {true, false, true}},
        {u"new poll"_s, {true, true, true}},
        {u"in-chat search"_s, {true, true, true}},
        {u"call invite"_s, {true, false, true}},
        {u"guild create"_s, {true, false, true}},
        {u"guild member sheet"_s, {true, false, true}},
        {u"guild voice stage"_s, {true, false, true}},
        {u"guild settings"_s, {true, false, true}},
        {u"chat info step"_s, {true, true, true}},
        {u"modal"_s, {true, true, true}},
        {u"story creator"_s, {true, false, true}},
        {u"story viewer"_s, {true, false, true}},
    };
    {
        // The baseline: with nothing open all three answers are false, so a true in the loop below
        // comes from the surface that was opened.
        AppState state;
        EXPECT_FALSE(state.overlayBlocksGestures());
        EXPECT_FALSE(state.imeLocked());
        EXPECT_FALSE(state.hideInlineVideo());
        state.dispose();
    }
    for (const Surface &row : chain()) {
        SCOPED_TRACE(row.name);
        AppState state;
        row.open(state);
        if (!row.isOpen(state)) {
            state.dispose();
            continue;  // the media send preview before its screen lands
        }
        // QHash::value gives an empty list for a name that is not in the table. The size check
        // turns that into a failure and leaves the test before expected[0] would read past the
        // end.
        const QList<bool> expected = locks.value(QString::fromUtf8(row.name));
        ASSERT_EQ(expected.size(), 3);
        EXPECT_EQ(state.overlayBlocksGestures(), expected[0]);
        EXPECT_EQ(state.imeLocked(), expected[1]);
        EXPECT_EQ(state.hideInlineVideo(), expected[2]);
        state.dispose();
    }
    // The viewer's own video takes over from the inline tiles beneath it.
    AppState state;
    // An empty list is enough, since the viewer counts as open when the optional holds a value,
    // whatever its length.
    state.viewer.viewerItems = QList<ViewerItem>{};
    state.mediaSend.newPollOpen = true;
    EXPECT_TRUE(state.overlayBlocksGestures());
    // New poll alone gives true here, as its table row says. False with both open shows that the
    // viewer overrides the other surface rather than merely adding nothing of its own.
    EXPECT_FALSE(state.hideInlineVideo());
    state.dispose();
}

// Follows the handover between surfaces: opening a new group, a new channel or the appearance page
// closes the drawer, and closing the appearance page leads into settings.
TEST_F(SurfacesTest, ModalsTheDrawerAndTheAppearancePage) {
    state.overlays.drawerOpen = true;
    state.openNewGroup();
    EXPECT_EQ(state.overlays.modal, u"group"_s);
    EXPECT_FALSE(state.overlays.drawerOpen);
    // Opens the drawer again because openNewGroup has just closed it; otherwise the next check on
    // the drawer would pass without openNewChannel doing anything.
    state.openDrawer();
    state.openNewChannel();
    EXPECT_EQ(state.overlays.modal, u"channel"_s);
    EXPECT_FALSE(state.overlays.drawerOpen);

    state.closeModal();
    state.openDrawer();
    state.openAppearance();
    EXPECT_TRUE(state.overlays.appearanceOpen);
    EXPECT_FALSE(state.overlays.drawerOpen);
    // The appearance page stands by itself at first. Settings open when it closes, already on the
    // "appearance" section, so closing it lands one level inside settings.
    EXPECT_FALSE(state.screens.settingsOpen);
    state.closeAppearance();
    EXPECT_FALSE(state.overlays.appearanceOpen);
    EXPECT_TRUE(state.screens.settingsOpen);
    EXPECT_EQ(state.screens.settingsSection, u"appearance"_s);
}

// Applies one change at a time and compares both chrome records before and after. It guards two
// mistakes: a record that misses a field it is built from, and one that differs over a field it
// has no use for, which would cause needless rebuilds.
TEST_F(SurfacesTest, EveryEntryChangesItsRecordAndNothingElseDoes) {
    struct Entry {
        const char *name;
        std::function<void(AppState &)> change;
        // Both values are checked in both directions: false means the record must stay equal, not
        // that it is left unchecked.
        bool shell, pane;  // which record holds it
    };
    // The starting values matter: kind is "group" and the group flag is true so that the rows
    // setting "channel" and false are real changes.
    Chat group;
    group.id = u"g1"_s;
    group.group = true;
    group.kind = u"group"_s;
    state.chats = {group};
    // The changes pile up on one state, so order counts. "active chat" comes before the rows that
    // edit chats[0], which makes them edits to the active chat. "gesture block" opens the forward
    // picker and no later row closes it, so later surfaces must show up in the shell record
    // through something other than the gesture flag.
    const Entry entries[] = {
        {"tokens", [](AppState &s) { s.appearance.theme = AppTheme::light; }, true, true},
        {"sidebar width", [](AppState &s) { s.setSidebarWidth(300); }, true, false},
        {"mobile chat requests", [](AppState &s) { ++s.paging.mobileChatOpenRequests; }, true, false},
        {"mobile servers requests", [](AppState &s) { ++s.paging.mobileServersTabRequests; }, true, false},
        {"active chat", [](AppState &s) { s.openChat.activeChatId = u"g1"_s; }, true, true},
        {"active kind", [](AppState &s) { s.chats[0].kind = u"channel"_s; }, true, false},
        {"active group flag", [](AppState &s) { s.chats[0].group = false; }, true, false},
        {"gesture block", [](AppState &s) { s.viewer.forwardPickerOpen = true; }, true, false},
        {"reduced motion", [](AppState &s) { s.setReduceMotion(true); }, true, false},
        {"locale", [](AppState &s) { ++s.language.localeVersion; }, true, true},
        {"custom folders", [](AppState &s) { s.folders.append(Folder{.id = u"f1"_s}); }, true, false},
        {"call", [](AppState &s) { s.calls().call = std::make_shared<CallState>(); }, true, false},
        {"call status",
         [](AppState &s) { s.calls().call = std::make_shared<CallState>(CallState{.phase = u"active"_s}); }, true,
         false},
        {"call minimized", [](AppState &s) { s.viewer.callOverlayMinimized = true; }, true, false},
        {"share picker", [](AppState &s) { s.viewer.sharePickerOpen = true; }, true, false},
        {"call invite", [](AppState &s) { s.mediaSend.callInviteOpen = true; }, true, false},
        {"forward options", [](AppState &s) { s.viewer.forwardOptionsOpen = true; }, true, false},
        {"modal", [](AppState &s) { s.overlays.modal = u"compose"_s; }, true, false},
        {"new poll", [](AppState &s) { s.mediaSend.newPollOpen = true; }, true, false},
        {"preview files", [](AppState &s) { s.mediaSend.previewFiles = {MediaFile{}}; }, true, false},
        {"sticker create", [](AppState &s) { s.stickerState.stickerCreateOpen = true; }, true, true},
        {"sticker manager", [](AppState &s) { s.stickerState.stickerManagerOpen = true; }, true, true},
        {"emoji status picker", [](AppState &s) { s.stickerState.emojiStatusPickerOpen = true; }, true, false},
        {"emoji create", [](AppState &s) { s.stickerState.emojiCreateOpen = true; }, true, false},
        {"appearance", [](AppState &s) { s.overlays.appearanceOpen = true; }, true, false},
        {"settings", [](AppState &s) { s.screens.settingsOpen = true; }, true, false},
        {"settings sub-page", [](AppState &s) { s.overlays.settingsSubPage = u"folders"_s; }, true, false},
        {"authenticator", [](AppState &s) { s.overlays.totpSetupOpen = true; }, true, false},
        {"profile editor", [](AppState &s) { s.overlays.editProfileOpen = true; }, true, false},
        {"staff queue", [](AppState &s) { s.screens.staffQueueOpen = true; }, true, false},
        {"staff desk", [](AppState &s) { s.screens.staffDeskOpen = true; }, true, false},
        {"staff administration", [](AppState &s) { s.screens.staffAdminUrl = u"https://x"_s; }, true, false},
        {"own reports", [](AppState &s) { s.screens.myReportsOpen = true; }, true, false},
        {"own notices", [](AppState &s) { s.screens.myNoticesOpen = true; }, true, false},
        {"viewer", [](AppState &s) { s.viewer.viewerItems = QList<ViewerItem>{}; }, true, false},
        {"video pip", [](AppState &s) { s.viewer.videoPip = VideoPipData{}; }, true, false},
        {"mini chat", [](AppState &s) { s.composer.miniChatId = u"g1"_s; }, true, false},
        {"story author", [](AppState &s) { s.storyView.storyAuthorId = u"u2"_s; }, true, false},
        {"story creator", [](AppState &s) { s.storyView.storyCreateOpen = true; }, true, false},
        {"guild create", [](AppState &s) { s.guilds().createOpen = true; }, true, false},
        {"guild settings", [](AppState &s) { s.guilds().settingsGuildId = u"gd"_s; }, true, false},
        {"guild member sheet", [](AppState &s) { s.guilds().membersSheetOpen = true; }, true, false},
        {"guild member list", [](AppState &s) { s.guilds().memberListVisible = false; }, true, false},
        {"active guild", [](AppState &s) { s.guilds().activeGuildId = u"gd"_s; }, true, false},
        {"voice", [](AppState &s) { s.guilds().voiceChannelId = u"gch_v"_s; }, true, false},
        {"voice stage", [](AppState &s) { s.guilds().stageOpen = true; }, true, false},
        {"has guilds", [](AppState &s) { s.guilds().guildList.append(Guild{}); }, true, false},
        {"wall", [](AppState &s) { s.appearance.wallpaper = u"night"_s; }, true, true},  // tokens follow it
        {"wall image", [](AppState &s) { s.appearance.wallpaperImage = u"/w.png"_s; }, true, true},
        {"profile music", [](AppState &s) { s.appearance.profileMusicUrl = u"/m.mp3"_s; }, true, false},
        {"in-chat search", [](AppState &s) { s.search.inChatSearchOpen = true; }, true, true},
        {"pinned", [](AppState &s) { s.chats[0].pinnedMessageId = u"m1"_s; }, false, true},
        {"saved", [](AppState &s) { s.openChat.savedChatId = u"g1"_s; }, false, true},
        {"select mode", [](AppState &s) { s.composer.selecting = true; }, false, true},
        {"sticker panel", [](AppState &s) { s.composer.stickerPanelOpen = true; }, false, true},
        {"attach menu", [](AppState &s) { s.composer.attachMenuOpen = true; }, false, true},
        {"date calendar", [](AppState &s) { s.previews.dateCalendarOpen = true; }, false, true},
        {"topic list", [](AppState &s) { s.chats[0].topicsEnabled = true; }, false, true},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.name);
        // Both records are kept by value before the change, fresh for each row, so a row is
        // measured against the state its predecessors left.
        const ShellChrome shell = state.shellChrome();
        const ChatPanelChrome pane = state.chatPanelChrome();
        e.change(state);
        // The inner comparison yields a bool that is matched with the flag. For "pinned", the
        // shell has to compare equal while the pane has to differ.
        EXPECT_EQ(state.shellChrome() != shell, e.shell);
        EXPECT_EQ(state.chatPanelChrome() != pane, e.pane);
    }
    // Changes neither record lays out: both stay equal.
    const ShellChrome shell = state.shellChrome();
    const ChatPanelChrome pane = state.chatPanelChrome();
    state._bumpMsgs();
    // Goes to the list of g1, which is the active chat by now, so even a new message in the open
    // chat must leave both records equal.
    state.msgs[u"g1"_s].append(Message{});
    state.overlays.profileTab = u"files"_s;
    EXPECT_EQ(state.shellChrome(), shell);
    EXPECT_EQ(state.chatPanelChrome(), pane);
}

// Checks the cost of building the records, not just their content, by reading the counters of the
// chat index.
TEST_F(SurfacesTest, TheActiveChatIsFoundWithoutReadingTheList) {
    for (int i = 0; i < 500; ++i) {
        Chat c;
        c.id = u"c"_s + QString::number(i);
        state.chats.append(c);
    }
    // Picks the last of the 500 chats, the one a scan from the front would reach last.
    state.openChat.activeChatId = u"c499"_s;
    EXPECT_TRUE(state.hasActiveChat());
    // Reset after the first lookup, so an index build caused by filling the list is not counted
    // against the loop.
    state.chatIndex().resetCounters();
    for (int i = 0; i < 20; ++i) {
        (void)state.shellChrome();
        (void)state.chatPanelChrome();
    }
    // The chat list does not change during the loop, so the index has no reason to be rebuilt.
    EXPECT_EQ(state.chatIndex().rebuilds(), 0);
    // Twenty rounds of two records make 40, so an average of at least one lookup per record is
    // required; more are allowed.
    EXPECT_GE(state.chatIndex().lookups(), 40) << "each selection asks the index";
    // An id that matches no chat separates the two pane flags: chatActive stays true because an id
    // is set, while hasActiveChat is false because no chat is found for it.
    state.openChat.activeChatId = u"nowhere"_s;
    EXPECT_FALSE(state.hasActiveChat());
    EXPECT_TRUE(state.chatPanelChrome().chatActive) << "the pane still shows an open id";
    EXPECT_FALSE(state.chatPanelChrome().hasActiveChat);
}

}  // namespace

}  // namespace surfaces_test
