/*
 * Checks how highlightSpans cuts a text into styled pieces around the matches of a query. The
 * table test turns the spans back into one bracketed string through render, so a single comparison
 * covers the text, the cut positions and which pieces are highlighted. The other two tests look at
 * the span list itself, for queries that must leave the text in one piece.
 */
#include "util/highlight_spans.h"

#include <gtest/gtest.h>

namespace highlight_spans_test {

namespace {

// Writes spans as text with highlighted pieces in brackets: "a[b]c".
QString render(const QList<TextSpan> &spans, const TextStyle &highlight) {
    QString out;
    for (const TextSpan &s : spans) {
        // An EXPECT, because gtest's ASSERT macros return without a value and don't compile in a
        // function that returns a QString.
        EXPECT_FALSE(s.text.isEmpty()) << "empty piece";
        out += s.style == highlight ? u'[' + s.text + u']' : s.text;
    }
    return out;
}

TEST(HighlightSpans, Table) {
    struct Case {
        const char *text;
        const char *query;
        const char *expected;
    };
    const Case cases[] = {
        {"Hello hello", "HELLO", "[Hello] [hello]"},
        {"abab", "ab", "[ab][ab]"},  // side by side, no empty piece between
        {"aaaa", "aa", "[aa][aa]"},  // matches never overlap
        {"Привет, ПРИВЕТ", " привет ", "[Привет], [ПРИВЕТ]"},
        {"nothing here", "zzz", "nothing here"},
        // "İ" lower-cases to two units in full mapping; positions must stay on the text.
        {"İİİ abc", "abc", "İİİ [abc]"},
        {"İstanbul", "ist", "[İst]anbul"},
        {"İstanbul", "İST", "[İst]anbul"},
        {"a😀b😀", "😀", "a[😀]b[😀]"},
        {"𐐀𐐀x", "𐐨x", "𐐀[𐐀x]"},  // Deseret: a surrogate pair lower-cases to one
    };
    const TextStyle style = ts(Qt::white);
    // Must differ from style, since render finds the matches by comparing styles.
    const TextStyle highlight = ts(Qt::yellow, {.weight = 600});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            render(highlightSpans(QString::fromUtf8(c.text), QString::fromUtf8(c.query), style, highlight), highlight),
            QString::fromUtf8(c.expected));
    }
}

TEST(HighlightSpans, EmptyQueryGivesTheWholeText) {
    const TextStyle style = ts(Qt::white);
    const TextStyle highlight = ts(Qt::yellow);
    for (const char *query : {"", "   "}) {
        const auto spans = highlightSpans(QStringLiteral("Some text"), QString::fromUtf8(query), style, highlight);
        // An ASSERT, so that spans[0] is not read from an empty list.
        ASSERT_EQ(spans.size(), 1);
        EXPECT_EQ(spans[0], (TextSpan{QStringLiteral("Some text"), style}));
    }
}

TEST(HighlightSpans, LoneSurrogatesNeverSplitACharacter) {
    const TextStyle style = ts(Qt::white);
    const TextStyle highlight = ts(Qt::yellow);
    const QString text = QStringLiteral("x😀y");
    // The emoji takes units 1 and 2 of the text, so text[2] is its low half and text[1] its high
    // half. Either one alone occurs in the text as a unit, yet neither may count as a match.
    const QString lowHalf(text[2]);
    const QString highHalf(text[1]);
    for (const QString &q : {lowHalf, highHalf}) {
        const auto spans = highlightSpans(text, q, style, highlight);
        ASSERT_EQ(spans.size(), 1);
        EXPECT_EQ(spans[0].text, text);
    }
}

}  // namespace

}  // namespace highlight_spans_test
