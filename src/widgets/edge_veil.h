#pragma once
// EdgeBlur: the fade laid over the top or bottom edge of a scrolling list. It sizes itself
// across its parent's full width, against the chosen edge, and never takes pointer input.

#include <QWidget>

class TokenSource;

class EdgeBlur : public QWidget {
public:
    /// `parent` is the stack over the list; the fade follows its size.
    EdgeBlur(TokenSource &tokens, bool top, double height, QWidget *parent);

    bool isTop() const { return _top; }
    /// The colour at the edge: #F7F7F9 at 247/255 in the light theme, #08080B at 242/255 else.
    static QColor edgeColor(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();

    TokenSource &_tokens;
    bool _top;
    double _height;
};
