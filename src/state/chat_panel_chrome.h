#pragma once
// ChatPanelChrome: the value record of what the desktop chat panel lays out, selected from
// AppState by ChatPanel; the panel rebuilds only when two records differ.

#include "state/shell_chrome.h"

#include <QString>

struct ChatPanelChrome {
    SharedTokens tokens;
    bool chatActive = false;
    int localeVersion = 0;
    bool stickerManagerOpen = false;
    bool stickerCreateOpen = false;
    bool inChatSearchOpen = false;
    bool hasPinned = false;
    bool savedActive = false;
    bool playing = false;
    bool selectMode = false;
    bool stickerPanelOpen = false;
    bool attachMenuOpen = false;
    bool dateCalendarOpen = false;
    bool topicsListShown = false;
    QString wallImage;
    bool operator==(const ChatPanelChrome &) const = default;
};
