/*
 * Turns marked-up text into a flat list of runs, each with a set of styles and an optional link.
 * parse starts parseInto without styles; that walks the text from left to right and calls itself
 * on the inner text of a delimiter or link, handing down the styles gathered so far. The match
 * functions only look ahead and report where the scan goes on, and parse finally joins
 * neighbouring runs that look the same.
 */
#pragma once
// A step-by-step reference of the markup scan, written for clarity and not for speed: it walks
// to the end of the text from every candidate, exactly as the rules read, and works on copies
// of the inner texts. The parser tests and the fuzz target compare parseMarkdown against it.

#include "util/markdown_spans.h"

#include <QList>
#include <QString>

#include <optional>

namespace mdref {

// A matched pair of markers: inner is the text between them, after the index just past the closing
// one.
struct Delim {
    MdStyle style;
    QString inner;
    int after;
};

// The address is kept as written here; parseInto decides through safeLinkUrl whether it may become
// a link.
struct Link {
    QString text;
    QString address;
    int after;
};

inline bool startsWithAt(const QString &text, int pos, const QString &marker) {
    if (pos + marker.size() > text.size()) return false;
    return QStringView(text).mid(pos, marker.size()) == marker;
}

// Returns the index of the closing marker, or -1. A backslash hides the next unit, inside code
// too. For a single marker other than the backtick, a doubled one is stepped over as a pair: in
// "*a**b*" the search starts at 1, skips 2 and 3, and closes at 5.
inline int findClose(const QString &text, int from, const QString &marker) {
    int i = from;
    while (i < text.size()) {
        if (text[i] == u'\\') {
            // May step past the end after a trailing backslash; the loop condition then ends the
            // search.
            i += 2;
            continue;
        }
        if (startsWithAt(text, i, marker)) {
            if (marker.size() > 1) return i;
            if (marker[0] != u'`' && i + 1 < text.size() && text[i + 1] == marker[0]) {
                i += 2;
                continue;
            }
            return i;
        }
        ++i;
    }
    return -1;
}

inline std::optional<Delim> matchDelimAt(const QString &text, int i, MdStyles styles) {
    struct Row {
        const char *marker;
        MdStyle style;
    };
    // Order matters: longer markers come before the shorter ones they begin with, or "**" would be
    // read as "*".
    static const Row rows[] = {{"```", MdStyle::code},  {"**", MdStyle::bold},    {"__", MdStyle::underline},
                               {"~~", MdStyle::strike}, {"||", MdStyle::spoiler}, {"`", MdStyle::code},
                               {"*", MdStyle::italic}};
    for (const Row &row : rows) {
        const QString marker = QString::fromLatin1(row.marker);
        if (!startsWithAt(text, i, marker)) continue;
        if (row.style != MdStyle::code && styles.has(row.style)) continue;
        const int from = i + int(marker.size());
        const int close = findClose(text, from, marker);
        if (close < 0) continue;
        const QString inner = text.mid(from, close - from);
        // Falls through to the shorter marker. "****" is empty as bold, but as italic the search
        // from 1 skips the pair at 1 and 2 and closes at 3, leaving "**" as italic text.
        if (inner.isEmpty()) continue;
        return Delim{row.style, inner, close + int(marker.size())};
    }
    return std::nullopt;
}

inline std::optional<Link> matchLink(const QString &text, int i) {
    const int close = text.indexOf(u']', i + 1);
    if (close < 0 || close + 1 >= text.size() || text[close + 1] != u'(') return std::nullopt;
    const int paren = text.indexOf(u')', close + 2);
    if (paren < 0) return std::nullopt;
    const QString linkText = text.mid(i + 1, close - i - 1);
    const QString address = text.mid(close + 2, paren - close - 2);
    // Refusing an inner "[" lets a later bracket open the link: in "[a [b](c.com)" the try at 0
    // fails and the one at 3 succeeds.
    if (linkText.isEmpty() || linkText.contains(u'[') || address.contains(u' ')) return std::nullopt;
    return Link{linkText, address, paren + 1};
}

inline void parseInto(QList<MdSeg> &out, const QString &text, MdStyles styles) {
    QString buf;
    // Must run before a run is appended directly to out, or the plain text in front would end up
    // behind it.
    const auto flush = [&] {
        if (!buf.isEmpty()) out.append(MdSeg{buf, styles, std::nullopt});
        buf.clear();
    };
    int i = 0;
    while (i < text.size()) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            // Takes one UTF-16 unit. Of an escaped emoji this is the high half; the low half
            // follows as plain text in the next round, so the pair stays whole in buf.
            buf += text[i + 1];
            i += 2;
            continue;
        }
        if (text[i] == u'[' && !styles.has(MdStyle::code)) {
            if (const auto link = matchLink(text, i)) {
                flush();
                const auto safe = safeLinkUrl(link->address);
                if (!safe) {
                    // The source goes in verbatim, so markers inside a refused link are not
                    // parsed.
                    buf += text.mid(i, link->after - i);
                } else {
                    QList<MdSeg> inner;
                    parseInto(inner, link->text, styles);
                    // Overwrites no inner link, because link text holds no "[".
                    for (const MdSeg &seg : inner) out.append(MdSeg{seg.text, seg.styles, *safe});
                }
                i = link->after;
                continue;
            }
        }
        const auto delim = matchDelimAt(text, i, styles);
        if (!delim) {
            buf += text[i];
            ++i;
            continue;
        }
        flush();
        if (delim->style == MdStyle::code) {
            out.append(MdSeg{delim->inner, styles.with(MdStyle::code), std::nullopt});
        } else {
            // The inner text is shorter than the text by at least its two markers, so the
            // recursion ends.
            parseInto(out, delim->inner, styles.with(delim->style));
        }
        i = delim->after;
    }
    flush();
}

inline QList<MdSeg> parse(const QString &text) {
    QList<MdSeg> raw;
    parseInto(raw, text, MdStyles{});
    QList<MdSeg> merged;
    for (const MdSeg &seg : raw) {
        if (seg.text.isEmpty()) continue;
        // Joins runs that were separate in the source: "**a****b**" yields two bold runs and comes
        // out as one "ab".
        if (!merged.isEmpty() && merged.last().link == seg.link && merged.last().styles == seg.styles) {
            merged.last().text += seg.text;
        } else {
            merged.append(seg);
        }
    }
    return merged;
}

}  // namespace mdref
