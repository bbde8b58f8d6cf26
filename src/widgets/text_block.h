#pragma once
// TextBlock: a painted block of plain text in one TextStyle (never rich text, so text from
// outside cannot inject markup), wrapped to the width, with an optional line limit and line
// height. The kit's captions, footers, toasts and handle lists use it.

#include "util/text_style.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <optional>

/// One line of wrapped text and its natural width.
struct WrappedLine {
    QString text;
    double width = 0;
};

/// `text` in `font` wrapped to `width` (at word boundaries, else anywhere), one paragraph per
/// "\n"; with `maxLines` > 0 the last line kept is elided when text is cut.
QList<WrappedLine> wrapTextLines(const QString &text, const QFont &font, double width, int maxLines = 0);

class TextBlock : public QWidget {
public:
    explicit TextBlock(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return _text; }
    void setStyle(const TextStyle &style);
    const TextStyle &style() const { return _style; }
    /// 0 = no limit; the last shown line is elided when text is cut.
    void setMaxLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    /// Space around the text, in logical pixels.
    void setPadding(const QMarginsF &padding);

    /// The lines the text takes at `width` (padding excluded), after the line limit.
    int lineCount(int width) const;
    /// Height of one line: the style's line height, or the font's line spacing.
    double lineHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QList<WrappedLine> &_layout(double width) const;
    const QFont &_font() const;
    void _forgetLayout();

    // Layouts ask for the height at a few widths, each several times: the wrapped lines are kept
    // for the last widths asked, until the text, style or line limit changes.
    struct Wrapped {
        double width;
        QList<WrappedLine> lines;
    };
    QList<WrappedLine> _sharedLines(double width) const;
    static constexpr int kWrappedKept = 4;
    static constexpr qsizetype kSharedWrapped = 256;
    mutable QList<Wrapped> _wrapped;  // the latest first
    mutable std::optional<QFont> _fontKept;
    mutable std::optional<double> _widest;  // the widest paragraph unwrapped

    QString _text;
    TextStyle _style;
    int _maxLines = 0;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignTop;
    QMarginsF _padding;
};
