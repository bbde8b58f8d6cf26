/*
 * Flattens a release body into a list of styled runs, lays the runs out with QTextLayout and cuts
 * them to a few lines with an ellipsis. The preview widget reads its markdown once, when built,
 * and keeps the runs. Height queries, the shown text and painting then share one cached layout,
 * which is made again when the width asked for changes. The article body does no layout work here:
 * it hands the shared block view a look adjusted from the news one.
 */
#include "features/auth/markdown_preview.h"

#include "features/auth/auth_metrics.h"
#include "util/colour.h"
#include "util/text_style.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

namespace {

void appendRun(QList<MdRun> &runs, QString text, const MdRun &style) {
    MdRun run = style;
    run.text = std::move(text);
    runs.append(std::move(run));
}

// Walks the tree depth first and appends to one shared list. `style` is passed by value, so a
// change reaches an element's descendants but not its siblings: an "em" inside a "strong" yields
// runs that are both bold and italic, and the text after it is upright again.
void visit(const MdNode &node, QList<MdRun> &runs, MdRun style) {
    if (node.isText) {
        appendRun(runs, node.text, style);
        return;
    }
    const QString &tag = node.tag;
    // List items and headings are blocks of their own: without a blank their first word would
    // join the last word of what came before.
    const bool block = tag == QLatin1String("li") || (tag.size() == 2 && tag.at(0) == QLatin1Char('h') &&
                                                      tag.at(1) >= QLatin1Char('1') && tag.at(1) <= QLatin1Char('6'));
    // No separator before the first run or after one that already ends in a blank, so a list at
    // the start doesn't begin with an empty gap.
    if (block && !runs.isEmpty() && !runs.last().text.endsWith(QLatin1Char(' ')))
        appendRun(runs, QStringLiteral(" "), style);
    // The first matching tag decides; every element changes the style at most once.
    if (tag == QLatin1String("img")) return;
    if (tag == QLatin1String("strong") || tag == QLatin1String("b")) {
        style.weight = 700;
    } else if (tag == QLatin1String("em") || tag == QLatin1String("i")) {
        style.italic = true;
    } else if (tag == QLatin1String("code")) {
        style.mono = true;
        // Replaces an inherited colour, so code inside a link takes the code colour; the innermost
        // element that sets a colour wins.
        style.color = withAlpha(authm::kAccent, authm::kPreviewCodeAlpha);
    } else if (tag == QLatin1String("h1") || tag == QLatin1String("h2") || tag == QLatin1String("h3")) {
        style.weight = 700;
        style.color = withAlpha(authm::kWhite, authm::kPreviewHeadingAlpha);
    } else if (tag == QLatin1String("a")) {
        style.color = authm::kAccent;
    } else if (tag == QLatin1String("p")) {
        if (!runs.isEmpty()) appendRun(runs, QStringLiteral(" "), style);
    }
    if (node.children)
        for (const MdNode &child : *node.children) visit(child, runs, style);
    if (tag == QLatin1String("p") || tag == QLatin1String("br")) appendRun(runs, QStringLiteral(" "), style);
}

QFont fontOf(const MdRun &run) {
    QFont font = ts(run.color, {.size = run.size, .weight = run.weight}).font();
    // Changes the family alone; size and weight stay as the run set them.
    if (run.mono) font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setItalic(run.italic);
    return font;
}

// Sets `text` with the runs' formats (cut at `length` characters, "…" appended when `ellipsis`).
void setRuns(QTextLayout &layout, const QList<MdRun> &runs, qsizetype length, bool ellipsis) {
    // Ranges are positions in the joined text. With runs "Hello" and " world" and a length of 8,
    // the first covers 0 to 5 and the second, cut to " wo", covers 5 to 8.
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const MdRun &run : runs) {
        if (text.size() >= length) break;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(text.size());
        QString piece = run.text.left(length - text.size());
        // One character for one, so a position found in the full layout still means the same place
        // in the runs when layoutPreview cuts there.
        piece.replace(QLatin1Char('\n'), QLatin1Char(' '));
        range.length = static_cast<int>(piece.size());
        range.format.setFont(fontOf(run));
        range.format.setForeground(run.color);
        formats.append(range);
        text += piece;
    }
    if (ellipsis) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(text.size());
        range.length = 1;
        // The font comes from the last run of the whole list, the one layoutPreview measures the
        // ellipsis with; the colour follows the last run still shown.
        const MdRun last = runs.isEmpty() ? MdRun{} : runs.last();
        range.format.setFont(fontOf(last));
        range.format.setForeground(formats.isEmpty() ? last.color : formats.last().format.foreground().color());
        formats.append(range);
        text += QChar(0x2026);
    }
    layout.setText(text);
    layout.setFont(fontOf(runs.isEmpty() ? MdRun{.size = authm::kPreviewSize} : runs.first()));
    layout.setFormats(formats);
}

// Stops after one line too many, so with maxLines 3 a result of 4 means the text overflows. That
// extra line stays in the layout, which is why callers count and draw at most maxLines.
int layLines(QTextLayout &layout, double width, int maxLines) {
    const double step = authm::kPreviewSize * authm::kPreviewLineHeight;
    double y = 0;
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        const double height = std::max(step, line.height());
        // A line lower than the step is centred in it: 16 high in a step of 20 moves down by 2. A
        // taller line takes its own height.
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        y += height;
        if (++count > maxLines) break;
    }
    layout.endLayout();
    return count;
}

}  // namespace

QList<MdRun> previewRuns(const QString &text) {
    MdRun base;
    base.size = authm::kPreviewSize;
    base.color = withAlpha(authm::kWhite, authm::kPreviewAlpha);
    QList<MdRun> runs;
    for (const MdNode &node : readMarkdown(text)) visit(node, runs, base);
    return runs;
}

// Needs maxLines of at least 1, because an overflow looks up line maxLines - 1. The first pass
// lays out the uncut text, and that layout is returned when it fits.
std::unique_ptr<QTextLayout> layoutPreview(const QList<MdRun> &runs, double width, int maxLines) {
    auto layout = std::make_unique<QTextLayout>();
    setRuns(*layout, runs, std::numeric_limits<qsizetype>::max(), false);
    if (layLines(*layout, width, maxLines) <= maxLines) return layout;
    // Too long: keep the text up to where "…" still fits on the last allowed line.
    const QTextLine last = layout->lineAt(maxLines - 1);
    const MdRun lastStyle = runs.isEmpty() ? MdRun{} : runs.last();
    const double ellipsis = QFontMetricsF(fontOf(lastStyle)).horizontalAdvance(QChar(0x2026));
    qsizetype cut = last.xToCursor(std::max(0.0, width - ellipsis), QTextLine::CursorBetweenCharacters);
    // Keeps the cut within the last allowed line, so the lines above it stay whole.
    cut = std::clamp<qsizetype>(cut, last.textStart(), last.textStart() + last.textLength());
    const QString shown = layout->text();
    while (cut > last.textStart() && shown.at(cut - 1).isSpace()) --cut;
    // Wrapping may still push the last word down: step back until the cut text fits.
    for (;;) {
        auto cutLayout = std::make_unique<QTextLayout>();
        setRuns(*cutLayout, runs, cut, true);
        // Ends in any case: each round drops at least one character, and at the start of the last
        // line the result is taken as it is.
        if (layLines(*cutLayout, width, maxLines) <= maxLines || cut <= last.textStart()) return cutLayout;
        --cut;
        while (cut > last.textStart() && shown.at(cut - 1).isSpace()) --cut;
    }
}

MarkdownPreview::MarkdownPreview(QString text, int maxLines, QWidget *parent)
    : QWidget(parent),
      _runs(previewRuns(text)),
      _maxLines(maxLines) {
    setObjectName(QStringLiteral("MarkdownPreview"));
    // Hover and clicks go to the widget underneath, so a card reacts over its preview too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Holds one width at a time. The returned reference is good until a call with another width
// replaces the layout.
const QTextLayout &MarkdownPreview::_layoutFor(int width) const {
    if (!_laid || _laidWidth != width) {
        _laid = layoutPreview(_runs, width, _maxLines);
        _laidWidth = width;
    }
    return *_laid;
}

QString MarkdownPreview::shownText() const { return _layoutFor(width()).text(); }

int MarkdownPreview::heightForWidth(int width) const {
    const QTextLayout &layout = _layoutFor(width);
    const int lines = std::min(layout.lineCount(), _maxLines);
    return static_cast<int>(std::ceil(lines * authm::kPreviewSize * authm::kPreviewLineHeight));
}

QSize MarkdownPreview::sizeHint() const {
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void MarkdownPreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QTextLayout &layout = _layoutFor(width());
    // The layout may hold a line beyond the limit, which must not be painted.
    for (int i = 0; i < std::min(layout.lineCount(), _maxLines); ++i) layout.lineAt(i).draw(&p, QPointF(0, 0));
}

MarkdownBodyLook articleBodyLook() {
    MarkdownBodyLook look = newsBodyLook();
    // Starts from the news look and overrides these fields; the rest follows any change made
    // there.
    look.listItemsInline = false;
    look.listLineHeight = authm::kBodyListLineHeight;
    look.codeFillAlpha = authm::kBodyCodeFillAlpha;
    look.codeBorderAlpha = authm::kBodyCodeBorderAlpha;
    look.ruleAlpha = authm::kBodyRuleAlpha;
    return look;
}

MarkdownBody::MarkdownBody(QString text, QWidget *parent)
    : MarkdownBlocksView(std::move(text), articleBodyLook(), parent) {
    setObjectName(QStringLiteral("MarkdownBody"));
}
