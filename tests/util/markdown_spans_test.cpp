/*
 * Checks parseMarkdown, safeLinkUrl and previewWithoutSpoilers against written-out answers, and
 * the parser and preview also against the mdref reference. Runs are compared as strings built by
 * describe, so a failure shows both lists in readable form. The case table goes through both
 * parsers, which ties the reference to known answers before the random tests use it as the judge.
 */
#include "markdown_reference.h"
#include "util/markdown_spans.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdlib>

namespace markdown_spans_test {

namespace {

using S = MdStyle;

// with returns the extended set, so its result has to be assigned back.
MdStyles styles(std::initializer_list<MdStyle> list) {
    MdStyles out;
    for (MdStyle s : list) out = out.with(s);
    return out;
}

MdSeg seg(const QString &text, std::initializer_list<MdStyle> list = {}, std::optional<QString> link = std::nullopt) {
    return MdSeg{text, styles(list), std::move(link)};
}

// Writes each run as "[text|style bits]", with "|address" added only when it has a link, so a
// missing link and an empty one read differently.
std::string describe(const QList<MdSeg> &segs) {
    std::string out;
    for (const MdSeg &s : segs) {
        out += "[" + s.text.toStdString() + "|" + std::to_string(s.styles.bits);
        if (s.link) out += "|" + s.link->toStdString();
        out += "]";
    }
    return out;
}

struct Case {
    const char *name;
    QString text;
    QList<MdSeg> expected;
};

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one surrogate pair

/// The spoiler preview from the reference's runs: "••••" for each spoiler run, the text of others.
QString referencePreview(const QString &text) {
    // A text without "||" can hold no spoiler and is returned as it is, markers included. With
    // "||" anywhere, even unclosed, the text is parsed and its other markup disappears.
    if (!text.contains(QLatin1String("||"))) return text;
    QString out;
    for (const MdSeg &s : mdref::parse(text))
        out += s.styles.has(MdStyle::spoiler) ? QString::fromUtf8("\u2022\u2022\u2022\u2022") : s.text;
    return out;
}

TEST(MarkdownSpans, ParsesTheTableOfCases) {
    const QString lone(QChar(0xD83D));
    // Where results look odd, the first closing marker decides. In "**a **b** c**" the bold opened
    // at 0 closes at 4, so "b" is plain and a second bold holds " c". In "`a``b`" the code closes
    // at 2 and a new one opens at 3; the two runs then merge into "ab".
    const Case cases[] = {
        {"empty", "", {}},
        {"plain", "hello", {seg("hello")}},
        {"bold word", "**a**", {seg("a", {S::bold})}},
        {"two bold words merge", "**a****b**", {seg("ab", {S::bold})}},
        {"unclosed spoiler stays plain", "||word", {seg("||word")}},
        {"first closing marker wins", "**a **b** c**", {seg("a ", {S::bold}), seg("b"), seg(" c", {S::bold})}},
        {"doubled asterisk inside italic", "*a**b*", {seg("a**b", {S::italic})}},
        {"doubled backtick closes code", "`a``b`", {seg("ab", {S::code})}},
        {"escaped markers", "\\*x\\*", {seg("*x*")}},
        {"backslash kept in code", "`a\\*b`", {seg("a\\*b", {S::code})}},
        {"code is verbatim", "`**[x](y.com)**`", {seg("**[x](y.com)**", {S::code})}},
        {"fenced code over lines", "```js\nx **y**\n```", {seg("js\nx **y**\n", {S::code})}},
        {"markup inside link text", "[**a**](https://x.com)", {seg("a", {S::bold}, "https://x.com")}},
        {"scheme-less link", "[a](x.com)", {seg("a", {}, "https://x.com")}},
        {"allowed schemes",
         "[a](tg://resolve) [b](MAILTO:x@y)",
         {seg("a", {}, "tg://resolve"), seg(" "), seg("b", {}, "MAILTO:x@y")}},
        {"refused scheme shows the source", "[**a**](ftp://x.com)", {seg("[**a**](ftp://x.com)")}},
        {"empty address refused", "[a]()", {seg("[a]()")}},
        {"address without dot refused", "[a](localhost)", {seg("[a](localhost)")}},
        {"address with space is no link", "[a](x .com)", {seg("[a](x .com)")}},
        {"second bracket opens the link", "[a [b](c.com)", {seg("[a "), seg("b", {}, "https://c.com")}},
        {"bracket without close", "[x *y*", {seg("[x "), seg("y", {S::italic})}},
        {"escaped bracket", "\\[a](b.com)", {seg("[a](b.com)")}},
        {"four asterisks", "****", {seg("**", {S::italic})}},
        {"trailing backslash", "a\\", {seg("a\\")}},
        {"all six nested",
         "**__~~||*`c`*||~~__**",
         {seg("c", {S::bold, S::underline, S::strike, S::spoiler, S::italic, S::code})}},
        {"single underscore tilde bar", "a_b~c|d", {seg("a_b~c|d")}},
        {"emoji beside and inside markers",
         kEmoji + "**" + kEmoji + "**" + kEmoji,
         {seg(kEmoji), seg(kEmoji, {S::bold}), seg(kEmoji)}},
        {"emoji after a backslash", "\\" + kEmoji + "*a*", {seg(kEmoji), seg("a", {S::italic})}},
        {"emoji in link text", "[" + kEmoji + "](x.com)", {seg(kEmoji, {}, "https://x.com")}},
        {"lone surrogate", lone + "*a*", {seg(lone), seg("a", {S::italic})}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(parseMarkdown(c.text)), describe(c.expected)) << c.name;
        EXPECT_EQ(describe(mdref::parse(c.text)), describe(c.expected)) << c.name << " (reference)";
    }
}

// The longer markers contain shorter ones that could pair up: in "**open x" the second asterisk
// closes the first. Nothing lies between them, so no style may open, and all characters must come
// back as one run.
TEST(MarkdownSpans, EveryUnclosedMarkerIsPlainText) {
    for (const char *marker : {"```", "**", "__", "~~", "||", "`", "*"}) {
        const QString text = QString::fromLatin1(marker) + "open x";
        const QList<MdSeg> segs = parseMarkdown(text);
        // The single run is required before segs[0] is read; the message shows what came instead.
        ASSERT_EQ(segs.size(), 1) << marker << " " << describe(segs);
        EXPECT_EQ(segs[0].text, text) << marker;
        EXPECT_TRUE(segs[0].styles.isEmpty()) << marker;
    }
}

TEST(MarkdownSpans, SafeLinkUrlTable) {
    const struct {
        const char *address;
        std::optional<QString> expected;
    } cases[] = {
        {"  https://a.b/c  ", QString("https://a.b/c")},
        {"HTTP://A.B", QString("HTTP://A.B")},
        {"mailto:x@y", QString("mailto:x@y")},
        {"tg://join", QString("tg://join")},
        {"a.b/c", QString("https://a.b/c")},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"nodot", std::nullopt},
        {"a b.c", std::nullopt},
        {"ftp://a.b", std::nullopt},
        {"javascript:alert(1).x", QString("https://javascript:alert(1).x")},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(safeLinkUrl(QString::fromUtf8(c.address)), c.expected) << c.address;
}

TEST(MarkdownSpans, PreviewMasksEverySpoilerRun) {
    const QString bullets = QString::fromUtf8("\u2022\u2022\u2022\u2022");
    // The mask stands for a run, not for the whole spoiler: "a ", the bold "b" and " c" are three
    // runs, so twelve bullets appear.
    EXPECT_EQ(previewWithoutSpoilers("||a **b** c||"), bullets + bullets + bullets);
    EXPECT_EQ(previewWithoutSpoilers("no **spoiler** [x](y.com)"), "no **spoiler** [x](y.com)");
    // Once a spoiler is present the rest is shown as parsed: the link leaves only its text "z" and
    // the escaped asterisk loses its backslash.
    EXPECT_EQ(previewWithoutSpoilers("x ||y|| [**z**](q.com) \\*"), "x " + bullets + " z *");
    EXPECT_EQ(previewWithoutSpoilers("||open"), "||open");
    EXPECT_EQ(previewWithoutSpoilers(""), "");
}

// Random texts over an alphabet dense in markers, compared with the step-by-step reference.
TEST(MarkdownSpans, AgreesWithTheReferenceOnRandomTexts) {
    // The fixed seed makes every ordinary run use the same texts. HADREL_TEST_SEED replaces it in
    // both random tests, and a failure prints the seed to set there.
    quint32 seed = 20261215;
    if (const char *env = std::getenv("HADREL_TEST_SEED")) seed = quint32(std::strtoul(env, nullptr, 10));
    // One generator feeds all rounds, so a failing round is reached again only by running from
    // round 0 with the same seed.
    QRandomGenerator random(seed);
    const QList<QString> alphabet{"*",
                                  "*",
                                  "_",
                                  "_",
                                  "~",
                                  "~",
                                  "|",
                                  "|",
                                  "`",
                                  "`",
                                  "[",
                                  "]",
                                  "(",
                                  ")",
                                  "\\",
                                  " ",
                                  "a",
                                  "b",
                                  ".",
                                  "x.com",
                                  "ftp://",
                                  kEmoji,
                                  QString(QChar(0xDC00)),
                                  "\n"};
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // The upper limit of bounded is exclusive, so a text has 1 to 39 pieces.
        const int length = int(random.bounded(1, 40));
        for (int k = 0; k < length; ++k) text += alphabet[int(random.bounded(int(alphabet.size())))];
        const auto got = describe(parseMarkdown(text));
        const auto want = describe(mdref::parse(text));
        // An ASSERT ends the test at the first difference. The runs are compared before the
        // preview, so a failure of the preview check alone points at the masking and not at the
        // parsing.
        ASSERT_EQ(got, want) << "text: " << text.toStdString() << " seed: " << seed << " round: " << round;
        ASSERT_EQ(previewWithoutSpoilers(text), referencePreview(text))
            << "text: " << text.toStdString() << " seed: " << seed << " round: " << round;
    }
}

// Long texts dense in unclosed markers: the parser's direct searches run out partway through and
// its lookup tables answer the rest, so both ways must agree with the reference.
TEST(MarkdownSpans, AgreesWithTheReferenceOnLongTexts) {
    quint32 seed = 20261216;
    if (const char *env = std::getenv("HADREL_TEST_SEED")) seed = quint32(std::strtoul(env, nullptr, 10));
    QRandomGenerator random(seed);
    // Unlike the alphabet above, this one has whole double and triple markers and "](" as pieces,
    // so links and long markers turn up without lucky neighbours.
    const QList<QString> alphabet{"*", "**", "_", "__", "~~", "||", "`",     "```",
                                  "[", "](", ")", "\\", " ",  "a",  "x.com", kEmoji};
    // The reference searches onward from every candidate, so its work grows faster than the text;
    // these rounds cost far more than the short ones.
    for (int round = 0; round < 150; ++round) {
        QString text;
        // A least size in UTF-16 units, from 200 to 899. The last run is added whole, so the text
        // can exceed it by up to 54 units: 11 pieces of 5 units, added when one unit was still
        // wanting.
        const int length = int(random.bounded(200, 900));
        while (text.size() < length) {
            // Mostly runs of one piece, so that unclosed markers pile up.
            const QString &piece = alphabet[int(random.bounded(int(alphabet.size())))];
            // Repeats the piece 1 to 11 times.
            for (int k = int(random.bounded(1, 12)); k > 0; --k) text += piece;
        }
        const auto got = describe(parseMarkdown(text));
        const auto want = describe(mdref::parse(text));
        ASSERT_EQ(got, want) << "text: " << text.toStdString() << " seed: " << seed << " round: " << round;
        ASSERT_EQ(previewWithoutSpoilers(text), referencePreview(text))
            << "text: " << text.toStdString() << " seed: " << seed << " round: " << round;
    }
}

}  // namespace

}  // namespace markdown_spans_test
