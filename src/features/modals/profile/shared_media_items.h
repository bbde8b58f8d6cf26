#pragma once
// The shared media browser's pure part: its tabs, what each tab lists of a chat's messages
// (newest first), the search rule, the empty texts and the tab a swipe leads to.

#include "models/message.h"

#include <QList>
#include <QString>

#include <optional>

namespace sharedmedia {

struct Tab {
    const char *key;
    const char *label;
    const char *placeholder;
};

/// "media", "files", "music", "voice", "circles", in that order.
const QList<Tab> &tabs();
/// The position of `key` in the tab order, or -1.
int tabIndex(const QString &key);
/// The search field's placeholder on tab `key` (translated).
QString searchPlaceholder(const QString &key);

/// One item: a message and one of its files (media, files, music), or a whole message
/// (voice, circles: `file` is -1). `message` indexes the list the items were built from.
struct Item {
    qsizetype message = -1;
    qsizetype file = -1;
    bool operator==(const Item &) const = default;
};

/// The search text as compared: trimmed and lower-cased.
QString normalQuery(const QString &query);

/// Whether the item matches `q` (already normalised): an empty q matches everything, else the
/// file's name, the message's text, its local date or its stored date text holds q.
bool matches(const Message &message, const MediaFile *file, const QString &q);

/// The items of `tab` among `messages` (oldest first), newest first.
QList<Item> buildItems(const QString &tab, const QString &query, const QList<Message> &messages);

/// The text shown for a tab without items.
QString emptyText(bool loading, bool failed, const QString &query);

/// The tab a fast swipe leads to (a swipe to the left, `towardsNext`, goes on), or none past
/// the first or the last tab.
std::optional<QString> swipeTarget(const QString &tab, bool towardsNext);

}  // namespace sharedmedia
