#pragma once
// EdgeBlur: the fade laid over the top or bottom edge of a scrolling list. It sizes itself
// across its parent's full width, against the chosen edge, and never takes pointer input. The
// band is a cached image, drawn again only when its size, pixel ratio or theme changes.

#include <QImage>
#include <QWidget>

class TokenSource;

class EdgeBlur : public QWidget {
public:
    /// `parent` is the stack over the list; the fade follows its size.
    EdgeBlur(TokenSource &tokens, bool top, double height, QWidget *parent);

    bool isTop() const { return _top; }
    double bandHeight() const { return _height; }
    /// Moves the inner edge; re-places the band only when the height changed.
    void setBandHeight(double height);
    /// The colour at the edge: #F7F7F9 at 247/255 in the light theme, #08080B at 242/255 else.
    static QColor edgeColor(bool dark);
    /// How many times the band's image was drawn (tests).
    int rasters() const { return _rasters; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();

    TokenSource &_tokens;
    bool _top;
    double _height;
    QImage _band;  // the gradient at the current size and pixel ratio
    bool _bandDark = true;
    int _rasters = 0;
};
