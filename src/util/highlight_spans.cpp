#include "util/highlight_spans.h"

#include <vector>

namespace {

constexpr char32_t kDottedCapitalI = 0x0130;

void appendCodePoint(QString &out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

}  // namespace

QString lowerPerCodePoint(QStringView s, std::vector<qsizetype> *sourceIndex) {
    QString out;
    out.reserve(s.size());
    bool aligned = true;
    for (qsizetype i = 0; i < s.size();) {
        char32_t c = s[i].unicode();
        qsizetype units = 1;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            units = 2;
        }
        // QChar::toLower leaves letters with a special lower case as they are; "İ" (whose full
        // lower case is "i" and a combining dot) gets its simple mapping so "ist" finds "İst".
        const char32_t lower = c == kDottedCapitalI ? U'i' : QChar::toLower(c);
        const qsizetype lowerUnits = QChar::requiresSurrogates(lower) ? 2 : 1;
        if (lowerUnits != units && aligned && sourceIndex) {
            aligned = false;
            sourceIndex->clear();
            for (qsizetype k = 0; k < out.size(); ++k) sourceIndex->push_back(k);
        }
        if (!aligned && sourceIndex) {
            for (qsizetype k = 0; k < lowerUnits; ++k) sourceIndex->push_back(i);
        }
        appendCodePoint(out, lower);
        i += units;
    }
    if (!aligned && sourceIndex) sourceIndex->push_back(s.size());
    return out;
}

QList<TextSpan> highlightSpans(const QString &text, const QString &query, const TextStyle &style,
                               const TextStyle &highlight) {
    const QString q = lowerPerCodePoint(QStringView(query).trimmed(), nullptr);
    if (q.isEmpty()) return {TextSpan{text, style}};

    std::vector<qsizetype> map;
    const QString lowered = lowerPerCodePoint(text, &map);
    const auto source = [&](qsizetype loweredIndex) { return map.empty() ? loweredIndex : map[loweredIndex]; };

    QList<TextSpan> out;
    qsizetype done = 0;  // end of the last piece, in `text`
    qsizetype from = 0;  // where the search goes on, in `lowered`
    while (true) {
        const qsizetype at = lowered.indexOf(q, from);
        if (at < 0) break;
        from = at + q.size();
        // A match that starts or ends inside a surrogate pair (a query with a lone surrogate at
        // an end) would cut a character in two: skip it.
        const bool cutsStart = at > 0 && lowered[at].isLowSurrogate() && lowered[at - 1].isHighSurrogate();
        const bool cutsEnd =
            from < lowered.size() && lowered[from].isLowSurrogate() && lowered[from - 1].isHighSurrogate();
        if (cutsStart || cutsEnd) {
            from = at + 1;
            continue;
        }
        const qsizetype start = source(at);
        const qsizetype end = source(from);
        if (end <= start || start < done) continue;
        if (start > done) out.append(TextSpan{text.mid(done, start - done), style});
        out.append(TextSpan{text.mid(start, end - start), highlight});
        done = end;
    }
    if (done < text.size()) out.append(TextSpan{text.mid(done), style});
    return out;
}
