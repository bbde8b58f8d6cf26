#pragma once
// ChatPanelChrome: the value record of what the desktop chat panel lays out, selected from
// AppState by ChatPanel; the panel rebuilds only when two records differ.

#include "state/shell_chrome.h"

#include <QString>

struct ChatPanelChrome {
    SharedTokens tokens;
    bool chatActive = false;     // a chat id is open
    bool hasActiveChat = false;  // and a listed, pending, preview or guild chat has it
    int localeVersion = 0;
    bool stickerManagerOpen = false;
    bool stickerCreateOpen = false;
    bool inChatSearchOpen = false;
    bool hasPinned = false;
    bool savedActive = false;
    bool playing = false;  // the player has a current clip
    bool selectMode = false;
    bool stickerPanelOpen = false;
    bool attachMenuOpen = false;
    bool dateCalendarOpen = false;
    bool topicsListShown = false;
    QString wallImage;
    bool operator==(const ChatPanelChrome &) const = default;
};
