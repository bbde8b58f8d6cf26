#include "util/label_text.h"

#include <algorithm>

namespace label_text {

namespace {

bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029; }

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopIsolate = 0x2069;

}  // namespace

QString singleLine(const QString &text, qsizetype maxChars) {
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    qsizetype start = 0;
    while (start < size && (data[start].isSpace() || data[start].category() == QChar::Other_Control)) ++start;
    qsizetype end = start;
    const qsizetype limit = start + std::max<qsizetype>(0, maxChars);
    while (end < size && end < limit && !isLineBreak(data[end].unicode())) ++end;
    // A cut between the halves of a surrogate pair would leave half a character.
    if (end > start && end < size && data[end - 1].isHighSurrogate() && data[end].isLowSurrogate()) --end;
    QString out(data + start, end - start);
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return out;
}

QString isolated(const QString &text, qsizetype maxChars) {
    const QString line = singleLine(text, maxChars);
    if (line.isEmpty()) return line;
    QString out;
    out.reserve(line.size() + 2);
    out.append(QChar(kFirstStrongIsolate));
    int open = 0;  // isolates the text opened itself
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == 0x2066 || u == 0x2067 || u == kFirstStrongIsolate) ++open;
        if (u == kPopIsolate) {
            if (open == 0) continue;
            --open;
        }
        out.append(c);
    }
    // Isolates the text left open are closed first, so the last one closes the outer isolate.
    for (int i = 0; i <= open; ++i) out.append(QChar(kPopIsolate));
    return out;
}

}  // namespace label_text
