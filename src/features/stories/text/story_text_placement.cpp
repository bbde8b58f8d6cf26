/*
 * Converts an element's relative position, text and style into canvas pixels. The text is laid out
 * first, its size gives the padded box, and the box centre gives the transform. Hit testing and
 * painting go through the same two steps, so with the same canvas and clamp the area that reacts
 * is the area that is drawn. No layout is kept between calls.
 */
#include "features/stories/text/story_text_placement.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace story_text_placement {
namespace {

namespace m = stories_metrics;

// Lines break only where the text does: no line is ever this wide.
constexpr double kUnboundedLinePx = 1e6;

/// The element's text laid out in lines (one per line break, never wrapped), each placed inside
/// the text area by the element's alignment; the layout's size is the text area's.
struct Laid {
    // Held by pointer because a QTextLayout cannot be copied, while the result has to be returned
    // by value.
    std::unique_ptr<QTextLayout> layout;
    QSizeF size;
};

Laid laid(const StoryTextElement &element, double canvasWidth) {
    const QFont font = storyPlacedTextFont(element.style, canvasWidth);
    QString text = element.text;
    // QTextLayout breaks a line at the separator character, not at a newline. The swap is one
    // character for one.
    text.replace(u'\n', QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    const double lineHeight = font.pixelSize() * m::kTextLineHeight;
    QList<QTextLine> lines;
    double width = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(kUnboundedLinePx);
        width = std::max(width, line.naturalTextWidth());
        lines.append(line);
    }
    layout->endLayout();
    const double align = element.align == QLatin1String("left")    ? 0.0
                         : element.align == QLatin1String("right") ? 1.0
                                                                   : 0.5;
    // A second pass, since the widest line must be known first. With a width of 100, a 60 px line
    // has 40 to spare and starts at 0, 20 or 40 for left, centre or right. Vertically it is
    // centred in a slot of fixed line height, whatever its own height.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QTextLine &line = lines[i];
        line.setPosition(QPointF((width - line.naturalTextWidth()) * align,
                                 double(i) * lineHeight + (lineHeight - line.height()) / 2));
    }
    const double height = double(std::max<qsizetype>(lines.size(), 1)) * lineHeight;
    return {std::move(layout), QSizeF(width, height)};
}

// QTransform applies the last call to a point first: the centre moves to the origin, scale and
// rotation act there, and the shift is undone. The centre therefore stays in place.
QTransform aboutCentre(QPointF centre, double scale, double rotation) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotateRadians(rotation);
    t.scale(scale, scale);
    t.translate(-centre.x(), -centre.y());
    return t;
}

StoryTextBox boxOf(const Laid &text, const StoryTextElement &element, QSizeF canvas,
                   std::optional<StoryScaleClamp> clamp) {
    // The position is the corner before scaling and turning: x 0.25 on a 360-wide canvas puts the
    // left edge at 90.
    const QRectF rect(element.x * canvas.width(), element.y * canvas.height(), text.size.width() + 2 * m::kTextPadXPx,
                      text.size.height() + 2 * m::kTextPadYPx);
    // The clamp must have min no greater than max, as std::clamp requires. It affects the drawing,
    // not the stored scale.
    const double scale = clamp ? std::clamp(element.scale, clamp->min, clamp->max) : element.scale;
    return {rect, aboutCentre(rect.center(), scale, element.rotation)};
}

}  // namespace
}  // namespace story_text_placement

double storyTextSize(double canvasWidth) {
    namespace m = stories_metrics;
    // By the header's figures a 540-wide canvas gives 20 × 1.5 = 30 px.
    return m::kTextBasePx * std::clamp(canvasWidth / m::kTextBaseWidthPx, m::kTextMinFactor, m::kTextMaxFactor);
}

QFont storyPlacedTextFont(const QString &style, double canvasWidth) {
    QFont font;
    // Qt takes whole pixel sizes above zero, hence the rounding and the lower bound of 1.
    font.setPixelSize(std::max(1, int(std::lround(storyTextSize(canvasWidth)))));
    font.setWeight(QFont::Normal);
    if (style == QLatin1String("bold")) {
        font.setWeight(QFont::Bold);
    } else if (style == QLatin1String("serif")) {
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
    } else if (style == QLatin1String("mono")) {
        font.setFamilies({QStringLiteral("monospace")});
        font.setStyleHint(QFont::TypeWriter);
    } else if (style == QLatin1String("cursive")) {
        font.setFamilies({QStringLiteral("cursive")});
        font.setStyleHint(QFont::Cursive);
    }
    return font;
}

bool StoryTextBox::contains(QPointF point) const {
    bool invertible = false;
    // Mapping the point back into the unturned box keeps the test exact at any angle. A scale of
    // zero has no inverse, so such a box contains nothing.
    const QTransform inverse = transform.inverted(&invertible);
    return invertible && rect.contains(inverse.map(point));
}

StoryTextBox storyTextBox(const StoryTextElement &element, QSizeF canvas, std::optional<StoryScaleClamp> clamp) {
    const story_text_placement::Laid text = story_text_placement::laid(element, canvas.width());
    return story_text_placement::boxOf(text, element, canvas, clamp);
}

void paintStoryTextElement(QPainter &painter, const StoryTextElement &element, QSizeF canvas, bool selected,
                           std::optional<StoryScaleClamp> clamp) {
    namespace m = stories_metrics;
    const story_text_placement::Laid text = story_text_placement::laid(element, canvas.width());
    const StoryTextBox placed = story_text_placement::boxOf(text, element, canvas, clamp);
    const QRectF &rect = placed.rect;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combining keeps a transform the caller has already set on the painter; replacing it would
    // lose that offset or zoom.
    painter.setTransform(placed.transform, true);
    QPainterPath box;
    box.addRoundedRect(rect, m::kTextRadiusPx, m::kTextRadiusPx);
    if (element.bgColor != 0) painter.fillPath(box, QColor::fromRgba(QRgb(quint32(element.bgColor))));
    if (selected) {
        // A pen is centred on its path, so moving in by half its width keeps the border inside the
        // box.
        const double inset = m::kTextBorderPx / 2;
        painter.setPen(QPen(story_tokens::selection(), m::kTextBorderPx));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), m::kTextRadiusPx, m::kTextRadiusPx);
    }
    painter.setPen(QColor::fromRgba(QRgb(quint32(element.textColor))));
    text.layout->draw(&painter, rect.topLeft() + QPointF(m::kTextPadXPx, m::kTextPadYPx));
    painter.restore();
}
