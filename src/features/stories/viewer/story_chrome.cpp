/*
 * Builds the viewer's round icon buttons and a text widget that wraps to a limited number of
 * lines. Wrapping happens in one method that both the height calculation and painting call, so
 * they agree when given the same width. Nothing is cached: a new text, colour or size takes effect
 * at the next call.
 */
#include "features/stories/viewer/story_chrome.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/viewer/story_text.h"
#include "util/text_style.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

HoverButton *storyChromeButton(const QString &iconPath, const QString &name, std::function<void()> onTap,
                               QWidget *parent, double strokeWidth) {
    namespace m = stories_metrics;
    auto *icon = new SvgIcon(
        {.path = iconPath, .size = m::kViewerChromeIcon, .color = story_tokens::onStory(), .strokeWidth = strokeWidth});
    auto *button = new HoverButton(icon,
                                   {.onTap = std::move(onTap),
                                    .hover = story_tokens::chromeHover(),
                                    .radius = m::kViewerChromeButton / 2,
                                    .width = m::kViewerChromeButton,
                                    .height = m::kViewerChromeButton},
                                   parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(name);
    button->resize(int(m::kViewerChromeButton), int(m::kViewerChromeButton));
    return button;
}

StoryText *storyText(double px, int weight, QColor color, QWidget *parent, int maxLines) {
    return new StoryText(textFont(px, weight), color, maxLines, parent);
}

// At least one line is allowed, so lines() can always reach its last, shortened line.
StoryText::StoryText(QFont font, QColor color, int maxLines, QWidget *parent)
    : QWidget(parent),
      _font(std::move(font)),
      _color(color),
      _maxLines(std::max(1, maxLines)) {
    // Clicks on the text pass to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StoryText::setText(const QString &text) {
    if (text == _text) return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// A colour does not change the size, so a repaint is enough, whereas setText also has to announce
// new geometry.
void StoryText::setColor(QColor color) {
    if (color == _color) return;
    _color = color;
    update();
}

QStringList StoryText::lines(double width) const {
    QStringList out;
    if (_text.isEmpty() || width <= 0) return out;
    const QFontMetricsF fm(_font);
    QString rest = _text;
    while (!rest.isEmpty() && out.size() < _maxLines) {
        // The last allowed line takes the whole remainder, with breaks turned into spaces, and is
        // cut with an ellipsis if too wide. A limit of one line therefore never wraps.
        if (out.size() == _maxLines - 1) {
            QString last = rest;
            last.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out.append(fm.elidedText(last, Qt::ElideRight, width));
            break;
        }
        // Lays out one line, cuts it off and repeats with the rest. If "one two" fits from "one
        // two three", the space goes with the first line and is trimmed, leaving "three".
        QTextLayout layout(rest, _font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            layout.endLayout();
            break;
        }
        line.setLineWidth(width);
        layout.endLayout();
        // Taking at least one character guarantees that the loop ends, even when the width is less
        // than a single glyph.
        const int length = std::max(1, line.textLength());
        out.append(rest.left(length).trimmed());
        rest = rest.mid(length);
        if (rest.startsWith(QLatin1Char('\n'))) rest = rest.mid(1);
    }
    return out;
}

double StoryText::heightFor(double width) const {
    const QFontMetricsF fm(_font);
    // Empty text still counts as one line, so its height does not drop to zero.
    return std::max<qsizetype>(1, lines(width).size()) * fm.lineSpacing();
}

double StoryText::naturalWidth() const { return QFontMetricsF(_font).horizontalAdvance(_text); }

void StoryText::paintEvent(QPaintEvent *) {
    if (_text.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(_font);
    p.setPen(_color);
    const QFontMetricsF fm(_font);
    // Wrapped again at the current width, so a resize needs no separate handling.
    const QStringList shown = lines(width());
    // Centred in a box taller than the lines (a count beside an icon).
    double y = std::max(0.0, (height() - shown.size() * fm.lineSpacing()) / 2);
    for (const QString &line : shown) {
        p.drawText(QRectF(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}
