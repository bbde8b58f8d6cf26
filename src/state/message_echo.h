#pragma once
// Matching a server message against the local message it confirms (the optimistic bubble the
// user's send showed at once), and the ids of direct chats. Pure functions: the live ingestion,
// the history merge and the chat lookups share them.

#include "models/message.h"

#include <QList>
#include <QString>

#include <optional>

/// Whether `server` is the server's copy of the local message `local`: both outgoing, `local`
/// without an id, same trimmed text, media count and thread; a finished send also needs the same
/// GIF, sticker, voice and round-video kind and times at most 120 s apart (an unknown time
/// matches); an upload needs a client key and the same "/media/" addresses, queries ignored.
bool optimisticOutgoingEcho(const Message &local, const Message &server);

/// The messages of `locals`, in order, that no message of `page` echoes.
QList<Message> withoutEchoedLocals(const QList<Message> &locals, const QList<Message> &page);

/// The direct chat of two users: "dm_", the lower id in plain text order, "_", the other.
QString directChatId(const QString &a, const QString &b);

/// The other user of direct chat `chatId` for the user `me`: the rest after "dm_" + me + "_", or
/// else the rest before "_" + me. User ids may themselves hold "_", which is why the id is read
/// against `me` and not split at "_". None for an empty `me`, for ids that do not begin "dm_" and
/// for ids that do not name `me`; the saved-messages chat gives `me`.
std::optional<QString> directChatPeer(const QString &chatId, const QString &me);

/// The saved-messages chat of `userId`: its direct chat with itself.
QString savedChatIdFor(const QString &userId);
