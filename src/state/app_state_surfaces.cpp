// Part of AppState: the surfaces that cover the shell or the chat pane taken together. The
// back chain that closes one per Escape or Back, which surfaces lock gestures, the keyboard and
// inline video, the two chrome records the shell and the pane watch, the modal key, the side
// drawer and the appearance page.

#include "state/app_state.h"

#include "state/call_engine.h"
#include "state/guild_state.h"
#include "state/playback_service.h"
#include "state/topics_state.h"

#include <QTimer>

// ---- The back chain -------------------------------------------------------------------------

bool AppState::closeTopOverlay() {
    // Topmost first; the first open surface closes through its owner's close operation, which
    // notifies. Each press closes one surface.
    if (popOverlayBack()) return true;
    if (viewer.sharePickerOpen) return closeSharePicker(), true;
    if (viewer.viewerItems) return closeMediaViewer(), true;
    if (stickerState.emojiCreateOpen) return closeEmojiCreate(), true;
    if (stickerState.emojiStatusPickerOpen) return closeEmojiStatusPicker(), true;
    if (stickerState.stickerCreateOpen) return closeStickerCreate(), true;
    if (stickerState.stickerManagerOpen) return closeStickerManager(), true;
    if (previewOpen()) return cancelPreview(), true;
    if (overlays.totpSetupOpen) return closeTotpSetup(), true;
    if (overlays.settingsSubPage) return closeSettingsSub(), true;
    // One level up inside the settings, or closed at their top.
    if (screens.settingsOpen) return settingsBack(), true;
    if (overlays.editProfileOpen) return closeEditProfile(), true;
    if (viewer.forwardOptionsOpen) return closeForwardOptions(), true;
    if (viewer.forwardPickerOpen) return cancelForward(), true;
    if (mediaSend.newPollOpen) return closeNewPoll(), true;
    // The search drops its lookup, query and highlight with the bar.
    if (search.inChatSearchOpen) return closeChatSearch(), true;
    if (mediaSend.callInviteOpen) return closeCallInvite(), true;
    if (_guilds) {
        GuildState &guild = *_guilds;
        if (guild.createOpen) return guild.closeCreate(), true;
        if (guild.membersSheetOpen) return guild.closeMembersSheet(), true;
        if (guild.stageOpen) return guild.closeStage(), true;
        if (guild.settingsGuildId) return guild.closeSettings(), true;
    }
    // Chat info walks back through its views before the modal closes.
    if (chatInfoBack()) return true;
    if (overlays.modal && !overlays.modal->isEmpty()) return closeModal(), true;
    if (storyView.storyCreateOpen) return closeStoryCreate(), true;
    if (storyView.storyAuthorId) return closeStory(), true;
    return false;
}

// ---- What the surfaces lock -----------------------------------------------------------------

bool AppState::overlayBlocksGestures() const {
    // The share picker is a small sheet: the shell under it keeps its gestures.
    const bool guildPanel =
        _guilds && (_guilds->createOpen || _guilds->settingsGuildId || _guilds->membersSheetOpen || _guilds->stageOpen);
    return viewer.viewerItems || screens.settingsOpen || overlays.settingsSubPage || overlays.totpSetupOpen ||
           overlays.editProfileOpen || (overlays.modal && !overlays.modal->isEmpty()) || mediaSend.newPollOpen ||
           search.inChatSearchOpen || previewOpen() || stickerState.stickerCreateOpen ||
           stickerState.stickerManagerOpen || stickerState.emojiStatusPickerOpen || stickerState.emojiCreateOpen ||
           viewer.forwardPickerOpen || viewer.forwardOptionsOpen || mediaSend.callInviteOpen || guildPanel ||
           storyView.storyCreateOpen || storyView.storyAuthorId;
}

bool AppState::imeLocked() const {
    return (overlays.modal && !overlays.modal->isEmpty()) || mediaSend.newPollOpen || search.inChatSearchOpen ||
           screens.settingsOpen || overlays.editProfileOpen || previewOpen() || stickerState.stickerCreateOpen ||
           stickerState.stickerManagerOpen;
}

bool AppState::hideInlineVideo() const { return overlayBlocksGestures() && !viewer.viewerItems; }

// ---- The modal, the drawer and the appearance page --------------------------------------------

void AppState::closeModal() {
    // The media browser goes with its modal: a page still on its way is dropped.
    const bool browsing = (search._materialsTimer && search._materialsTimer->isActive()) || search.materialsLookup;
    const bool changed = overlays.modal || browsing || overlays.profileSelecting ||
                         !overlays.profileSelection.isEmpty() || admin.chatInfoView != QLatin1String("info") ||
                         admin.adminEditMemberId;
    if (search._materialsTimer) search._materialsTimer->stop();
    search.materialsLookup.reset();
    overlays.modal.reset();
    overlays.profileSelecting = false;
    overlays.profileSelection.clear();
    // Chat info keeps the chat it showed last (moderation events compare against it).
    admin.chatInfoView = QStringLiteral("info");
    admin.adminEditMemberId.reset();
    if (changed) notify();
}

void AppState::openNewGroup() {
    overlays.modal = QStringLiteral("group");
    overlays.drawerOpen = false;
    notify();
}

void AppState::openNewChannel() {
    overlays.modal = QStringLiteral("channel");
    overlays.drawerOpen = false;
    notify();
}

void AppState::openDrawer() {
    if (overlays.drawerOpen) return;
    overlays.drawerOpen = true;
    notify();
}

void AppState::closeDrawer() {
    if (!overlays.drawerOpen) return;
    overlays.drawerOpen = false;
    notify();
}

void AppState::openAppearance() {
    overlays.appearanceOpen = true;
    overlays._appearanceFromSettings = true;
    overlays.drawerOpen = false;
    notify();
}

void AppState::closeAppearance() {
    const bool fromSettings = overlays._appearanceFromSettings;
    if (!overlays.appearanceOpen && !fromSettings) return;
    overlays.appearanceOpen = false;
    overlays._appearanceFromSettings = false;
    if (fromSettings) {
        screens.settingsOpen = true;
        screens.settingsSection = QStringLiteral("appearance");
    }
    notify();
}

// ---- The chrome records -----------------------------------------------------------------------

const Chat *AppState::_activeChatRecord() const {
    const QString &id = openChat.activeChatId;
    if (id.isEmpty()) return nullptr;
    // In the order activeChat() reads them; none of these walks the chat list.
    if (_guilds)
        if (const Chat *channel = _guilds->mutableChannelById(id)) return channel;
    if (openChat.pendingChat && openChat.pendingChat->id == id) return &*openChat.pendingChat;
    if (openChat.previewChat && openChat.previewChat->id == id) return &*openChat.previewChat;
    return _chatListRow(id);
}

bool AppState::hasActiveChat() const { return _activeChatRecord() != nullptr; }

ShellChrome AppState::shellChrome() const {
    ShellChrome c;
    c.tokens.ptr = tokens();
    c.sidebarWidth = openChat.sidebarWidth;
    c.mobileChatOpenRequests = paging.mobileChatOpenRequests;
    c.mobileServersTabRequests = paging.mobileServersTabRequests;
    c.activeChatId = openChat.activeChatId;
    c.noActiveChat = openChat.activeChatId.isEmpty();
    if (const Chat *active = _activeChatRecord()) {
        c.hasActiveChat = true;
        c.activeChatGroup = active->group;
        c.activeChatKind = active->kind;
    }
    c.blocksGestures = overlayBlocksGestures();
    c.reducedEffects = motionReduced();
    c.localeVersion = localeVersion();
    c.hasCustomFolders = hasCustomFolders();
    if (const CallState *current = call()) {
        c.hasCall = true;
        c.callStatus = current->phase;
    }
    c.callOverlayMinimized = viewer.callOverlayMinimized;
    c.sharePickerOpen = viewer.sharePickerOpen;
    c.callInviteOpen = mediaSend.callInviteOpen;
    c.forwardPickerOpen = viewer.forwardPickerOpen;
    c.forwardOptionsOpen = viewer.forwardOptionsOpen;
    if (overlays.modal && !overlays.modal->isEmpty()) c.modal = overlays.modal;
    c.newPollOpen = mediaSend.newPollOpen;
    c.previewOpen = !mediaSend.previewFiles.isEmpty();
    c.stickerCreateOpen = stickerState.stickerCreateOpen;
    c.stickerManagerOpen = stickerState.stickerManagerOpen;
    c.emojiStatusPickerOpen = stickerState.emojiStatusPickerOpen;
    c.customEmojiCreateOpen = stickerState.emojiCreateOpen;
    c.appearanceOpen = overlays.appearanceOpen;
    c.settingsOpen = screens.settingsOpen;
    c.settingsSubPage = overlays.settingsSubPage;
    c.totpSetupOpen = overlays.totpSetupOpen;
    c.editProfileOpen = overlays.editProfileOpen;
    c.staffQueueOpen = screens.staffQueueOpen;
    c.staffDeskOpen = screens.staffDeskOpen;
    c.staffAdminOpen = staffAdminOpen();
    c.myReportsOpen = screens.myReportsOpen;
    c.myNoticesOpen = screens.myNoticesOpen;
    c.viewerOpen = viewer.viewerItems.has_value();
    c.videoPipOpen = viewer.videoPip.has_value();
    c.miniChatId = composer.miniChatId;
    c.showIncomingOverlay = showIncomingOverlay();
    c.storyAuthorId = storyView.storyAuthorId;
    c.storyCreatorOpen = storyView.storyCreateOpen;
    c.storyArchiveOpen = storyView.storyArchiveOpen;
    if (_guilds) {
        const GuildState &guild = *_guilds;
        c.guildCreateOpen = guild.createOpen;
        c.guildSettingsId = guild.settingsGuildId;
        c.guildMembersSheetOpen = guild.membersSheetOpen;
        c.guildMemberListShown = guild.memberListVisible;
        c.activeGuildId = guild.activeGuildId;
        c.voiceConnected = guild.voiceChannelId.has_value();
        c.guildStageOpen = guild.stageOpen;
        c.hasGuilds = !guild.guildList.isEmpty();
        // The rail also shows when the user has guilds to switch between.
        c.hasCustomFolders = c.hasCustomFolders || c.hasGuilds;
    }
    c.wall = appearance.wallpaper;
    c.wallImage = appearance.wallpaperImage;
    c.profileMusicUrl = appearance.profileMusicUrl;
    c.drawerOpen = overlays.drawerOpen;
    c.ctxMenuOpen = composer.ctxMenu.has_value();
    c.inChatSearchOpen = search.inChatSearchOpen;
    c.toast = composer.toast;
    return c;
}

ChatPanelChrome AppState::chatPanelChrome() {
    ChatPanelChrome c;
    c.tokens.ptr = tokens();
    // The pane shows a chat for any open id, also one only a placeholder stands for (a direct
    // chat not listed yet); the record also carries whether a known chat is open.
    c.chatActive = !openChat.activeChatId.isEmpty();
    c.hasActiveChat = hasActiveChat();
    c.localeVersion = localeVersion();
    c.stickerManagerOpen = stickerState.stickerManagerOpen;
    c.stickerCreateOpen = stickerState.stickerCreateOpen;
    c.inChatSearchOpen = search.inChatSearchOpen;
    c.hasPinned = c.chatActive && hasPinned();
    c.savedActive = isSavedActive();
    c.playing = _playback && _playback->nowPlaying.has_value();
    c.selectMode = composer.selecting;
    c.stickerPanelOpen = composer.stickerPanelOpen;
    c.attachMenuOpen = composer.attachMenuOpen;
    c.dateCalendarOpen = previews.dateCalendarOpen;
    // Made on first use: a forum opened before anything asked for the topics still shows its list.
    c.topicsListShown = topics().showList();
    c.wallImage = appearance.wallpaperImage;
    return c;
}
