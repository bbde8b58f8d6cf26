// What the shell and the chat pane pay on every notification of a window with a large chat
// list: selecting their chrome records and comparing each with the last one. The reference
// fills plain structs of the same fields from the same sources and compares them; the records
// are meant to cost at most 1.5 times that, and the same for 20,000 chats as for 10,000 (the
// active chat is found by id, never by walking the list).

#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/guild_state.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace chrome_bench {

namespace {

// Measures one notification with nothing changed: build the shell and pane records from the state,
// compare them with the kept ones, and count a difference as a rebuild. Both benchmarks run the
// same loop on the same kind of fixture, one through shellChrome and chatPanelChrome, the other
// through plainShell and plainPane, so dividing the first time by the second gives the records'
// overhead. The state must stay untouched during the loop, since a single rebuild turns the run
// into an error. The preferences store is declared before the state that points to it and so
// outlives it.
struct Fixture {
    platform::PreferencesStore prefs{QString()};
    std::unique_ptr<AppState> state;
    // chats must be at least 1, because the middle row is indexed below.
    explicit Fixture(qsizetype chats) {
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs});
        state->chats.reserve(chats);
        for (qsizetype i = 0; i < chats; ++i) {
            Chat c;
            c.id = QStringLiteral("c%1").arg(i);
            c.name = QStringLiteral("Chat %1").arg(i);
            // Every third chat is a group, but the middle indexes, 5,000 of 10,000 and 10,000 of
            // 20,000, leave remainders 2 and 1, so both sizes open a dm and fill the same values.
            c.group = i % 3 == 0;
            c.kind = c.group ? QStringLiteral("group") : QStringLiteral("dm");
            state->chats.append(c);
        }
        // The open chat sits in the middle of the list, with a pinned message.
        state->chats[chats / 2].pinnedMessageId = QStringLiteral("m1");
        // The id is copied from the row itself, so that the lookup by id finds it; an unmatched id
        // would time the branch without a row instead.
        state->openChat.activeChatId = state->chats[chats / 2].id;
        state->overlays.modal = QStringLiteral("profile");
        // Both are called once here so that any work of a first call falls outside the timed loop.
        state->guilds();
        (void)state->tokens();
    }
    ~Fixture() { state->dispose(); }
};

// The records' fields as plain structs, filled straight from their sources.
struct PlainShell {
    const ThemeTokens *tokens = nullptr;
    double sidebarWidth = 0;
    qint64 chatRequests = 0, serversRequests = 0;
    bool noActive = true, hasActive = false, group = false;
    QString activeId, kind;
    bool blocks = false, reduced = false;
    int locale = 0;
    bool folders = false, call = false;
    QString callStatus;
    // The defaulted comparison covers all 40, including the tail that plainShell leaves false.
    bool flags[40] = {};
    std::optional<QString> modal, settingsSub, mini, story, guildSettings, activeGuild, toast;
    QString wall, wallImage, music;
    bool operator==(const PlainShell &) const = default;
};

struct PlainPane {
    const ThemeTokens *tokens = nullptr;
    bool active = false, hasActive = false;
    int locale = 0;
    bool flags[12] = {};
    QString wallImage;
    bool operator==(const PlainPane &) const = default;
};

PlainShell plainShell(const AppState &s) {
    PlainShell p;
    p.tokens = s.tokens().get();
    p.sidebarWidth = s.openChat.sidebarWidth;
    p.chatRequests = s.paging.mobileChatOpenRequests;
    p.serversRequests = s.paging.mobileServersTabRequests;
    p.activeId = s.openChat.activeChatId;
    p.noActive = p.activeId.isEmpty();
    // A null row keeps the defaults, group false and kind empty. noActive and hasActive are not
    // opposites: an id that is set but has no row leaves both false.
    if (const Chat *row = s._chatListRow(p.activeId)) {
        p.hasActive = true;
        p.group = row->group;
        p.kind = row->kind;
    }
    p.blocks = s.overlayBlocksGestures();
    p.reduced = s.motionReduced();
    p.locale = s.localeVersion();
    p.folders = s.hasCustomFolders();
    // The cast drops const to call guilds(); that is well defined because the fixture's AppState
    // is not a const object.
    const GuildState &guild = const_cast<AppState &>(s).guilds();
    const bool values[] = {s.viewer.callOverlayMinimized,
                           s.viewer.sharePickerOpen,
                           s.mediaSend.callInviteOpen,
                           s.viewer.forwardPickerOpen,
                           s.viewer.forwardOptionsOpen,
                           s.mediaSend.newPollOpen,
                           !s.mediaSend.previewFiles.isEmpty(),
                           s.stickerState.stickerCreateOpen,
                           s.stickerState.stickerManagerOpen,
                           s.stickerState.emojiStatusPickerOpen,
                           s.stickerState.emojiCreateOpen,
                           s.overlays.appearanceOpen,
                           s.screens.settingsOpen,
                           s.overlays.totpSetupOpen,
                           s.overlays.editProfileOpen,
                           s.screens.staffQueueOpen,
                           s.screens.staffDeskOpen,
                           s.staffAdminOpen(),
                           s.screens.myReportsOpen,
                           s.screens.myNoticesOpen,
                           s.viewer.viewerItems.has_value(),
                           s.viewer.videoPip.has_value(),
                           s.showIncomingOverlay(),
                           s.storyView.storyCreateOpen,
                           s.storyView.storyArchiveOpen,
                           guild.createOpen,
                           guild.membersSheetOpen,
                           guild.memberListVisible,
                           guild.voiceChannelId.has_value(),
                           guild.stageOpen,
                           !guild.guildList.isEmpty(),
                           s.overlays.drawerOpen,
                           s.composer.ctxMenu.has_value(),
                           s.search.inChatSearchOpen};
    // std::copy does not check the room in the target, so values must not outgrow flags: 34 of the
    // 40 places are filled.
    std::copy(std::begin(values), std::end(values), p.flags);
    p.modal = s.overlays.modal;
    p.settingsSub = s.overlays.settingsSubPage;
    p.mini = s.composer.miniChatId;
    p.story = s.storyView.storyAuthorId;
    p.guildSettings = guild.settingsGuildId;
    p.activeGuild = guild.activeGuildId;
    p.toast = s.composer.toast;
    p.wall = s.appearance.wallpaper;
    p.wallImage = s.appearance.wallpaperImage;
    p.music = s.appearance.profileMusicUrl;
    return p;
}

PlainPane plainPane(AppState &s) {
    PlainPane p;
    p.tokens = s.tokens().get();
    p.active = !s.openChat.activeChatId.isEmpty();
    p.hasActive = s._chatListRow(s.openChat.activeChatId) != nullptr;
    p.locale = s.localeVersion();
    // p.active is tested before hasPinned, so the pinned message is asked for only when a chat is
    // open.
    const bool values[] = {s.stickerState.stickerManagerOpen,
                           s.stickerState.stickerCreateOpen,
                           s.search.inChatSearchOpen,
                           p.active && s.hasPinned(),
                           s.isSavedActive(),
                           s.hasPlayback(),
                           s.composer.selecting,
                           s.composer.stickerPanelOpen,
                           s.composer.attachMenuOpen,
                           s.previews.dateCalendarOpen,
                           false};
    // Eleven values go into twelve places, and the last one stays false.
    std::copy(std::begin(values), std::end(values), p.flags);
    p.wallImage = s.appearance.wallpaperImage;
    return p;
}

// One notification as the shell and the pane see it: select, compare with the last, keep.
void BM_ChromeRecords(benchmark::State &bench) {
    Fixture f(bench.range(0));
    ShellChrome shell = f.state->shellChrome();
    ChatPanelChrome pane = f.state->chatPanelChrome();
    qint64 rebuilds = 0;
    for (auto _ : bench) {
        ShellChrome nextShell = f.state->shellChrome();
        // The move happens only on a difference, so in a steady state the timed work is two
        // selections and two comparisons.
        if (!(nextShell == shell)) {
            shell = std::move(nextShell);
            ++rebuilds;
        }
        ChatPanelChrome nextPane = f.state->chatPanelChrome();
        if (!(nextPane == pane)) {
            pane = std::move(nextPane);
            ++rebuilds;
        }
    }
    benchmark::DoNotOptimize(rebuilds);
    // Nothing changes between iterations, so a nonzero count means a field that differs from one
    // selection to the next, and the time would then include moves.
    if (rebuilds != 0) bench.SkipWithError("a record changed without a change");
}
// Two sizes make a cost that grows with the list visible: a walk to the open chat would pass 5,000
// rows in the first and 10,000 in the second.
BENCHMARK(BM_ChromeRecords)->Arg(10'000)->Arg(20'000);

void BM_PlainReference(benchmark::State &bench) {
    Fixture f(bench.range(0));
    PlainShell shell = plainShell(*f.state);
    PlainPane pane = plainPane(*f.state);
    qint64 rebuilds = 0;
    for (auto _ : bench) {
        PlainShell nextShell = plainShell(*f.state);
        if (!(nextShell == shell)) {
            shell = std::move(nextShell);
            ++rebuilds;
        }
        PlainPane nextPane = plainPane(*f.state);
        if (!(nextPane == pane)) {
            pane = std::move(nextPane);
            ++rebuilds;
        }
    }
    benchmark::DoNotOptimize(rebuilds);
    // Guards the baseline in the same way: a reference slowed by moves would make the records'
    // ratio look better than it is.
    if (rebuilds != 0) bench.SkipWithError("a struct changed without a change");
}
// The sizes match those of BM_ChromeRecords, so that each figure has a partner: 3 µs there against
// 2 µs here would be a ratio of 1.5.
BENCHMARK(BM_PlainReference)->Arg(10'000)->Arg(20'000);

}  // namespace

}  // namespace chrome_bench
