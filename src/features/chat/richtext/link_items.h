#pragma once
// The item finder of message texts: own chat links, web addresses, mentions and hashtags in one
// run of text, as sorted, disjoint ranges. Pure QtCore, so the rich text view and the fuzz
// target share it.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

enum class LinkItemKind { ownLink, webAddress, mention, hashtag };

/// One found item: [start, end) in UTF-16 units of the run's text, and its value: the slug of an
/// own link, the trimmed address of a web address, the name of a mention (without "@"), or the
/// whole hashtag ("#" included).
struct LinkItem {
    int start = 0;
    int end = 0;
    LinkItemKind kind = LinkItemKind::webAddress;
    QString value;

    bool operator==(const LinkItem &) const = default;
};

/// Whether the text may hold a link: an own link's quick test, "://", "www." or ".".
bool mightContainUrl(const QString &text);

/// The items of `text`, sorted by start and disjoint. Own links are taken first, then web
/// addresses, mentions and (with `hashtags`) hashtags, each skipping what overlaps an item
/// already taken. Empty when none of the quick tests holds.
QList<LinkItem> findLinkItems(const QString &text, bool hashtags);

/// The kept length of a matched web address: trailing punctuation dropped, and a trailing ")"
/// dropped while the address up to it holds fewer "(" than ")".
int trimUrl(QStringView match);

/// The expressions, compiled once (ASCII classes; only the address expression ignores case).
const QRegularExpression &linkUrlRe();
const QRegularExpression &linkMentionRe();
const QRegularExpression &linkHashtagRe();
