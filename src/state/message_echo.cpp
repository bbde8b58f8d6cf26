/*
 * Decides which local messages a server page has already confirmed, and builds and reads direct
 * chat ids. The comparison first rules out pairs by the fields that matter for every send, then
 * splits: a send that is not done is judged by its uploaded files, a finished one by its remaining
 * content and its time. Nothing here keeps state, so the results depend on the arguments alone.
 */
#include "state/message_echo.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qint64 kEchoWindowSeconds = 120;

// A missing text and a blank one both become empty, so they compare as equal.
QString trimmedText(const Message &m) { return m.text.value_or(QString()).trimmed(); }

// "/media/a.jpg?x=1" and "/media/a.jpg" both give "/media/a.jpg".
QString withoutQuery(const QString &url) {
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? url : url.left(q);
}

bool sameGif(const Message &a, const Message &b) {
    if (bool(a.gif) != bool(b.gif)) return false;
    return !a.gif || (a.gif->id == b.gif->id && a.gif->url == b.gif->url);
}

// Needs equal media counts, which the caller has checked, because the server's list is read with
// the local index. Files are compared by position, so the same files in another order do not
// match.
bool uploadEcho(const Message &local, const Message &server) {
    if (!local.clientKey || local.media.isEmpty()) return false;
    if (!server.id || server.id->isEmpty()) return false;
    for (qsizetype i = 0; i < local.media.size(); ++i) {
        const auto &mine = local.media[i].url;
        const auto &theirs = server.media[i].url;
        if (!mine || !mine->startsWith(QLatin1String("/media/")) || !theirs) return false;
        if (withoutQuery(*mine) != withoutQuery(*theirs)) return false;
    }
    return true;
}

}  // namespace

bool optimisticOutgoingEcho(const Message &local, const Message &server) {
    if (!local.out || !server.out) return false;
    if (local.id && !local.id->isEmpty()) return false;
    if (trimmedText(local) != trimmedText(server)) return false;
    if (local.media.size() != server.media.size()) return false;
    if (local.threadRootId != server.threadRootId) return false;
    // An unfinished send without media can never match, since uploadEcho refuses an empty list.
    if (local.status != QLatin1String("done")) return uploadEcho(local, server);
    if (!sameGif(local, server)) return false;
    if (local.sticker.value_or(QString()) != server.sticker.value_or(QString())) return false;
    if (local.customSticker != server.customSticker) return false;
    if (bool(local.voice) != bool(server.voice) || bool(local.circle) != bool(server.circle)) return false;
    if (local.timeUnix < 1 || server.timeUnix < 1) return true;
    // The limit is inclusive: times 1000 and 1120 match, 1000 and 1121 do not.
    return std::abs(local.timeUnix - server.timeUnix) <= kEchoWindowSeconds;
}

QList<Message> withoutEchoedLocals(const QList<Message> &locals, const QList<Message> &page) {
    if (locals.isEmpty()) return locals;
    QList<Message> kept;
    for (const Message &local : locals) {
        const bool echoed = std::any_of(page.begin(), page.end(),
                                        [&local](const Message &s) { return optimisticOutgoingEcho(local, s); });
        if (!echoed) kept.append(local);
    }
    return kept;
}

// Both users get the same id whoever asks: "u2" with "u1" and "u1" with "u2" give "dm_u1_u2".
QString directChatId(const QString &a, const QString &b) {
    const bool aFirst = a < b;
    return QStringLiteral("dm_") + (aFirst ? a : b) + QLatin1Char('_') + (aFirst ? b : a);
}

std::optional<QString> directChatPeer(const QString &chatId, const QString &me) {
    if (me.isEmpty() || !chatId.startsWith(QLatin1String("dm_"))) return std::nullopt;
    const QString rest = chatId.mid(3);
    const QString mine = me + QLatin1Char('_');
    // The trailing "_" keeps "u1" from matching "u10_x". The size test refuses an id with nothing
    // after the user's own part, so no empty peer is returned.
    if (rest.startsWith(mine) && rest.size() > mine.size()) return rest.mid(mine.size());
    const QString theirs = QLatin1Char('_') + me;
    if (rest.endsWith(theirs) && rest.size() > theirs.size()) return rest.left(rest.size() - theirs.size());
    return std::nullopt;
}

QString savedChatIdFor(const QString &userId) { return directChatId(userId, userId); }
