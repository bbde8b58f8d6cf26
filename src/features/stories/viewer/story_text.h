#pragma once
// StoryText: a text on the story card that its parent places (names, counts, the caption): one
// line with an ellipsis, or up to a number of lines with the last one ellipsised. It takes no
// pointer events, so that taps reach what lies under it.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class StoryText : public QWidget {
public:
    StoryText(QFont font, QColor color, int maxLines, QWidget *parent);

    void setText(const QString &text);
    const QString &text() const { return _text; }
    void setColor(QColor color);
    /// The lines drawn at `width`: at most the limit, the last one ellipsised when text is left.
    QStringList lines(double width) const;
    double heightFor(double width) const;
    double naturalWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font;
    QColor _color;
    int _maxLines;
    QString _text;
};
