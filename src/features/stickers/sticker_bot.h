#pragma once
// StickerBot: the sticker maker that answers in bot chats without a server round trip. The send
// path hands it every message the user sends in a chat marked as a bot chat; it turns SVG and
// Lottie files and pasted SVG code into stickers of the active pack and answers with local
// messages (a result line, each new sticker, where to find them). Stateless but for one
// process-wide id counter; UI thread only. It never throws: the user's message is sent whatever
// happens here.

#include "features/stickers/sticker_file_rules.h"
#include "models/message.h"
#include "models/sticker.h"

#include <QString>

#include <optional>

class AppState;

class StickerBot {
public:
    /// Handles one outgoing message of `chatId`.
    static void onUserMessage(AppState &state, const QString &chatId, const Message &message);

    /// What one attachment gives: skipped (neither SVG nor Lottie), a failure, or a sticker's
    /// format and trimmed text.
    using Attachment = sticker_files::BotAttachment;
    static Attachment _readAttachment(const MediaFile &file);

    /// The lower-cased trimmed text equals a help keyword or begins with one and a space.
    static bool _isHelpKeyword(const QString &text);
    /// Not empty, and holds "<svg" and "</svg>" in any case.
    static bool _looksLikeSvg(const QString &text);
    /// A sticker of the active pack with a fresh id; not added.
    static CustomSticker _make(AppState &state, const QString &format, const QString &data);
    static void _reply(AppState &state, const QString &chatId, const QString &text);
    static QString _helpText();
    static QString _successText(int count);
    static QString _failureText();
    static QString _closingText(const QString &packName);
};
