#include "util/markdown_spans.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

// The scan goes left to right over a region of the text (the whole text, the inside of a
// delimited run, or the text of a link) and recurses into inner regions. Looking for a closing
// marker or for the "](" and ")" of a link walks towards the end of the region from every
// opening candidate. On ordinary messages these walks are short and walking them directly is
// the fastest way; on texts like a long run of "*" or "[" they would make the parse quadratic.
// So the direct walks share a budget proportional to the text's length; once it is spent, each
// region builds, on first need and per marker, a table that gives for every position the place
// where a close search started there would stop. Both ways give the same answers. Links are
// asked for at increasing positions only, so their "]", "(", ")" and " " are found by finders
// that only move forward. Regions of one level
// are disjoint and a style never nests inside itself, so the nesting is at most seven levels
// deep and the whole parse stays linear.

namespace {

struct Marker {
    std::array<char16_t, 3> chars;
    int length;
    MdStyle style;
};

// Tried in this order at every position.
constexpr std::array<Marker, 7> kMarkers{{
    {{u'`', u'`', u'`'}, 3, MdStyle::code},
    {{u'*', u'*', 0}, 2, MdStyle::bold},
    {{u'_', u'_', 0}, 2, MdStyle::underline},
    {{u'~', u'~', 0}, 2, MdStyle::strike},
    {{u'|', u'|', 0}, 2, MdStyle::spoiler},
    {{u'`', 0, 0}, 1, MdStyle::code},
    {{u'*', 0, 0}, 1, MdStyle::italic},
}};

bool isMarkerStart(char16_t c) { return c == u'`' || c == u'*' || c == u'_' || c == u'~' || c == u'|'; }

// The markers that can open at a character, in the order above: only those that start with it
// can match there, so the scan tries no other.
struct MarkersOf {
    std::array<unsigned char, 2> index{};
    int count = 0;
};

constexpr std::array<MarkersOf, 128> kMarkersOf = [] {
    std::array<MarkersOf, 128> table{};
    for (size_t mi = 0; mi < kMarkers.size(); ++mi) {
        MarkersOf &of = table[size_t(kMarkers[mi].chars[0])];
        of.index[size_t(of.count++)] = static_cast<unsigned char>(mi);
    }
    return table;
}();

// The characters the scan has to look at: marker starts, the backslash and "[".
constexpr std::array<bool, 128> kSpecial = [] {
    std::array<bool, 128> table{};
    for (char c : {'`', '*', '_', '~', '|', '\\', '['}) table[size_t(c)] = true;
    return table;
}();

class Parser {
public:
    explicit Parser(const QString &text)
        : _text(text),
          _t(reinterpret_cast<const char16_t *>(text.constData())),
          _n(int(text.size())),
          _budget(4 * qint64(_n) + 256) {}

    QList<MdSeg> run() {
        parse(0, _n, MdStyles{}, nullptr);
        return std::move(_out);
    }

    /// The text of the runs with every spoiler run as "••••": the runs are joined as run()
    /// joins them, but written straight into one text instead of kept as a list.
    QString maskedText() {
        QString out;
        out.reserve(_n);
        _masked = &out;
        parse(0, _n, MdStyles{}, nullptr);
        return out;
    }

private:
    struct Region {
        int start;
        int end;
        // Close tables per marker, indexed by position - start; made when the first is needed,
        // each empty until it is needed itself.
        std::unique_ptr<std::array<std::vector<int>, kMarkers.size()>> close;
    };

    const QString &_text;
    const char16_t *_t;
    int _n;
    QList<MdSeg> _out;
    // maskedText(): the text written to, and the styles and link of the run written last.
    QString *_masked = nullptr;
    std::optional<MdStyles> _lastStyles;
    std::optional<QString> _lastLink;
    // Characters the direct walks may still visit before the tables take over.
    qint64 _budget;
    // The first occurrence of one character behind a position. The scan asks for the links at
    // increasing positions only (inner regions lie ahead of where their run opened, and a link's
    // text holds no "["), so each finder's answers only move forward and its walks, taken
    // together, cross the text once.
    struct NextOf {
        char16_t c;
        int from = -1;   // the last question: the first occurrence behind `from`...
        int found = -1;  // ...is here (n when there is none)

        int after(const char16_t *t, int n, int pos) {
            if (pos >= from && pos < found) return found;  // nothing of c lies between them
            int j = std::max(pos, found) + 1;              // nothing of c in (pos, found] either
            if (pos < from) j = pos + 1;                   // a question behind the last one: walk afresh
            while (j < n && t[j] != c) ++j;
            from = pos;
            found = j;
            return j;
        }
    };
    NextOf _openBracket{u'['}, _closeBracket{u']'}, _closeParen{u')'}, _space{u' '};

    bool startsWith(int pos, int end, const Marker &m) const {
        if (pos + m.length > end) return false;
        for (int k = 0; k < m.length; ++k) {
            if (_t[pos + k] != m.chars[size_t(k)]) return false;
        }
        return true;
    }

    // Where a close search for marker `mi` started at `from` stops inside the region, or -1.
    int findClose(Region &r, int from, size_t mi) {
        if (from >= r.end) return -1;
        if (!r.close) {
            if (_budget > 0) return walkClose(from, r.end, kMarkers[mi]);
            r.close = std::make_unique<std::array<std::vector<int>, kMarkers.size()>>();
        }
        auto &table = (*r.close)[mi];
        if (table.empty()) buildClose(r, mi);
        return table[size_t(from - r.start)];
    }

    // The close search walked directly: the same rules as buildClose, read left to right.
    int walkClose(int from, int end, const Marker &m) {
        const bool single = m.length == 1 && m.chars[0] != u'`';
        const char16_t first = m.chars[0];
        int j = from;
        int found = -1;
        while (j < end) {
            const char16_t c = _t[j];
            if (c == u'\\') {
                j += 2;  // an escaped character never closes
            } else if (c == first && startsWith(j, end, m)) {
                if (!single || j + 1 >= end || _t[j + 1] != first) {
                    found = j;
                    break;
                }
                j += 2;  // a doubled one-character marker is skipped whole
            } else {
                ++j;
            }
        }
        _budget -= qint64(std::min(j, end) - from);
        return found;
    }

    void buildClose(Region &r, size_t mi) {
        const Marker &m = kMarkers[mi];
        const int len = r.end - r.start;
        auto &table = (*r.close)[mi];
        table.assign(size_t(len) + 2, -1);  // slots for end and end + 1 stay -1
        const bool single = m.length == 1 && m.chars[0] != u'`';
        for (int j = r.end - 1; j >= r.start; --j) {
            const size_t at = size_t(j - r.start);
            const char16_t c = _t[j];
            if (c == u'\\') {
                table[at] = table[at + 2];  // an escaped character never closes
            } else if (startsWith(j, r.end, m)) {
                if (single && j + 1 < r.end && _t[j + 1] == m.chars[0]) {
                    table[at] = table[at + 2];  // a doubled one-character marker is skipped whole
                } else {
                    table[at] = j;
                }
            } else {
                table[at] = table[at + 1];
            }
        }
    }

    struct LinkMatch {
        int textStart, textEnd, addrStart, addrEnd, after;
    };

    std::optional<LinkMatch> matchLink(int i, int end) {
        const int close = _closeBracket.after(_t, _n, i);
        if (close >= end || close + 1 >= end || _t[close + 1] != u'(') return std::nullopt;
        const int open = close + 1;
        const int paren = _closeParen.after(_t, _n, open);
        if (paren >= end) return std::nullopt;
        if (close == i + 1 || _openBracket.after(_t, _n, i) < close) return std::nullopt;
        if (_space.after(_t, _n, open) < paren) return std::nullopt;
        return LinkMatch{i + 1, close, open + 1, paren, paren + 1};
    }

    void pushRun(QString &buf, MdStyles styles, const QString *link) {
        if (buf.isEmpty()) return;
        if (_masked) {
            const bool sameLink = link ? (_lastLink && *_lastLink == *link) : !_lastLink;
            const bool joined = _lastStyles && *_lastStyles == styles && sameLink;
            if (!styles.has(MdStyle::spoiler)) _masked->append(buf);
            else if (!joined) _masked->append(QStringView(u"\u2022\u2022\u2022\u2022"));
            if (!joined) {
                _lastStyles = styles;
                if (link) _lastLink = *link;
                else _lastLink.reset();
            }
            buf.resize(0);  // keeps its room for the next run
            return;
        }
        if (!_out.isEmpty()) {
            MdSeg &last = _out.last();
            const bool sameLink = link ? (last.link && *last.link == *link) : !last.link;
            if (sameLink && last.styles == styles) {
                last.text += buf;
                buf.clear();
                return;
            }
        }
        MdSeg seg;
        seg.text = buf;
        seg.styles = styles;
        if (link) seg.link = *link;
        _out.append(std::move(seg));
        buf.clear();
    }

    void pushText(const char16_t *p, int count, MdStyles styles, const QString *link) {
        QString piece(reinterpret_cast<const QChar *>(p), count);
        pushRun(piece, styles, link);
    }

    void parse(int start, int end, MdStyles styles, const QString *link) {
        Region region{start, end, {}};
        QString buf;
        int plainFrom = start;  // ordinary characters from here to i are not yet in buf
        const auto takePlain = [&](int upTo) {
            if (upTo > plainFrom) buf.append(reinterpret_cast<const QChar *>(_t + plainFrom), upTo - plainFrom);
        };
        int i = start;
        while (i < end) {
            const char16_t c = _t[i];
            if (c >= kSpecial.size() || !kSpecial[c]) {
                ++i;
                continue;
            }
            if (c == u'\\' && i + 1 < end) {
                takePlain(i);
                plainFrom = i + 1;  // the escaped character starts the next ordinary stretch
                i += 2;
                continue;
            }
            if (c == u'[' && !styles.has(MdStyle::code)) {
                if (const auto m = matchLink(i, end)) {
                    const auto safe = safeLinkUrl(
                        QString(reinterpret_cast<const QChar *>(_t + m->addrStart), m->addrEnd - m->addrStart));
                    if (!safe) {
                        i = m->after;  // the link's source text stays in the ordinary stretch
                        continue;
                    }
                    takePlain(i);
                    pushRun(buf, styles, link);
                    const QString address = *safe;
                    parse(m->textStart, m->textEnd, styles, &address);
                    i = m->after;
                    plainFrom = i;
                    continue;
                }
            }
            if (!isMarkerStart(c)) {
                ++i;
                continue;
            }
            bool matched = false;
            const MarkersOf &candidates = kMarkersOf[c];
            for (int k = 0; k < candidates.count; ++k) {
                const size_t mi = candidates.index[size_t(k)];
                const Marker &mk = kMarkers[mi];
                if (!startsWith(i, end, mk)) continue;
                if (mk.style != MdStyle::code && styles.has(mk.style)) continue;
                const int from = i + mk.length;
                const int closeAt = findClose(region, from, mi);
                if (closeAt < 0 || closeAt == from) continue;
                takePlain(i);
                pushRun(buf, styles, link);
                if (mk.style == MdStyle::code) {
                    pushText(_t + from, closeAt - from, styles.with(MdStyle::code), link);
                } else {
                    parse(from, closeAt, styles.with(mk.style), link);
                }
                i = closeAt + mk.length;
                plainFrom = i;
                matched = true;
                break;
            }
            if (!matched) ++i;
        }
        if (plainFrom == 0 && end == _n && buf.isEmpty()) {
            // Nothing in the whole text was markup: its one run shares the text itself.
            QString whole = _text;
            pushRun(whole, styles, link);
            return;
        }
        takePlain(end);
        pushRun(buf, styles, link);
    }
};

bool safeScheme(const QString &trimmed) {
    const QString lower = trimmed.toLower();
    for (const auto *prefix : {"http://", "https://", "tg://", "mailto:"}) {
        if (lower.startsWith(QLatin1String(prefix))) return true;
    }
    return false;
}

}  // namespace

std::optional<QString> safeLinkUrl(const QString &address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (safeScheme(trimmed)) return trimmed;
    if (!trimmed.contains(QLatin1String("://")) && !trimmed.contains(QLatin1Char(' ')) &&
        trimmed.contains(QLatin1Char('.'))) {
        return QStringLiteral("https://") + trimmed;
    }
    return std::nullopt;
}

QList<MdSeg> parseMarkdown(const QString &text) {
    if (text.isEmpty()) return {};
    return Parser(text).run();
}

QString previewWithoutSpoilers(const QString &text) {
    // A bar pair marks a spoiler; a text without one (nearly every preview) is kept as it is.
    const auto pair =
        std::adjacent_find(text.cbegin(), text.cend(), [](QChar a, QChar b) { return a == u'|' && b == u'|'; });
    if (pair == text.cend()) return text;
    return Parser(text).maskedText();
}
