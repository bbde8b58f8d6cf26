#pragma once
// The article's block model: what the body's elements become before anything is laid out on a
// page. Plain values, so tests read them without a PDF; article_flow lays them out.

#include "features/articles/article_html.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace article {

/// A styled run of text; runs nest and styles add up from the outside in.
struct Run {
    QString text{};  // a leaf's text; a line break is QChar::LineSeparator
    std::optional<double> size{};
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool mono = false;
    double shift = 0;  // points the baseline moves up (negative: down)
    QList<Run> children{};

    bool operator==(const Run &) const = default;
};

struct Block {
    enum class Kind {
        text,       // plain text: `text` at `size`, `bold`, `mono`; `breakable` for code
        paragraph,  // `runs` as one text that may break across pages
        justified,  // `text` justified with `spacing` between lines (the description)
        bullet,     // `text` after a bullet
        table,      // `rows` (padded to one width) with `headerRows` header rows
        picture,    // `png`, `pixels` wide and high
        row,        // `children` side by side, centred vertically
        column,     // `children` one under the other, centred horizontally
        box,        // `children[0]` with `padding` left and right and a bottom rule of `rule`
        gap,        // `height` of empty space
    };
    Kind kind = Kind::gap;
    QString text{};
    double size = 12;
    bool bold = false;
    bool mono = false;
    bool breakable = false;
    double spacing = 0;
    QList<Run> runs{};
    QList<QStringList> rows{};
    int headerRows = 0;
    QByteArray png{};
    int pixelsWide = 0;
    int pixelsHigh = 0;
    QList<Block> children{};
    double padding = 0;
    double rule = 0;
    double height = 0;

    bool operator==(const Block &) const = default;
};

/// Builds blocks from the body's nodes. `images` maps an img element's id to the PNG drawn for it.
class ArticleRenderer {
public:
    explicit ArticleRenderer(QHash<int, QByteArray> images = {});

    /// The blocks of a node list, ending with its pending paragraph.
    QList<Block> blocks(const QList<HtmlNode> &nodes) const;
    /// The runs of one inline node (none for a node that is neither text nor element).
    std::optional<Run> spans(const HtmlNode &node) const;
    /// The block of one MathML element laid out at `size` points.
    Block math(const HtmlNode &element, double size) const;

private:
    void _blocks(const QList<HtmlNode> &nodes, QList<Block> &out) const;
    static void _flush(QList<Run> &pending, QList<Block> &out);
    void _table(const HtmlNode &table, QList<Block> &out) const;

    QHash<int, QByteArray> _images;
};

/// The concatenated text of a run tree.
QString runText(const Run &run);

}  // namespace article
