// Fuzz entry of the article body's reading: the first byte chooses Markdown or HTML, the rest is
// the body. It runs through Markdown to HTML, the fragment parser with its nesting limit, the
// removal of hidden elements, the picture sources and the block builder (no PDF), and checks
// that tables come out rectangular with at most one header row and that no paragraph is blank.
// A refusal (ArticleRenderError) is a normal outcome. The normal build replays the corpus.

#include "features/articles/article_blocks.h"
#include "features/articles/article_html.h"
#include "features/articles/articles.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace article_blocks_fuzz {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "article blocks fuzz check failed: %s\n", what);
    std::abort();
}

void check(const QList<article::Block> &blocks) {
    for (const article::Block &block : blocks) {
        if (block.kind == article::Block::Kind::table) {
            if (block.rows.isEmpty()) fail("an empty table");
            if (block.headerRows < 0 || block.headerRows > 1) fail("header rows");
            for (const QStringList &row : block.rows)
                if (row.size() != block.rows.first().size()) fail("a ragged table");
        }
        if (block.kind == article::Block::Kind::paragraph) {
            QString text;
            for (const article::Run &run : block.runs) text += article::runText(run);
            if (text.trimmed().isEmpty()) fail("a blank paragraph");
        }
        check(block.children);
    }
}

}  // namespace article_blocks_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const bool html = (data[0] & 1) != 0;
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QList<QByteArray> photos{QByteArray("one"), QByteArray("two")};
    try {
        QList<article::HtmlNode> nodes = article::parseFragment(html ? body : article::markdownToHtml(body));
        article::removeHidden(nodes);
        QHash<int, QByteArray> pictures;
        for (const article::HtmlNode *img : article::images(nodes))
            if (const auto bytes =
                    article::pictureBytes(img->attribute(QStringLiteral("src")).value_or(QString()), photos))
                pictures.insert(img->id, *bytes);
        article_blocks_fuzz::check(article::ArticleRenderer(pictures).blocks(nodes));
    } catch (const ArticleRenderError &) {}
    return 0;
}
