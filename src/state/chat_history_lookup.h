#pragma once
// HistoryLookup: one running paged lookup of a chat's history on the server, going back in time.
// The in-chat search and the media browser of the profile and chat info each hold one; the
// engine's operations are AppState members (chat_history_lookup.cpp).

#include "models/message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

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
