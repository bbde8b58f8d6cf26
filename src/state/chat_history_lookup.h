#pragma once
// HistoryLookup: one running paged lookup of a chat's history on the server, going back in time.
// The in-chat search and the media browser of the profile and chat info each hold one; the
// engine's operations are AppState members (chat_history_lookup.cpp). InChatMatch: one match of
// the in-chat search.

#include "models/message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>

struct HistoryLookup {
    /// `query` is trimmed and lower-cased by the caller; `kind` is empty for the in-chat search,
    /// else "media", "files", "music", "voice" or "circles".
    HistoryLookup(QString chatIdArg, QString queryArg, QString kindArg = {})
        : chatId(std::move(chatIdArg)),
          query(std::move(queryArg)),
          kind(std::move(kindArg)) {}

    QString chatId;
    QString query;
    QString kind;
    qint64 cursor = 0;       // sequence number to page before; 0: from the newest message
    bool more = true;        // older pages may hold matches
    bool loading = false;    // a page request is in flight
    bool failed = false;     // the last request failed
    QList<Message> results;  // the media browser's matches (the in-chat search keeps its own list)
    // Live changes that arrive while a page is in flight, applied to that page when it lands.
    QSet<QString> removedIds;
    QSet<QString> moderatorHiddenIds;
    QHash<QString, std::pair<bool, QString>> pendingEdits;  // id -> (text is plain, text)

    /// Server pages hold this many messages.
    static constexpr int kBatch = 50;
};

/// One match of the in-chat search. A message of the open chat's timeline is named, not copied
/// (a search over a long chat may match every message); a message from a server batch is kept
/// as the server gave it, since it may lie beyond the loaded history. AppState::inChatMatchAt
/// gives the message itself.
struct InChatMatch {
    QString key;                           // the message id; for a timeline message without one, its view key
    bool byViewKey = false;                // `key` is a view key
    qsizetype at = -1;                     // the timeline message's index when it was found: a hint, rows move
    std::shared_ptr<const Message> found;  // a server match; null for a timeline message

    /// A match of the timeline message `m` at index `at`.
    static InChatMatch inTimeline(const Message &m, qsizetype at);
    /// A match the server found.
    static InChatMatch fromServer(Message m);

    bool operator==(const InChatMatch &) const = default;
};
