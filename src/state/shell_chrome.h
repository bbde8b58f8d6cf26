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
    QString activeChatId;
    QString activeChatKind;
    bool blocksGestures = false;
    bool reducedEffects = false;
    bool hasCustomFolders = false;
    bool hasCall = false;
    bool callOverlayMinimized = false;
    // Overlay and panel flags, in the order the shell stacks them.
    std::optional<QString> modal;
    bool staffLayerOpen = false;  // staff queue, desk, administration, my reports or my notices
    bool newPollOpen = false;
    bool appearanceOpen = false;
    bool settingsOpen = false;
    std::optional<QString> settingsSubPage;
    bool editProfileOpen = false;
    bool sharePickerOpen = false;
    bool callInviteOpen = false;
    bool storyArchiveOpen = false;
    std::optional<QString> storyAuthorId;
    bool storyCreatorOpen = false;
    bool stickerManagerOpen = false;
    bool stickerCreateOpen = false;
    bool emojiStatusPickerOpen = false;
    bool customEmojiCreateOpen = false;
    bool totpSetupOpen = false;
    std::optional<QString> miniChatId;
    bool viewerOpen = false;
    bool videoPipOpen = false;
    bool forwardPickerOpen = false;
    bool forwardOptionsOpen = false;
    bool previewOpen = false;
    bool showIncomingOverlay = false;
    bool drawerOpen = false;
    bool ctxMenuOpen = false;
    bool inChatSearchOpen = false;
    std::optional<QString> toast;

    bool operator==(const ShellChrome &) const = default;
};
