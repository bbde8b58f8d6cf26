#pragma once
// The phone home's list rules as pure functions, so that they are tested without a widget: which
// quick filters a folder offers, what a filter keeps, and the items the chat list shows (header
// slots, placeholder, empty text, archive entry, archived servers, pinned card, chat card,
// spinner).

#include "models/chat.h"
#include "models/folder.h"
#include "models/guild.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace home_rules {

/// Which chat kinds some custom folder already covers (its chip would repeat it).
struct QuickCover {
    bool dm = false;
    bool groups = false;
    bool channels = false;
    bool operator==(const QuickCover &) const = default;
};

/// A folder other than the built-in one covers a kind when it lists it among its types; a folder
/// that lists "unreadOnly" covers nothing.
QuickCover quickCoverOf(const QList<Folder> &folders);

/// The keys of the chips shown, in order: "all", "unread" (some chat unread, or selected), then
/// "dm", "groups", "channels" unless covered.
QStringList quickChips(const QuickCover &cover, bool hasUnread, const QString &selected);

/// The chip's label, a source text.
QString quickLabel(const QString &key);

/// The chats `key` keeps, in their order; an unknown key keeps every chat.
QList<Chat> applyQuick(const QList<Chat> &chats, const QString &key);

struct HomeItem {
    enum class Kind { header, skeleton, empty, archiveEntry, archivedServer, chat, spinner };
    Kind kind = Kind::chat;
    QString key;
    Chat chat;            // chat rows
    Guild guild;          // archived server rows
    bool pinned = false;  // a row of the pinned card
    bool first = false;   // the first row of its card (top corners)
    bool last = false;    // the last row of its card (bottom corners, no divider)
    QString text;         // the empty text, a source text
    qint64 count = 0;     // the archive entry's number
    bool folded = false;  // the archive entry's folded form

    bool operator==(const HomeItem &) const = default;
};

struct HomeInput {
    bool archivedView = false;
    bool chatsLoaded = false;
    bool loadingMore = false;
    bool archiveCollapsed = false;
    QList<Chat> chats{};  // the source list after the quick filter, in order
    qint64 archivedChats = 0;
    QList<Guild> archivedServers{};
};

/// The list's items in order. The header slots come first outside the archive view (they stay
/// empty until the folder strip and the stories rail fill them).
QList<HomeItem> homeItems(const HomeInput &input);

}  // namespace home_rules
