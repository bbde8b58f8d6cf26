#pragma once
// ShellChrome: the value record of everything the desktop shell draws, selected from AppState by
// TolvarShell; the shell rebuilds only when two records differ.

#include "theme/theme_tokens.h"

#include <QString>

#include <memory>
#include <optional>

/// A shared token set compared by value: an animation step hands out a new set each time.
struct SharedTokens {
    std::shared_ptr<const ThemeTokens> ptr;
    bool operator==(const SharedTokens &other) const {
        return ptr == other.ptr || (ptr && other.ptr && *ptr == *other.ptr);
    }
};

struct ShellChrome {
    SharedTokens tokens;
    double sidebarWidth = 332.0;
    qint64 mobileChatOpenRequests = 0;
    qint64 mobileServersTabRequests = 0;
    bool noActiveChat = true;  // the active id is empty
    bool hasActiveChat = false;
    QString activeChatId;
    bool activeChatGroup = false;
    QString activeChatKind;
    bool blocksGestures = false;
    bool reducedEffects = false;
    int localeVersion = 0;
    bool hasCustomFolders = false;
    bool hasCall = false;
    QString callStatus;  // empty without a call
    bool callOverlayMinimized = false;
    // Overlay and panel flags.
    bool sharePickerOpen = false;
    bool callInviteOpen = false;
    bool forwardPickerOpen = false;
    bool forwardOptionsOpen = false;
    std::optional<QString> modal;
    bool newPollOpen = false;
    bool previewOpen = false;
    bool stickerCreateOpen = false;
    bool stickerManagerOpen = false;
    bool emojiStatusPickerOpen = false;
    bool customEmojiCreateOpen = false;
    bool appearanceOpen = false;
    bool settingsOpen = false;
    std::optional<QString> settingsSubPage;
    bool totpSetupOpen = false;
    bool editProfileOpen = false;
    bool staffQueueOpen = false;
    bool staffDeskOpen = false;
    bool staffAdminOpen = false;
    bool myReportsOpen = false;
    bool myNoticesOpen = false;
    bool viewerOpen = false;
    bool videoPipOpen = false;
    std::optional<QString> miniChatId;
    bool showIncomingOverlay = false;
    std::optional<QString> storyAuthorId;
    bool storyCreatorOpen = false;
    bool storyArchiveOpen = false;
    // The guild surfaces.
    bool guildCreateOpen = false;
    std::optional<QString> guildSettingsId;
    bool guildMembersSheetOpen = false;
    bool guildMemberListShown = false;
    std::optional<QString> activeGuildId;
    bool voiceConnected = false;
    bool guildStageOpen = false;
    bool hasGuilds = false;
    // The window's backdrop and the profile's music.
    QString wall;
    QString wallImage;
    QString profileMusicUrl;
    // Also laid out by the shell's layers.
    bool drawerOpen = false;
    bool ctxMenuOpen = false;
    bool inChatSearchOpen = false;
    std::optional<QString> toast;

    /// Any of the staff queue, desk, administration, own reports or own notices screens.
    bool staffLayerOpen() const {
        return staffQueueOpen || staffDeskOpen || staffAdminOpen || myReportsOpen || myNoticesOpen;
    }

    bool operator==(const ShellChrome &) const = default;
};
