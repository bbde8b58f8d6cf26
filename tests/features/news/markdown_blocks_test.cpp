// The block builder under both looks: the release-notes body keeps inline styles in list items,
// the sign-in article reads them as plain text; everything else is shared.

#include "features/auth/markdown_preview.h"
#include "features/news/news.h"

#include <gtest/gtest.h>

namespace markdown_blocks_test {

namespace {

using Kind = MdBlock::Kind;

// Turns markdown source into blocks the way the tests need it: the text is read into nodes, and
// the builder lays these out as blocks under a given look. Most tests run the same source through
// both looks in kLooks and expect equal results, with inlineItems marking the one difference
// between them. The checks read the block's kind, its joined text, the size and weight of its
// runs, and the space above and below.
QList<MdBlock> blocksOf(const char *markdown, const MarkdownBodyLook &look) {
    return buildMarkdownBlocks(readMarkdown(QString::fromUtf8(markdown)), look);
}

// Pairs a look with what is expected of it: inlineItems tells whether bold inside a list item
// survives as a run of its own.
struct Look {
    const char *name;
    MarkdownBodyLook look;
    bool inlineItems;
};

const Look kLooks[] = {{"news body", newsBodyLook(), true}, {"article body", articleBodyLook(), false}};

TEST(MarkdownBlocks, ListsGiveOneMarkedRowPerItem) {
    for (const Look &l : kLooks) {
        SCOPED_TRACE(l.name);
        const auto bullets = blocksOf("- one\n- two", l.look);
        ASSERT_EQ(bullets.size(), 2);
        EXPECT_EQ(bullets[0].kind, Kind::listRow);
        EXPECT_EQ(bullets[0].marker, QStringLiteral("•"));
        EXPECT_EQ(bullets[1].marker, QStringLiteral("•"));
        EXPECT_EQ(bullets[1].text(), QStringLiteral("two"));
        // Each row is followed by 4, the list as a whole by 12.
        EXPECT_EQ(bullets[0].spaceBelow, 4);
        // The last row carries its own 4 plus the list's 12, so the space after a list sits on its
        // final row and not on a separate block.
        EXPECT_EQ(bullets[1].spaceBelow, 16);

        // Both source lines say "1.", yet the second row becomes "2.": the marker comes from the
        // item's position in the list.
        const auto numbered = blocksOf("1. one\n1. two", l.look);
        ASSERT_EQ(numbered.size(), 2);
        EXPECT_EQ(numbered[0].marker, QStringLiteral("1."));
        EXPECT_EQ(numbered[1].marker, QStringLiteral("2."));
        // A start number in the source is not honoured.
        const auto fromFive = blocksOf("5. five\n6. six", l.look);
        ASSERT_EQ(fromFive.size(), 2);
        EXPECT_EQ(fromFive[0].marker, QStringLiteral("1."));
    }
}

TEST(MarkdownBlocks, BoldInAListItemIsKeptOnlyByTheNewsBody) {
    for (const Look &l : kLooks) {
        SCOPED_TRACE(l.name);
        const auto rows = blocksOf("- a **b** c", l.look);
        ASSERT_EQ(rows.size(), 1);
        // The text is the same under both looks; only the weight of the runs may differ, which the
        // loop below looks for.
        EXPECT_EQ(rows[0].text(), QStringLiteral("a b c"));
        bool anyBold = false;
        for (const MdRun &run : rows[0].runs) anyBold |= run.weight == 700;
        EXPECT_EQ(anyBold, l.inlineItems);
    }
    // In a paragraph both keep it.
    for (const Look &l : kLooks) {
        const auto paragraph = blocksOf("a **b** c", l.look);
        ASSERT_EQ(paragraph.size(), 1);
        // The bold word splits the paragraph into three runs, "a ", "b" and " c", so index 1 is
        // the bold one.
        ASSERT_EQ(paragraph[0].runs.size(), 3);
        EXPECT_EQ(paragraph[0].runs[1].weight, 700) << l.name;
        EXPECT_EQ(paragraph[0].runs[1].text, QStringLiteral("b"));
    }
}

TEST(MarkdownBlocks, HeadingsAndTheirSpaces) {
    struct Case {
        const char *markdown;
        double size, above, below;
        int weight;
    };
    // The sizes fall with the level down to the third. A fourth-level heading gets the size and
    // weight of body text and no space of its own on either side.
    const Case cases[] = {
        {"# Title", 22, 20, 8, 800},
        {"## Title", 18, 18, 6, 700},
        {"### Title", 16, 14, 4, 700},
        {"#### Title", 14, 0, 0, 400},  // a body line
    };
    for (const Look &l : kLooks) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(l.name) + " " + c.markdown);
            const auto blocks = blocksOf(c.markdown, l.look);
            ASSERT_EQ(blocks.size(), 1);
            EXPECT_EQ(blocks[0].kind, Kind::text);
            EXPECT_EQ(blocks[0].text(), QStringLiteral("Title"));
            ASSERT_EQ(blocks[0].runs.size(), 1);
            EXPECT_EQ(blocks[0].runs[0].size, c.size);
            EXPECT_EQ(blocks[0].runs[0].weight, c.weight);
            EXPECT_EQ(blocks[0].spaceAbove, c.above);
            EXPECT_EQ(blocks[0].spaceBelow, c.below);
        }
    }
    // Inline styles inside a heading are dropped.
    const auto heading = blocksOf("# A **b** [c](d)", newsBodyLook());
    // The heading must come out as a single run: the bold is flattened, and the link keeps its
    // label "c" while its address is dropped.
    ASSERT_EQ(heading.size(), 1);
    EXPECT_EQ(heading[0].runs.size(), 1);
    EXPECT_EQ(heading[0].text(), QStringLiteral("A b c"));
}

TEST(MarkdownBlocks, CodeStrikeTaskAndEmptyTexts) {
    for (const Look &l : kLooks) {
        SCOPED_TRACE(l.name);
        const auto code = blocksOf("```\nfirst\n  second\n```", l.look);
        ASSERT_EQ(code.size(), 1);
        EXPECT_EQ(code[0].kind, Kind::code);
        // The line break and the indent inside the fence are kept, while the break before the
        // closing fence is not part of the text.
        EXPECT_EQ(code[0].text(), QStringLiteral("first\n  second"));
        EXPECT_TRUE(code[0].runs[0].mono);

        // Strikethrough keeps the style: no run differs from the paragraph's.
        const auto strike = blocksOf("a ~~b~~ c", l.look);
        ASSERT_EQ(strike.size(), 1);
        for (const MdRun &run : strike[0].runs) EXPECT_EQ(run.weight, 400);
        EXPECT_EQ(strike[0].text(), QStringLiteral("a b c"));

        const auto task = blocksOf("- [x] done", l.look);
        ASSERT_EQ(task.size(), 1);
        // The "[x]" is consumed and does not show up in the item's text.
        EXPECT_EQ(task[0].text(), QStringLiteral("done"));

        EXPECT_TRUE(blocksOf("", l.look).isEmpty());
        // A picture on its own line is a picture block; without an address it gives nothing.
        const auto picture = blocksOf("![p](https://e/p.png)", l.look);
        ASSERT_EQ(picture.size(), 1);
        EXPECT_EQ(picture[0].kind, Kind::image);
        EXPECT_TRUE(blocksOf("![no address]()", l.look).isEmpty());
        // Inside running text a picture adds nothing.
        const auto inText = blocksOf("see ![p](https://e/p.png) here", l.look);
        ASSERT_EQ(inText.size(), 1);
        // The spaces on both sides of the picture stay, so two of them meet where it stood.
        EXPECT_EQ(inText[0].text(), QStringLiteral("see  here"));
    }
}

TEST(MarkdownBlocks, ImagesRulesQuotesAndOtherElements) {
    // Builds the node by hand and skips the reader, so this checks the builder alone with a
    // picture that is not wrapped in a paragraph.
    const auto image =
        buildMarkdownBlocks({MdNode{.tag = QStringLiteral("img"),
                                    .attributes = {{QStringLiteral("src"), QStringLiteral("https://x/y.png")}}}},
                            newsBodyLook());
    ASSERT_EQ(image.size(), 1);
    EXPECT_EQ(image[0].kind, Kind::image);
    EXPECT_EQ(image[0].src, QStringLiteral("https://x/y.png"));
    EXPECT_EQ(image[0].spaceBelow, 12);

    const auto rule = blocksOf("---", newsBodyLook());
    ASSERT_EQ(rule.size(), 1);
    EXPECT_EQ(rule[0].kind, Kind::rule);
    EXPECT_EQ(rule[0].spaceAbove, 16);

    const auto quote = blocksOf("> one **two**\n>\n> three", newsBodyLook());
    ASSERT_EQ(quote.size(), 1);
    EXPECT_EQ(quote[0].kind, Kind::quote);
    // A quote is one block, and its paragraphs are joined with nothing between them, so "two" runs
    // straight into "three".
    EXPECT_EQ(quote[0].text(), QStringLiteral("one twothree"));

    // A table is a column of its cells' texts in reading order.
    const auto table = blocksOf("| a | b |\n|---|---|\n| 1 | 2 |", newsBodyLook());
    // Each cell is expected as a block of its own, header first and then row by row; the "|---|"
    // line leaves nothing behind.
    QStringList cells;
    for (const MdBlock &block : table) cells << block.text();
    EXPECT_EQ(cells, (QStringList{"a", "b", "1", "2"}));
}

}  // namespace

}  // namespace markdown_blocks_test
