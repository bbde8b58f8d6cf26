// MarkdownBlocksView: lays the blocks of a markdown text out with QTextLayout for a width, caches
// that layout until the width changes, and paints it.

#include "features/news/news.h"
#include "features/news/news_metrics.h"
#include "util/text_style.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

namespace {

// A local static is created at first use, so the loader can be set or read during start-up in any
// order. It is empty until one is set.
MarkdownImageLoader &defaultLoader() {
    static MarkdownImageLoader loader;
    return loader;
}

QFont fontOf(const MdRun &run) {
    QFont font = ts(run.color, {.size = run.size, .weight = run.weight}).font();
    if (run.mono) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Replaces the whole family list; the style hint then steers the fallback if that family
        // is missing.
        font.setFamilies({fixed.family()});
        font.setStyleHint(QFont::Monospace);
    }
    font.setItalic(run.italic);
    return font;
}

// Line feeds break lines inside a layout as line separators do.
QString layoutText(QString text) {
    // One character replaces one, so the format ranges, which are measured on the run's own text,
    // still fit.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// `textAt` and `markerAt` are relative to the top left of `rect`. `text` and `marker` stay null
// for kinds that have none.
struct LaidBlock {
    QRectF rect;  // the block's box, without its spaces
    std::unique_ptr<QTextLayout> text;
    std::unique_ptr<QTextLayout> marker;
    QPointF textAt, markerAt;
};

// Lays `runs` out into `layout` at `width`; returns the height. Lines sit `lineHeight` × size apart
// (the font's own height when 0), the extra leading split above and below each line.
double layRuns(QTextLayout &layout, const QList<MdRun> &runs, double lineHeight, double width) {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // Ends up as the largest size among the runs, so a line pitch suits the biggest text in the
    // block; without runs the base size is used.
    double size = runs.isEmpty() ? newsm::kBaseSize : runs.first().size;
    for (const MdRun &run : runs) {
        QTextLayout::FormatRange range;
        // The run starts where the joined text ends so far, so this must be read before the run is
        // appended.
        range.start = static_cast<int>(text.size());
        range.length = static_cast<int>(run.text.size());
        range.format.setFont(fontOf(run));
        range.format.setForeground(run.color);
        formats.append(range);
        text += layoutText(run.text);
        size = std::max(size, run.size);
    }
    layout.setText(text);
    if (!runs.isEmpty()) layout.setFont(fontOf(runs.first()));
    layout.setFormats(formats);
    QTextOption option;
    // A word longer than the line is broken instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Callers subtract indents and padding, so in a very narrow view `width` can be zero or
        // negative.
        line.setLineWidth(std::max(1.0, width));
        const double step = lineHeight > 0 ? std::max(line.height(), size * lineHeight) : line.height();
        line.setPosition(QPointF(0, y + (step - line.height()) / 2));
        y += step;
    }
    layout.endLayout();
    return y;
}

}  // namespace

// A view copies the default loader when it is constructed, so a new default reaches only views
// made afterwards.
void setDefaultMarkdownImageLoader(MarkdownImageLoader loader) { defaultLoader() = std::move(loader); }
MarkdownImageLoader defaultMarkdownImageLoader() { return defaultLoader(); }

// The layout for one width. `blocks` runs parallel to the view's `_blocks`, and painting pairs
// them by index.
struct MarkdownBlocksView::Laid {
    int width = -1;
    double height = 0;
    std::vector<LaidBlock> blocks;
};

// `_blocks` is built from `_text` and `_look`, and members are initialised in the order of their
// declaration, so both must stay declared before it.
MarkdownBlocksView::MarkdownBlocksView(QString text, MarkdownBodyLook look, QWidget *parent)
    : QWidget(parent),
      _text(std::move(text)),
      _look(std::move(look)),
      _blocks(buildMarkdownBlocks(readMarkdown(_text), _look)),
      _loader(defaultMarkdownImageLoader()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The window's loader finds its media through the window, so pictures are asked for once the
    // view is shown (or at once for a loader given by setImageLoader).
}

// Defaulted here, after `Laid` is complete, so that destroying the cached layout sees the whole
// type.
MarkdownBlocksView::~MarkdownBlocksView() = default;

// Sources already asked for are not asked again of the new loader.
void MarkdownBlocksView::setImageLoader(MarkdownImageLoader loader) {
    _loader = std::move(loader);
    _loadImages();
}

void MarkdownBlocksView::_loadImages() {
    if (!_loader) return;
    for (const MdBlock &block : _blocks) {
        if (block.kind != MdBlock::Kind::image || _images.contains(block.src)) continue;
        // The null image marks the source as asked for, so a repeated picture or another show
        // event does not request it twice, and a failed one is not retried. It must go in before
        // the call: a loader that answers at once would otherwise have its picture overwritten.
        _images.insert(block.src, QImage());
        // The answer may come after the view is gone, so the callback holds a guarded pointer and
        // its own copy of the source.
        QPointer<MarkdownBlocksView> self(this);
        const QString src = block.src;
        _loader(src, this, [self, src](const QImage &image) {
            if (!self || image.isNull()) return;  // a failed picture leaves no gap
            self->_images.insert(src, image);
            // The width is unchanged, so the cached layout would still pass as current although
            // the picture adds height.
            self->_laid.reset();
            self->updateGeometry();
            self->update();
        });
    }
}

// Returns the cached layout or replaces it; only one width is held, so the reference is good until
// a call with another width or the arrival of a picture. Spaces add up and do not collapse: 12
// below one block and 8 above the next leave 20 between them.
const MarkdownBlocksView::Laid &MarkdownBlocksView::_layout(int width) const {
    if (_laid && _laid->width == width) return *_laid;
    auto laid = std::make_unique<Laid>();
    laid->width = width;
    const double w = std::max(1, width);
    double y = 0;
    for (const MdBlock &block : _blocks) {
        LaidBlock out;
        y += block.spaceAbove;
        double height = 0;
        switch (block.kind) {
        case MdBlock::Kind::text:
            out.text = std::make_unique<QTextLayout>();
            height = layRuns(*out.text, block.runs, block.lineHeight, w);
            break;
        case MdBlock::Kind::listRow: {
            // The text starts after a marker column of fixed width, so rows line up whether the
            // marker is "1." or "10.".
            const double textX = block.indent + newsm::kListMarkerWidth;
            out.marker = std::make_unique<QTextLayout>();
            MdRun marker = block.markerStyle;
            marker.text = block.marker;
            const double markerHeight = layRuns(*out.marker, {marker}, block.lineHeight, newsm::kListMarkerWidth);
            out.markerAt = QPointF(block.indent, 0);
            out.text = std::make_unique<QTextLayout>();
            height = std::max(markerHeight, layRuns(*out.text, block.runs, block.lineHeight, w - textX));
            out.textAt = QPointF(textX, 0);
            break;
        }
        case MdBlock::Kind::quote: {
            const double textX = newsm::kQuoteBar + newsm::kQuoteGap;
            out.text = std::make_unique<QTextLayout>();
            height = layRuns(*out.text, block.runs, block.lineHeight, w - textX);
            out.textAt = QPointF(textX, 0);
            break;
        }
        case MdBlock::Kind::code: {
            const double pad = newsm::kCodePadding;
            out.text = std::make_unique<QTextLayout>();
            // The padding counts on both sides: with 10 in a width of 300 the text gets 280, and
            // the block is 20 higher than its text.
            height = layRuns(*out.text, block.runs, block.lineHeight, w - 2 * pad) + 2 * pad;
            out.textAt = QPointF(pad, pad);
            break;
        }
        case MdBlock::Kind::rule: height = 1; break;
        case MdBlock::Kind::image: {
            const QImage image = _images.value(block.src);
            if (!image.isNull()) {
                // Pictures are only ever shrunk: 1200×600 in a width of 400 becomes 400×200, and
                // one 100 wide keeps its size.
                const double scale = image.width() > w ? w / image.width() : 1.0;
                out.rect = QRectF(0, y, image.width() * scale, image.height() * scale);
                height = out.rect.height();
            }
            break;
        }
        }
        // An image has set its own rect, which may be narrower than the view; without a picture it
        // stays empty and painting skips it.
        if (block.kind != MdBlock::Kind::image) out.rect = QRectF(0, y, w, height);
        y += height + block.spaceBelow;
        laid->blocks.push_back(std::move(out));
    }
    laid->height = y;
    _laid = std::move(laid);
    return *_laid;
}

QList<QRectF> MarkdownBlocksView::blockRects(int width) const {
    QList<QRectF> rects;
    for (const LaidBlock &block : _layout(width).blocks) rects.append(block.rect);
    return rects;
}

// Rounded up so that a fraction of the last line is not cut off.
int MarkdownBlocksView::heightForWidth(int width) const { return static_cast<int>(std::ceil(_layout(width).height)); }

QSize MarkdownBlocksView::sizeHint() const {
    // Before the view has a width, 400 stands in for it.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

// The size hint depends on the current width. The cache needs no reset here, since `_layout`
// compares widths.
void MarkdownBlocksView::resizeEvent(QResizeEvent *) { updateGeometry(); }

void MarkdownBlocksView::showEvent(QShowEvent *) { _loadImages(); }

// Draws each block's decoration first and its marker and text on top. Indexing `_blocks` by the
// layout's index holds because each block adds exactly one laid block, even an image with no
// picture yet.
void MarkdownBlocksView::paintEvent(QPaintEvent *) {
    const Laid &laid = _layout(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < laid.blocks.size(); ++i) {
        const MdBlock &block = _blocks.at(static_cast<qsizetype>(i));
        const LaidBlock &out = laid.blocks[i];
        const QPointF origin = out.rect.topLeft();
        switch (block.kind) {
        case MdBlock::Kind::quote: {
            QColor bar = _look.accent;
            bar.setAlphaF(newsm::kQuoteBarAlpha);
            p.fillRect(QRectF(origin.x(), origin.y(), newsm::kQuoteBar, out.rect.height()), bar);
            break;
        }
        case MdBlock::Kind::code: {
            QColor fill = newsm::kCodeBase, edge = newsm::kCodeBase;
            fill.setAlphaF(_look.codeFillAlpha);
            edge.setAlphaF(_look.codeBorderAlpha);
            p.setPen(QPen(edge, 1));
            p.setBrush(fill);
            // The inset of half the pen's width keeps the 1-wide border inside the block's rect.
            p.drawRoundedRect(out.rect.adjusted(0.5, 0.5, -0.5, -0.5), newsm::kCodeRadius, newsm::kCodeRadius);
            break;
        }
        case MdBlock::Kind::rule: {
            QColor line = newsm::kRuleBase;
            line.setAlphaF(_look.ruleAlpha);
            p.fillRect(out.rect, line);
            break;
        }
        case MdBlock::Kind::image: {
            const QImage image = _images.value(block.src);
            if (image.isNull() || out.rect.isEmpty()) break;
            QPainterPath clip;
            clip.addRoundedRect(out.rect, newsm::kImageRadius, newsm::kImageRadius);
            // Restoring afterwards keeps the rounded clip from cutting the blocks that follow.
            p.save();
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(out.rect, image);
            p.restore();
            break;
        }
        // Plain text and list rows have no decoration.
        default: break;
        }
        if (out.marker) out.marker->draw(&p, origin + out.markerAt);
        if (out.text) out.text->draw(&p, origin + out.textAt);
    }
}

NewsMarkdownBody::NewsMarkdownBody(QString text, QWidget *parent)
    : MarkdownBlocksView(std::move(text), newsBodyLook(), parent) {
    setObjectName(QStringLiteral("NewsMarkdownBody"));
}
