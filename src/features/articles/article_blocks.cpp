/*
 * Turns a tree of parsed HTML nodes into a flat list of blocks to be drawn from top to bottom. The
 * walk gathers neighbouring inline nodes as runs and closes them into a paragraph whenever a
 * block-level element begins or the siblings end. Formulas become nested rows and columns, and
 * tables become grids of plain text. Vertical spacing is put into the list as gap blocks. The
 * pictures are handed over at construction and looked up by node id; the conversion itself changes
 * no state of the renderer.
 */
#include "features/articles/article_blocks.h"

#include "features/articles/article_metrics.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;
namespace am = article_metrics;

namespace article_blocks {

article::Block gap(double height) { return {.kind = article::Block::Kind::gap, .height = height}; }

article::Block line(QString text, double size, bool bold = false) {
    return {.kind = article::Block::Kind::text, .text = std::move(text), .size = size, .bold = bold};
}

// Searches the run and its children in depth and stops at the first visible text. A line separator
// counts as blank, so a paragraph made of nothing but br elements is dropped.
bool hasText(const article::Run &run) {
    if (!run.text.trimmed().isEmpty()) return true;
    for (const article::Run &child : run.children)
        if (hasText(child)) return true;
    return false;
}

// The pointers lead into `node.children`, so they hold only while the tree lives and is not
// changed.
QList<const article::HtmlNode *> childElements(const article::HtmlNode &node) {
    QList<const article::HtmlNode *> out;
    for (const article::HtmlNode &child : node.children)
        if (child.kind == article::HtmlNode::Kind::element) out.append(&child);
    return out;
}

// Descends through every element, so rows inside thead or tbody are found too, in document order.
// `hasHeader` is raised and not reset here; the caller has to start with false.
void collectRows(const article::HtmlNode &node, QList<const article::HtmlNode *> &rows, bool &hasHeader) {
    for (const article::HtmlNode &child : node.children) {
        if (child.kind != article::HtmlNode::Kind::element) continue;
        if (child.tag == u"th"_s) hasHeader = true;
        if (child.tag == u"tr"_s) rows.append(&child);
        collectRows(child, rows, hasHeader);
    }
}

// Asks the reader for the size without decoding the pixels. Bytes that are no readable PNG give an
// invalid size, -1 by -1, which goes into the picture block as it is.
QSize pngSize(const QByteArray &png) {
    // QBuffer wants a pointer to a non-const array; the copy shares its data, so no bytes are
    // duplicated.
    QByteArray data = png;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.size();
}

}  // namespace article_blocks

namespace article {

// A run's own text comes before that of its children: "a" with the children "b" and "c" gives
// "abc".
QString runText(const Run &run) {
    QString out = run.text;
    for (const Run &child : run.children) out += runText(child);
    return out;
}

ArticleRenderer::ArticleRenderer(QHash<int, QByteArray> images)
    : _images(std::move(images)) {}

QList<Block> ArticleRenderer::blocks(const QList<HtmlNode> &nodes) const {
    QList<Block> out;
    _blocks(nodes, out);
    return out;
}

// Closes the collected inline runs into one paragraph. `pending` is emptied even when the runs
// turn out blank, so they cannot leak into the next paragraph.
void ArticleRenderer::_flush(QList<Run> &pending, QList<Block> &out) {
    if (pending.isEmpty()) return;
    Run paragraph;
    paragraph.children = std::exchange(pending, {});
    // Runs that hold no visible text (a rule, an empty element, blanks) make no paragraph.
    if (!article_blocks::hasText(paragraph)) return;
    out.append({.kind = Block::Kind::paragraph, .size = am::kTextSize, .breakable = true, .runs = {paragraph}});
    out.append(article_blocks::gap(am::kAfterParagraph));
}

void ArticleRenderer::_blocks(const QList<HtmlNode> &nodes, QList<Block> &out) const {
    static const QSet<QString> containers{u"div"_s, u"section"_s, u"article"_s, u"p"_s};
    static const QSet<QString> headings{u"h1"_s, u"h2"_s, u"h3"_s, u"h4"_s};
    QList<Run> pending;
    for (const HtmlNode &node : nodes) {
        if (node.kind == HtmlNode::Kind::text) {
            // Blank text is dropped at the start of a paragraph, where it is mostly indentation
            // between tags, but kept after a run: the space between a bold and an italic word has
            // to survive.
            if (!pending.isEmpty() || !node.text.trimmed().isEmpty()) pending.append({.text = node.text});
            continue;
        }
        if (node.kind != HtmlNode::Kind::element) continue;
        const QString &tag = node.tag;
        if (containers.contains(tag)) {
            _flush(pending, out);
            // The nested call collects its own runs, so a container's text does not join its
            // neighbours: "a", a p with "b", then "c" make three paragraphs.
            _blocks(node.children, out);
        } else if (headings.contains(tag)) {
            _flush(pending, out);
            out.append(article_blocks::line(node.plainText(), tag == u"h1"_s ? am::kH1Size : am::kHeadingSize, true));
            out.append(article_blocks::gap(am::kAfterHeading));
        } else if (tag == u"table"_s) {
            _flush(pending, out);
            _table(node, out);
        } else if (tag == u"pre"_s) {
            _flush(pending, out);
            QString code = node.plainText();
            // Takes off one closing newline and no more, so "x\n\n" keeps an empty last line.
            if (code.endsWith(u'\n')) code.chop(1);
            out.append(
                {.kind = Block::Kind::text, .text = code, .size = am::kCodeSize, .mono = true, .breakable = true});
            out.append(article_blocks::gap(am::kAfterCode));
        } else if (tag == u"img"_s) {
            _flush(pending, out);
            // A picture that is not in the map falls back to its alt text as a line; without that
            // the element leaves neither a block nor a gap.
            if (const auto found = _images.constFind(node.id); found != _images.constEnd()) {
                const QSize pixels = article_blocks::pngSize(*found);
                out.append({.kind = Block::Kind::picture,
                            .png = *found,
                            .pixelsWide = pixels.width(),
                            .pixelsHigh = pixels.height()});
                out.append(article_blocks::gap(am::kAfterPicture));
            } else if (const QString alt = node.attribute(u"alt"_s).value_or(QString()); !alt.isEmpty()) {
                out.append(article_blocks::line(alt, am::kTextSize));
                out.append(article_blocks::gap(am::kAfterPicture));
            }
        } else if (tag == u"math"_s) {
            _flush(pending, out);
            out.append(math(node, am::kFormulaSize));
            out.append(article_blocks::gap(am::kAfterFormula));
        } else if (tag == u"ul"_s || tag == u"ol"_s) {
            _flush(pending, out);
            // Counts li elements alone, so other children of the list do not use up a number. The
            // first item gets 1.
            int number = 0;
            for (const HtmlNode *item : article_blocks::childElements(node)) {
                if (item->tag != u"li"_s) continue;
                if (tag == u"ol"_s) {
                    out.append(
                        article_blocks::line(QString::number(++number) + u". "_s + item->plainText(), am::kTextSize));
                } else {
                    out.append({.kind = Block::Kind::bullet,
                                .text = item->plainText(),
                                .size = am::kTextSize,
                                .spacing = am::kBulletSpacing});
                }
            }
        } else if (std::optional<Run> run = spans(node)) {
            // Any tag not handled above is taken as inline, so the text inside unknown elements is
            // kept.
            pending.append(std::move(*run));
        }
    }
    // Text after the last block-level element has nothing behind it to close it.
    _flush(pending, out);
}

std::optional<Run> ArticleRenderer::spans(const HtmlNode &node) const {
    if (node.kind == HtmlNode::Kind::text) return Run{.text = node.text};
    if (node.kind != HtmlNode::Kind::element) return std::nullopt;
    // A line separator breaks the line within the paragraph; a new paragraph would add its gap.
    if (node.tag == u"br"_s) return Run{.text = QString(QChar::LineSeparator)};
    Run run;
    const QString &tag = node.tag;
    if (tag == u"strong"_s || tag == u"b"_s) run.bold = true;
    if (tag == u"i"_s || tag == u"em"_s) run.italic = true;
    if (tag == u"u"_s) run.underline = true;
    if (tag == u"code"_s) {
        run.size = am::kCodeSize;
        run.mono = true;
    }
    if (tag == u"sup"_s) {
        run.size = am::kScriptSize;
        run.shift = am::kSuperShift;
    }
    if (tag == u"sub"_s) {
        run.size = am::kScriptSize;
        run.shift = -am::kSubShift;
    }
    // Children stay nested instead of being merged, so bold inside italic is a bold run within an
    // italic one.
    for (const HtmlNode &child : node.children)
        if (std::optional<Run> inner = spans(child)) run.children.append(std::move(*inner));
    return run;
}

// Builds a formula from the outside in, passing each part its font size. Scales multiply: with a
// fraction scale of 0.8, a fraction within a fraction at size 20 is set at 16 and its own parts at
// 12.8. A fraction or script without exactly two child elements falls through to a plain row.
Block ArticleRenderer::math(const HtmlNode &element, double size) const {
    const QList<const HtmlNode *> children = article_blocks::childElements(element);
    if (children.isEmpty()) return article_blocks::line(element.plainText(), size);
    const QString &tag = element.tag;
    if (tag == u"mfrac"_s && children.size() == 2) {
        // The numerator's box carries the fraction bar, so the denominator is added to the column
        // bare.
        Block numerator{.kind = Block::Kind::box,
                        .children = {math(*children[0], size * am::kFractionScale)},
                        .padding = am::kFractionSide,
                        .rule = am::kFractionBar};
        return {.kind = Block::Kind::column, .children = {numerator, math(*children[1], size * am::kFractionScale)}};
    }
    if (tag == u"msup"_s && children.size() == 2) {
        // The gap below the exponent lifts it; msub puts the same gap above its index to push it
        // down.
        Block script{
            .kind = Block::Kind::column,
            .children = {math(*children[1], size * am::kScriptScale), article_blocks::gap(size * am::kScriptLift)}};
        return {.kind = Block::Kind::row, .children = {math(*children[0], size), script}};
    }
    if (tag == u"msub"_s && children.size() == 2) {
        Block script{
            .kind = Block::Kind::column,
            .children = {article_blocks::gap(size * am::kScriptLift), math(*children[1], size * am::kScriptScale)}};
        return {.kind = Block::Kind::row, .children = {math(*children[0], size), script}};
    }
    Block row{.kind = Block::Kind::row};
    if (tag == u"msqrt"_s) row.children.append(article_blocks::line(u"√"_s, size));
    for (const HtmlNode *child : children) row.children.append(math(*child, size));
    return row;
}

void ArticleRenderer::_table(const HtmlNode &table, QList<Block> &out) const {
    QList<const HtmlNode *> rowNodes;
    bool hasHeader = false;
    article_blocks::collectRows(table, rowNodes, hasHeader);
    QList<QStringList> rows;
    qsizetype width = 0;
    for (const HtmlNode *row : rowNodes) {
        QStringList cells;
        for (const HtmlNode *cell : article_blocks::childElements(*row))
            if (cell->tag == u"td"_s || cell->tag == u"th"_s) cells.append(cell->plainText());
        // A row without cells is left out and does not count for the width.
        if (cells.isEmpty()) continue;
        width = std::max(width, cells.size());
        rows.append(cells);
    }
    if (rows.isEmpty()) return;
    // Pads short rows with empty cells to the widest one: next to a row of three, a row of two
    // gets one more.
    for (QStringList &row : rows)
        while (row.size() < width) row.append(QString());
    // However many rows hold th cells, at most one is marked as header.
    out.append({.kind = Block::Kind::table, .rows = rows, .headerRows = hasHeader ? 1 : 0});
    out.append(article_blocks::gap(am::kAfterTable));
}

}  // namespace article
