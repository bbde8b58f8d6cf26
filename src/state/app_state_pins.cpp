// AppState: the pinned message of each chat and the pinned bar of the open chat. A pin or unpin
// shows at once through two local overrides (`openChat.localPins`, `openChat._unpinMarks`) that
// every server row reconciles; an unpin stays protected from late rows still reporting the old
// pin. Dismissals of the bar are per chat and pinned message, in memory only.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "state/guild_state.h"

#include <algorithm>

// Brings both overrides in line with one server row. The row either confirms that nothing is
// pinned, repeats the pin the user has just removed, or names a pin to show.
void AppState::_applyServerPin(const Chat &row) {
    const QString &serverPin = row.pinnedMessageId;
    const auto unpin = openChat._unpinMarks.constFind(row.id);
    // No pin on the server settles a pending unpin, so the mark has done its work and goes
    // together with the local quote.
    if (serverPin.isEmpty()) {
        openChat._unpinMarks.remove(row.id);
        openChat.localPins.remove(row.id);
        return;
    }
    // With a mark of "41" a row still reporting "41" is late: the mark stays and the quote goes. A
    // row reporting "42" falls through, drops the mark and becomes the new pin.
    if (unpin != openChat._unpinMarks.constEnd() && *unpin == serverPin) {
        openChat.localPins.remove(row.id);
        return;
    }
    openChat._unpinMarks.remove(row.id);
    ReplyQuote quote;
    if (row.pinned) {
        quote.name = row.pinned->name;
        quote.text = row.pinned->text;
        quote.msgId = row.pinned->msgId;
    }
    // The preview may be absent or carry no id. The row's own pin id fills in, so the stored quote
    // can be matched to its message.
    if (quote.msgId.isEmpty()) quote.msgId = serverPin;
    openChat.localPins.insert(row.id, quote);
}

// Looks in the open chat, then the guild channels, then the chat list, and returns a copy, so
// callers hold no pointer into those lists.
std::optional<Chat> AppState::_chatRow(const QString &chatId) {
    if (chatId.isEmpty()) return std::nullopt;
    if (chatId == active()) return activeChat();
    if (_guilds) {
        if (auto channel = _guilds->channelById(chatId)) return channel;
    }
    if (const Chat *row = _chatListRow(chatId)) return *row;
    return std::nullopt;
}

// The local pin wins unless it is the very one just unpinned; then the server's pin is used under
// the same condition. With a mark of "41" and "41" on both sides the result is empty, while "42"
// from the server is returned.
QString AppState::effectivePinId(const QString &chatId) {
    const auto unpin = openChat._unpinMarks.constFind(chatId);
    const bool hasUnpin = unpin != openChat._unpinMarks.constEnd();
    const QString local = openChat.localPins.value(chatId).msgId;
    if (!local.isEmpty() && (!hasUnpin || local != *unpin)) return local;
    const auto row = _chatRow(chatId);
    const QString server = row ? row->pinnedMessageId : QString();
    if (hasUnpin && (server.isEmpty() || server == *unpin)) return QString();
    return server;
}

// The key joins chat and pin, such as "7:41". A later pin "42" gives another key, so dismissing
// the old bar does not hide the new one.
std::optional<QString> AppState::_pinKey() {
    const QString chatId = active();
    if (chatId.isEmpty()) return std::nullopt;
    const QString pin = effectivePinId(chatId);
    if (pin.isEmpty()) return std::nullopt;
    return chatId + QLatin1Char(':') + pin;
}

bool AppState::pinnedDismissed() {
    const auto key = _pinKey();
    return key && admin._dismissedPins.contains(*key);
}

bool AppState::hasPinned() { return _pinKey() && !pinnedDismissed(); }

std::optional<ReplyQuote> AppState::pinned() {
    if (!hasPinned()) return std::nullopt;
    const QString chatId = active();
    const QString shown = effectivePinId(chatId);
    const auto local = openChat.localPins.constFind(chatId);
    const bool hasLocal = local != openChat.localPins.constEnd();
    // The local quote is used if it belongs to the shown pin or has no id, and if it has an id or
    // text to offer.
    if (hasLocal && (local->msgId == shown || local->msgId.isEmpty()) &&
        (!local->msgId.isEmpty() || !local->text.isEmpty()))
        return *local;
    if (const auto row = _chatRow(chatId);
        row && row->pinned && (!row->pinned->text.isEmpty() || !row->pinned->name.isEmpty())) {
        const ReplyQuote &server = *row->pinned;
        if (!server.msgId.isEmpty()) return server;
        // A server preview without an id borrows the shown one, so the bar still points at a
        // message.
        return ReplyQuote{.name = server.name, .text = server.text, .msgId = shown};
    }
    // Last resort before the generic label: local text is shown even though its id differs from
    // the effective pin.
    if (hasLocal && !local->text.isEmpty()) return *local;
    return ReplyQuote{.name = QString(), .text = l10n::tr("Закреплённое сообщение"), .msgId = shown};
}

// Compares with the pin of the open chat. The check for an empty id keeps an unsent message from
// matching when nothing is pinned.
bool AppState::messageIsPinned(const Message &message) {
    return message.id && !message.id->isEmpty() && *message.id == effectivePinId(active());
}

void AppState::dismissPinnedBar() {
    const auto key = _pinKey();
    if (!key) return;
    admin._dismissedPins.insert(*key);
    notify();
}

// Works from `_pinKey`, which ignores dismissals; going through `hasPinned` would find nothing to
// restore.
void AppState::restorePinnedBar() {
    const auto key = _pinKey();
    if (!key) return;
    admin._dismissedPins.remove(*key);
    notify();
}
