/*
 * Matches messages and chats by folding both sides to lower case one code point at a time and
 * testing for containment. A query is normalised once, loaded timelines are scanned for local
 * hits, and those are merged behind the server's hits. The excerpt shown for a hit is cut around
 * the span that highlightSpans marks, so offsets refer to the text as given and not to its folded
 * form.
 */
#include "util/search_match.h"

#include "util/highlight_spans.h"

#include <QSet>

namespace {

constexpr qsizetype kMaxLocalHits = 50;
constexpr qsizetype kMinMessageQuery = 2;
constexpr qsizetype kSnippetContext = 24;
constexpr qsizetype kSnippetHead = 48;
const QChar kEllipsis(0x2026);

// The first match of `query` in `text` as [start, end) of `text` itself, through the code point
// mapping of highlightSpans; start < 0 when there is none.
std::pair<qsizetype, qsizetype> firstMatch(const QString &text, const QString &query) {
    // The two styles differ in weight alone, which is enough to tell a matched span from a plain
    // one. Summing the lengths of the spans passed so far gives the offset in `text`, so the spans
    // must cover it in order without gaps.
    const TextStyle plain;
    TextStyle marked;
    marked.weight = 700;
    qsizetype at = 0;
    for (const TextSpan &span : highlightSpans(text, query, plain, marked)) {
        if (span.style == marked) return {at, at + span.text.size()};
        at += span.text.size();
    }
    return {-1, -1};
}

bool splitsPair(const QString &text, qsizetype cut) {
    return cut > 0 && cut < text.size() && text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate();
}

}  // namespace

QString normalizedQuery(const QString &query) { return lowerPerCodePoint(QStringView(query).trimmed()); }

bool foldedContains(const QString &text, const QString &query) { return lowerPerCodePoint(text).contains(query); }

QList<MessageHit> matchLocalMessages(const QHash<QString, QList<Message>> &timelines, const QString &query) {
    const QString q = normalizedQuery(query);
    QList<MessageHit> hits;
    if (q.size() < kMinMessageQuery) return hits;
    // The map has no fixed order, so once the limit is reached, which chats are represented
    // depends on the hash order.
    for (auto it = timelines.cbegin(); it != timelines.cend(); ++it) {
        for (auto m = it.value().crbegin(); m != it.value().crend(); ++m) {
            if (!m->text || !foldedContains(*m->text, q)) continue;
            hits.append(MessageHit{it.key(), *m});
            if (hits.size() >= kMaxLocalHits) return hits;
        }
    }
    return hits;
}

QList<MessageHit> mergeMessageHits(const QList<MessageHit> &local, const QList<MessageHit> &server) {
    QSet<QString> ids;
    for (const MessageHit &hit : server)
        if (hit.message.id && !hit.message.id->isEmpty()) ids.insert(*hit.message.id);
    QList<MessageHit> merged = server;
    for (const MessageHit &hit : local) {
        // An empty id counts as no id, so such hits are kept and not taken for duplicates of one
        // another.
        const bool known = hit.message.id && !hit.message.id->isEmpty() && ids.contains(*hit.message.id);
        if (!known) merged.append(hit);
    }
    return merged;
}

QString snippet(const QString &text, const QString &query) {
    const QString q = normalizedQuery(query);
    if (!q.isEmpty()) {
        const auto [at, matchEnd] = firstMatch(text, q);
        if (at >= 0) {
            // A match at [100, 105) in 200 units gives start 76 and end 129, with an ellipsis on
            // both sides.
            qsizetype start = std::max<qsizetype>(0, at - kSnippetContext);
            qsizetype end = std::min(text.size(), matchEnd + kSnippetContext);
            // Keep a character that a cut would split whole.
            if (splitsPair(text, start)) --start;
            if (splitsPair(text, end)) ++end;
            QString out;
            if (start > 0) out += kEllipsis;
            out += QStringView(text).mid(start, end - start);
            if (end < text.size()) out += kEllipsis;
            return out;
        }
    }
    if (text.size() <= kSnippetHead) return text;
    qsizetype head = kSnippetHead;
    if (splitsPair(text, head)) ++head;
    // With 49 units whose last two form a pair, the cut moves from 48 to 49 and nothing is left to
    // shorten, so no ellipsis is added.
    if (head >= text.size()) return text;
    return text.left(head) + kEllipsis;
}
