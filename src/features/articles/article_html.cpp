/*
 * Turns Markdown into HTML and an HTML fragment into a tree of HtmlNode values, and provides the
 * later steps on that tree: dropping hidden elements, listing images and resolving an image source
 * to bytes. parseFragment checks the nesting twice, on the raw tags before gumbo runs and on
 * gumbo's finished tree, which bounds the recursion of the functions that walk the result. The
 * nodes are copies, so gumbo's memory is freed before they are returned. The pointers from
 * images() refer to the list passed in, so removeHidden belongs before that call.
 */
#include "features/articles/article_html.h"

#include "features/articles/article_metrics.h"
#include "features/articles/articles.h"
#include "features/news/news.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace article_html {

// Elements whose end tag HTML lets the writer leave out, and void elements: neither counts
// towards the nesting estimate made before parsing.
const QSet<QString> &uncounted() {
    static const QSet<QString> names{u"p"_s,        u"li"_s,      u"dt"_s,       u"dd"_s,    u"tr"_s,    u"td"_s,
                                     u"th"_s,       u"option"_s,  u"optgroup"_s, u"thead"_s, u"tbody"_s, u"tfoot"_s,
                                     u"colgroup"_s, u"caption"_s, u"rp"_s,       u"rt"_s,    u"html"_s,  u"head"_s,
                                     u"body"_s,     u"area"_s,    u"base"_s,     u"br"_s,    u"col"_s,   u"embed"_s,
                                     u"hr"_s,       u"img"_s,     u"input"_s,    u"link"_s,  u"meta"_s,  u"source"_s,
                                     u"track"_s,    u"wbr"_s,     u"param"_s,    u"keygen"_s};
    return names;
}

bool isNameStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':'; }

// An upper bound of the element nesting of `html`, read from its tags alone: every start tag that
// is not void, self-closed or of an element with an optional end tag opens a level, every end tag
// closes one. Stops counting as soon as the bound passes `limit`. Linear; gumbo's own work on a
// deeply nested body grows with the square of the depth, so such a body never reaches it.
bool nestsDeeperThan(const QString &html, int limit) {
    int depth = 0;
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (html[i] != u'<') continue;
        if (html.mid(i, 4) == u"<!--"_s) {
            const qsizetype end = html.indexOf(u"-->"_s, i + 4);
            // Without an end to the comment the count stops here, with the levels seen so far
            // still within the limit.
            if (end < 0) return false;
            // Lands on the closing bracket, and the loop's own increment steps past it.
            i = end + 2;
            continue;
        }
        qsizetype j = i + 1;
        const bool closing = j < n && html[j] == u'/';
        if (closing) ++j;
        // A bracket not followed by a letter is plain text, as in "a < 3".
        if (j >= n || !isNameStart(html[j])) continue;
        const qsizetype nameStart = j;
        while (j < n && isNameChar(html[j])) ++j;
        const QString name = html.mid(nameStart, j - nameStart).toLower();
        const qsizetype close = html.indexOf(u'>', j);
        if (close < 0) return false;
        const bool selfClosed = close > 0 && html[close - 1] == u'/';
        // Moves on before the tests below, so the attributes of an uncounted element are passed
        // over too.
        i = close;
        if (uncounted().contains(name)) continue;
        if (closing) {
            // Held at 0 so that stray end tags cannot offset later start tags: "</b></b><i>" ends
            // at depth 1, not at -1.
            depth = std::max(0, depth - 1);
        } else if (!selfClosed && ++depth > limit) {
            // With a limit of 2, "<div><b><i>" returns at its third tag without reading the rest.
            return true;
        }
    }
    return false;
}

QString tagName(const GumboElement &element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    // MathML elements gumbo does not know (mfrac, msup, mrow…): the name from the source text.
    GumboStringPiece piece = element.original_tag;
    // Narrows the piece in place from the whole source tag to the text inside its brackets.
    gumbo_tag_from_original_text(&piece);
    const QString raw = QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length));
    // Cuts at the first blank, slash or bracket, so neither attributes nor a closing slash end up
    // in the name.
    qsizetype end = 0;
    while (end < raw.size() && !raw[end].isSpace() && raw[end] != u'/' && raw[end] != u'>') ++end;
    return raw.left(end).toLower();
}

// The deepest element nesting of gumbo's tree, walked without recursion.
int treeDepth(const GumboNode *root) {
    int deepest = 0;
    // The root counts as 0: for "<div><b>" below gumbo's html element the result is 2.
    std::vector<std::pair<const GumboNode *, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // Only these two types use the element member of the node's union; reading children from a
        // text node would misread its data.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        deepest = std::max(deepest, depth);
        const GumboVector &children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.emplace_back(static_cast<const GumboNode *>(children.data[i]), depth + 1);
    }
    return deepest;
}

// Converts one node; the depth was checked before, so the recursion is bounded.
article::HtmlNode convert(const GumboNode *node, int &nextId) {
    article::HtmlNode out;
    // The counter is shared through the reference, so ids follow document order with a parent
    // before its children. "<p>a</p><p>b</p>" gets 1 for the first p, 2 for its text, 3 and 4 for
    // the second pair.
    out.id = nextId++;
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement &element = node->v.element;
        out.kind = article::HtmlNode::Kind::element;
        out.tag = tagName(element);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            // Names are lowered here because HtmlNode::attribute compares them exactly. Like the
            // other strings, they are copies that outlive gumbo's tree.
            out.attributes.append({QString::fromUtf8(attribute->name).toLower(), QString::fromUtf8(attribute->value)});
        }
        for (unsigned i = 0; i < element.children.length; ++i)
            out.children.append(convert(static_cast<const GumboNode *>(element.children.data[i]), nextId));
        break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        out.kind = article::HtmlNode::Kind::text;
        out.text = QString::fromUtf8(node->v.text.text);
        break;
    // Comments and other remaining types keep their place and id but carry no content.
    default: out.kind = article::HtmlNode::Kind::other; break;
    }
    return out;
}

const QSet<QString> &removedTags() {
    static const QSet<QString> names{u"script"_s, u"style"_s, u"template"_s, u"head"_s,  u"iframe"_s, u"object"_s,
                                     u"embed"_s,  u"svg"_s,   u"video"_s,    u"audio"_s, u"form"_s};
    return names;
}

void collectImages(const QList<article::HtmlNode> &nodes, QList<const article::HtmlNode *> &out) {
    for (const article::HtmlNode &node : nodes) {
        // The pointer goes into the caller's list and holds only while that list is neither
        // changed nor destroyed.
        if (node.isElement(u"img"_s)) out.append(&node);
        collectImages(node.children, out);
    }
}

void appendPlain(const article::HtmlNode &node, QString &out) {
    // Texts are joined with nothing between them, so "<p>a</p><p>b</p>" gives "ab".
    if (node.kind == article::HtmlNode::Kind::text) out += node.text;
    for (const article::HtmlNode &child : node.children) appendPlain(child, out);
}

bool isStrictBase64(QStringView text) {
    // Base64 comes in groups of four. An empty text passes this test and the whole function.
    if (text.size() % 4 != 0) return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'=') {
            // Padding may only take the last two places: "QQ==" passes, while "Q===" fails at its
            // second character.
            if (i < text.size() - 2) return false;
            ++padding;
            continue;
        }
        // Refuses anything after padding has begun, such as "AB=C".
        if (padding > 0) return false;
        const bool ok =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (!ok) return false;
    }
    return true;
}

}  // namespace article_html

namespace article {

// Expects the name in lower case. An attribute written without a value yields an empty string and
// not nullopt, which is how removeHidden recognises a bare "hidden".
std::optional<QString> HtmlNode::attribute(const QString &name) const {
    for (const auto &[key, value] : attributes)
        if (key == name) return value;
    return std::nullopt;
}

QString HtmlNode::plainText() const {
    QString out;
    article_html::appendPlain(*this, out);
    return out;
}

QString markdownToHtml(const QString &markdown) {
    // Has to come first, since the lookup below finds only registered extensions; one that is not
    // found is left out.
    registerMarkdownExtensions();
    // Raw HTML must pass (formulas are MathML); the result is only ever read by our own parser.
    const int options = CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;
    cmark_parser *parser = cmark_parser_new(options);
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    QString html;
    if (document) {
        // The options are passed a second time because letting raw HTML through is decided while
        // rendering, not while parsing.
        char *rendered = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
        html = QString::fromUtf8(rendered);
        // The renderer's string comes from cmark's default allocator, which uses malloc, so it is
        // released with free.
        std::free(rendered);
        cmark_node_free(document);
    }
    // Freed last, because the extension list given to the renderer belongs to the parser.
    cmark_parser_free(parser);
    return html;
}

QList<HtmlNode> parseFragment(const QString &html) {
    if (article_html::nestsDeeperThan(html, article_metrics::kMaxNesting))
        throw ArticleRenderError("article: the body nests too deeply");
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // Parses the text as if it stood inside a div, the context of body content.
    options.fragment_context = GUMBO_TAG_DIV;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));
    if (!output) throw ArticleRenderError("article: the body could not be read");
    QList<HtmlNode> nodes;
    // The count on the raw tags leaves out elements such as li and td, so nested lists or tables
    // can still be too deep here. convert recurses and relies on this check.
    if (article_html::treeDepth(output->root) > article_metrics::kMaxNesting) {
        // Released by hand before the throw, as the output is a plain pointer.
        gumbo_destroy_output(&options, output);
        throw ArticleRenderError("article: the body nests too deeply");
    }
    // A fragment's nodes are the children of the html element gumbo puts around them.
    int nextId = 1;
    const GumboNode *root = output->root;
    if (root->type == GUMBO_NODE_ELEMENT) {
        const GumboVector &children = root->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            nodes.append(article_html::convert(static_cast<const GumboNode *>(children.data[i]), nextId));
    }
    gumbo_destroy_output(&options, output);
    return nodes;
}

void removeHidden(QList<HtmlNode> &nodes) {
    // Removing an element takes its whole subtree along, so the recursion below visits only the
    // nodes that stay.
    nodes.removeIf([](const HtmlNode &node) {
        return node.kind == HtmlNode::Kind::element &&
               (article_html::removedTags().contains(node.tag) || node.attribute(u"hidden"_s).has_value());
    });
    for (HtmlNode &node : nodes) removeHidden(node.children);
}

QList<const HtmlNode *> images(const QList<HtmlNode> &nodes) {
    QList<const HtmlNode *> out;
    article_html::collectImages(nodes, out);
    return out;
}

// Accepts a reference to one of `photos` or an embedded PNG or JPEG. Other sources give nullopt,
// while an accepted embedded form with malformed data throws.
std::optional<QByteArray> pictureBytes(const QString &src, const QList<QByteArray> &photos) {
    static const QRegularExpression photoSource(u"^photo:([0-9]+)$"_s);
    if (const QRegularExpressionMatch match = photoSource.match(src); match.hasMatch()) {
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        // Photos are numbered from 1, so photo:1 is the first entry and photo:0 is refused. `ok`
        // is false when the digits overflow 64 bits.
        if (!ok || number < 1 || number > photos.size()) return std::nullopt;
        return photos.at(static_cast<qsizetype>(number - 1));
    }
    // Checked before the data is scanned or decoded, so an oversized source costs no further work.
    if (src.size() > article_metrics::kEmbeddedPictureMaxChars) return std::nullopt;
    if (!src.startsWith(u"data:image/png;base64,"_s) && !src.startsWith(u"data:image/jpeg;base64,"_s))
        return std::nullopt;
    // Both accepted prefixes end with the first comma, so what follows it is the encoded data.
    const QStringView encoded = QStringView(src).mid(src.indexOf(u',') + 1);
    // QByteArray::fromBase64 skips invalid characters by default, so malformed data has to be
    // caught before it.
    if (!article_html::isStrictBase64(encoded)) throw ArticleRenderError("article: malformed embedded picture");
    return QByteArray::fromBase64(encoded.toLatin1());
}

}  // namespace article
