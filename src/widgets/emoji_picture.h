#pragma once
// EmojiPicture: emoji drawn from bitmaps rasterised once per text, font, colour and device pixel
// ratio. Colour emoji glyphs are decoded from compressed bitmaps each time the font engine meets
// them; menus and reaction chips that show the same few emoji in every frame draw them from here
// instead. Shared by every painter of the process; UI thread only.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QString>

class QPainter;
class QRectF;

class EmojiPicture {
public:
    /// Entries kept before the cache starts over (a hover's growth adds a few sizes per emoji).
    static constexpr int kMaxEntries = 1024;

    /// The bitmap of `text` in `font` (pixel-sized fonts are the ones keyed exactly), with `colour`
    /// for glyphs that are not colour emoji, at `dpr` device pixels per logical pixel. `offset` is
    /// where the bitmap's top-left lies from the top-left of the text's line box.
    /// `advance` and `lineHeight` are the text's metrics in `font`, kept with the bitmap since
    /// measuring a colour glyph decodes it as well.
    struct Picture {
        QPixmap pixmap;
        QPointF offset;
        double advance = 0;
        double lineHeight = 0;
    };
    static const Picture &of(const QString &text, const QFont &font, const QColor &colour, double dpr);

    /// Draws `text` as QPainter::drawText with a baseline at `topLeft.y() + ascent` would.
    static void draw(QPainter &painter, QPointF topLeft, const QString &text, const QFont &font, const QColor &colour);
    /// Draws `text` centred in `box`, as drawText(box, Qt::AlignCenter, text) would.
    static void drawCentred(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                            const QColor &colour);

    static int size();
    static void clear();
};
