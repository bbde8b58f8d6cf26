#pragma once
// StaticTextPicture: a prepared line of text drawn from a kept picture of its glyphs. Drawing the
// glyphs one by one blends each glyph's mask into the target; the picture holds the same glyphs
// blended once onto transparency, and one blit of it gives the target the same pixels. The
// picture is kept for the last colour, pixel ratio and sub-pixel phase it was drawn at; any other
// painter state (a scale, a rotation, a fractional pixel ratio, another composition mode or an
// opacity) draws the glyphs directly. UI thread only.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>

class QPainter;

class StaticTextPicture {
public:
    StaticTextPicture() = default;
    /// `text` is prepared here for `font`.
    StaticTextPicture(QStaticText text, const QFont &font);

    const QStaticText &text() const { return _text; }
    const QFont &font() const { return _font; }
    QSizeF size() const { return _text.size(); }

    /// Paints as `painter.drawStaticText(topLeft, text())` with `font()` and a pen of `colour`
    /// would; the painter's font and pen are left as they were.
    void draw(QPainter &painter, QPointF topLeft, const QColor &colour);
    /// How many times the picture was drawn afresh (tests).
    int renders() const { return _renders; }

private:
    QStaticText _text;
    QFont _font;
    QImage _picture;  // the glyphs' ink, trimmed; null when the text leaves none
    QPoint _offset;   // the picture's top-left from the pen's whole device pixel
    QRgb _colour = 0;
    int _dpr = 0;   // 0: nothing kept
    QPoint _phase;  // the pen's fraction of a device pixel, in 1/64ths
    int _hints = 0;
    int _renders = 0;
};
