// The card preview's runs and its four-line cut.

#include "features/auth/markdown_preview.h"

#include <QRegularExpression>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace markdown_preview_test {

namespace {

QStringList texts(const QList<MdRun> &runs) {
    QStringList out;
    for (const MdRun &run : runs) out << run.text;
    return out;
}

TEST(MarkdownPreview, ParagraphsAreSetOffByBlanks) {
    const QList<MdRun> bold = previewRuns(QStringLiteral("Hello **world**"));
    EXPECT_EQ(texts(bold), (QStringList{"Hello ", "world", " "}));
    EXPECT_EQ(bold[0].weight, 400);
    EXPECT_EQ(bold[1].weight, 700);
    EXPECT_EQ(bold[2].weight, 400);

    // None before the first paragraph, two between, one at the end.
    EXPECT_EQ(texts(previewRuns(QStringLiteral("one\n\ntwo"))), (QStringList{"one", " ", " ", "two", " "}));
    // List items and the headings around them stay apart.
    EXPECT_TRUE(texts(previewRuns(QStringLiteral("#### New\n\n- first.\n- second\n\n#### Next")))
                    .join(QString())
                    .contains(QRegularExpression(QStringLiteral("^New\\s+first\\.\\s+second\\s+Next\\s*$"))));
    // A hard break is one blank; an image vanishes.
    EXPECT_EQ(texts(previewRuns(QStringLiteral("a  \nb ![x](https://e/x.png)"))), (QStringList{"a", " ", "b ", " "}));
}

TEST(MarkdownPreview, HeadingsBrightenButFourthLevelStaysPlain) {
    const QList<MdRun> h1 = previewRuns(QStringLiteral("# Top"));
    ASSERT_EQ(h1.size(), 1);
    EXPECT_EQ(h1[0].weight, 700);
    EXPECT_GT(h1[0].color.alphaF(), 0.7);
    const QList<MdRun> h4 = previewRuns(QStringLiteral("#### Low"));
    ASSERT_EQ(h4.size(), 1);
    EXPECT_EQ(h4[0].weight, 400);
    EXPECT_LT(h4[0].color.alphaF(), 0.6);
    // A link shows its text only, in the accent.
    const QList<MdRun> link = previewRuns(QStringLiteral("[site](https://example.org)"));
    EXPECT_EQ(texts(link), (QStringList{"site", " "}));
    EXPECT_NE(link[0].color, link[1].color);
}

TEST(MarkdownPreview, CutsAfterTheLastLineWithAnEllipsis) {
    QString longText;
    for (int i = 0; i < 80; ++i) longText += QStringLiteral("word%1 ").arg(i);
    const auto cut = layoutPreview(previewRuns(longText), 200, 4);
    EXPECT_EQ(cut->lineCount(), 4);
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026)));
    const auto fits = layoutPreview(previewRuns(QStringLiteral("short")), 200, 4);
    EXPECT_EQ(fits->lineCount(), 1);
    EXPECT_FALSE(fits->text().contains(QChar(0x2026)));
}

}  // namespace

}  // namespace markdown_preview_test
