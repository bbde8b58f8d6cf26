// The block builder that both markdown bodies share: read nodes to a column of styled blocks.

#include "features/news/news.h"
#include "features/news/news_metrics.h"
#include "util/colour.h"

namespace {

// Copies `style` with its text replaced, so one style can serve many runs.
MdRun runOf(QString text, const MdRun &style) {
    MdRun run = style;
    run.text = std::move(text);
    return run;
}

// Inline content: styles nest, "img" adds nothing, empty elements add their (empty) text.
void inlineRuns(const MdNode &node, QList<MdRun> &runs, MdRun style, const MarkdownBodyLook &look) {
    // `style` is passed by value, so what a tag changes reaches its descendants but not its
    // siblings: "a", a strong "b" and "c" give three runs, of which only the second is bold.
    if (node.isText) {
        runs.append(runOf(node.text, style));
        return;
    }
    const QString &tag = node.tag;
    if (tag == QLatin1String("strong") || tag == QLatin1String("b")) {
        style.weight = newsm::kBoldWeight;
    } else if (tag == QLatin1String("em") || tag == QLatin1String("i")) {
        style.italic = true;
    } else if (tag == QLatin1String("code")) {
        // Size and colour are replaced, not combined, so the innermost tag decides: code inside a
        // link has the code colour, a link inside code has the accent colour at the code size.
        style.mono = true;
        style.size = newsm::kCodeSize;
        style.color = withAlpha(look.accent, newsm::kCodeAlpha);
    } else if (tag == QLatin1String("a")) {
        // Only the colour marks a link; the run does not carry its target.
        style.color = look.accent;
    } else if (tag == QLatin1String("img")) {
        return;
    }
    if (node.children) {
        for (const MdNode &child : *node.children) inlineRuns(child, runs, style, look);
        return;
    }
    // Reached only by an element without a child list. An empty text is dropped here, while an
    // empty text node above still adds a run.
    const QString text = node.plainText();
    if (!text.isEmpty()) runs.append(runOf(text, style));
}

MdRun bodyStyle(const MarkdownBodyLook &look) {
    MdRun style;
    style.size = look.baseSize;
    style.color = look.body;
    return style;
}

// `lineHeight` is a multiple of the font size, and 0 means the font's own height. Callers that
// need another kind set it on the result.
MdBlock textBlock(QList<MdRun> runs, double lineHeight, double above, double below) {
    MdBlock block;
    block.runs = std::move(runs);
    block.lineHeight = lineHeight;
    block.spaceAbove = above;
    block.spaceBelow = below;
    return block;
}

MdBlock headingBlock(const MdNode &node, double size, int weight, double above, double below,
                     const MarkdownBodyLook &look) {
    MdRun style;
    style.size = size;
    style.weight = weight;
    style.color = look.heading;
    // A heading is one line of its plain text (its inline styles are dropped), at the font's height.
    return textBlock({runOf(node.plainText(), style)}, 0, above, below);
}

void build(const MdNode &node, const MarkdownBodyLook &look, QList<MdBlock> &out);

// True for at least one image with nothing but blank text around it: image, line feed, image
// passes, while a blank paragraph or an image inside a link does not. A true result also means
// `children` is set, which lets the caller dereference it unchecked.
bool picturesOnly(const MdNode &paragraph) {
    bool any = false;
    for (const MdNode &child : paragraph.children.value_or(QList<MdNode>{})) {
        if (child.isText) {
            if (!child.text.trimmed().isEmpty()) return false;
        } else if (child.tag == QLatin1String("img")) {
            any = true;
        } else {
            return false;
        }
    }
    return any;
}

void buildList(const MdNode &node, const MarkdownBodyLook &look, QList<MdBlock> &out) {
    const bool ordered = node.tag == QLatin1String("ol");
    MdRun marker;
    marker.size = look.baseSize;
    marker.color = look.marker;
    int number = 0;
    bool any = false;
    for (const MdNode &item : node.children.value_or(QList<MdNode>{})) {
        if (item.isText || item.tag != QLatin1String("li")) continue;
        // Counts only the "li" children, so blank text between items leaves no hole in the
        // numbering, which starts at 1 for each list.
        ++number;
        MdBlock row;
        row.kind = MdBlock::Kind::listRow;
        row.marker = ordered ? QString::number(number) + QLatin1Char('.') : QStringLiteral("•");
        row.markerStyle = marker;
        row.indent = newsm::kListIndent;
        row.lineHeight = look.listLineHeight;
        row.spaceBelow = newsm::kListRowBelow;
        const MdRun base = bodyStyle(look);
        // In both forms an item stays a single row: a list nested in it adds its text to that row
        // and gets no rows or markers of its own.
        if (look.listItemsInline) {
            for (const MdNode &child : item.children.value_or(QList<MdNode>{})) inlineRuns(child, row.runs, base, look);
        } else {
            row.runs.append(runOf(item.plainText(), base));
        }
        out.append(std::move(row));
        any = true;
    }
    // The list's own space below comes after its last row's.
    if (any) out.last().spaceBelow += newsm::kBlockBelow;
}

// Appends zero or more blocks for one node, chosen by its tag. The picture-only paragraph has to
// be tested before the plain one, since both are "p". An unknown element is unwrapped, and one
// without children adds nothing.
void build(const MdNode &node, const MarkdownBodyLook &look, QList<MdBlock> &out) {
    if (node.isText) {
        out.append(textBlock({runOf(node.text, bodyStyle(look))}, newsm::kBodyLineHeight, 0, 0));
        return;
    }
    const QString &tag = node.tag;
    if (tag == QLatin1String("h1")) {
        out.append(headingBlock(node, newsm::kH1Size, newsm::kH1Weight, newsm::kH1Above, newsm::kH1Below, look));
    } else if (tag == QLatin1String("h2")) {
        out.append(headingBlock(node, newsm::kH2Size, newsm::kH2Weight, newsm::kH2Above, newsm::kH2Below, look));
    } else if (tag == QLatin1String("h3")) {
        out.append(headingBlock(node, newsm::kH3Size, newsm::kH3Weight, newsm::kH3Above, newsm::kH3Below, look));
    } else if (tag == QLatin1String("p") && picturesOnly(node)) {
        // A paragraph of nothing but pictures (the reader puts every image inside one) is those
        // pictures as blocks; read inline, they would vanish and leave an empty line.
        for (const MdNode &child : *node.children)
            if (!child.isText) build(child, look, out);
    } else if (tag == QLatin1String("p")) {
        // The base style is made afresh for each child. An image standing beside words adds no run
        // here.
        QList<MdRun> runs;
        for (const MdNode &child : node.children.value_or(QList<MdNode>{}))
            inlineRuns(child, runs, bodyStyle(look), look);
        out.append(textBlock(std::move(runs), newsm::kBodyLineHeight, 0, newsm::kBlockBelow));
    } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
        buildList(node, look, out);
    } else if (tag == QLatin1String("blockquote")) {
        MdRun style;
        style.size = look.baseSize;
        style.color = look.quoteText;
        // The quote is one run of plain text, so links and bold inside it lose their styles, and
        // everything it contains shares a single block.
        MdBlock quote = textBlock({runOf(node.plainText(), style)}, newsm::kQuoteLineHeight, 0, newsm::kBlockBelow);
        quote.kind = MdBlock::Kind::quote;
        out.append(std::move(quote));
    } else if (tag == QLatin1String("pre")) {
        const QList<MdNode> children = node.children.value_or(QList<MdNode>{});
        // When the first child is an element, its text alone is the code and later siblings are
        // left out; otherwise the text of the whole node is used. A "pre" holding a "code" with
        // "x" and a "pre" holding "x" directly both give "x".
        const bool codeChild = !children.isEmpty() && !children.first().isText;
        MdRun style;
        style.mono = true;
        style.size = newsm::kCodeSize;
        style.color = withAlpha(look.accent, newsm::kCodeAlpha);
        MdBlock code = textBlock({runOf(codeChild ? children.first().plainText() : node.plainText(), style)},
                                 newsm::kCodeLineHeight, 0, newsm::kBlockBelow);
        code.kind = MdBlock::Kind::code;
        out.append(std::move(code));
    } else if (tag == QLatin1String("hr")) {
        MdBlock rule;
        rule.kind = MdBlock::Kind::rule;
        rule.spaceAbove = rule.spaceBelow = newsm::kRuleSpace;
        out.append(rule);
    } else if (tag == QLatin1String("img")) {
        // An image with a missing or empty source gives no block, so the view can use `src` as the
        // key of its pictures.
        if (const auto src = node.attribute(QStringLiteral("src")); src && !src->isEmpty()) {
            MdBlock image;
            image.kind = MdBlock::Kind::image;
            image.src = *src;
            image.spaceBelow = newsm::kBlockBelow;
            out.append(image);
        }
    } else if (node.children) {
        // Any other element: its children as blocks, in a column.
        for (const MdNode &child : *node.children) build(child, look, out);
    }
}

}  // namespace

// Joins the runs without separators. A list row's marker is kept apart from the runs and is not
// included.
QString MdBlock::text() const {
    QString out;
    for (const MdRun &run : runs) out += run.text;
    return out;
}

// The alphas for code and rules are not set here and keep the defaults of the struct. Inline list
// items let links and bold survive inside rows.
MarkdownBodyLook newsBodyLook() {
    MarkdownBodyLook look;
    look.body = newsm::kBodyText;
    look.heading = newsm::kHeading;
    look.accent = newsm::kAccent;
    look.marker = newsm::kMarker;
    look.quoteText = newsm::kQuoteText;
    look.baseSize = newsm::kBaseSize;
    look.listItemsInline = true;
    look.listLineHeight = newsm::kBodyLineHeight;
    return look;
}

// The blocks come out flat and in document order; a node may add several, as a list does with one
// per item.
QList<MdBlock> buildMarkdownBlocks(const QList<MdNode> &nodes, const MarkdownBodyLook &look) {
    QList<MdBlock> out;
    for (const MdNode &node : nodes) build(node, look, out);
    return out;
}
