/*
 * Lays a list of article blocks onto fixed-size PDF pages and returns the bytes, with a subject
 * appended afterwards when one is given. writePdf sets up one writer and one painter and hands the
 * blocks in order to Flow::place, which either flows text line by line across pages or makes room
 * for a whole block and then paints it. The vertical cursor _y ties these steps together: drawing
 * starts at it, advances it, and a page break sets it back to zero. Text is laid out before it is
 * drawn, so heights are known when the page check is made.
 */
#include "features/articles/article_flow.h"

#include "features/articles/article_metrics.h"
#include "features/articles/article_tokens.h"
#include "features/articles/articles.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;
namespace am = article_metrics;

namespace article_flow {

// The resolved style of one stretch of text.
struct Style {
    // A run's own size replaces this value, while the flags below can only be switched on further
    // down the run tree.
    double size = am::kTextSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool mono = false;
    // Points upwards from the baseline: _drawLine subtracts it from y, so a shift of 3 raises the
    // glyphs by 3 points.
    double shift = 0;
};

// A range of the string given to the layout, with the raise and underline that _drawLine applies
// itself. The indices count characters after blanks have collapsed, not those of the source.
struct Segment {
    int start = 0;
    int length = 0;
    double shift = 0;
    bool underline = false;
};

// One text laid out in lines at a width; drawn line by line so that it can split across pages.
struct LaidText {
    // QTextLayout cannot be copied, so it is held by pointer; this makes LaidText move-only.
    std::unique_ptr<QTextLayout> layout;
    QList<Segment> segments;
    double spacing = 0;
    // Spacing counts only between lines: three lines of 12 with a spacing of 2 give 40, not 42.
    double height() const {
        double h = 0;
        for (int i = 0; i < layout->lineCount(); ++i) h += layout->lineAt(i).height() + (i > 0 ? spacing : 0);
        return h;
    }
};

// A no-break space is not in this set, so it survives the collapsing in _lay.
bool isCollapsible(QChar c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u'\f'; }

// Keeps the writer, the painter and the font families by reference, so all three must outlive it.
// One instance serves the whole document, because _y carries over from block to block.
class Flow {
public:
    Flow(QPdfWriter &writer, QPainter &painter, const article::FontFamilies &fonts)
        : _writer(writer),
          _painter(painter),
          _fonts(fonts) {}

    void place(const article::Block &block);

private:
    QFont _font(const Style &style) const;
    LaidText _lay(const QList<std::pair<QString, Style>> &pieces, double width, Qt::Alignment align,
                  double spacing) const;
    LaidText _layPlain(const QString &text, const Style &style, double width, Qt::Alignment align = Qt::AlignLeft,
                       double spacing = 0) const;
    void _drawLine(const LaidText &text, int index, QPointF topLeft) const;
    void _drawAll(const LaidText &text, QPointF topLeft) const;
    void _flowText(const LaidText &text, double left);
    void _whole(double height);
    void _newPage();
    void _table(const article::Block &block);
    QSizeF _measure(const article::Block &block) const;
    void _paint(const article::Block &block, QPointF topLeft) const;
    void _runs(const article::Run &run, Style style, QList<std::pair<QString, Style>> &out) const;

    QPdfWriter &_writer;
    QPainter &_painter;
    const article::FontFamilies &_fonts;
    double _y = 0;  // below the top margin of the current page
};

QFont Flow::_font(const Style &style) const {
    QString family = _fonts.regular;
    // Tested first because there is one monospace family for all weights: bold mono text keeps
    // that family and gets its weight from the flag set below.
    if (style.mono) {
        family = _fonts.mono;
    } else if (style.bold && style.italic) {
        family = _fonts.boldItalic;
    } else if (style.italic) {
        family = _fonts.italic;
    } else if (style.bold) {
        family = _fonts.bold;
    }
    QFont font;
    // A glyph the face lacks comes from the monospace font, never from whatever the system has.
    font.setFamilies({family, _fonts.mono});
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setKerning(true);
    return font;
}

// Flattens a run tree depth first into pieces in reading order, a run's own text before that of
// its children. The style is passed by value, so a child's changes do not reach its siblings.
// Shifts add up: a run shifted by 2 inside one shifted by 3 ends at 5.
void Flow::_runs(const article::Run &run, Style style, QList<std::pair<QString, Style>> &out) const {
    if (run.size) style.size = *run.size;
    style.bold = style.bold || run.bold;
    style.italic = style.italic || run.italic;
    style.underline = style.underline || run.underline;
    style.mono = style.mono || run.mono;
    style.shift += run.shift;
    if (!run.text.isEmpty()) out.append({run.text, style});
    for (const article::Run &child : run.children) _runs(child, style, out);
}

LaidText Flow::_lay(const QList<std::pair<QString, Style>> &pieces, double width, Qt::Alignment align,
                    double spacing) const {
    // Blanks and line feeds of the source collapse into single blanks, as in a browser; a line
    // break element is a line separator and stays.
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<Segment> segments;
    // Starts as true so that leading blanks are dropped, and lives outside the loop so that blanks
    // also collapse across pieces: "a " followed by " b" becomes "a b".
    bool lastBlank = true;
    for (const auto &[piece, style] : pieces) {
        const int start = static_cast<int>(text.size());
        for (const QChar c : piece) {
            if (isCollapsible(c)) {
                if (!lastBlank) text += u' ';
                lastBlank = true;
            } else {
                text += c;
                // A line separator counts as a blank, so source blanks right after a line break do
                // not indent the next line.
                lastBlank = c == QChar::LineSeparator;
            }
        }
        const int length = static_cast<int>(text.size()) - start;
        // A piece made only of swallowed blanks leaves nothing behind, so it gets neither a format
        // nor a segment.
        if (length == 0) continue;
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setFont(_font(style));
        formats.append(range);
        segments.append({start, length, style.shift, style.underline});
    }
    while (text.endsWith(u' ')) text.chop(1);
    LaidText laid;
    laid.spacing = spacing;
    // The base font is that of the first piece, or the default style when there are none; the
    // formats override it range by range. Passing the writer makes the text measured at the PDF's
    // resolution instead of the screen's.
    laid.layout =
        std::make_unique<QTextLayout>(text, _font(pieces.isEmpty() ? Style{} : pieces.first().second), &_writer);
    laid.layout->setFormats(formats);
    QTextOption option(align);
    // Falls back to breaking inside a word when it alone is wider than the line, so long words
    // stay within the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid.layout->setTextOption(option);
    laid.layout->beginLayout();
    double y = 0;
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        // Setting the width is what fills the line with text, so it has to come before height() is
        // read.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + spacing;
    }
    laid.layout->endLayout();
    // Chopping the trailing blank may have shortened the text after the segments were recorded.
    // Pieces "a" and " " give segments (0,1) and (1,1); with one character left, the second length
    // becomes 0 and _drawLine skips it.
    for (Segment &segment : segments) segment.length = std::min<int>(segment.length, text.size() - segment.start);
    laid.segments = segments;
    return laid;
}

// Lays out one string in one style. Monospace text takes its own path because _lay would collapse
// its blanks; other text goes to _lay as a single piece.
LaidText Flow::_layPlain(const QString &text, const Style &style, double width, Qt::Alignment align,
                         double spacing) const {
    QString kept = text;
    if (style.mono) {
        // Code keeps its blanks and line feeds.
        kept.replace(u"\r\n"_s, u"\n"_s);
        // Follows the CRLF replacement, so "a\r\nb" gives one break and leaves no carriage return
        // at the end of the line. QTextLayout starts a new line at this separator.
        kept.replace(u'\n', QChar::LineSeparator);
        LaidText laid;
        laid.spacing = spacing;
        laid.layout = std::make_unique<QTextLayout>(kept, _font(style), &_writer);
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        laid.layout->setTextOption(option);
        laid.layout->beginLayout();
        double y = 0;
        for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + spacing;
        }
        laid.layout->endLayout();
        // _drawLine draws only what a segment covers, so one segment has to span the whole text,
        // here without shift or underline.
        laid.segments = {{0, static_cast<int>(kept.size()), 0}};
        return laid;
    }
    return _lay({{kept, style}}, width, align, spacing);
}

// Draws one line with its top at topLeft, wherever the layout had placed it, by walking the
// segments that overlap it.
void Flow::_drawLine(const LaidText &text, int index, QPointF topLeft) const {
    const QTextLine line = text.layout->lineAt(index);
    // The glyph positions include the line's y within the layout. Taking it off lets a line land
    // anywhere: one at y 40 to be drawn at 100 gets an offset of 60.
    const QPointF offset = topLeft - QPointF(0, line.y());
    const int lineEnd = line.textStart() + line.textLength();
    for (const Segment &segment : text.segments) {
        // The overlap of segment and line: a segment over 5 to 20 and a line over 12 to 30 leave
        // 12 to 20.
        const int from = std::max(segment.start, line.textStart());
        const int to = std::min(segment.start + segment.length, lineEnd);
        if (from >= to) continue;
        for (const QGlyphRun &run : line.glyphRuns(from, to - from)) {
            const QPointF at = offset - QPointF(0, segment.shift);
            _painter.drawGlyphRun(at, run);
            // Underlines are drawn here, from the segment's own style: the runs of a part of a
            // line do not carry it reliably.
            if (segment.underline && !run.positions().isEmpty()) {
                const QRectF bounds = run.boundingRect();
                const QRawFont font = run.rawFont();
                // Glyph positions lie on the baseline, so the rule sits at the font's own
                // underline distance from it. Since `at` already holds the shift, the underline
                // moves with raised text; its thickness is at least 0.5.
                const double y = at.y() + run.positions().first().y() + font.underlinePosition();
                _painter.fillRect(
                    QRectF(at.x() + bounds.left(), y, bounds.width(), std::max(0.5, font.lineThickness())),
                    _painter.pen().color());
            }
        }
    }
}

void Flow::_drawAll(const LaidText &text, QPointF topLeft) const {
    // Passes each line its layout y again, which _drawLine takes off, so lines keep their spacing.
    // There is no page check here; the caller must have made room.
    for (int i = 0; i < text.layout->lineCount(); ++i)
        _drawLine(text, i, topLeft + QPointF(0, text.layout->lineAt(i).y()));
}

void Flow::_newPage() {
    _writer.newPage();
    // Must go with each page break, as the fit checks and drawing positions are relative to the
    // current page.
    _y = 0;
}

// Makes room for a block that may not split, and throws when even an empty page could not hold it.
// A block that exactly fills the rest of the page stays on it. The height is not added to _y here;
// the caller does that after drawing.
void Flow::_whole(double height) {
    if (height > am::kContentH) throw ArticleRenderError("article: a block is taller than a page");
    if (_y > 0 && _y + height > am::kContentH) _newPage();
}

void Flow::_flowText(const LaidText &text, double left) {
    for (int i = 0; i < text.layout->lineCount(); ++i) {
        const QTextLine line = text.layout->lineAt(i);
        // Spacing is added in front of a line, so it can be dropped when that line opens a new
        // page.
        const double before = i > 0 ? text.spacing : 0;
        // With _y at 700, a spacing of 2 and a line of 14, 716 is compared with kContentH; if it
        // fits, the line is drawn at 702, otherwise at 0 of the next page. On an empty page the
        // line is drawn without the check, since a break would only leave a blank page.
        if (_y > 0 && _y + before + line.height() > am::kContentH) {
            _newPage();
        } else {
            _y += before;
        }
        _drawLine(text, i, QPointF(am::kMargin + left, am::kMargin + _y));
        _y += line.height();
    }
}

// Computes a block's size without drawing. _paint positions children from the same numbers, so a
// change to one of these cases needs the matching change there.
QSizeF Flow::_measure(const article::Block &block) const {
    using Kind = article::Block::Kind;
    switch (block.kind) {
    case Kind::gap: return {0, block.height};
    case Kind::text: {
        // Text inside a row, column or box is measured as a single unwrapped line.
        const QFontMetricsF metrics(_font({.size = block.size, .bold = block.bold, .mono = block.mono}), &_writer);
        return {metrics.horizontalAdvance(block.text), metrics.height()};
    }
    case Kind::row: {
        QSizeF size;
        for (const article::Block &child : block.children) {
            const QSizeF c = _measure(child);
            // Widths add up and the tallest child sets the height: 30 by 10 next to 20 by 14 gives
            // 50 by 14. In a column the same children give 30 by 24.
            size.rwidth() += c.width();
            size.rheight() = std::max(size.height(), c.height());
        }
        return size;
    }
    case Kind::column: {
        QSizeF size;
        for (const article::Block &child : block.children) {
            const QSizeF c = _measure(child);
            size.rwidth() = std::max(size.width(), c.width());
            size.rheight() += c.height();
        }
        return size;
    }
    case Kind::box: {
        const QSizeF inner = block.children.isEmpty() ? QSizeF() : _measure(block.children.first());
        // Padding goes on the left and right only, and the rule adds to the height: a child of 40
        // by 12 with padding 3 and rule 1 gives 46 by 13. Only the first child counts.
        return {inner.width() + 2 * block.padding, inner.height() + block.rule};
    }
    // Kinds not handled here take no space inside a container, and _paint draws nothing for them.
    default: return {};
    }
}

// Paints recursively at the given position without moving _y or checking the page; place does both
// around the outermost call.
void Flow::_paint(const article::Block &block, QPointF topLeft) const {
    using Kind = article::Block::Kind;
    const QSizeF size = _measure(block);
    switch (block.kind) {
    case Kind::text: {
        // The extra unit keeps rounding from wrapping text that was measured as one line, and the
        // floor of 1 gives empty text a usable width.
        const LaidText text = _layPlain(block.text, {.size = block.size, .bold = block.bold, .mono = block.mono},
                                        std::max(size.width(), 1.0) + 1);
        _drawAll(text, topLeft);
        return;
    }
    case Kind::row: {
        double x = topLeft.x();
        for (const article::Block &child : block.children) {
            const QSizeF c = _measure(child);
            // Centres the child vertically: in a row 14 high, a child 10 high starts 2 lower.
            _paint(child, QPointF(x, topLeft.y() + (size.height() - c.height()) / 2));
            x += c.width();
        }
        return;
    }
    case Kind::column: {
        double y = topLeft.y();
        for (const article::Block &child : block.children) {
            const QSizeF c = _measure(child);
            // Centres the child horizontally within the widest one.
            _paint(child, QPointF(topLeft.x() + (size.width() - c.width()) / 2, y));
            y += c.height();
        }
        return;
    }
    case Kind::box: {
        if (block.children.isEmpty()) return;
        _paint(block.children.first(), topLeft + QPointF(block.padding, 0));
        // The rule runs along the bottom over the full width, padding included: with a height of
        // 13 and a rule of 1 it starts 12 below the top, just under the child.
        _painter.fillRect(QRectF(topLeft.x(), topLeft.y() + size.height() - block.rule, size.width(), block.rule),
                          QColor::fromRgba(article_tokens::kInk));
        return;
    }
    default: return;
    }
}

// Sizes the columns, lays out all cells, then draws row by row with page breaks between rows.
// Expects at least one row, and in each row at least as many cells as in the first, which sets the
// column count.
void Flow::_table(const article::Block &block) {
    const qsizetype columns = block.rows.first().size();
    const Style cellStyle;
    const QFontMetricsF metrics(_font(cellStyle), &_writer);
    QList<double> natural(columns, 2 * am::kCellPadding);
    for (const QStringList &row : block.rows)
        for (qsizetype c = 0; c < columns; ++c) {
            double widest = 0;
            for (const QString &part : row[c].split(u'\n'))
                widest = std::max(widest, metrics.horizontalAdvance(part.simplified()));
            natural[c] = std::max(natural[c], widest + 2 * am::kCellPadding);
        }
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    QList<double> widths;
    // Shares the full content width in proportion to the natural widths: 100 and 300 become a
    // quarter and three quarters of it. Narrow tables are stretched this way and wide ones
    // squeezed, with their cells wrapping.
    for (const double n : natural) widths.append(n / total * am::kContentW);

    struct LaidRow {
        // A std::vector because LaidText can only be moved.
        std::vector<LaidText> cells;
        double height = 0;
    };
    // All rows are laid out before the first is drawn, since the checks need the header's total
    // height and header rows are drawn again after a break.
    std::vector<LaidRow> laid;
    for (qsizetype r = 0; r < block.rows.size(); ++r) {
        LaidRow row;
        const bool header = r < block.headerRows;
        for (qsizetype c = 0; c < columns; ++c) {
            row.cells.push_back(_layPlain(block.rows[r][c], cellStyle, std::max(1.0, widths[c] - 2 * am::kCellPadding),
                                          header ? Qt::AlignHCenter : Qt::AlignLeft));
            // The tallest cell sets the row's height, with padding above and below.
            row.height = std::max(row.height, row.cells.back().height() + 2 * am::kCellPadding);
        }
        laid.push_back(std::move(row));
    }
    double headerHeight = 0;
    for (size_t r = 0; r < size_t(block.headerRows) && r < laid.size(); ++r) headerHeight += laid[r].height;

    const QPen grid(QColor::fromRgba(article_tokens::kTableLine), am::kTableLine);
    // Draws a row at _y and advances _y past it, so repeated header rows stack without further
    // bookkeeping.
    auto drawRow = [&](const LaidRow &row) {
        double x = am::kMargin;
        const double top = am::kMargin + _y;
        for (qsizetype c = 0; c < columns; ++c) {
            _painter.setPen(grid);
            _painter.setBrush(Qt::NoBrush);
            _painter.drawRect(QRectF(x, top, widths[c], row.height));
            // Glyphs are drawn in the pen's colour, so the pen has to return from the grid colour
            // to ink before the text.
            _painter.setPen(QColor::fromRgba(article_tokens::kInk));
            _drawAll(row.cells[size_t(c)], QPointF(x + am::kCellPadding, top + am::kCellPadding));
            x += widths[c];
        }
        _y += row.height;
    };
    for (size_t r = 0; r < laid.size(); ++r) {
        const bool header = r < size_t(block.headerRows);
        const double need = laid[r].height;
        // After a break a body row shares its page with the repeated header, so both must fit
        // together: a header of 40 and a row of 700 need 740.
        if (!header && laid[r].height + headerHeight > am::kContentH)
            throw ArticleRenderError("article: a table row is taller than a page");
        if (header && headerHeight > am::kContentH)
            throw ArticleRenderError("article: a table row is taller than a page");
        if (_y > 0 && _y + need > am::kContentH) {
            _newPage();
            // Only a body row brings the header along; a header row that starts a new page is
            // itself the header. Since r is past the header rows here, laid[h] exists for each of
            // them.
            if (!header)
                for (int h = 0; h < block.headerRows; ++h) drawRow(laid[h]);
        }
        drawRow(laid[r]);
    }
}

// Draws one block at the cursor and leaves _y below it. For blocks that stay whole the order is
// fixed: _whole first, as it may start a page and reset _y, then the drawing, then the advance.
void Flow::place(const article::Block &block) {
    using Kind = article::Block::Kind;
    switch (block.kind) {
    // A gap never breaks the page itself. If it pushes _y past the end, the next block's check
    // starts a new page at 0, and the excess is not carried over.
    case Kind::gap: _y += block.height; return;
    case Kind::paragraph: {
        QList<std::pair<QString, Style>> pieces;
        for (const article::Run &run : block.runs) _runs(run, {.size = block.size}, pieces);
        _flowText(_lay(pieces, am::kContentW, Qt::AlignLeft, block.spacing), 0);
        return;
    }
    case Kind::justified: {
        _flowText(_layPlain(block.text, {.size = block.size}, am::kContentW, Qt::AlignJustify, block.spacing), 0);
        return;
    }
    case Kind::text: {
        const Style style{.size = block.size, .bold = block.bold, .mono = block.mono};
        const LaidText text = _layPlain(block.text, style, am::kContentW);
        if (block.breakable) {
            _flowText(text, 0);
            return;
        }
        const double height = text.height();
        _whole(height);
        _drawAll(text, QPointF(am::kMargin, am::kMargin + _y));
        _y += height;
        return;
    }
    case Kind::bullet: {
        const double textLeft = am::kBulletLeft + am::kBulletDiameter + am::kBulletTextGap;
        const LaidText text =
            _layPlain(block.text, {.size = block.size}, am::kContentW - textLeft, Qt::AlignLeft, block.spacing);
        // The gap after the item is part of the height, so the item moves to the next page unless
        // both fit.
        const double height = text.height() + am::kAfterBullet;
        _whole(height);
        _painter.setPen(Qt::NoPen);
        _painter.setBrush(QColor::fromRgba(article_tokens::kInk));
        _painter.drawEllipse(QRectF(am::kMargin + am::kBulletLeft, am::kMargin + _y + am::kBulletTop,
                                    am::kBulletDiameter, am::kBulletDiameter));
        // The pen was switched off to draw the dot without an outline, and the text needs it again
        // for its colour.
        _painter.setPen(QColor::fromRgba(article_tokens::kInk));
        _drawAll(text, QPointF(am::kMargin + textLeft, am::kMargin + _y));
        _y += height;
        return;
    }
    case Kind::table: _table(block); return;
    case Kind::picture: {
        // Skips a picture without dimensions, which also keeps the divisions below from dividing
        // by zero.
        if (block.pixelsWide <= 0 || block.pixelsHigh <= 0) return;
        // The tightest of three limits wins, and 1.0 means one pixel per point at most, so a small
        // picture is never enlarged. If the width calls for 0.5 and the height for 0.8, both sides
        // are scaled by 0.5.
        const double scale =
            std::min({1.0, am::kContentW / block.pixelsWide, am::kPictureMaxHeight / block.pixelsHigh});
        const QSizeF size(block.pixelsWide * scale, block.pixelsHigh * scale);
        _whole(size.height());
        const QImage image = QImage::fromData(block.png, "PNG");
        _painter.drawImage(QRectF(QPointF(am::kMargin + (am::kContentW - size.width()) / 2, am::kMargin + _y), size),
                           image);
        _y += size.height();
        return;
    }
    case Kind::row:
    case Kind::column:
    case Kind::box: {
        const QSizeF size = _measure(block);
        _whole(size.height());
        _paint(block, QPointF(am::kMargin, am::kMargin + _y));
        _y += size.height();
        return;
    }
    }
}

// A PDF text string: UTF-16BE with its byte order mark, written in hexadecimal.
QByteArray pdfText(const QString &text) {
    QByteArray out = "<FEFF";
    // Goes by UTF-16 code unit, so a character beyond the basic plane comes out as its surrogate
    // pair. U+00E9 is e9 in hexadecimal, padded and raised to 00E9, which gives <FEFF00E9>.
    for (const QChar c : text) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

}  // namespace article_flow

namespace article {

QByteArray writePdf(const QList<Block> &blocks, const FontFamilies &fonts, const QString &title,
                    const QString &subject) {
    QByteArray bytes;
    {
        // The writer sends its output through this buffer into `bytes`. The inner scope makes sure
        // that painter, writer and buffer are gone before `bytes` is read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so layout positions and font sizes
        // share a unit.
        writer.setResolution(72);
        writer.setTitle(title);
        // The page has no margins of its own because the drawing code adds kMargin to its
        // positions.
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor::fromRgba(article_tokens::kInk));
        article_flow::Flow flow(writer, painter, fonts);
        for (const Block &block : blocks) {
            // Set again for each block, so that text colour does not depend on the pen the
            // previous block left behind.
            painter.setPen(QColor::fromRgba(article_tokens::kInk));
            flow.place(block);
        }
        painter.end();
    }
    return subject.isEmpty() ? bytes : withSubject(bytes, subject);
}

// Leaves the existing bytes as they are and appends a newer copy of the information dictionary
// under the same object number. Readers start from the last cross-reference section, so they find
// the new copy first. All checks come before the first append, and a failed one returns the input.
QByteArray withSubject(const QByteArray &pdf, const QString &subject) {
    // The last cross-reference section and trailer: where the update chains to, and which
    // objects are the catalogue and the information dictionary.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    // Also covers a PDF without the trailer keyword, such as one that keeps its cross-references
    // in a stream.
    if (startxref < 0 || trailer < 0 || trailer > startxref) return pdf;
    const QString tail = QString::fromLatin1(pdf.mid(trailer, startxref - trailer));
    static const QRegularExpression infoRef(u"/Info\\s+(\\d+)\\s+0\\s+R"_s);
    static const QRegularExpression rootRef(u"/Root\\s+(\\d+)\\s+0\\s+R"_s);
    static const QRegularExpression sizeEntry(u"/Size\\s+(\\d+)"_s);
    const auto info = infoRef.match(tail);
    const auto root = rootRef.match(tail);
    const auto size = sizeEntry.match(tail);
    bool ok = false;
    // Skips the 9 characters of the keyword and reads the first line after it:
    // "startxref\n1234\n%%EOF" gives 1234.
    const qint64 previous = pdf.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!info.hasMatch() || !root.hasMatch() || !size.hasMatch() || !ok) return pdf;
    const QByteArray infoNumber = info.captured(1).toLatin1();
    // The old information dictionary's entries, kept as Qt wrote them (title, creator, producer,
    // creation date).
    const qsizetype object = pdf.indexOf("\n" + infoNumber + " 0 obj");
    if (object < 0) return pdf;
    const qsizetype open = pdf.indexOf("<<", object);
    const qsizetype end = pdf.indexOf("endobj", object);
    // Searching backwards from endobj finds the outermost closing bracket even when the dictionary
    // holds nested ones.
    const qsizetype close = end < 0 ? -1 : pdf.lastIndexOf(">>", end);
    if (open < 0 || close < open) return pdf;
    const QByteArray entries = pdf.mid(open + 2, close - open - 2);

    QByteArray out = pdf;
    if (!out.endsWith('\n')) out += '\n';
    // Taken after the line feed is ensured, since the cross-reference entry must hold the exact
    // byte position of the object.
    const qsizetype offset = out.size();
    out += infoNumber + " 0 obj\n<<" + entries + "/Subject " + article_flow::pdfText(subject) + "\n>>\nendobj\n";
    const qsizetype xref = out.size();
    // Entries have a fixed length of 20 bytes, so the offset is padded to ten digits (1234 becomes
    // 0000001234) and the blank before the line feed is part of the format. Entry 0 is the head of
    // the free list; the second section holds the replaced object alone.
    out += "xref\n0 1\n0000000000 65535 f \n" + infoNumber + " 1\n" +
           QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // Size stays as it was because no new object number is used. Prev points to the former
    // cross-reference section, through which the untouched objects are still found.
    out += "trailer\n<<\n/Size " + size.captured(1).toLatin1() + "\n/Info " + infoNumber + " 0 R\n/Root " +
           root.captured(1).toLatin1() + " 0 R\n/Prev " + QByteArray::number(previous) + "\n>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace article
