#pragma once
// The news feature's public header: the built-in release notes (NewsItem, NewsService and their
// helpers), the markdown reader that turns a text into a tree of elements, the block builder that
// both markdown bodies share, the body views and the release-notes screen. The sign-in card's news
// corner (features/auth) and the legal pages use it.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class QTextLayout;

// ---- Markdown reader -------------------------------------------------------------------------

/// One node of a read markdown document: a text node, or an element with an HTML tag name
/// ("p", "h1", "ul", "li", "pre", "code", "img", "br", "table", "del", …), its attributes and its
/// children. Elements that cannot hold anything ("br", "img", "hr") have no child list at all.
struct MdNode {
    bool isText = false;
    QString text{};  // a text node's text
    QString tag{};   // an element's tag
    QList<QPair<QString, QString>> attributes{};
    std::optional<QList<MdNode>> children{};

    static MdNode textNode(QString text);
    static MdNode element(QString tag, std::optional<QList<MdNode>> children = QList<MdNode>{});

    /// The attribute's value, or nothing when the element has none of that name.
    std::optional<QString> attribute(const QString &name) const;
    /// The text of every descendant text node, in order, with nothing in between.
    QString plainText() const;
    bool operator==(const MdNode &) const = default;
};

/// Reads `text` as GitHub-flavoured markdown (tables, strikethrough, autolinks, task items and
/// footnotes) into its top-level nodes. Raw HTML comes back as text nodes of its source, so it
/// shows as written; nothing is ever interpreted as HTML. Soft line breaks become one blank.
QList<MdNode> readMarkdown(const QString &text);
/// Registers cmark-gfm's extensions once per process (safe from any thread); every reader calls it first.
void registerMarkdownExtensions();

// ---- Blocks shared by the markdown bodies ----------------------------------------------------

/// A styled run of text in a block.
struct MdRun {
    QString text{};
    double size = 14;
    int weight = 400;
    bool italic = false;
    bool mono = false;
    QColor color{};
    bool operator==(const MdRun &) const = default;
};

/// One block of a markdown body, in column order.
struct MdBlock {
    enum class Kind { text, listRow, code, quote, rule, image };
    Kind kind = Kind::text;
    QList<MdRun> runs;        // text, list row, code and quote content
    double lineHeight = 1.7;  // multiple of the run size
    QString marker;           // list rows: "•" or "1."
    MdRun markerStyle;        // list rows
    double indent = 0;        // list rows
    QString src;              // images
    double spaceAbove = 0;
    double spaceBelow = 0;
    /// The runs' texts joined.
    QString text() const;
    bool operator==(const MdBlock &) const = default;
};

/// What tells the two bodies apart (the release-notes body and the sign-in card's article).
struct MarkdownBodyLook {
    QColor body, heading, accent, marker, quoteText;
    double baseSize = 14;
    /// List items as inline runs (bold kept) or as their plain text.
    bool listItemsInline = true;
    double listLineHeight = 1.7;
    double codeFillAlpha = 0.082;
    double codeBorderAlpha = 0.082;
    double ruleAlpha = 0.125;
};

/// The look of NewsMarkdownBody (fixed light-on-dark colours).
MarkdownBodyLook newsBodyLook();

/// The blocks of a read document under `look`; an element that gives nothing is skipped.
QList<MdBlock> buildMarkdownBlocks(const QList<MdNode> &nodes, const MarkdownBodyLook &look);

/// Loads the picture at a markdown image address and calls `done` on the UI thread, with a null
/// image when it fails; `done` must not run after `context` is gone. Wired to the media path by
/// the window; a view without a loader shows no pictures.
using MarkdownImageLoader =
    std::function<void(const QString &src, QObject *context, std::function<void(const QImage &)> done)>;
/// The loader that new bodies use (empty until the window sets one).
void setDefaultMarkdownImageLoader(MarkdownImageLoader loader);
MarkdownImageLoader defaultMarkdownImageLoader();

/// A painted column of markdown blocks; its height follows its width. Links are coloured and
/// never followed; nothing takes input.
class MarkdownBlocksView : public QWidget {
public:
    MarkdownBlocksView(QString text, MarkdownBodyLook look, QWidget *parent = nullptr);
    ~MarkdownBlocksView() override;

    const QList<MdBlock> &blocks() const { return _blocks; }
    /// The block rectangles of the last layout, in widget coordinates (the image ones are empty
    /// while no picture is there).
    QList<QRectF> blockRects(int width) const;
    void setImageLoader(MarkdownImageLoader loader);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 400)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Laid;
    const Laid &_layout(int width) const;
    void _loadImages();

    QString _text;
    MarkdownBodyLook _look;
    QList<MdBlock> _blocks;
    QHash<QString, QImage> _images;
    MarkdownImageLoader _loader;
    mutable std::unique_ptr<Laid> _laid;
};

/// The release-notes and legal body: a markdown text drawn as a column of blocks in fixed
/// light-on-dark colours.
class NewsMarkdownBody : public MarkdownBlocksView {
public:
    explicit NewsMarkdownBody(QString text, QWidget *parent = nullptr);
};

// ---- Release notes ---------------------------------------------------------------------------

/// One release note; every field is text.
struct NewsItem {
    QString title{};
    QString date{};  // "YYYY-MM-DD", possibly empty
    QString version{};
    QString summary{};
    QString body{};    // line format: "## " captions, "- " bullets, paragraphs
    QString image{};   // asset key of the cover, or empty
    QString covers{};  // one version, or two joined by an en dash "–"
    bool operator==(const NewsItem &) const = default;
};

namespace NewsService {
/// A fresh list of the built-in notes in their stored order (newest first), with title, summary
/// and body translated now, so a language switch shows in the next call. Never fails.
QCoro::Task<QList<NewsItem>> fetchNews();
/// The same list, at once.
QList<NewsItem> newsNow();
/// Opens the product's web site in the external browser; every failure is ignored.
QCoro::Task<> openInBrowser();
/// The product's web site address that openInBrowser opens and the card menu copies.
QString webSite();
}  // namespace NewsService

/// The notes in display order: later dates first, undated notes last, ties in the given order.
QList<NewsItem> newestFirst(const QList<NewsItem> &notes);
/// "24 ноября 2026" for "2026-11-24" (month translated); a text that is no date, unchanged.
QString newsDate(const QString &text);
/// Whether `covers` (a version or "lower–upper") includes `running`; false for an empty text.
bool releaseCovers(const QString &covers, const QString &running);
/// The same against the running version.
bool releaseCovers(const QString &covers);
/// The application version the notes are compared with (the one the RPC headers carry).
QString runningVersion();

/// One line of a release body as the card draws it.
struct ReleaseLine {
    enum class Kind { caption, bullet, paragraph };
    Kind kind;
    QString text;
    bool operator==(const ReleaseLine &) const = default;
};
/// A body split at line feeds and read by the line format; blank lines give nothing.
QList<ReleaseLine> releaseLines(const QString &body);

/// The release-notes screen over the whole window: a timeline of the notes, newest first.
/// "Закрыть" (wide), the back chevron (compact) and Escape call `onClose` (the window's
/// AppState::closeNews). Follows the tokens and the locale of `state`.
QWidget *makeNewsScreen(AppState &state, std::function<void()> onClose, QWidget *parent = nullptr);
