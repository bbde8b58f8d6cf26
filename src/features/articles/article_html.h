#pragma once
// The article body as an element tree: Markdown to HTML (cmark-gfm), the HTML fragment through
// gumbo into plain nodes of our own, the removal of elements that are never drawn, and the
// pictures that img sources refer to. Pure and thread-safe; the renderer runs it on a worker.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace article {

struct HtmlNode {
    enum class Kind { element, text, other };
    Kind kind = Kind::other;
    int id = 0;      // unique within one parse, in document order
    QString tag{};   // an element's lower-case name
    QString text{};  // a text node's text
    QList<QPair<QString, QString>> attributes{};
    QList<HtmlNode> children{};

    bool isElement(const QString &name) const { return kind == Kind::element && tag == name; }
    std::optional<QString> attribute(const QString &name) const;
    /// The text of every descendant text node, in order, without any styling.
    QString plainText() const;
};

/// Markdown with the table, strikethrough, autolink and task-list extensions and footnotes, to
/// HTML; raw HTML (a MathML formula) passes through.
QString markdownToHtml(const QString &markdown);

/// The top-level nodes of an HTML fragment read in a div. Throws ArticleRenderError when the
/// elements nest deeper than article_metrics::kMaxNesting (checked before parsing and on the tree).
QList<HtmlNode> parseFragment(const QString &html);

/// Removes script, style, template, head, iframe, object, embed, svg, video, audio and form
/// elements and every element with a hidden attribute, with everything inside them.
void removeHidden(QList<HtmlNode> &nodes);

/// The img elements under `nodes`, in document order.
QList<const HtmlNode *> images(const QList<HtmlNode> &nodes);

/// The picture bytes an img src refers to: photo n (1-based) of `photos`, or the decoded Base64
/// of an embedded PNG or JPEG picture; none for anything else. Throws ArticleRenderError on
/// malformed Base64.
std::optional<QByteArray> pictureBytes(const QString &src, const QList<QByteArray> &photos);

}  // namespace article
