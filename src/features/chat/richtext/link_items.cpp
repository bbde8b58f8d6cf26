/*
 * Finds the clickable parts of a message and returns them sorted by position, with no two
 * overlapping. findLinkItems() makes one pass per kind, in the order own links, web addresses,
 * mentions, hashtags. takeDisjoint() drops a match that touches a span claimed by an earlier pass,
 * so the order of the passes decides who wins.
 */
#include "features/chat/richtext/link_items.h"

#include "util/tolvar_links.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int, int>;

// Pasted as alternatives into linkUrlRe(), so entries are regular expression text. One name is
// Cyrillic, which is why the list is read with fromUtf8.
const char *const kTopLevelNames =
    "com|ru|org|net|io|app|dev|me|gg|tv|info|co|uk|de|ua|by|kz|su|\u0440\u0444|xyz|site|online|store|shop|"
    "link|ly|be|to|fm|ai";

// Adds the candidates that overlap nothing in `taken` (both sorted and disjoint) to `items` and
// merges their spans into `taken`.
void takeDisjoint(std::vector<Span> &taken, QList<LinkItem> &items, QList<LinkItem> candidates) {
    std::vector<Span> accepted;
    size_t k = 0;
    for (LinkItem &c : candidates) {
        while (k < taken.size() && taken[k].second <= c.start) ++k;
        // Spans exclude their end. With 0-10 and 20-30 taken, a candidate 10-15 is accepted, while
        // 15-25 is dropped whole, not shortened.
        const bool overlaps = k < taken.size() && taken[k].first < c.end;
        if (overlaps) continue;
        accepted.emplace_back(c.start, c.end);
        items.append(std::move(c));
    }
    std::vector<Span> merged;
    merged.reserve(taken.size() + accepted.size());
    // Keeps `taken` sorted for the next pass; the scan above only moves forward and relies on
    // that.
    std::merge(taken.begin(), taken.end(), accepted.begin(), accepted.end(), std::back_inserter(merged));
    taken = std::move(merged);
}

}  // namespace

const QRegularExpression &linkUrlRe() {
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_@/.-])(?:https?://[^\\s<>\"]+|www\\.[^\\s<>\"]+|"
                                                      "(?:[A-Za-z0-9-]+\\.)+(?:") +
                                           QString::fromUtf8(kTopLevelNames) +
                                           QStringLiteral(")(?![A-Za-z0-9_-])(?:[/?#][^\\s<>\"]*)?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &linkMentionRe() {
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_@])@([A-Za-z0-9_\\x{0400}-\\x{04FF}]{1,32})"));
    return re;
}

const QRegularExpression &linkHashtagRe() {
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_#])#([A-Za-z0-9_\\x{0400}-\\x{04FF}]{1,64})"));
    return re;
}

// A cheap filter before the regular expression. A single full stop is enough to pass, so true
// promises nothing.
bool mightContainUrl(const QString &text) {
    return mightContainTolvarLink(text) || text.contains(QLatin1String("://")) ||
           text.contains(QLatin1String("www.")) || text.contains(QLatin1Char('.'));
}

int trimUrl(QStringView match) {
    qsizetype opens = match.count(QLatin1Char('('));
    qsizetype closes = match.count(QLatin1Char(')'));
    qsizetype len = match.size();
    while (len > 0) {
        const QChar c = match[len - 1];
        if (c == u'.' || c == u',' || c == u'!' || c == u'?' || c == u':' || c == u';' || c == u'\'' || c == u'"' ||
            c == u'\u00BB') {
            --len;
            continue;
        }
        if (c == u')' && opens < closes) {
            --closes;
            --len;
            continue;
        }
        break;
    }
    return int(len);
}

QList<LinkItem> findLinkItems(const QString &text, bool hashtags) {
    const bool urls = mightContainUrl(text);
    const bool mentions = text.contains(QLatin1Char('@'));
    const bool tags = hashtags && text.contains(QLatin1Char('#'));
    if (!urls && !mentions && !tags) return {};

    QList<LinkItem> items;
    std::vector<Span> taken;
    if (mightContainTolvarLink(text)) {
        QList<LinkItem> own;
        for (auto it = tolvarLinkRe().globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            own.append({int(m.capturedStart()), int(m.capturedEnd()), LinkItemKind::ownLink, tolvarSlugOf(m)});
        }
        takeDisjoint(taken, items, std::move(own));
    }
    if (urls) {
        QList<LinkItem> web;
        for (auto it = linkUrlRe().globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const int start = int(m.capturedStart());
            // The trimmed length also sets the item's end, so the cut characters stay plain text.
            const int kept = trimUrl(QStringView(text).mid(start, m.capturedLength()));
            if (kept <= 0) continue;
            web.append({start, start + kept, LinkItemKind::webAddress, text.mid(start, kept)});
        }
        takeDisjoint(taken, items, std::move(web));
    }
    if (mentions) {
        QList<LinkItem> found;
        for (auto it = linkMentionRe().globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // The value is the name without the @, whereas a hashtag's value below keeps its #.
            found.append({int(m.capturedStart()), int(m.capturedEnd()), LinkItemKind::mention, m.captured(1)});
        }
        takeDisjoint(taken, items, std::move(found));
    }
    if (tags) {
        QList<LinkItem> found;
        for (auto it = linkHashtagRe().globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            found.append({int(m.capturedStart()), int(m.capturedEnd()), LinkItemKind::hashtag, m.captured(0)});
        }
        takeDisjoint(taken, items, std::move(found));
    }
    // Items were appended kind by kind, so they need sorting by position. Starts are distinct
    // because the spans are disjoint, so an unstable sort will do.
    std::sort(items.begin(), items.end(), [](const LinkItem &a, const LinkItem &b) { return a.start < b.start; });
    return items;
}
