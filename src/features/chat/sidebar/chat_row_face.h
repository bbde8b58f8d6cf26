#pragma once
// What one chat row of the sidebar shows, as a pure function of the chat and its slices of the
// window state, so that the rules can be tested without a widget: the title, the preview line
// (typing, draft or the last message), the state icons that fit, the time cell and counters.

#include "models/chat.h"

#include <QString>

#include <optional>

/// Everything a row reads besides the chat.
struct ChatRowFacts {
    bool saved = false;                 // the user's saved-messages chat
    bool open = false;                  // the window's open chat
    std::optional<bool> fixedActive{};  // a fixed open state (the appearance preview)
    std::optional<QString> typing{};    // who types there, already worded
    QString openDraft{};                // the open chat's composer text, trimmed
    QString draftPreview{};             // the stored draft of another chat
    QString previewLine{};              // the chat's preview line
    int checks = 0;                     // 0 none, 1 sent, 2 read
    bool call = false;                  // a call of this chat is in progress

    bool operator==(const ChatRowFacts &) const = default;
};

struct ChatRowFace {
    enum class Preview { typing, draft, plain };

    QString title;
    bool openFill = false;
    bool bookmark = false;  // the saved-messages glyph instead of initials and photo
    bool onlineDot = false;
    Preview previewKind = Preview::plain;
    QString preview;  // typing label, draft (line breaks as spaces) or the preview line
    bool showCall = false;
    bool showMute = false;
    bool showPin = false;
    bool showTime = false;
    int checks = 0;
    QString time;
    bool mention = false;
    QString unread;  // empty: no counter
    bool mutedPill = false;

    bool operator==(const ChatRowFace &) const = default;
};

/// The width of a full row's text column.
double chatRowTextWidth(double rowWidth);
/// The face of `chat` with a text column `textWidth` wide.
ChatRowFace chatRowFace(const Chat &chat, const ChatRowFacts &facts, double textWidth);
