// The markdown reader: cmark-gfm with its table, strikethrough, autolink, task-list and footnote
// extensions, turned into MdNode trees with HTML tag names. Raw HTML is kept as text.

#include "features/news/news.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <mutex>

// Parsing and conversion are two stages: readMarkdown lets cmark build its own tree, then
// convertChildren and convert call each other down that tree and copy it into MdNode values. Every
// string is copied on the way, so the result outlives the cmark tree, which is freed before
// readMarkdown returns. The one piece of context carried down is the tightList flag, which runs
// from a list through its items to their paragraphs. Extension nodes are told apart by type name,
// after the switch over the built-in types.
MdNode MdNode::textNode(QString text) {
    MdNode n;
    n.isText = true;
    n.text = std::move(text);
    return n;
}

MdNode MdNode::element(QString tag, std::optional<QList<MdNode>> children) {
    MdNode n;
    n.tag = std::move(tag);
    n.children = std::move(children);
    return n;
}

// Takes the first pair with that name, should there be duplicates. An attribute that is present
// but empty, such as an image's alt without text, gives an empty string and not nullopt.
std::optional<QString> MdNode::attribute(const QString &name) const {
    for (const auto &[key, value] : attributes)
        if (key == name) return value;
    return std::nullopt;
}

namespace {

// Walks depth first and adds to one shared string. Elements without a child list add nothing, so
// two words parted only by a "br" run together.
void appendPlain(const MdNode &node, QString &out) {
    if (node.isText) {
        out += node.text;
        return;
    }
    if (node.children)
        for (const MdNode &child : *node.children) appendPlain(child, out);
}

// The pointer belongs to the cmark node; fromUtf8 copies the bytes, so the string stays valid
// after the tree is freed. A node without a literal gives an empty string.
QString literalOf(cmark_node *node) {
    const char *text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// Cuts a single line feed: "a\n\n" becomes "a\n", so blank lines written at the end of a code
// block survive.
QString withoutFinalNewline(QString text) {
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

// Extension node types get their numbers when the extensions are registered, so they cannot be
// case labels and are compared by name.
bool typeIs(cmark_node *node, const char *name) {
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QList<MdNode> convertChildren(cmark_node *parent, bool tightList);

// A table's rows: the first is the header row, the others the body.
MdNode convertTable(cmark_node *table) {
    QList<MdNode> head, body;
    bool first = true;
    for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        QList<MdNode> cells;
        for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
            cells.append(
                MdNode::element(first ? QStringLiteral("th") : QStringLiteral("td"), convertChildren(cell, false)));
        (first ? head : body).append(MdNode::element(QStringLiteral("tr"), cells));
        // Flips after the first row, so a table of three rows gives one "tr" of "th" cells in the
        // head and two of "td" cells in the body.
        first = false;
    }
    QList<MdNode> parts{MdNode::element(QStringLiteral("thead"), head)};
    // A table with only a header row has no "tbody" at all, while "thead" is present in either
    // case.
    if (!body.isEmpty()) parts.append(MdNode::element(QStringLiteral("tbody"), body));
    return MdNode::element(QStringLiteral("table"), parts);
}

// One node, appended to `out` (a paragraph of a tight list item gives its children instead).
void convert(cmark_node *node, bool tightList, QList<MdNode> &out) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        // A tight "- a" becomes li > text, a loose one li > p > text. The paragraph may add
        // several nodes to the parent's list this way, which is why convert appends to `out` and
        // does not return one node.
        if (tightList) {
            out += convertChildren(node, false);
            return;
        }
        out.append(MdNode::element(QStringLiteral("p"), convertChildren(node, false)));
        return;
    case CMARK_NODE_HEADING:
        out.append(MdNode::element(QStringLiteral("h%1").arg(cmark_node_get_heading_level(node)),
                                   convertChildren(node, false)));
        return;
    case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        // Tightness is a property of the list, so it is read here and handed down. A nested list
        // ignores the flag it receives and reads its own.
        MdNode list = MdNode::element(ordered ? QStringLiteral("ol") : QStringLiteral("ul"),
                                      convertChildren(node, cmark_node_get_list_tight(node) != 0));
        // The attribute is written only when the number differs from 1: a list that begins "3."
        // gets start="3", one that begins "1." gets none.
        if (ordered && cmark_node_get_list_start(node) != 1)
            list.attributes.append({QStringLiteral("start"), QString::number(cmark_node_get_list_start(node))});
        out.append(std::move(list));
        return;
    }
    case CMARK_NODE_ITEM: {
        MdNode item = MdNode::element(QStringLiteral("li"), convertChildren(node, tightList));
        out.append(std::move(item));
        return;
    }
    case CMARK_NODE_BLOCK_QUOTE:
        out.append(MdNode::element(QStringLiteral("blockquote"), convertChildren(node, false)));
        return;
    case CMARK_NODE_CODE_BLOCK: {
        MdNode code = MdNode::element(QStringLiteral("code"),
                                      QList<MdNode>{MdNode::textNode(withoutFinalNewline(literalOf(node)))});
        // Only the first word of the info string counts: "cpp title=x" gives "language-cpp".
        // Indented code and bare fences have no info and get no class. The class must be set
        // before the next append, which copies `code` into the "pre".
        const char *info = cmark_node_get_fence_info(node);
        if (info && *info)
            code.attributes.append(
                {QStringLiteral("class"),
                 QStringLiteral("language-") + QString::fromUtf8(info).section(QLatin1Char(' '), 0, 0)});
        out.append(MdNode::element(QStringLiteral("pre"), QList<MdNode>{code}));
        return;
    }
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE: out.append(MdNode::textNode(withoutFinalNewline(literalOf(node)))); return;
    case CMARK_NODE_THEMATIC_BREAK: out.append(MdNode::element(QStringLiteral("hr"), std::nullopt)); return;
    case CMARK_NODE_TEXT: out.append(MdNode::textNode(literalOf(node))); return;
    // A blank keeps the last word of one source line apart from the first word of the next.
    case CMARK_NODE_SOFTBREAK: out.append(MdNode::textNode(QStringLiteral(" "))); return;
    case CMARK_NODE_LINEBREAK: out.append(MdNode::element(QStringLiteral("br"), std::nullopt)); return;
    case CMARK_NODE_CODE:
        out.append(MdNode::element(QStringLiteral("code"), QList<MdNode>{MdNode::textNode(literalOf(node))}));
        return;
    case CMARK_NODE_EMPH: out.append(MdNode::element(QStringLiteral("em"), convertChildren(node, false))); return;
    case CMARK_NODE_STRONG: out.append(MdNode::element(QStringLiteral("strong"), convertChildren(node, false))); return;
    case CMARK_NODE_LINK: {
        MdNode link = MdNode::element(QStringLiteral("a"), convertChildren(node, false));
        link.attributes.append({QStringLiteral("href"), QString::fromUtf8(cmark_node_get_url(node))});
        out.append(std::move(link));
        return;
    }
    case CMARK_NODE_IMAGE: {
        MdNode image = MdNode::element(QStringLiteral("img"), std::nullopt);
        const QString src = QString::fromUtf8(cmark_node_get_url(node));
        if (!src.isEmpty()) image.attributes.append({QStringLiteral("src"), src});
        // cmark keeps the alternative text as child nodes, which may be styled. They are converted
        // and flattened, so "![a *b* c](x)" gets the alt "a b c". Unlike src, alt is added even
        // when empty.
        QString alt;
        for (const MdNode &child : convertChildren(node, false)) appendPlain(child, alt);
        image.attributes.append({QStringLiteral("alt"), alt});
        out.append(std::move(image));
        return;
    }
    case CMARK_NODE_FOOTNOTE_DEFINITION:
        out.append(MdNode::element(QStringLiteral("div"), convertChildren(node, false)));
        return;
    // Holds the reference's literal as plain text; no link to the definition is made.
    case CMARK_NODE_FOOTNOTE_REFERENCE:
        out.append(MdNode::element(QStringLiteral("sup"), QList<MdNode>{MdNode::textNode(literalOf(node))}));
        return;
    default: break;
    }
    if (typeIs(node, "table")) {
        out.append(convertTable(node));
    } else if (typeIs(node, "strikethrough")) {
        out.append(MdNode::element(QStringLiteral("del"), convertChildren(node, false)));
    } else if (typeIs(node, "tasklist")) {
        // A task item is an item whose box is not drawn.
        out.append(MdNode::element(QStringLiteral("li"), convertChildren(node, tightList)));
    } else {
        // Anything else keeps its content.
        out.append(MdNode::element(QStringLiteral("div"), convertChildren(node, false)));
    }
}

// Goes through the direct children in document order and hands each the same flag. A childless
// parent gives an empty list, which differs from the missing list of "br", "img" and "hr" when
// nodes are compared.
QList<MdNode> convertChildren(cmark_node *parent, bool tightList) {
    QList<MdNode> out;
    for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
        convert(child, tightList, out);
    return out;
}

}  // namespace

QString MdNode::plainText() const {
    QString out;
    appendPlain(*this, out);
    return out;
}

void registerMarkdownExtensions() {
    static std::once_flag registered;
    // Callers that arrive during the first registration wait until it has finished, so none of
    // them looks up a half-filled registry.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

QList<MdNode> readMarkdown(const QString &text) {
    registerMarkdownExtensions();

    // Footnotes are switched on by a parser option, not by an attached extension, and so are
    // missing from the names below. UTF-8 validation replaces invalid sequences with U+FFFD.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8;
    cmark_parser *parser = cmark_parser_new(options);
    // The lookup finds registered extensions only, hence the registration above. A name that is
    // not found is skipped, and its syntax then stays ordinary text.
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    // The parser wants a length in bytes, which differs from the QString's length: "é" is one
    // character but two bytes.
    const QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    // The document node itself is dropped and only its children are returned. The conversion must
    // come before the free below, because it reads strings owned by the tree.
    QList<MdNode> nodes = document ? convertChildren(document, false) : QList<MdNode>{};
    if (document) cmark_node_free(document);
    cmark_parser_free(parser);
    return nodes;
}
