/*
 * Wraps text to a width and paints it line by line inside a padding, with a height that follows
 * from the width. Sizing and painting both ask _layout() for the lines; it looks in the widget's
 * own list of recent widths, then in a process-wide table, and wraps only when both miss. Setters
 * drop the widget's kept lines, font and widest width where a change affects them. The
 * process-wide tables are keyed by the content itself, so they need no such dropping.
 */
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

TextBlock::TextBlock(QWidget *parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // This flag is what makes layouts ask heightForWidth() for the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString &text) {
    if (text == _text) return;
    _text = text;
    _forgetLayout();
    updateGeometry();
    update();
}

void TextBlock::setStyle(const TextStyle &style) {
    if (style == _style) return;
    const bool metricsChange = style.size != _style.size || style.weight != _style.weight ||
                               style.letterSpacing != _style.letterSpacing || style.height != _style.height;
    _style = style;
    // When only something else differs, such as the colour, the wrapped lines stay valid and a
    // repaint is enough.
    if (metricsChange) {
        _forgetLayout();
        updateGeometry();
    }
    update();
}

void TextBlock::setMaxLines(int lines) {
    // 0 stands for no limit, and negative values are turned into it.
    _maxLines = std::max(0, lines);
    _forgetLayout();
    updateGeometry();
    update();
}

void TextBlock::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void TextBlock::setPadding(const QMarginsF &padding) {
    // The kept lines stay valid: padding changes the inner width, and that width is what they are
    // looked up by.
    _padding = padding;
    updateGeometry();
    update();
}

void TextBlock::_forgetLayout() {
    // Entries in `_wrapped` record only their width, so they must go whenever the text, the font
    // or the line limit changes.
    _wrapped.clear();
    _fontKept.reset();
    _widest.reset();
}

const QFont &TextBlock::_font() const {
    if (!_fontKept) _fontKept = _style.font();
    return *_fontKept;
}

double TextBlock::lineHeight() const {
    // The style's height is a multiple of the font size: 1.5 at size 16 gives 24.
    return _style.height ? *_style.height * _style.size : QFontMetricsF(_font()).height();
}

QList<WrappedLine> wrapTextLines(const QString &text, const QFont &font, double width, int maxLines) {
    QList<WrappedLine> lines;
    if (text.isEmpty()) return lines;
    const QFontMetricsF metrics(font);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1.0, width));
            lines.append({paragraph.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines.append({QString(), 0});
    }
    if (maxLines > 0 && lines.size() > maxLines) {
        QString rest;
        for (qsizetype i = maxLines - 1; i < lines.size(); ++i) rest += lines.at(i).text;
        lines.resize(maxLines);
        WrappedLine &last = lines.last();
        last.text = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
        // Measured again because paintEvent() aligns by the stored width.
        last.width = metrics.horizontalAdvance(last.text);
    }
    return lines;
}

// The returned reference holds only until the next call, which may reorder or drop entries.
const QList<WrappedLine> &TextBlock::_layout(double width) const {
    for (qsizetype i = 0; i < _wrapped.size(); ++i) {
        if (_wrapped.at(i).width != width) continue;
        // Moved to the front so that removeLast() below drops the width that has gone unused the
        // longest.
        if (i > 0) _wrapped.move(i, 0);
        return _wrapped.first().lines;
    }
    if (_wrapped.size() >= kWrappedKept) _wrapped.removeLast();
    _wrapped.prepend({width, _sharedLines(width)});
    return _wrapped.first().lines;
}

QList<WrappedLine> TextBlock::_sharedLines(double width) const {
    // Views open again and again with the same captions, handles and titles: their wrapped lines
    // are kept for the process too (UI thread only), per font, width, line limit and text.
    static QHash<QString, QList<WrappedLine>> kept;
    // The text comes last, so a '|' inside it cannot be taken for a separator.
    const QString key = _font().key() + QLatin1Char('|') + QString::number(width, 'g', 12) + QLatin1Char('|') +
                        QString::number(_maxLines) + QLatin1Char('|') + _text;
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    if (kept.size() >= kSharedWrapped) kept.clear();
    return *kept.insert(key, wrapTextLines(_text, _font(), width, _maxLines));
}

int TextBlock::lineCount(int width) const { return int(_layout(width).size()); }

QSize TextBlock::sizeHint() const {
    if (!_widest) {
        // Kept for the process like the wrapped lines.
        static QHash<QString, double> kept;
        const QString key = _font().key() + QLatin1Char('|') + _text;
        if (const auto it = kept.constFind(key); it != kept.constEnd()) {
            _widest = *it;
        } else {
            const QFontMetricsF metrics(_font());
            double widest = 0;
            for (const QString &paragraph : _text.split(QLatin1Char('\n'))) {
                widest = std::max(widest, metrics.horizontalAdvance(paragraph));
            }
            if (kept.size() >= kSharedWrapped) kept.clear();
            _widest = *kept.insert(key, widest);
        }
    }
    // Rounded up so that the inner width does not fall short of the widest paragraph: 100.4 plus
    // 16 of padding gives 117, which leaves 101.
    const int w = int(std::ceil(*_widest + _padding.left() + _padding.right()));
    return {w, heightForWidth(w)};
}

// The width may shrink down to the padding, since the text wraps to whatever is left.
QSize TextBlock::minimumSizeHint() const { return {int(std::ceil(_padding.left() + _padding.right())), 0}; }

int TextBlock::heightForWidth(int width) const {
    const double inner = width - _padding.left() - _padding.right();
    const qsizetype lines = _layout(inner).size();
    // Rounded up so the last line is not cut: three lines of 19.5 and 8 of padding make 66.5,
    // hence 67.
    return int(std::ceil(lines * lineHeight() + _padding.top() + _padding.bottom()));
}

void TextBlock::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QFont &font = _font();
    p.setFont(font);
    p.setPen(_style.color);
    const QRectF box = QRectF(rect()).marginsRemoved(_padding);
    const QList<WrappedLine> lines = _layout(box.width());
    const QFontMetricsF metrics(font);
    const double step = lineHeight();
    // Centre the font's own line inside the requested line height.
    const double baseline = (step - metrics.height()) / 2 + metrics.ascent();
    double top = box.top();
    // Text taller than the box gets a negative offset here and runs over the top and bottom
    // evenly.
    if (_alignment & Qt::AlignVCenter) top += (box.height() - lines.size() * step) / 2;
    else if (_alignment & Qt::AlignBottom) top += box.height() - lines.size() * step;
    for (const WrappedLine &line : lines) {
        double x = box.left();
        if (_alignment & Qt::AlignHCenter) x += (box.width() - line.width) / 2;
        else if (_alignment & Qt::AlignRight) x += box.width() - line.width;
        p.drawText(QPointF(x, top + baseline), line.text);
        top += step;
    }
}
