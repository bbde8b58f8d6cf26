#pragma once
// The pure matching behind the chat-list search: local chat matches, local message matches in the
// loaded timelines, the merge of local and server message hits, and the excerpt a message hit
// shows. Queries are trimmed and lower-cased; a candidate matches when its lower-cased text
// contains the query. Letters are lower-cased one code point at a time (lowerPerCodePoint),
// so positions found in the lower-cased text stay on the text as given ("İ" stays one letter).
//
// Built into the app module: it reads the model records.

#include "models/chat.h"
#include "models/lookup.h"
#include "models/message.h"

#include <QHash>
#include <QList>
#include <QString>

/// The length of `text` in code points, as the searches' minimum lengths count it.
inline qsizetype codePoints(const QString &text) { return text.toUcs4().size(); }

/// The query as every match uses it: trimmed, then lower-cased per code point.
QString normalizedQuery(const QString &query);
/// Whether `text` contains the already normalised `query`, ignoring case per code point.
bool foldedContains(const QString &text, const QString &query);

/// The chats, in their given order, whose name contains the query, or whose peer (an entry of
/// `users`) has a name or user id containing it. An empty query gives nothing.
/// Any list of chat rows that a range-for walks will do.
template <typename Rows>
QList<Chat> matchChats(const Rows &chats, const QHash<QString, UserResult> &users, const QString &query) {
    const QString q = normalizedQuery(query);
    QList<Chat> hits;
    if (q.isEmpty()) return hits;
    for (const Chat &chat : chats) {
        bool hit = foldedContains(chat.name, q);
        if (!hit) {
            const auto peer = users.constFind(chat.peerId);
            hit = peer != users.constEnd() && (foldedContains(peer->name, q) || foldedContains(peer->id, q));
        }
        if (hit) hits.append(chat);
    }
    return hits;
}
/// The messages with text containing the query, chat by chat in the map's order and newest first
/// within a chat, at most 50. A query shorter than 2 characters gives nothing.
QList<MessageHit> matchLocalMessages(const QHash<QString, QList<Message>> &timelines, const QString &query);
/// Every server hit in server order, then the local hits whose message id the server did not
/// return (unsent local messages, without an id, always stay).
QList<MessageHit> mergeMessageHits(const QList<MessageHit> &local, const QList<MessageHit> &server);
/// The excerpt of `text` around the first match of the query: 24 UTF-16 units on each side, with
/// "…" where it was cut. Without a match, the first 48 units and "…" for a longer text. No cut
/// falls inside a surrogate pair: a character cut in two is kept whole.
QString snippet(const QString &text, const QString &query);
