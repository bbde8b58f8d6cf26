// The markdown reader's trees for the constructs the bodies depend on, written compactly:
// a text node as "text", an element as tag(children) or, without a child list, as tag; the
// attributes the renderers read in braces.

#include "features/news/news.h"

#include <gtest/gtest.h>

namespace markdown_reader_test {

namespace {

QString dump(const QList<MdNode> &nodes);

QString dump(const MdNode &node) {
    if (node.isText) return QLatin1Char('"') + node.text + QLatin1Char('"');
    QString out = node.tag;
    QStringList attributes;
    for (const auto &[key, value] : node.attributes)
        if (key == QLatin1String("src") || key == QLatin1String("start")) attributes << key + QLatin1Char('=') + value;
    if (!attributes.isEmpty()) out += QLatin1Char('{') + attributes.join(QLatin1Char(',')) + QLatin1Char('}');
    if (node.children) out += QLatin1Char('(') + dump(*node.children) + QLatin1Char(')');
    return out;
}

QString dump(const QList<MdNode> &nodes) {
    QStringList parts;
    for (const MdNode &node : nodes) parts << dump(node);
    return parts.join(QLatin1Char(' '));
}

TEST(MarkdownReader, GivesTheTreesTheBodiesRead) {
    struct Case {
        const char *markdown;
        const char *tree;
    };
    const Case cases[] = {
        {"", ""},
        {"# One\n## Two\n### Three\n#### Four\n##### Five\n###### Six",
         R"(h1("One") h2("Two") h3("Three") h4("Four") h5("Five") h6("Six"))"},
        {"A **bold** word", R"(p("A " strong("bold") " word"))"},
        {"- a\n  - b\n- c", R"(ul(li("a" ul(li("b"))) li("c")))"},
        {"5. five\n6. six", R"(ol{start=5}(li("five") li("six")))"},
        {"- a\n\n- b", R"(ul(li(p("a")) li(p("b"))))"},
        {"```\nline 1\n  line 2\n```", R"(pre(code("line 1
  line 2")))"},
        {"    indented\n    code", R"(pre(code("indented
code")))"},
        {"![pic](https://example.org/a.png) ![none]()", R"(p(img{src=https://example.org/a.png} " " img))"},
        {"| a | b |\n|---|---|\n| 1 | 2 |", R"(table(thead(tr(th("a") th("b"))) tbody(tr(td("1") td("2")))))"},
        {"~~gone~~ and ~one~", R"(p(del("gone") " and " del("one")))"},
        {"- [ ] task\n- [x] done", R"(ul(li("task") li("done")))"},
        {"<b>raw</b> inline", R"(p("<b>" "raw" "</b>" " inline"))"},
        {"<div>block</div>", R"("<div>block</div>")"},
        {"one  \ntwo\nthree", R"(p("one" br "two" " " "three"))"},
        {"> quoted **text**", R"(blockquote(p("quoted " strong("text"))))"},
        {"a\n\n---\n\nb", R"(p("a") hr p("b"))"},
        {"see https://example.org now", R"(p("see " a("https://example.org") " now"))"},
        {"`x < y`", R"(p(code("x < y")))"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dump(readMarkdown(QString::fromUtf8(c.markdown))), QString::fromUtf8(c.tree)) << c.markdown;
    }
}

TEST(MarkdownReader, PlainTextJoinsDescendantTextsWithNothingBetween) {
    const QList<MdNode> nodes = readMarkdown(QStringLiteral("A *b* `c` [d](e)"));
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes.first().plainText(), QStringLiteral("A b c d"));
    EXPECT_EQ(MdNode::element(QStringLiteral("br"), std::nullopt).plainText(), QString());
}

}  // namespace

}  // namespace markdown_reader_test
